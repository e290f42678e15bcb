// The "daw_script_" builtins: checking a DSP script, adding a track that plays one, adding one to
// an effect chain, and reloading a changed script wherever it is used. Scripts are compiled and
// their instruments and effects built before the engine lock is taken; a reload compiles the
// source once (as an effect and as an instrument), makes the states of its users without the
// lock, and installs program and states in every match under it.
#include "api_script.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>

#include "api_song.hpp"
#include "dsp/script_fx.hpp"
#include "dsp/script_synth.hpp"
#include "engine_hold.hpp"
#include "zunt/common/numfmt.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/script_room.hpp"

namespace zunt::daw {
namespace {

constexpr std::size_t kScriptMostTracks = 256;

// The engine's rate, and the room for a new script's delay lines beside the project's.
struct RateAndRoom {
    float rate;
    std::size_t room;
};

RateAndRoom engine_rate_and_room(DawEngine& e) {
    std::lock_guard hold(e.lock);
    return {e.sample_rate, script_room_left(e.project)};
}

DawResult script_check(std::span<const DawValue> args) {
    const std::string source = arg_str(args, 0);
    const auto mode =
        arg_str(args, 1) == "instrument" ? dsp::ScriptMode::Instrument : dsp::ScriptMode::Effect;
    auto program = dsp::scriptdsp_compile(source, mode);
    return DawResult::of(DawValue::str(program ? std::string() : program.error()));
}

DawResult script_inst_add(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    std::string name = arg_str(args, 0);
    const std::string source = arg_str(args, 1);
    const std::string path = arg_str(args, 2);
    const auto [rate, left] = engine_rate_and_room(e);
    auto synth = std::make_unique<dsp::ScriptSynth>(rate);
    const ScriptRoom room(left);
    if (auto loaded = dsp::script_synth_load(*synth, source); !loaded) {
        state.status = fmt::format("Script instrument: {}", loaded.error());
        return num(-1);
    }
    synth->set_path(path);
    std::size_t index = 0;
    {
        std::lock_guard hold(e.lock);
        auto& tracks = e.project.tracks;
        if (tracks.size() >= kScriptMostTracks) return num(-1);
        index = tracks.size();
        Track track = track_new(std::move(name), TrackKind::Instrument, palette_color(index),
                                std::move(synth));
        track.instrument_kind = "script";
        tracks.push_back(std::move(track));
    }
    mark(state);
    return num(static_cast<double>(index));
}

// Argument 0 of `daw_script_fx_add`: a number, or a text read as one; anything else, and what is
// not finite, is 0.
double chain_number(std::span<const DawValue> args) {
    double t = 0;
    if (args.size() > 0) {
        if (const double* x = args[0].as_num()) t = *x;
        if (const std::string* s = args[0].as_str()) t = parse_decimal(*s).value_or(0);
    }
    return std::isfinite(t) ? std::trunc(t) : 0;
}

DawResult script_fx_add(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const std::string source = arg_str(args, 2);
    const auto [rate, left] = engine_rate_and_room(e);
    auto fx = std::make_unique<dsp::ScriptFx>(rate);
    fx->set_path(arg_str(args, 3));
    const ScriptRoom room(left);
    if (auto loaded = fx->load_source(source); !loaded) {
        state.status = fmt::format("Script effect: {}", loaded.error());
        return num(-1);
    }
    const auto specs = fx->param_specs();
    FxSlot slot = fx_slot_new(arg_str(args, 1), specs, std::move(fx));
    const double t = chain_number(args);
    std::size_t index = 0;
    {
        std::lock_guard hold(e.lock);
        FxChain* chain = &e.project.master_effects;
        if (t >= 0) {
            if (t >= static_cast<double>(e.project.tracks.size())) return num(-1);
            chain = &e.project.tracks[static_cast<std::size_t>(t)].effects;
        }
        if (chain->size() >= kMaxChainEffects) {
            state.status = fmt::format("Script effect: {}", fx_chain_limit_text());
            return num(-1);
        }
        index = chain->size();
        chain->push_back(std::move(slot));
    }
    mark(state);
    return num(static_cast<double>(index));
}

// A source compiled once for every target of a reload, with the states its users take: made
// before the engine lock is taken for the install, one per Script FX and eight per Script Synth
// found at a first look. The states they replace come back here and are freed with the record,
// after the lock is let go.
struct Reload {
    std::string path;
    std::string source;
    Result<dsp::SharedScript> as_effect;
    Result<dsp::SharedScript> as_instrument;
    std::vector<dsp::ScriptState> effect_states;
    std::vector<std::vector<dsp::ScriptState>> voice_states;
    std::vector<dsp::ScriptState> replaced;
    std::vector<std::vector<dsp::ScriptState>> replaced_voices;
};

Result<dsp::SharedScript> compile_shared(std::string_view source, dsp::ScriptMode mode) {
    auto program = dsp::scriptdsp_compile(source, mode);
    if (!program) return fail(program.error());
    return std::make_shared<const dsp::ScriptProgram>(std::move(*program));
}

// Whether the slot's effect came from the path (an empty path matches no effect).
bool effect_of_path(const FxSlot& slot, const std::string& path) {
    return !path.empty() && slot.effect && slot.effect->query("path") == path;
}

// The track's script instrument when it came from the path.
Instrument* instrument_of_path(Track& track, const std::string& path) {
    if (track.instrument_kind != "script" || !track.instrument) return nullptr;
    return track.instrument->query("path") == path ? track.instrument.get() : nullptr;
}

// The states the users of the path take, made at the engine's rate without the lock; the users
// are counted under a short hold first.
void make_states(DawEngine& e, Reload& r) {
    std::size_t effects = 0, synths = 0, replaced = 0, left = 0;
    float rate = 0;
    {
        EngineHold hold(e);
        rate = e.sample_rate;
        const auto count_chain = [&](const FxChain& chain) {
            for (const FxSlot& slot : chain)
                if (auto* fx = dynamic_cast<dsp::ScriptFx*>(slot.effect.get());
                    fx && effect_of_path(slot, r.path)) {
                    ++effects;
                    replaced += fx->delay_bytes();
                }
        };
        count_chain(e.project.master_effects);
        for (Track& track : e.project.tracks) {
            count_chain(track.effects);
            if (auto* synth = dynamic_cast<dsp::ScriptSynth*>(instrument_of_path(track, r.path))) {
                ++synths;
                replaced += synth->delay_bytes();
            }
        }
        left = script_room_left(e.project, replaced);
    }
    // The new delay lines take the place of the old ones; all of them must fit the room or none
    // of the users takes the source.
    std::size_t wanted = 0;
    if (r.as_effect) wanted += effects * dsp::script_delay_bytes(**r.as_effect, rate);
    if (r.as_instrument)
        wanted += synths * dsp::kScriptVoices * dsp::script_delay_bytes(**r.as_instrument, rate);
    const ScriptRoom room(left);
    if (auto taken = ScriptRoom::take(wanted); !taken) {
        r.as_effect = fail(taken.error());
        r.as_instrument = fail(taken.error());
        return;
    }
    if (r.as_effect)
        for (std::size_t i = 0; i < effects; ++i)
            r.effect_states.push_back(dsp::scriptdsp_state_new(**r.as_effect, rate));
    if (r.as_instrument)
        for (std::size_t i = 0; i < synths; ++i)
            r.voice_states.push_back(dsp::script_voice_states(**r.as_instrument, rate));
    r.replaced.reserve(r.effect_states.size());
    r.replaced_voices.reserve(r.voice_states.size());
}

// The slots of one chain whose effect came from the path; true for each that took the source.
std::size_t reload_chain(FxChain& chain, Reload& r) {
    std::size_t count = 0;
    for (FxSlot& slot : chain) {
        if (!effect_of_path(slot, r.path)) continue;
        auto* fx = dynamic_cast<dsp::ScriptFx*>(slot.effect.get());
        if (!fx) {
            if (!slot.effect->command("load_source", {}, r.source).empty()) ++count;
            continue;
        }
        if (!r.as_effect) {
            fx->keep_failed(r.source, r.as_effect.error());
            continue;
        }
        // A user that came after the first look makes its own state.
        if (r.effect_states.empty()) {
            fx->install(*r.as_effect, r.source);
        } else {
            auto old = fx->install(*r.as_effect, r.source, std::move(r.effect_states.back()));
            r.effect_states.pop_back();
            if (old) r.replaced.push_back(std::move(*old));
        }
        ++count;
        auto specs = fx->param_specs();
        if (std::ranges::all_of(specs, [](const FxParamSpec& p) { return std::isfinite(p.value); }))
            slot.params = std::move(specs);
        // A slot opened without its script gets back the values its document held.
        fx_slot_apply_saved(slot, std::exchange(slot.unbuilt_params, {}));
    }
    return count;
}

bool reload_instrument(Track& track, Reload& r) {
    Instrument* instrument = instrument_of_path(track, r.path);
    if (!instrument) return false;
    auto* synth = dynamic_cast<dsp::ScriptSynth*>(instrument);
    if (!synth) {
        const std::string text = dsp::script_config_text(r.path, r.source);
        return !instrument->command("load_source", {}, text).empty();
    }
    if (!r.as_instrument) {
        synth->keep_failed(r.source, r.as_instrument.error());
        return false;
    }
    if (r.voice_states.empty()) {
        synth->install(*r.as_instrument, r.source);
    } else {
        r.replaced_voices.push_back(
            synth->install(*r.as_instrument, r.source, std::move(r.voice_states.back())));
        r.voice_states.pop_back();
    }
    return true;
}

// Script tracks left silent because their script did not build: a reload of their path that
// compiles builds their instruments from the configuration and parameters they kept. The count
// of tracks that took the source.
std::size_t revive_silent_tracks(DawEngine& e, const Reload& r) {
    if (!r.as_instrument) return 0;
    const auto silent_of_path = [&](const Track& track) {
        if (track.instrument_kind != "script" || track.instrument) return false;
        const auto config = dsp::script_config_parse(track.unbuilt_config);
        return config && config->path == r.path;
    };
    std::vector<std::pair<std::size_t, std::vector<SavedParam>>> wanted;
    float rate = 0;
    std::size_t left = 0;
    {
        EngineHold hold(e);
        rate = e.sample_rate;
        left = script_room_left(e.project);
        for (std::size_t i = 0; i < e.project.tracks.size(); ++i)
            if (silent_of_path(e.project.tracks[i]))
                wanted.emplace_back(i, e.project.tracks[i].unbuilt_params);
    }
    if (wanted.empty()) return 0;
    // Built without the lock, within the room the project leaves.
    const std::string config = dsp::script_config_text(r.path, r.source);
    std::vector<std::unique_ptr<Instrument>> built;
    {
        const ScriptRoom room(left);
        for (const auto& [index, params] : wanted) {
            auto synth = dsp::script_synth_from_config(config, rate);
            if (!synth || !synth->query("error").empty()) break;
            synth->load_params(params);
            built.push_back(std::move(synth));
        }
    }
    std::size_t count = 0;
    EngineHold hold(e);
    for (std::size_t k = 0; k < built.size(); ++k) {
        const std::size_t index = wanted[k].first;
        if (index >= e.project.tracks.size() || !silent_of_path(e.project.tracks[index])) continue;
        Track& track = e.project.tracks[index];
        track.instrument = std::move(built[k]);
        track.unbuilt_config.clear();
        track.unbuilt_params.clear();
        ++count;
    }
    return count;
}

DawResult script_reload(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    Reload r;
    r.path = arg_str(args, 0);
    r.source = arg_str(args, 1);
    r.as_effect = compile_shared(r.source, dsp::ScriptMode::Effect);
    r.as_instrument = compile_shared(r.source, dsp::ScriptMode::Instrument);
    make_states(e, r);
    std::size_t count = 0;
    {
        EngineHold hold(e);
        count += reload_chain(e.project.master_effects, r);
        for (Track& track : e.project.tracks) {
            count += reload_chain(track.effects, r);
            count += reload_instrument(track, r) ? 1 : 0;
        }
    }
    count += revive_silent_tracks(e, r);
    if (count > 0) mark(state);
    return num(static_cast<double>(count));
}

std::size_t chain_script_bytes(const FxChain& chain) {
    std::size_t bytes = 0;
    for (const FxSlot& slot : chain)
        if (auto* fx = dynamic_cast<const dsp::ScriptFx*>(slot.effect.get()))
            bytes += fx->delay_bytes();
    return bytes;
}

void add_silent_effects(const FxChain& chain, const std::string& where,
                        std::vector<std::string>& out) {
    for (const FxSlot& slot : chain)
        if (auto* fx = dynamic_cast<const dsp::ScriptFx*>(slot.effect.get());
            fx && !fx->has_program())
            out.push_back(fmt::format("{}effect \"{}\"", where, slot.name));
}

}  // namespace

std::size_t track_script_bytes(const Track& track) {
    std::size_t bytes = chain_script_bytes(track.effects);
    if (auto* synth = dynamic_cast<const dsp::ScriptSynth*>(track.instrument.get()))
        bytes += synth->delay_bytes();
    return bytes;
}

std::size_t project_script_bytes(const Project& project) {
    std::size_t bytes = chain_script_bytes(project.master_effects);
    for (const Track& track : project.tracks) bytes += track_script_bytes(track);
    return bytes;
}

std::vector<std::string> master_silent_scripts(const Project& project) {
    std::vector<std::string> out;
    add_silent_effects(project.master_effects, "master ", out);
    return out;
}

std::vector<std::string> project_silent_scripts(const Project& project) {
    std::vector<std::string> out = master_silent_scripts(project);
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
        std::vector<std::string> track = track_silent_scripts(project.tracks[i], i);
        std::ranges::move(track, std::back_inserter(out));
    }
    return out;
}

std::vector<std::string> track_silent_scripts(const Track& track, std::size_t index) {
    std::vector<std::string> out;
    const std::string where = fmt::format("track {} \"{}\"", index + 1, track.name);
    // A script track without an instrument is one whose script could not be built.
    if (track.instrument_kind == "script" && !track.instrument) out.push_back(where);
    add_silent_effects(track.effects, where + " ", out);
    return out;
}

std::string silent_scripts_note(const Project& project) {
    const std::vector<std::string> silent = project_silent_scripts(project);
    if (silent.empty()) return {};
    return fmt::format("; scripts left silent: {}", fmt::join(silent, ", "));
}

std::size_t script_room_left(const Project& project, std::size_t replaced) {
    const std::size_t held = project_script_bytes(project) - replaced;
    const std::size_t limit = script_room_limit();
    return held < limit ? limit - held : 0;
}

DawResult daw_script_dispatch(DawState& state, std::string_view name,
                              std::span<const DawValue> args) {
    // The engine this call started with lives until it returns, even when the output is replaced.
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    if (name == "daw_script_check") return script_check(args);
    if (name == "daw_script_inst_add") return script_inst_add(state, *engine, args);
    if (name == "daw_script_fx_add") return script_fx_add(state, *engine, args);
    if (name == "daw_script_reload") return script_reload(state, *engine, args);
    return unknown_builtin(name);
}

}  // namespace zunt::daw
