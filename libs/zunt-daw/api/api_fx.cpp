// The bodies of the effect builtins: the chains of the tracks and of the master, their slots, the
// slots' parameters (by index, by preset, back to defaults, seeded at random) and the effects'
// own operations (query, command, meter, status, file loading), and the guitar rig's answers as
// plain lists (`api_rig_lists.hpp`).
//
// Argument 0 picks the chain: truncated toward zero, any negative number is the master's chain,
// 0 to the track count minus 1 a track's, anything larger no chain. Argument 1 picks the slot.
// Nothing here fails: a missing chain or slot gives the empty answer of the builtin. Which
// builtins mark the project changed is part of each body: some only on success, some always (even
// with no slot), `daw_fx_command` by its command word.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "api_arms.hpp"
#include "api_rig_lists.hpp"
#include "api_script.hpp"
#include "dsp/script_fx.hpp"
#include "engine/render_parts.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/fx_params.hpp"
#include "zunt/daw/fx_presets.hpp"
#include "zunt/daw/script_room.hpp"

namespace zunt::daw {
namespace {

// The effect types in the order scripts list them.
constexpr std::array<std::string_view, 13> kTypeNames = {
    "EQ",     "Compressor", "Drive",      "Delay",      "Reverb",
    "Chorus", "Vox Filter", "Vox Reverb", "Vocal Halo", "Vurorez Uviziredur",
    "Ducker", "Vocoder",    "Dazevevaz"};

// What argument 0 addresses.
struct Target {
    bool master = false;
    std::size_t track = 0;  // saturated; past the tracks when there is no chain
    FxChain* chain = nullptr;
};

Target target_of(DawEngine& e, std::span<const DawValue> args) {
    const double t = std::trunc(arg_num(args, 0));
    if (t < 0) return {true, 0, &e.project.master_effects};
    constexpr double kBeyond = 18446744073709551616.0;
    Target target;
    target.track =
        t >= kBeyond ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(t);
    if (target.track < e.project.tracks.size())
        target.chain = &e.project.tracks[target.track].effects;
    return target;
}

FxSlot* slot_of(DawEngine& e, std::span<const DawValue> args) {
    FxChain* chain = target_of(e, args).chain;
    const std::uint64_t i = arg_index(args, 1).index;
    return chain && i < chain->size() ? &(*chain)[i] : nullptr;
}

// Reads a slot under the lock; `none` without one.
template <class F>
DawResult read_slot(DawCall& c, DawValue none, F&& f) {
    return read_locked(c, [&](DawEngine& e) {
        FxSlot* slot = slot_of(e, c.args);
        return slot ? f(*slot) : DawResult::of(std::move(none));
    });
}

// Changes a slot under the lock (nothing without one), then marks the project changed.
template <class F>
DawResult change_slot(DawCall& c, F&& f) {
    return change(c, true, [&](DawEngine& e) {
        if (FxSlot* slot = slot_of(e, c.args)) f(*slot);
    });
}

// A number as a 32-bit float; beyond its range the infinity of that sign.
float to_f32(double x) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (x > kMax) return std::numeric_limits<float>::infinity();
    if (x < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(x);
}

DawValue empty_list() {
    return DawValue::list({});
}

// The automation lanes beside the chain `t` addresses; null without a chain.
std::vector<AutoLane>* lanes_of(DawEngine& e, const Target& t) {
    if (t.master) return &e.project.master_automation;
    return t.chain ? &e.project.tracks[t.track].automation : nullptr;
}

// Keeps the "fx" lanes (and the parameters being touched) of the chain `t` addresses on their
// effects after its slots moved or one went: `now_at(k)` is where slot k sits now, none when it
// is gone. The lanes of a gone slot are removed; the answer is how many.
template <class F>
std::size_t lanes_follow_slots(DawEngine& e, const Target& t, F&& now_at) {
    auto renumber = [&](std::string& name) {  // false: the lane's slot is gone
        const auto target = detail::parse_fx_lane(name);
        if (!target) return true;
        const std::optional<std::size_t> to = now_at(target->first);
        if (!to) return false;
        name = fmt::format("fx{}.{}", *to, target->second);
        return true;
    };
    std::erase_if(e.touched, [&](TouchedParam& p) {
        return p.master == t.master && (t.master || p.track == t.track) && !renumber(p.name);
    });
    std::vector<AutoLane>* lanes = lanes_of(e, t);
    return lanes ? std::erase_if(*lanes, [&](AutoLane& lane) { return !renumber(lane.param); }) : 0;
}

// Every parameter back to its effect type's default, in order.
void reset_to_defaults(FxSlot& slot) {
    const auto specs = fx_param_specs(slot.name);
    for (std::size_t i = 0; i < specs.size(); ++i) fx_slot_set_param(slot, i, specs[i].value);
}

DawResult daw_fx_types(DawCall&) {
    DawList items;
    for (std::string_view n : kTypeNames) items.push_back(DawValue::str(std::string(n)));
    return DawResult::of(DawValue::list(std::move(items)));
}
DawResult daw_fx_count(DawCall& c) {
    return read_locked(c, [&](DawEngine& e) {
        const FxChain* chain = target_of(e, c.args).chain;
        return num(chain ? static_cast<double>(chain->size()) : 0.0);
    });
}
DawResult daw_fx_name(DawCall& c) {
    return read_slot(c, DawValue::str(""), [](FxSlot& s) { return text_result(s.name); });
}
DawResult daw_fx_info(DawCall& c) {
    const std::string key = arg_str(c.args, 2);
    return read_slot(c, DawValue::str(""), [&](FxSlot& s) {
        return text_result(s.effect ? s.effect->query(key) : std::string());
    });
}
DawResult daw_fx_source(DawCall& c) {
    return read_slot(c, DawValue::str(""), [](FxSlot& s) {
        return text_result(s.effect ? s.effect->status_text() : std::string());
    });
}
DawResult daw_fx_bypassed(DawCall& c) {
    return read_slot(c, DawValue::num(0), [](FxSlot& s) { return flag(s.bypass); });
}
DawResult daw_fx_params(DawCall& c) {
    return read_slot(c, empty_list(), [](FxSlot& s) {
        DawList items;
        for (const FxParamSpec& p : s.params) {
            items.push_back(DawValue::str(std::string(p.name)));
            items.push_back(DawValue::num(p.value));
        }
        return DawResult::of(DawValue::list(std::move(items)));
    });
}
DawResult daw_fx_view(DawCall& c) {
    return read_slot(c, empty_list(), [](FxSlot& s) {
        DawList items;
        if (s.effect)
            for (float v : s.effect->meter()) items.push_back(DawValue::num(v));
        return DawResult::of(DawValue::list(std::move(items)));
    });
}
DawResult daw_fx_default(DawCall& c) {
    const std::uint64_t i = arg_index(c.args, 2).index;
    return read_slot(c, DawValue::num(-1), [&](FxSlot& s) {
        const auto specs = fx_param_specs(s.name);
        return num(i < specs.size() ? static_cast<double>(specs[i].value) : -1.0);
    });
}
DawResult daw_fx_presets(DawCall& c) {
    DawList items;
    for (const FxPreset& p : fx_presets_for(arg_str(c.args, 0)))
        items.push_back(DawValue::str(std::string(p.name)));
    return DawResult::of(DawValue::list(std::move(items)));
}
DawResult daw_fx_add(DawCall& c) {
    const std::string name = arg_str(c.args, 1);
    std::optional<std::size_t> added;
    bool full = false;
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        FxChain* chain = target_of(c.engine, c.args).chain;
        full = chain && chain->size() >= kMaxChainEffects;
        if (chain && !full) {
            if (auto slot = fx_create(name, c.engine.sample_rate)) {
                chain->push_back(std::move(*slot));
                added = chain->size() - 1;
            }
        }
    }
    if (full) c.state.status = fmt::format("{} not added: {}", name, fx_chain_limit_text());
    if (!added) return num(-1);
    mark(c.state);
    return num(static_cast<double>(*added));
}
DawResult daw_fx_remove(DawCall& c) {
    const std::uint64_t i = arg_index(c.args, 1).index;
    std::string name;
    std::size_t lanes = 0;
    DawResult result = change(c, true, [&](DawEngine& e) {
        const Target target = target_of(e, c.args);
        FxChain* chain = target.chain;
        if (!chain || i >= chain->size()) return;
        name = (*chain)[i].name;
        chain->erase(chain->begin() + static_cast<std::ptrdiff_t>(i));
        lanes = lanes_follow_slots(e, target, [&](std::size_t k) -> std::optional<std::size_t> {
            if (k == i) return std::nullopt;
            return k > i ? k - 1 : k;
        });
    });
    if (lanes > 0)
        c.state.status = fmt::format("{} removed with its {} automation lane{}", name, lanes,
                                     lanes == 1 ? "" : "s");
    return result;
}
DawResult daw_fx_move(DawCall& c) {
    const std::uint64_t i = arg_index(c.args, 1).index;
    const double offset = std::trunc(arg_num(c.args, 2));
    return change(c, true, [&](DawEngine& e) {
        FxChain* chain = target_of(e, c.args).chain;
        if (!chain || i >= chain->size()) return;
        const double last = static_cast<double>(chain->size() - 1);
        const auto to =
            static_cast<std::size_t>(std::clamp(static_cast<double>(i) + offset, 0.0, last));
        FxSlot moving = std::move((*chain)[i]);
        chain->erase(chain->begin() + static_cast<std::ptrdiff_t>(i));
        chain->insert(chain->begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
        lanes_follow_slots(e, target_of(e, c.args), [&](std::size_t k) -> std::optional<std::size_t> {
            if (k == i) return to;
            if (i < to && k > i && k <= to) return k - 1;
            if (to < i && k >= to && k < i) return k + 1;
            return k;
        });
    });
}
DawResult daw_fx_bypass(DawCall& c) {
    const bool on = arg_num(c.args, 2) > 0.5;
    return change_slot(c, [&](FxSlot& s) { s.bypass = on; });
}
DawResult daw_fx_set(DawCall& c) {
    const std::uint64_t param = arg_index(c.args, 2).index;
    const float value = to_f32(arg_num(c.args, 3));
    const std::string lane = fmt::format("fx{}.{}", arg_index(c.args, 1).index, param);
    return change(c, true, [&](DawEngine& e) {
        const Target target = target_of(e, c.args);
        FxSlot* slot = slot_of(e, c.args);
        // A lane is written only for a parameter the chain has, as a lane added by name must.
        if (!slot || param >= slot->params.size()) return;
        fx_slot_set_param(*slot, static_cast<std::size_t>(param), value);
        automation_write(e, target.master, target.track, lane, value);
    });
}
DawResult daw_fx_reset(DawCall& c) {
    return change_slot(c, reset_to_defaults);
}
DawResult daw_fx_preset(DawCall& c) {
    const std::uint64_t index = arg_index(c.args, 2).index;
    bool applied = false;
    change_slot(c, [&](FxSlot& s) {
        const auto presets = fx_presets_for(s.name);
        if (index >= presets.size()) return;
        reset_to_defaults(s);
        for (const FxPresetPair& pair : presets[index].pairs) {
            const auto it = std::ranges::find_if(
                s.params, [&](const FxParamSpec& p) { return p.name == pair.param; });
            if (it != s.params.end())
                fx_slot_set_param(s, static_cast<std::size_t>(it - s.params.begin()), pair.value);
        }
        applied = true;
    });
    return flag(applied);
}
DawResult daw_fx_random(DawCall& c) {
    const auto seed = static_cast<std::uint32_t>(std::clamp(arg_num(c.args, 2), 0.0, 4294967295.0));
    return change_slot(c, [&](FxSlot& s) {
        std::uint32_t x = seed * 0x9E3779B1u + 0x9E3779B9u;
        x |= 1u;
        const auto specs = fx_param_specs(s.name);
        for (std::size_t i = 0; i < specs.size(); ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const std::string_view name = specs[i].name;
            if (name == "mix" || name == "level" || name == "width") continue;
            const float r = static_cast<float>(x & 0xFFFFu) / 65535.0f;
            const float d = specs[i].value;
            fx_slot_set_param(s, i, d + (r - d) * 0.85f);
        }
    });
}
// The file is decoded and analysed before the lock is taken, so playback goes on meanwhile; only
// the swap happens under it. An effect that prepares nothing loads the file itself.
DawResult daw_fx_load(DawCall& c) {
    const std::string path = arg_str(c.args, 2);
    std::string effect;
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        const FxSlot* slot = slot_of(c.engine, c.args);
        if (!slot || !slot->effect) return flag(false);
        effect = slot->name;
    }
    const auto ready = fx_prepare_source(effect, path, c.engine.sample_rate);
    bool loaded = false;
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        FxSlot* slot = slot_of(c.engine, c.args);
        if (slot && slot->effect) {
            if (!ready)
                loaded = slot->effect->load_audio_file(path);
            else if (*ready && slot->name == effect)
                loaded = slot->effect->install_source(*ready);
        }
    }
    if (loaded) mark(c.state);
    return flag(loaded);
}
DawResult daw_fx_command(DawCall& c) {
    const std::vector<double> numbers =
        c.args.size() >= 4 && c.args[3].as_list() ? arg_num_list(c.args, 3) : std::vector<double>{};
    const std::string word = arg_str(c.args, 2);
    const std::string extra = arg_str(c.args, 4);
    std::vector<double> answer;
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        FxSlot* slot = slot_of(c.engine, c.args);
        if (slot && slot->effect) {
            // A script effect given a new source takes its delay lines from what the project's
            // other scripts leave.
            std::optional<ScriptRoom> room;
            if (auto* script = dynamic_cast<dsp::ScriptFx*>(slot->effect.get()))
                room.emplace(script_room_left(c.engine.project, script->delay_bytes()));
            answer = slot->effect->command(word, numbers, extra);
        }
    }
    if (word != "meter" && word != "count" && word != "kinds" && word != "get_param") mark(c.state);
    return DawResult::of(list_from_numbers(answer));
}

// The guitar rig's answers as lists; an effect that gives no JSON array gives an empty list.
DawResult daw_rig_view(DawCall& c) {
    return read_slot(c, empty_list(), [](FxSlot& s) {
        if (!s.effect) return DawResult::of(empty_list());
        Effect& fx = *s.effect;
        return DawResult::of(DawValue::list(rig_view_list(fx.query("nodes"), [&](std::size_t i) {
            const double index = static_cast<double>(i);
            const std::vector<double> meter = fx.command("meter", {&index, 1}, "");
            return meter.empty() ? 0.0 : meter[0];
        })));
    });
}
DawResult daw_rig_catalog(DawCall& c) {
    return read_slot(c, empty_list(), [](FxSlot& s) {
        return DawResult::of(
            DawValue::list(s.effect ? rig_catalog_list(s.effect->query("kinds")) : DawList{}));
    });
}
DawResult daw_rig_presets(DawCall& c) {
    return read_slot(c, empty_list(), [](FxSlot& s) {
        return DawResult::of(
            DawValue::list(s.effect ? rig_presets_list(s.effect->query("presets")) : DawList{}));
    });
}

// clang-format off
constexpr DawArmEntry kFxArms[] = {
    {"daw_fx_types", daw_fx_types},     {"daw_fx_count", daw_fx_count},
    {"daw_fx_name", daw_fx_name},       {"daw_fx_info", daw_fx_info},
    {"daw_fx_source", daw_fx_source},   {"daw_fx_bypassed", daw_fx_bypassed},
    {"daw_fx_params", daw_fx_params},   {"daw_fx_view", daw_fx_view},
    {"daw_fx_default", daw_fx_default}, {"daw_fx_presets", daw_fx_presets},
    {"daw_fx_add", daw_fx_add},         {"daw_fx_remove", daw_fx_remove},
    {"daw_fx_move", daw_fx_move},       {"daw_fx_bypass", daw_fx_bypass},
    {"daw_fx_set", daw_fx_set},         {"daw_fx_reset", daw_fx_reset},
    {"daw_fx_preset", daw_fx_preset},   {"daw_fx_random", daw_fx_random},
    {"daw_fx_load", daw_fx_load},       {"daw_fx_command", daw_fx_command},
    {"daw_rig_view", daw_rig_view},
    {"daw_rig_catalog", daw_rig_catalog},
    {"daw_rig_presets", daw_rig_presets},
};
// clang-format on

}  // namespace

std::span<const DawArmEntry> fx_arms() {
    return kFxArms;
}

}  // namespace zunt::daw
