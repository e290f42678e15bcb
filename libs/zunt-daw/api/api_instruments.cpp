// The bodies of the instrument builtins: parameters, curves, presets, parts, random variations,
// patch files, A/B comparison, bank programs, the General MIDI SoundFont and live notes. Each
// reaches a track's instrument only through the instrument interface, under the engine lock;
// files are read, and instruments built, before the lock is taken, so a slow SoundFont load does
// not hold up rendering.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "api_arms.hpp"
#include "dsp/sf2_bank.hpp"
#include "engine/io_error.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/patch_text.hpp"
#include "zunt/daw/project_save.hpp"

namespace zunt::daw {
namespace {

// The most points a curve is asked for: a count from a script must not size a huge list.
constexpr std::uint64_t kMaxCurvePoints = 65536;

// The instrument of the track that argument 0 names, or null.
Instrument* instrument_of(DawCall& c, DawEngine& e) {
    // The bound is checked here, so callers test only for null, which covers both a missing track
    // and a track without an instrument. The track owns the instrument, so the pointer is good
    // only while the engine lock is held.
    const std::uint64_t i = arg_index(c.args, 0).index;
    if (i >= e.project.tracks.size()) return nullptr;
    return e.project.tracks[i].instrument.get();
}

// Copies each name into a string of its own, so the list handed to the script does not depend on
// the instrument once the lock is released.
template <class T>
DawValue views_list(const T& texts) {
    DawList out;
    for (const auto& t : texts) out.push_back(DawValue::str(std::string(t)));
    return DawValue::list(std::move(out));
}

// Reads with the instrument of argument 0; `none` without one.
template <class F>
DawResult with_instrument(DawCall& c, DawValue none, F&& f) {
    // `f` runs while the lock is held, so it must return a finished value and not a reference into
    // the instrument.
    return read_locked(c, [&](DawEngine& e) {
        Instrument* inst = instrument_of(c, e);
        return inst ? DawResult::of(f(*inst)) : DawResult::of(std::move(none));
    });
}

// The list builtins answer an empty list when there is no instrument, so a script can loop over
// the result without a check.
DawValue no_instrument_values() {
    return DawValue::list({});
}

DawResult daw_inst_get(DawCall& c) {
    const std::string name = arg_str(c.args, 1);
    return with_instrument(c, DawValue::num(-1), [&](Instrument& inst) {
        // An unknown name gives -1 just as a missing instrument does, so the two look the same to
        // a script.
        return DawValue::num(inst.get_param(name).value_or(-1.0f));
    });
}

DawResult daw_inst_get_many(DawCall& c) {
    // A second argument that is missing or not a list gives an empty list, not an error.
    const DawList* names = c.args.size() > 1 ? c.args[1].as_list() : nullptr;
    if (!names) return DawResult::of(no_instrument_values());
    return read_locked(c, [&](DawEngine& e) {
        Instrument* inst = instrument_of(c, e);
        DawList out;
        // One number goes out for each item, in the same order, even without an instrument. An
        // item that is not a string is looked up as the empty name, so it keeps its place and the
        // later values do not shift.
        for (const DawValue& item : *names) {
            const std::string* name = item.as_str();
            std::optional<float> v;
            if (inst) v = inst->get_param(name ? std::string_view(*name) : std::string_view());
            out.push_back(DawValue::num(v.value_or(-1.0f)));
        }
        return DawResult::of(DawValue::list(std::move(out)));
    });
}

DawResult daw_inst_default(DawCall& c) {
    const std::uint64_t i = arg_index(c.args, 0).index;
    const std::string name = arg_str(c.args, 1);
    return read_locked(c, [&](DawEngine& e) {
        if (i >= e.project.tracks.size()) return num(-1);
        // The default is read off a new instrument of the track's kind, so edits to the live one
        // do not show. The kind text picks what is built, and a kind the factory does not know
        // gives -1.
        const auto fresh = instrument_create(e.project.tracks[i].instrument_kind, e.sample_rate);
        return num(fresh ? fresh->get_param(name).value_or(-1.0f) : -1.0);
    });
}

DawResult daw_inst_set(DawCall& c) {
    const std::uint64_t track = arg_index(c.args, 0).index;
    const std::string name = arg_str(c.args, 1);
    const double value = arg_num(c.args, 2);
    // The `true` marks the project as changed, whether or not a track was found.
    return change(c, true, [&](DawEngine& e) {
        if (Instrument* inst = instrument_of(c, e))
            inst->set_param(name, static_cast<float>(value));
        // Automation gets the value even when the track has no instrument, with the track index as
        // the script gave it.
        automation_write(e, false, track, name, static_cast<float>(value));
    });
}

DawResult daw_inst_params(DawCall& c) {
    return with_instrument(c, no_instrument_values(), [](Instrument& inst) {
        // The list is flat, a name and then its value: two parameters a and b come out as a, 0.25,
        // b, 0.5.
        DawList out;
        for (const Param& p : inst.params()) {
            out.push_back(DawValue::str(std::string(p.name)));
            out.push_back(DawValue::num(p.value));
        }
        return DawValue::list(std::move(out));
    });
}

DawResult daw_inst_plot(DawCall& c) {
    const std::string name = arg_str(c.args, 1);
    // The cap is applied before the count reaches the instrument, so a request for 1000000 points
    // asks for 65536.
    const std::uint64_t points = std::min(arg_index(c.args, 2).index, kMaxCurvePoints);
    return with_instrument(c, no_instrument_values(), [&](Instrument& inst) {
        const std::vector<float> curve = inst.curve(name, points);
        DawList out;
        for (float v : curve) out.push_back(DawValue::num(v));
        return DawValue::list(std::move(out));
    });
}

DawResult daw_inst_random(DawCall& c) {
    // The sign is dropped and the size held to the 32-bit maximum before the cast, since
    // converting a double beyond the target's range is undefined. So -7 gives seed 7, 1e12 gives
    // 4294967295 and 0.9 gives 0.
    const double magnitude = std::min(std::fabs(arg_num(c.args, 1)), 4294967295.0);
    const auto seed = static_cast<std::uint32_t>(magnitude);
    bool changed = false;
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        // The result is carried out of the locked block because the project is marked only if the
        // instrument reports a change; `change` with `true` would mark it regardless.
        if (Instrument* inst = instrument_of(c, c.engine)) changed = inst->randomize(seed);
    }
    if (changed) mark(c.state);
    return flag(changed);
}

DawResult daw_inst_categories(DawCall& c) {
    return with_instrument(c, no_instrument_values(), [](Instrument& inst) {
        DawList out;
        // Each pair becomes two neighbouring strings, so a script reads the list in steps of two.
        for (auto& [first, second] : inst.preset_groups()) {
            out.push_back(DawValue::str(first));
            out.push_back(DawValue::str(second));
        }
        return DawValue::list(std::move(out));
    });
}

DawResult daw_inst_presets(DawCall& c) {
    return with_instrument(c, no_instrument_values(),
                           [](Instrument& inst) { return views_list(inst.preset_names()); });
}

DawResult daw_inst_preset(DawCall& c) {
    const std::string name = arg_str(c.args, 1);
    return change(c, true, [&](DawEngine& e) {
        if (Instrument* inst = instrument_of(c, e)) inst->load_preset(name);
    });
}

DawResult daw_inst_parts(DawCall& c) {
    return with_instrument(c, no_instrument_values(),
                           [](Instrument& inst) { return views_list(inst.variant_names()); });
}

DawResult daw_inst_part(DawCall& c) {
    return with_instrument(c, DawValue::num(0), [](Instrument& inst) {
        // Variant 0 and a missing instrument both read as 0.
        return DawValue::num(static_cast<double>(inst.variant()));
    });
}

DawResult daw_inst_select_part(DawCall& c) {
    const std::uint64_t part = arg_index(c.args, 1).index;
    // The `false` means that choosing a part, unlike choosing a preset, does not mark the project
    // as changed.
    return change(c, false, [&](DawEngine& e) {
        if (Instrument* inst = instrument_of(c, e)) inst->set_variant(part);
    });
}

// A text that is valid UTF-8.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The high bits of the first byte give the length of the sequence. A continuation byte
        // (0x80 to 0xBF) or a byte from 0xF8 up matches no case and gets 0, which is refused
        // below.
        const std::size_t len = b < 0x80         ? 1
                                : (b >> 5) == 6  ? 2
                                : (b >> 4) == 14 ? 3
                                : (b >> 3) == 30 ? 4
                                                 : 0;
        // This must come before the inner loop, which reads up to `s[i + len - 1]`; a sequence cut
        // off at the end of the text fails here.
        if (len == 0 || i + len > s.size()) return false;
        // The mask keeps the payload of the first byte: 0x1F for two bytes, 0x0F for three, 0x07
        // for four. For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives code point 0xE9.
        std::uint32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            const auto cont = static_cast<unsigned char>(s[i + k]);
            if ((cont & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cont & 0x3F);
        }
        // Indexed by length, the smallest code point that needs that many bytes. C0 80 decodes to
        // 0, below 0x80, so it is refused as overlong; surrogates and values past 0x10FFFF are
        // refused too.
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        i += len;
    }
    return true;
}

DawResult daw_inst_load(DawCall& c) {
    const std::string path = arg_str(c.args, 1);
    const bool keep_name = arg_num(c.args, 2) >= 0.5;
    // Reading, checking and building all come before the track is touched, so a load that fails or
    // answers 0 leaves the track as it was.
    const auto text = read_patch_file(path);
    if (!text) return DawResult::fail(io_error_with_context(path, text.error()));
    if (!valid_utf8(*text))
        return DawResult::fail(fmt::format("{}: stream did not contain valid UTF-8", path));
    const PatchRecord patch = patch_text_parse(*text);
    float rate = 0;
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        rate = c.engine.sample_rate;
    }
    // The instrument and the effects are built before the lock is taken again.
    std::vector<std::string> left_out;
    // Effect names that are not known are collected in `left_out` and do not stop the load; an
    // error, such as too many effects for one chain, does.
    auto effects = fx_chain_from_names(patch.fx, rate, &left_out);
    if (!effects) return DawResult::fail(fmt::format("{}: {}", path, effects.error()));
    std::unique_ptr<Instrument> inst = soundfont_instrument_load(patch.type, patch.file, rate);
    // A patch type that yields no instrument answers 0, not an error.
    if (!inst) return num(0);
    inst->load_params(patch.params);
    // A SoundFont track names its bank, which a project save gathers and a load plays.
    std::string track_patch = inst->source_path().empty() ? path : inst->source_path();
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        // The index is checked under this second lock because the tracks may have changed while
        // the lock was free. The fields are then replaced together, so rendering does not meet a
        // new instrument with the old effects.
        const std::uint64_t i = arg_index(c.args, 0).index;
        if (i >= c.engine.project.tracks.size()) return num(0);
        Track& track = c.engine.project.tracks[i];
        track.instrument = std::move(inst);
        track.instrument_kind = patch.type;
        track.patch = std::move(track_patch);
        if (!patch.name.empty() && !keep_name) track.name = patch.name;
        track.effects = std::move(*effects);
    }
    mark(c.state);
    // The load still answers 1 when effects were dropped; the status text is what names them.
    if (!left_out.empty())
        c.state.status = fmt::format("{}: {} left out", path, fx_unknown_text(left_out));
    return num(1);
}

// Writes `text` to "<path>.tmp" and renames it over `path`, so a failed write leaves the old file.
Result<void> replace_file(const std::string& path, const std::string& text) {
    // The temporary lies in the same directory as the target, because a rename cannot cross file
    // systems.
    const std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return fail(os_error_text(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Saved at once, because the `fclose` that follows may overwrite `errno`.
    const int write_error = errno;
    // `fclose` is tested too, since buffered bytes may reach the file only then. It stands first
    // in the condition so that the file is closed even after a short write.
    if (std::fclose(f) != 0 || !written) {
        std::remove(temp.c_str());
        return fail(os_error_text(written ? errno : write_error));
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        // Saved before `remove`, which may set `errno` itself.
        const int err = errno;
        std::remove(temp.c_str());
        return fail(os_error_text(err));
    }
    return {};
}

DawResult daw_inst_save(DawCall& c) {
    const std::string path = arg_str(c.args, 1);
    std::lock_guard<std::mutex> hold(c.engine.lock);
    const std::uint64_t i = arg_index(c.args, 0).index;
    // Without an instrument no file is written and the answer is 0. A failed write is an error
    // holding the system's text without the path.
    if (i >= c.engine.project.tracks.size() || !c.engine.project.tracks[i].instrument)
        return num(0);
    const auto written = replace_file(path, track_patch_text(c.engine.project.tracks[i]));
    if (!written) return DawResult::fail(written.error());
    return num(1);
}

DawResult daw_inst_ab(DawCall& c) {
    const std::uint64_t i = arg_index(c.args, 0).index;
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        Instrument* inst = instrument_of(c, c.engine);
        if (!inst) return num(-1);
        std::vector<SavedParam> current = inst->save_params();
        // The first call for a track makes an entry on side A with no B yet; later calls find that
        // entry and leave its contents alone.
        auto [it, fresh] =
            c.state.inst_ab.try_emplace(i, InstAbEntry{current, std::nullopt, false});
        InstAbEntry& ab = it->second;
        std::vector<SavedParam> target;
        // The live values go into the side being left before the other side is loaded, so edits
        // made on either side survive the switch.
        if (ab.on_b) {
            ab.b = std::move(current);
            target = ab.a;
        } else {
            // On the first switch there is no B, so the target is a copy of the current values and
            // the parameters stay the same. The copy must be made before `current` is moved from.
            target = ab.b ? *ab.b : current;
            ab.a = std::move(current);
        }
        ab.on_b = !ab.on_b;
        inst->load_params(target);
    }
    mark(c.state);
    return flag(c.state.inst_ab[i].on_b);
}

DawResult daw_inst_ab_side(DawCall& c) {
    // `find` keeps a mere question from creating an entry. The answer is -1 for a track never
    // compared, 1 on side B and 0 on side A.
    const auto it = c.state.inst_ab.find(arg_index(c.args, 0).index);
    return num(it == c.state.inst_ab.end() ? -1.0 : it->second.on_b ? 1.0 : 0.0);
}

DawResult daw_gm_sf2_set(DawCall& c) {
    // Stored as an absolute path, so a later change of working directory does not change which
    // file it names.
    const std::string path = path_absolute(arg_str(c.args, 0));
    if (path.empty()) {
        c.state.gm_sf2_path.clear();
        return num(0);
    }
    // The bank is loaded to prove that the file can be read and to count its presets; only the
    // path is kept. It is stored after success, so a bad file leaves the former path in place.
    const auto bank = dsp::sf2_load(path);
    if (!bank) {
        c.state.status = fmt::format("Soundfont failed: {}", bank.error());
        return num(-1);
    }
    const auto count = (*bank)->presets.size();
    c.state.gm_sf2_path = path;
    c.state.status = fmt::format("Soundfont loaded: {} ({} presets)", (*bank)->name, count);
    return num(static_cast<double>(count));
}

DawResult daw_gm_sf2_get(DawCall& c) {
    return DawResult::of(DawValue::str(c.state.gm_sf2_path));
}

DawResult daw_sf_presets(DawCall& c) {
    return with_instrument(c, no_instrument_values(),
                           [](Instrument& inst) { return text_list(inst.program_names()); });
}

DawResult daw_sf_preset(DawCall& c) {
    return with_instrument(c, DawValue::num(0), [](Instrument& inst) {
        return DawValue::num(static_cast<double>(inst.program()));
    });
}

DawResult daw_sf_select(DawCall& c) {
    // A position in the list that `daw_sf_presets` returns, not a MIDI program number: with Tone
    // (0) and Pad (7) listed, 1 picks Pad.
    const std::uint64_t program = arg_index(c.args, 1).index;
    return change(c, true, [&](DawEngine& e) {
        if (Instrument* inst = instrument_of(c, e)) inst->set_program(program);
    });
}

DawResult daw_live(DawCall& c) {
    const std::uint64_t track = arg_index(c.args, 0).index;
    // Clamped before the cast so that the key fits a byte: 300 becomes 127 and -4 becomes 0.
    const auto key = static_cast<std::uint8_t>(std::clamp(arg_num(c.args, 1), 0.0, 127.0));
    // The floor of 0.01 keeps a note-on from having velocity 0.
    const auto velocity = static_cast<float>(std::clamp(arg_num(c.args, 2), 0.01, 1.0));
    const bool on = arg_num(c.args, 3) > 0.5;
    // The `false` means that playing live does not mark the project as changed.
    return change(c, false, [&](DawEngine& e) { engine_live_note(e, track, key, velocity, on); });
}

// Pairs each script name with its body. The bodies are local to this file, so this table is their
// way out, and its static storage keeps the span from `instrument_arms` valid.
constexpr DawArmEntry kInstrumentArms[] = {
    {"daw_inst_get", daw_inst_get},
    {"daw_inst_get_many", daw_inst_get_many},
    {"daw_inst_default", daw_inst_default},
    {"daw_inst_set", daw_inst_set},
    {"daw_inst_params", daw_inst_params},
    {"daw_inst_plot", daw_inst_plot},
    {"daw_inst_random", daw_inst_random},
    {"daw_inst_categories", daw_inst_categories},
    {"daw_inst_presets", daw_inst_presets},
    {"daw_inst_preset", daw_inst_preset},
    {"daw_inst_parts", daw_inst_parts},
    {"daw_inst_part", daw_inst_part},
    {"daw_inst_select_part", daw_inst_select_part},
    {"daw_inst_load", daw_inst_load},
    {"daw_inst_save", daw_inst_save},
    {"daw_inst_ab", daw_inst_ab},
    {"daw_inst_ab_side", daw_inst_ab_side},
    {"daw_gm_sf2_set", daw_gm_sf2_set},
    {"daw_gm_sf2_get", daw_gm_sf2_get},
    {"daw_sf_presets", daw_sf_presets},
    {"daw_sf_preset", daw_sf_preset},
    {"daw_sf_select", daw_sf_select},
    {"daw_live", daw_live},
};

}  // namespace

std::span<const DawArmEntry> instrument_arms() {
    return kInstrumentArms;
}

}  // namespace zunt::daw
