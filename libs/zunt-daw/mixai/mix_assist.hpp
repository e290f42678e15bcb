#pragma once
// The mix assistant: every sounding track of the project and the whole mix are rendered on a
// background job from a snapshot (playback goes on), measured, given a role (guessed from name,
// instrument and measures, or set by a language model's answer or the script), and turned into a
// plan of explained moves (faders, EQ, compressors, panning, the master) that the user applies,
// leaving out the moves they decline.
//
// Measures, rows and moves name a track by index and by its run-time serial: a result whose track
// has been removed or moved since no longer applies to whatever track now sits at that index.
//
// Roles and rows: mix_roles.cpp. The analysis job: mix_job.cpp. The plan and its application:
// mix_plan.cpp. The builtins (`daw_mix_`): src/api_mix.cpp.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "songgen/mix_measure.hpp"
#include "zunt/daw/project.hpp"
#include "zunt/daw/project_doc.hpp"
#include "zunt/daw/project_load.hpp"

namespace zunt::daw {

// A track's part in the mix; `none` is a word that names no role.
enum class MixRole : std::uint8_t { drums, bass, vocal, lead, chords, pad, fx, other, none = 255 };

// "drums", "bass", "vocal", "lead", "chords", "pad", "fx", "other"; empty for none.
std::string_view mix_role_word(MixRole role);
// One role word (trimmed, lower-cased, synonyms taken); none when it names no role.
MixRole mix_role_from_word(std::string_view word);
// The system text handed to a language model.
std::string_view mix_system_text();

// The target the plan works towards.
struct MixStyle {
    float loudness = -14;  // master target, LUFS, -24..-6
    float brightness = 0;  // -1 dark .. 1 bright
    float punch = 0.5f;    // 0..1
    float width = 0.5f;    // 0..1
};

// One measured track.
struct TrackMeasure {
    std::uint64_t track = 0;   // index at the time of the snapshot
    std::uint64_t serial = 0;  // that track's serial then
    MixMeasure measure;
};

struct MixAnalysis {
    std::vector<TrackMeasure> tracks;  // ascending by track index
    MixMeasure master;                 // the full mix as the project plays it
    double seconds = 0;                // the analysed length
};

enum class MixJobState : std::uint8_t { running, done, failed };

// One analysis run, shared by the script thread and the "zunt-mix" thread.
struct MixJob {
    std::mutex mutex;                       // guards state, analysis and error
    MixJobState state = MixJobState::running;
    MixAnalysis analysis;                   // when done
    std::string error;                      // when failed
    std::atomic<std::uint32_t> progress{0};  // per mille
    std::atomic<bool> cancel{false};
};

// What the job thread is handed and owns.
struct MixJobInput {
    ProjectDoc snapshot;
    std::optional<std::string> folder;   // of the project file, for the loader
    AudioMap audio;                      // copy of the decoded-audio map
    std::shared_ptr<MixJob> job;
    double limit_seconds = 150;
    float rate = 48000;
    std::vector<std::uint64_t> serials;  // the live tracks' serials at snapshot time, by index
    std::size_t max_workers = 0;         // 0: the machine's parallelism (tests pin it)
};

// One analysed track as the listings, the prompt and the plan see it.
struct MixTrackRow {
    std::uint64_t index = 0;
    std::uint64_t serial = 0;
    std::string name;
    MixMeasure measure;
    float level = 0.8f;
    float pan = 0;
    bool has_eq = false;
    bool has_compressor = false;
    MixRole role = MixRole::other;
};

// One move of the plan.
struct MixAction {
    std::string kind;                  // "gain", "eq", "comp", "pan" or "master"
    std::array<float, 3> values{};     // unused values 0
    std::size_t value_count = 1;       // 1..3
    std::string reason;
    std::int32_t track = -1;           // -1 for the master
    std::uint64_t serial = 0;          // the track's serial when planned
};

// The mix assistant's part of the workstation state.
struct MixState {
    std::optional<MixAnalysis> analysis;        // installed by the poll
    std::map<std::uint64_t, MixRole> overrides;  // by track index
    std::shared_ptr<MixJob> job;                 // started and not yet collected
    std::optional<MixStyle> style;               // none: the defaults
    std::vector<MixAction> plan;                 // consumed by apply
};

// ---- Roles, rows and chain helpers (mix_roles.cpp) ----

// The rows of the installed analysis whose track is still at its index (same serial); the
// caller holds the engine lock.
std::vector<MixTrackRow> mix_track_rows(const MixState& state, const Project& project);
bool fx_chain_has(const FxChain& chain, std::string_view name);
FxSlot* fx_chain_find(FxChain& chain, std::string_view name);
// Sets one named parameter (clamped to 0..1; not finite changes nothing) and tells the effect.
void fx_slot_set_param_named(FxSlot& slot, std::string_view name, float value);

// ---- The analysis job (mix_job.cpp) ----

// The body of the "zunt-mix" thread: measures every sounding track alone and the full mix and
// leaves Done or Failed in the job.
void mix_analyse_job(MixJobInput input);

// ---- Plan and apply (mix_plan.cpp) ----

// The plan for the rows, the style, the master level and the master's integrated loudness.
std::vector<MixAction> mix_plan(std::span<const MixTrackRow> rows, const MixStyle& style,
                                float master_level, float master_loudness);
// The positions a text such as "1, 3" names.
std::set<std::uint64_t> mix_leave_out(std::string_view text);
// Carries out the actions not left out on the live project (engine lock held by the caller);
// answers how many changed it.
std::size_t mix_apply(Project& project, std::span<const MixAction> plan,
                      const std::set<std::uint64_t>& leave_out, float rate);

}  // namespace zunt::daw
