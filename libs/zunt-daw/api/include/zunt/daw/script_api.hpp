#pragma once
// The workstation's script API: the values that cross between scripts and the workstation, the
// workstation's part of the runtime state, and `daw_call`, the one entry of every "daw_", "fs_"
// and "dlg_" builtin. `daw_call` hands names with a family prefix ("daw_vox_", "daw_mix_", ...) to
// that family's dispatcher and matches every other name whole against its own table of 243 names,
// kept by length. A name it does not know ends in the error "unknown builtin {}".
//
// Builtins read their arguments by position with the readers below, which never fail: a missing
// or unreadable argument reads as 0, the empty text or index 0.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/clipboard/text_clipboard.hpp"
#include "platform/dialog/file_dialog.hpp"
#include "platform/audio/midi_input.hpp"
#include "zunt/daw/audio_output.hpp"
#include "zunt/daw/peak_cache.hpp"
#include "zunt/daw/project.hpp"
#include "zunt/daw/shared_audio.hpp"
#include "zunt/daw/stretch_workers.hpp"

namespace zunt::platform {
class CaptureSystem;
}

namespace zunt::daw {

struct ArticRun;
struct ClipAnalysisSlot;
struct DawValue;
struct KaraokeVideoSlot;
struct MidiInputShared;
struct MixState;
struct TakeRecording;
struct TrackerView;
struct RenderJobs;
struct SampleCache;
struct SampleLibrary;
struct SheetRender;
struct VocalKeyCache;
using DawList = std::vector<DawValue>;

// Num, Str, List or Nothing (the script's unit).
struct DawValue {
    std::variant<double, std::string, DawList, std::monostate> v{std::monostate{}};

    static DawValue num(double x) { return {x}; }
    static DawValue str(std::string s) { return {std::move(s)}; }
    static DawValue list(DawList items) { return {std::move(items)}; }
    static DawValue nothing() { return {}; }
    const double* as_num() const { return std::get_if<double>(&v); }
    const std::string* as_str() const { return std::get_if<std::string>(&v); }
    const DawList* as_list() const { return std::get_if<DawList>(&v); }
    bool operator==(const DawValue&) const = default;
};

// A value, an error message, or "not handled" (the name is not the workstation's).
struct DawResult {
    enum class Kind : std::uint8_t { Value, Error, Unhandled } kind = Kind::Unhandled;
    DawValue value;
    std::string error;

    static DawResult of(DawValue v) { return {Kind::Value, std::move(v), {}}; }
    static DawResult fail(std::string message) { return {Kind::Error, {}, std::move(message)}; }
    static DawResult unit() { return of(DawValue::nothing()); }
};

// "unknown builtin {}".
DawResult unknown_builtin(std::string_view name);

// The two settings an instrument's A/B comparison keeps for a track.
struct InstAbEntry {
    std::vector<SavedParam> a;
    std::optional<std::vector<SavedParam>> b;  // none until the first switch back to A
    bool on_b = false;                         // side B is the live one
};

// A clip in the clip clipboard, with the track it was copied from.
struct ClipboardEntry {
    std::uint64_t source_track = 0;
    Clip clip;  // a full copy; decoded audio is shared
};

// A project state of the undo history: its compact document, and the run-time serials its tracks
// had, given back when the state is restored so that what names a track by serial (a mix plan,
// the roles of a mix analysis) still finds it.
struct HistoryStep {
    std::string text;
    std::vector<std::uint64_t> serials;
};

// The workstation's part of the runtime state, made by the first workstation call.
struct DawState {
    std::unique_ptr<AudioOutput> output;  // through it the engine the render thread plays
    std::vector<HistoryStep> undo;        // earlier project states
    std::vector<HistoryStep> redo;
    std::shared_ptr<TakeRecording> recording_input;  // the microphone take running, if any
    AudioSettings settings;               // what the output was opened with
    bool project_changed = false;
    bool dirty = false;
    std::uint64_t revision = 0;            // the script side's count of edits
    std::string status;                    // the last one-line status, handed out once
    std::string project_path;
    // Renews the stretched audio of warped clips after a tempo or clip change (engine locked):
    // asks `stretch_workers` for the renditions the project's audio clips now need.
    std::function<void(DawEngine&)> restretch;
    AudioMap audio_map;  // every file the run decoded for clips, by file identity
    // The samples samplers play, by file identity while some sampler holds them; project loads
    // fill it before they take the engine lock, and render jobs share it.
    std::shared_ptr<SampleCache> sample_cache;
    PeakCache peaks;     // waveform overviews of clip audio, for the script thread only
    // The threads that compute renditions; stopped and joined before the rest of the state goes.
    std::unique_ptr<StretchWorkers> stretch_workers;
    // The project's undo point: its compact document as last recorded (by a push, an undo or a
    // redo, a load or a new project); the undo and redo lists hold the states around it.
    HistoryStep snapshot;
    // The undo point's document with what saving and playback write into a project (the style
    // description, the values automation lanes drive) set aside: a project that differs from the
    // undo point only there holds no edit of the user's.
    std::string snapshot_edits;
    // The edit count (`revision` plus the engine's `change_counter`) when the undo point was last
    // recorded or restored: an edit counted since is one even where only driven values changed.
    std::uint64_t history_edits = 0;
    // Empties the instrument builtins' A/B memory, which is kept by track index and so goes stale
    // when tracks are replaced or renumbered (tests may count the calls).
    void (*inst_ab_clear)(DawState&) = nullptr;
    std::string gm_sf2_path;  // the General MIDI SoundFont, absolute; empty when none is set
    // A/B memories by track index; not saved, emptied whole when the project or its track order
    // is replaced.
    std::map<std::size_t, InstAbEntry> inst_ab;
    // The background render jobs: the current one the builtins report on, and every thread still
    // running (cancelled and joined when the state goes, before anything above it).
    std::shared_ptr<RenderJobs> render_jobs;
    // Copied clips: not saved, not undone, kept across loads and new projects.
    std::vector<ClipboardEntry> clip_clipboard;
    // The desktop's text clipboard, opened at its first use and then kept (an X11 clipboard goes
    // on serving the text it set); `open_clipboard` opens it, tests hand in their own.
    std::unique_ptr<platform::TextClipboard> desktop_clipboard;
    std::function<std::unique_ptr<platform::TextClipboard>()> open_clipboard =
        platform::open_desktop_clipboard;
    // The folder of the last file a dialog gave, where the next dialog opens; and the dialog
    // itself (tests hand in their own).
    std::string last_dialog_folder;
    std::function<platform::DialogAnswer(const platform::DialogRequest&)> show_dialog =
        platform::show_file_dialog;
    // The sound and MIDI systems devices are opened on; null: the process's ALSA layers.
    platform::AudioSystem* audio_system = nullptr;
    platform::CaptureSystem* capture_system = nullptr;
    platform::MidiSystem* midi_system = nullptr;
    // Microphone settings, read when a take starts or stops.
    std::string input_device;  // empty: the default capture device
    float input_gain_db = 0;   // -24..60
    bool normalize_takes = true;
    // Live MIDI input: the port open, its connection (which owns the handler's thread), and the
    // target and channel filter the handler reads at every message.
    std::optional<std::uint64_t> midi_port;
    std::unique_ptr<platform::MidiConnection> midi_connection;
    std::shared_ptr<MidiInputShared> midi_input;
    // Raised whenever a new or loaded project replaces the live one; a take keeps the value it
    // started with, so that its clip never lands in another project.
    std::uint64_t project_serial = 0;
    std::string take_folder;  // the private folder of takes without a project, made at first use
    // The user's sample library (its folders and their cached file list), which imports search
    // for named sounds; null until folders are set.
    std::shared_ptr<SampleLibrary> sample_library;
    // The vocal key analyses of takes already read (vocal/vocal_key.hpp), and the last clip
    // analysis the composition builtins asked for (theory/analysis_cache.hpp); made at first use.
    std::shared_ptr<VocalKeyCache> vocal_keys;
    std::shared_ptr<ClipAnalysisSlot> clip_analysis;
    // The project's stored style description: the edit count (`revision` plus the engine's
    // `change_counter`, as `daw_rev` answers) it was last made for, and how many have been made.
    std::uint64_t style_mark = 0;
    std::uint64_t style_descriptions = 0;
    // The last sheet engraving that page images and geometry were taken from, under the key
    // "{edit count}|{options text}"; empty key: none yet.
    std::string sheet_render_key;
    std::shared_ptr<const SheetRender> sheet_render;
    // The page images drawn or found empty, oldest first: the key "{edit count}|{options}|{fonts
    // folder}|{page}|{width}" and the list `daw_sheet_png` answered; at most eight drawn entries.
    std::vector<std::pair<std::string, DawList>> sheet_png_cache;
    std::uint64_t png_serial = 0;  // pages drawn so far; returned with each new image
    // What the last `daw_fix_run` fixed, clip by clip (nine values per clip), as `daw_fix_report`
    // answers.
    DawList last_fix_report;
    // The tracker builtins' view of the project, with the engine and the edit count (`revision`
    // plus the engine's `change_counter`) it was built at.
    std::shared_ptr<const TrackerView> tracker_view;
    const DawEngine* tracker_view_engine = nullptr;
    std::uint64_t tracker_view_edits = 0;
    // The latest karaoke video job's outcome, shared with its thread; none before the first video
    // and after the script acknowledged it.
    std::shared_ptr<KaraokeVideoSlot> karaoke_job;
    // The articulation run between `daw_artic_begin` and `daw_artic_end` (none outside them):
    // the parameter groups offered and what the request asked for. Only the script thread
    // touches it, outside the engine lock; it is not saved with the project.
    std::shared_ptr<ArticRun> artic_run;
    // The mix assistant's analysis, roles, style, job and plan; made by the first "daw_mix_"
    // call, touched only by the script thread (the job shares only its own `MixJob`).
    std::shared_ptr<MixState> mix;
};

// Builds the state around `output`.
std::unique_ptr<DawState> daw_state_new(std::unique_ptr<AudioOutput> output);

// Runs the workstation builtin `name`; never answers Unhandled.
DawResult daw_call(DawState& state, std::string_view name, std::span<const DawValue> args);

// What adding a tempo point did.
enum class TempoAdd : std::uint8_t { Replaced, Added, Full };
// Adds a point to a map in ascending beat order (the caller holds the engine lock): the first
// point whose beat differs from `beat` by less than 0.000001 takes the tempo; else the point goes
// in after the points before it, unless the map holds `kMaxTempoPoints` already. Both places are
// found by binary search, so an add costs the same wherever it lands.
TempoAdd tempo_point_add(std::vector<TempoPoint>& points, double beat, double bpm);
// beat, bpm, beat, bpm, ...
DawValue tempo_points_list(const std::vector<TempoPoint>& points);
// A hand change of a parameter written into its automation while automation recording is armed
// and the engine plays. `master` picks the master automation (the track is then not used).
void automation_write(DawEngine& engine, bool master, std::size_t track, std::string_view name,
                      double value);

// Argument readers.
double arg_num(std::span<const DawValue> args, std::size_t i);
std::string arg_str(std::span<const DawValue> args, std::size_t i);
struct ArgIndex {
    std::uint64_t index = 0;
    double clamped = 0;
};
ArgIndex arg_index(std::span<const DawValue> args, std::size_t i);
std::vector<double> arg_num_list(std::span<const DawValue> args, std::size_t i);
std::vector<std::pair<double, double>> value_list_to_pairs(const DawList& list, std::size_t n);
DawValue list_from_numbers(std::span<const double> numbers);

}  // namespace zunt::daw
