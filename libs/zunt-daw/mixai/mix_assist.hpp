#pragma once
// The mix assistant: every sounding track of the project and the whole mix are rendered on a
// background job from a snapshot (playback goes on), measured, given a role (guessed from name,
// instrument and measures, or set by a language model's answer or the script), and turned into a
// plan of explained moves (faders, EQ, compressors, panning, the master) that the user applies,
// leaving out the moves they decline.
//
// Measures, rows and moves name a track by its run-time serial and follow it wherever it has moved
// since; a result whose track has been removed names it as gone rather than landing on whatever
// track now sits at its old index. The analysis describes the mix as it was measured: the master
// estimate counts the tracks that sounded then (mute and solo) against those that sound now, a
// solo leaves the master alone, and once a plan has been applied the next one asks for a new
// analysis rather than applying the same moves again.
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
    bool sounded = true;       // heard in the measured full mix (not muted, not left out by a solo)
};

struct MixAnalysis {
    std::vector<TrackMeasure> tracks;  // ascending by track index
    MixMeasure master;                 // the full mix as the project plays it
    double seconds = 0;                // the analysed length
    std::vector<std::string> soloed;   // names of the tracks soloed when the mix was measured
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
    bool sounded = true;              // heard in the measured full mix
    bool audible = true;              // heard in the mix as it plays now
    std::array<float, 3> eq_db{};     // the first EQ's low, mid and high gains now; 0 without one
};

// The "EQ" effect's parameters an "eq" move changes, in the order of its values.
inline constexpr std::string_view kMixEqBands[3] = {"low", "mid", "high"};

// What the master move weighs beyond the rows.
struct MixMasterContext {
    // The power of measured tracks that sounded in the full mix but have no row any more (their
    // track was removed): part of the measured loudness, gone from the mix that plays.
    double removed_power = 0;
    std::vector<std::string> soloed_then;  // soloed when measured: the measure is not the mix
    std::vector<std::string> soloed_now;   // soloed now: the mix that plays is not the song
};

// One move of the plan.
struct MixAction {
    std::string kind;                  // "gain", "eq", "comp", "pan" or "master"
    std::array<float, 3> values{};     // unused values 0
    std::size_t value_count = 1;       // 1..3
    std::string reason;
    std::int32_t track = -1;           // -1 for the master
    std::uint64_t serial = 0;          // the track's serial when planned
    std::string track_name;            // to name the move when its track is gone
};

// What applying a plan did.
struct MixApplied {
    std::size_t count = 0;             // moves of a known kind whose track exists
    std::vector<std::string> missed;   // "gain on Pad": moves whose track is gone
};

// The mix assistant's part of the workstation state.
struct MixState {
    std::optional<MixAnalysis> analysis;        // installed by the poll
    std::map<std::uint64_t, MixRole> overrides;  // by track index
    // By track index: the serial of the track there when its role was set, so that the role
    // follows that track; absent or 0 when none was (the role waits for a track at that index).
    std::map<std::uint64_t, std::uint64_t> override_serials;
    std::shared_ptr<MixJob> job;                 // started and not yet collected
    std::optional<MixStyle> style;               // none: the defaults
    std::vector<MixAction> plan;                 // consumed by apply
    bool applied = false;  // moves were applied since the analysis: it no longer shows the mix
};

// ---- Roles, rows and chain helpers (mix_roles.cpp) ----

// The rows of the installed analysis whose track is still in the project, wherever it has moved,
// with its index now; the caller holds the engine lock.
std::vector<MixTrackRow> mix_track_rows(const MixState& state, const Project& project);
// Sets the role of the track at `index`, remembering which track that is (`serials`: the live
// tracks' serials by index).
void mix_set_override(MixState& state, std::uint64_t index, MixRole role,
                      std::span<const std::uint64_t> serials);
// Whether each track of the project sounds in its mix: not muted, and soloed when any track is.
std::vector<bool> mix_tracks_audible(std::span<const Track> tracks);
// The master context of the installed analysis against the rows of the live project.
MixMasterContext mix_master_context(const MixAnalysis& analysis,
                                    std::span<const MixTrackRow> rows, const Project& project);
bool fx_chain_has(const FxChain& chain, std::string_view name);
FxSlot* fx_chain_find(FxChain& chain, std::string_view name);
const FxSlot* fx_chain_find_const(const FxChain& chain, std::string_view name);
// The value (0..1) of a slot's parameter of that name; none without one.
std::optional<float> fx_slot_param_named(const FxSlot& slot, std::string_view name);
// Sets one named parameter (clamped to 0..1; not finite changes nothing) and tells the effect.
void fx_slot_set_param_named(FxSlot& slot, std::string_view name, float value);

// ---- The analysis job (mix_job.cpp) ----

// The body of the "zunt-mix" thread: measures every sounding track alone and the full mix and
// leaves Done or Failed in the job.
void mix_analyse_job(MixJobInput input);

// ---- Plan and apply (mix_plan.cpp) ----

// Whether a measured track plays enough to be planned for and counted in the master estimate, and
// its power (from its RMS level).
bool mix_measure_counts(const MixMeasure& m);
double mix_measure_power(const MixMeasure& m);
// The plan for the rows, the style, the master level and the master's integrated loudness. A
// "note" entry (track -1, no values) says why a move is left out; applying passes over it.
std::vector<MixAction> mix_plan(std::span<const MixTrackRow> rows, const MixStyle& style,
                                float master_level, float master_loudness,
                                const MixMasterContext& context = {});
// The plan once its analysis is out of date: one note asking for a new analysis.
std::vector<MixAction> mix_plan_stale();
// The positions a text such as "1, 3" names.
std::set<std::uint64_t> mix_leave_out(std::string_view text);
// Carries out the actions not left out on the live project (engine lock held by the caller), each
// on the track it was planned for wherever that track now sits.
MixApplied mix_apply(Project& project, std::span<const MixAction> plan,
                     const std::set<std::uint64_t>& leave_out, float rate);

}  // namespace zunt::daw
