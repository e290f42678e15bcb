// daw_call: family prefixes first, then whole names by length; a name in neither answers
// "unknown builtin {}".
#include <fmt/format.h>

#include <array>
#include <mutex>
#include <unordered_map>

#include "api_arms.hpp"
#include "api_artic.hpp"
#include "api_cloud.hpp"
#include "api_duck.hpp"
#include "api_lyric_fit.hpp"
#include "api_mix.hpp"
#include "api_sampler.hpp"
#include "api_fix.hpp"
#include "api_karaoke.hpp"
#include "api_key.hpp"
#include "api_script.hpp"
#include "api_sheet.hpp"
#include "api_song_builtins.hpp"
#include "api_vocal.hpp"
#include "api_rvc.hpp"
#include "api_vocal_edit.hpp"
#include "api_theory.hpp"
#include "api_trk.hpp"
#include "sample_cache.hpp"
#include "zunt/daw/midi_input.hpp"
#include "zunt/daw/project_doc.hpp"
#include "zunt/daw/script_api.hpp"
#include "zunt/daw/take_recording.hpp"

namespace zunt::daw {
namespace {

// A name's position here is the index that daw_name_index returns, and daw_call uses it to get the
// name back.
constexpr std::string_view kDispatchNames[] = {
#include "api_names_table.inc"
};
constexpr std::size_t kNameCount = std::size(kDispatchNames);
// Adding or dropping a name in the included table stops the build until this count is changed with
// it.
static_assert(kNameCount == 243);

// The table's names must not be longer than this: the length is used unchecked as an array index
// when LengthTables is built. Lookups check it first.
constexpr std::size_t kLongestName = 23;

// The names of each length, as indexes into kDispatchNames.
struct LengthTables {
    // One more slot than the longest length, so that a length of 23 is itself a valid index.
    std::array<std::vector<std::uint16_t>, kLongestName + 1> by_length;
    LengthTables() {
        for (std::size_t i = 0; i < kNameCount; ++i)
            by_length[kDispatchNames[i].size()].push_back(static_cast<std::uint16_t>(i));
    }
};

const LengthTables& length_tables() {
    // Built on the first call and shared by later ones; the language makes this initialisation
    // happen once even when threads race to it.
    static const LengthTables tables;
    return tables;
}

using FamilyFn = DawResult (*)(DawState&, std::string_view, std::span<const DawValue>);

struct Family {
    std::string_view prefix;
    // Receives the whole name, prefix included, which lets several prefixes share one dispatcher,
    // as "daw_fix_" and "daw_arr_" do.
    FamilyFn dispatch;
};

// In the order they are tried; no prefix begins another.
constexpr Family kFamilies[] = {
    {"daw_vox_", daw_vox_dispatch},    {"daw_mix_", daw_mix_dispatch},
    {"daw_script_", daw_script_dispatch}, {"daw_song_", daw_song_dispatch},
    {"daw_rvc_", daw_rvc_dispatch},    {"daw_ve_", daw_ve_dispatch},
    {"daw_vm_", daw_vm_dispatch},      {"daw_smp_", daw_smp_dispatch},
    {"daw_sheet_", daw_sheet_dispatch},  {"daw_kar_", daw_kar_dispatch},
    {"daw_cloud_", daw_cloud_dispatch}, {"daw_trk_", daw_trk_dispatch},
    {"daw_duck_", daw_duck_dispatch},  {"daw_key_", daw_key_dispatch},
    {"daw_lyrf_", daw_lyrf_dispatch},  {"daw_artic_", daw_artic_dispatch},
    {"daw_fix_", daw_fix_dispatch},    {"daw_arr_", daw_fix_dispatch},
    {"daw_th_", daw_theory_dispatch},  {"daw_style_", daw_theory_dispatch},
    {"daw_lib_", daw_theory_dispatch}, {"daw_roll_", daw_theory_dispatch},
    {"daw_derive_", daw_theory_dispatch},
};
static_assert(std::size(kFamilies) == 23);

}  // namespace

DawResult unknown_builtin(std::string_view name) {
    return DawResult::fail(fmt::format("unknown builtin {}", name));
}

std::unique_ptr<DawState> daw_state_new(std::unique_ptr<AudioOutput> output) {
    auto state = std::make_unique<DawState>();
    // The settings are copied out before the next line moves the output away; after that the
    // parameter is null. The output passed in must therefore not be null.
    state->settings = output->settings;
    state->output = std::move(output);
    state->stretch_workers = std::make_unique<StretchWorkers>();
    state->sample_cache = std::make_shared<SampleCache>();
    // The lambda holds a plain pointer to the workers that the state owns, so it must not be
    // called once they are replaced or destroyed.
    state->restretch = [workers = state->stretch_workers.get()](DawEngine& engine) {
        project_restretch_audio(engine.project, *workers);
    };
    state->inst_ab_clear = [](DawState& s) { s.inst_ab.clear(); };
    state->midi_input = std::make_shared<MidiInputShared>();
    // The first undo point is the project the engine starts with.
    state->snapshot = history_snapshot(*state->output->engine, state->snapshot_edits);
    return state;
}

// Gives null for a name without an arm. The map's keys are views of the names in the group tables,
// so those must outlive it, and emplace keeps the first arm if two groups share a name.
DawArm daw_arm(std::string_view name) {
    // Every group's table.
    static const auto table = [] {
        std::unordered_map<std::string_view, DawArm> all;
        for (auto group : {transport_arms(), fx_arms(), project_arms(), track_arms(), clip_arms(),
                           note_arms(), audio_clip_arms(), instrument_arms(), render_arms(),
                           save_arms(), automation_arms(), launcher_arms(), clipboard_arms(),
                           file_arms(), dialog_arms(), device_arms(), take_arms(),
                           music_import_arms(), route_arms(), lyric_arms(), ai_arms(),
                           ai_import_arms()})
            for (const DawArmEntry& e : group) all.emplace(e.name, e.arm);
        return all;
    }();
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

std::optional<std::size_t> daw_name_index(std::string_view name) {
    // Without this check a longer name would index past the end of by_length. For "dlg_open" just
    // the names of 8 characters are compared.
    if (name.size() > kLongestName) return std::nullopt;
    for (std::uint16_t i : length_tables().by_length[name.size()])
        if (kDispatchNames[i] == name) return i;
    return std::nullopt;
}

std::optional<std::string_view> daw_family_of(std::string_view name) {
    // The shortest prefixes, such as "daw_ve_", have 7 characters, so a shorter name can't match.
    // A new shorter prefix needs this number lowered here and in daw_call.
    if (name.size() < 7) return std::nullopt;
    for (const Family& f : kFamilies)
        if (name.starts_with(f.prefix)) return f.prefix;
    return std::nullopt;
}

DawResult daw_call(DawState& state, std::string_view name, std::span<const DawValue> args) {
    if (name.size() >= 7) {
        // A family prefix settles the matter: its dispatcher also answers for names it does not
        // know, and the name table is not consulted.
        for (const Family& f : kFamilies)
            if (name.starts_with(f.prefix)) return f.dispatch(state, name, args);
    }
    const auto index = daw_name_index(name);
    if (!index) return unknown_builtin(name);
    // The engine this call started with lives until it returns, even when the output is replaced.
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    DawCall call{state, *engine, name, args};
    // A name that is listed but has no arm in the groups ends in the same error as one that is not
    // listed.
    if (DawArm arm = daw_arm(kDispatchNames[*index])) return arm(call);
    return unknown_builtin(name);
}

}  // namespace zunt::daw
