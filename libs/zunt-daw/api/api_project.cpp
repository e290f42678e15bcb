// The bodies of the project builtins: a new project, opening a document, the name, path and
// metadata, the status line and change counters, the undo history, and track duplication.
//
// The history keeps whole projects as compact document texts and compares them byte for byte.
// A snapshot holds the engine lock only while the project is copied into a document; the text is
// written after. A restore reads, decodes and builds everything before it takes the lock, so the
// render thread waits only for the swap, and playback goes on at the same beat.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "api_arms.hpp"
#include "api_mix.hpp"
#include "api_script.hpp"
#include "api_song.hpp"
#include "engine/blank_trim.hpp"
#include "engine/render_parts.hpp"
#include "engine_hold.hpp"
#include "sample_cache.hpp"
#include "style_refresh.hpp"
#include "zunt/daw/default_compressors.hpp"
#include "zunt/daw/project_load.hpp"
#include "zunt/daw/script_room.hpp"

namespace zunt::daw {
namespace {

constexpr std::size_t kUndoLimit = 100;

// Sets aside the values that lanes drive in one chain's owner: its level ("vol"), its pan, its
// effects' parameters and its instrument's.
void drop_driven_values(const std::vector<AutoDoc>& lanes, float& level, float* pan,
                        std::vector<FxDoc>& effects, std::vector<SavedParam>* state) {
    for (const AutoDoc& lane : lanes) {
        if (lane.param == "vol") {
            level = 0;
        } else if (pan && lane.param == "pan") {
            *pan = 0;
        } else if (const auto fx = detail::parse_fx_lane(lane.param)) {
            if (fx->first < effects.size() && fx->second < effects[fx->first].params.size())
                effects[fx->first].params[fx->second].value = 0;
        } else if (state) {
            std::erase_if(*state, [&](const SavedParam& p) { return p.name == lane.param; });
        }
    }
}

}  // namespace

std::string history_edits_text(ProjectDoc doc) {
    std::erase_if(doc.meta, [](const auto& entry) {
        return entry.first == "style_story" || entry.first == "style_fields";
    });
    drop_driven_values(doc.master_auto, doc.master_level, nullptr, doc.master_effects, nullptr);
    for (TrackDoc& t : doc.tracks)
        drop_driven_values(t.automation, t.level, &t.pan, t.effects, &t.state);
    return project_doc_to_json(doc, DocForm::Compact);
}

HistoryStep history_snapshot(DawEngine& engine, std::string& edits) {
    ProjectDoc doc;
    HistoryStep step;
    {
        std::lock_guard<std::mutex> hold(engine.lock);
        doc = project_to_doc(engine.project);
        for (const Track& t : engine.project.tracks) step.serials.push_back(t.serial);
    }
    step.text = project_doc_to_json(doc, DocForm::Compact);
    edits = history_edits_text(std::move(doc));
    return step;
}

namespace {

// The folder that holds the document at `path`; none without one.
std::optional<std::string> folder_of(const std::string& path) {
    std::string parent = std::filesystem::path(path).parent_path().string();
    if (parent.empty()) return std::nullopt;
    return parent;
}

// Decodes every audio file the document's clips name into the state's map, outside the lock.
void preload_audio(DawState& state, const ProjectDoc& doc, const std::optional<std::string>& base) {
    for (const TrackDoc& t : doc.tracks)
        for (const auto* list : {&t.clips, &t.session})
            for (const ClipDoc& c : *list)
                if (!c.audio_path.empty()) (void)project_audio_fetch(c.audio_path, base, state.audio_map);
}

}  // namespace

void project_load_into(DawState& state, DawEngine& engine, const ProjectDoc& doc,
                       const std::optional<std::string>& base, bool keep_transport,
                       LoadProblems* problems, std::span<const std::uint64_t> serials) {
    preload_audio(state, doc, base);
    SampleCache& cache = *state.sample_cache;
    const SamplePreload samples = sample_preload(cache, project_sample_paths(doc, base));
    // The rate is fixed when the engine is made.
    const FxSourceFetch sources = project_fx_sources(doc, base, engine.sample_rate);
    Project built = project_from_doc(doc, base, engine.sample_rate, state.audio_map,
                                     sample_loader(samples, cache), sources, problems);
    if (serials.size() == built.tracks.size())
        for (std::size_t i = 0; i < serials.size(); ++i) built.tracks[i].serial = serials[i];
    Project replaced;  // freed after the lock is let go
    EngineHold hold(engine);
    const double position = engine.song_position;
    const bool playing = engine.playing;
    replaced = engine_swap_project(engine, std::move(built));
    if (state.restretch) state.restretch(engine);
    if (keep_transport) {
        engine.song_position = position;
        engine.playing = playing;
    }
}

namespace {

void load_live(DawCall& c, const ProjectDoc& doc, const std::optional<std::string>& base,
               bool keep_transport, LoadProblems* problems = nullptr) {
    project_load_into(c.state, c.engine, doc, base, keep_transport, problems);
}

// Puts back a state of the history; its document with the driven values set aside, or none when
// it does not read.
std::optional<std::string> restore(DawCall& c, const HistoryStep& step) {
    auto doc = project_doc_parse(step.text);
    if (!doc) return std::nullopt;
    project_load_into(c.state, c.engine, *doc, folder_of(c.state.project_path), true, nullptr,
                      step.serials);
    return history_edits_text(std::move(*doc));
}

// The project's edit count: the script side's edits and the engine's own writes (recorded notes).
// Saving, rendering and playback move neither, though they may write into the project.
std::uint64_t edit_count(DawCall& c) {
    std::lock_guard<std::mutex> hold(c.engine.lock);
    return c.state.revision + c.engine.change_counter;
}

// Adds a state to an undo or redo list, dropping the oldest past the limit.
void push_bounded(std::vector<HistoryStep>& steps, HistoryStep step) {
    steps.push_back(std::move(step));
    if (steps.size() > kUndoLimit) steps.erase(steps.begin(), steps.end() - kUndoLimit);
}

// Restores the newest entry of `from` that reads, dropping those that do not; the current state
// goes onto `to`. False when none was left.
bool step_history(DawCall& c, std::vector<HistoryStep>& from, std::vector<HistoryStep>& to) {
    while (!from.empty()) {
        HistoryStep step = std::move(from.back());
        from.pop_back();
        auto edits = restore(c, step);
        if (!edits) continue;
        push_bounded(to, std::move(c.state.snapshot));
        c.state.snapshot = std::move(step);
        c.state.snapshot_edits = std::move(*edits);
        forget_instrument_ab(c.state);
        mark(c.state);
        c.state.history_edits = edit_count(c);
        return true;
    }
    return false;
}

// Records the live project as the undo point when the user edited it since; true when it did.
// What only saving (the style description) or playback (the values automation lanes drive)
// wrote is not an edit: it neither makes a step nor drops the redo list. A change counts when the
// edit count moved since the undo point, or when it lies outside what those write.
bool record_changes(DawCall& c) {
    const std::uint64_t count = edit_count(c);
    std::string edits;
    HistoryStep now = history_snapshot(c.engine, edits);
    const bool counted = count != c.state.history_edits;
    c.state.history_edits = count;
    if (now.text == c.state.snapshot.text || (!counted && edits == c.state.snapshot_edits)) {
        c.state.snapshot.serials = std::move(now.serials);
        return false;
    }
    push_bounded(c.state.undo, std::move(c.state.snapshot));
    c.state.snapshot = std::move(now);
    c.state.snapshot_edits = std::move(edits);
    return true;
}

// A fresh history whose undo point is the live project, which replaced the one before. The edit
// count moves on too: the sheet, page image, tracker and analysis caches are keyed on it, and
// must not serve the replaced project's views for this one.
void start_history(DawCall& c) {
    ++c.state.project_serial;
    ++c.state.revision;
    c.state.undo.clear();
    c.state.redo.clear();
    c.state.dirty = false;
    c.state.snapshot = history_snapshot(c.engine, c.state.snapshot_edits);
    c.state.history_edits = edit_count(c);
    project_style_forget(c.state);
    mix_forget(c.state);
}

DawResult daw_new(DawCall& c) {
    forget_instrument_ab(c.state);
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        engine_load_project(c.engine, project_doc_new(), std::nullopt, c.state.audio_map);
        ensure_master_compressor(c.engine.project.master_effects, c.engine.sample_rate);
    }
    c.state.project_path.clear();
    start_history(c);
    return DawResult::unit();
}

DawResult daw_project_load(DawCall& c) {
    const std::string path = arg_str(c.args, 0);
    auto doc = project_doc_read(path);
    if (!doc) {
        c.state.status = fmt::format("Open failed: {}", doc.error());
        return num(0);
    }
    forget_instrument_ab(c.state);
    LoadProblems problems;
    load_live(c, *doc, folder_of(path), false, &problems);
    c.state.project_path = path;
    start_history(c);
    c.state.status = problems.empty()
                         ? fmt::format("Opened {}", path)
                         : fmt::format("Opened {} with problems: {}", path, problems.text());
    return num(1);
}

DawResult daw_set_project_name(DawCall& c) {
    std::string name = arg_str(c.args, 0);
    return change(c, true, [&](DawEngine& e) { e.project.name = std::move(name); });
}
DawResult daw_project_name(DawCall& c) {
    return read_locked(c, [](DawEngine& e) { return DawResult::of(DawValue::str(e.project.name)); });
}
DawResult daw_set_project_path(DawCall& c) {
    c.state.project_path = arg_str(c.args, 0);
    return DawResult::unit();
}
DawResult daw_project_path(DawCall& c) {
    return DawResult::of(DawValue::str(c.state.project_path));
}

DawResult daw_meta_get(DawCall& c) {
    const std::string key = arg_str(c.args, 0);
    return read_locked(c, [&](DawEngine& e) {
        for (const auto& [k, v] : e.project.meta)
            if (k == key) return DawResult::of(DawValue::str(v));
        return DawResult::of(DawValue::str(""));
    });
}
DawResult daw_meta_set(DawCall& c) {
    std::string key = arg_str(c.args, 0);
    std::string value = arg_str(c.args, 1);
    return change(c, true, [&](DawEngine& e) {
        auto& meta = e.project.meta;
        const auto it = std::ranges::find(meta, key, &std::pair<std::string, std::string>::first);
        if (it != meta.end())
            it->second = std::move(value);
        else
            meta.emplace_back(std::move(key), std::move(value));
    });
}

DawResult daw_dirty(DawCall& c) {
    return flag(c.state.dirty);
}
DawResult daw_set_dirty(DawCall& c) {
    c.state.dirty = arg_num(c.args, 0) > 0.5;
    return DawResult::unit();
}
DawResult daw_status(DawCall& c) {
    return DawResult::of(DawValue::str(std::exchange(c.state.status, {})));
}
DawResult daw_rev(DawCall& c) {
    return read_locked(c, [&](DawEngine& e) {
        return num(static_cast<double>(c.state.revision + e.change_counter));
    });
}

DawResult daw_undo_push(DawCall& c) {
    if (record_changes(c)) c.state.redo.clear();
    return DawResult::unit();
}
DawResult daw_undo(DawCall& c) {
    record_changes(c);  // unrecorded edits become the step that redo brings back
    step_history(c, c.state.undo, c.state.redo);
    return DawResult::unit();
}
DawResult daw_redo(DawCall& c) {
    // Edits made since the last undo point would be lost by a restore: they become an undo step
    // of their own, and the redo list, which no longer follows from them, is dropped.
    if (record_changes(c)) {
        c.state.redo.clear();
        return DawResult::unit();
    }
    step_history(c, c.state.redo, c.state.undo);
    return DawResult::unit();
}
DawResult daw_can_undo(DawCall& c) {
    return flag(!c.state.undo.empty());
}
DawResult daw_can_redo(DawCall& c) {
    return flag(!c.state.redo.empty());
}

// "Lead" gives "Lead copy", and a copy of a copy counts on: "Lead copy 2", "Lead copy 3".
std::string copy_name(const std::string& name, const std::vector<TrackDoc>& tracks) {
    std::string base = name;
    if (const auto at = name.rfind(" copy"); at != std::string::npos) {
        const std::string_view rest = blank_trimmed(std::string_view(name).substr(at + 5));
        if (std::ranges::all_of(rest, [](char ch) { return ch >= '0' && ch <= '9'; }))
            base = name.substr(0, at);
    }
    const auto taken = [&](const std::string& candidate) {
        return std::ranges::any_of(tracks, [&](const TrackDoc& t) { return t.name == candidate; });
    };
    std::string candidate = fmt::format("{} copy", base);
    for (std::size_t n = 2; taken(candidate); ++n) candidate = fmt::format("{} copy {}", base, n);
    return candidate;
}

// How many scripts are silent on the master chain, then on each track.
using SilentScripts = std::vector<std::size_t>;
SilentScripts silent_scripts_by_part(const Project& p) {
    SilentScripts out{master_silent_scripts(p).size()};
    for (std::size_t t = 0; t < p.tracks.size(); ++t)
        out.push_back(track_silent_scripts(p.tracks[t], t).size());
    return out;
}

DawResult daw_track_dup(DawCall& c) {
    const std::uint64_t i = arg_index(c.args, 0).index;
    const bool with_clips = arg_num(c.args, 1) >= 0.5;
    ProjectDoc doc;
    SilentScripts expected;  // the project's silent scripts, with the copy's beside its track's
    std::size_t original_silent = 0;
    std::vector<std::uint64_t> serials;  // the tracks keep theirs; the copy gets a new one
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        const Project& p = c.engine.project;
        if (i >= p.tracks.size()) return num(-1);
        // The copy's scripts take delay lines of their own beside the project's: a copy that
        // would pass the room is refused, as a script builtin refuses a script past it.
        const ScriptRoom room(script_room_left(p));
        if (auto taken = ScriptRoom::take(track_script_bytes(p.tracks[i])); !taken) {
            c.state.status = fmt::format("Track copy: {}", taken.error());
            return num(-1);
        }
        // The launcher grid has a column for each of the first 256 tracks: a copy that would
        // push a slot past them is refused rather than losing it.
        for (const auto& row : p.slots) {
            const bool copies_slot = with_clips && i < row.size() && row[i] >= 0;
            const bool pushes_slot = row.size() >= kMaxSlotColumns && i + 1 < kMaxSlotColumns &&
                                     row[kMaxSlotColumns - 1] >= 0;
            if (pushes_slot || (copies_slot && i + 1 >= kMaxSlotColumns)) {
                c.state.status = fmt::format(
                    "Track copy: refused, the launcher holds slots for {} tracks and one would be "
                    "lost",
                    kMaxSlotColumns);
                return num(-1);
            }
        }
        expected = silent_scripts_by_part(p);
        original_silent = expected[i + 1];
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(i) + 2, original_silent);
        doc = project_to_doc(p);
        for (const Track& t : p.tracks) serials.push_back(t.serial);
        serials.insert(serials.begin() + static_cast<std::ptrdiff_t>(i) + 1, track_serial_next());
    }
    TrackDoc copy = doc.tracks[i];
    copy.name = copy_name(copy.name, doc.tracks);
    copy.color = palette_color(doc.tracks.size());
    if (!with_clips) {
        copy.clips.clear();
        copy.session.clear();
    }
    doc.tracks.insert(doc.tracks.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(copy));
    for (RouteDoc& r : doc.routes) {
        if (r.from > i) ++r.from;
        if (r.to > i) ++r.to;
    }
    for (auto& row : doc.slots)
        if (row.size() > i)
            row.insert(row.begin() + static_cast<std::ptrdiff_t>(i) + 1, with_clips ? row[i] : -1);
    forget_instrument_ab(c.state);
    project_load_into(c.state, c.engine, doc, folder_of(c.state.project_path), true, nullptr,
                      serials);
    mark(c.state);
    {
        // The rebuilt project tries again the scripts that were left silent before, which may then
        // take the room of others: when other parts are silent than before, or the copy of a
        // silent track is silent too, all are named.
        std::lock_guard<std::mutex> hold(c.engine.lock);
        const Project& p = c.engine.project;
        if (silent_scripts_by_part(p) != expected || original_silent > 0)
            c.state.status = fmt::format("Track copy{}", silent_scripts_note(p));
    }
    return num(static_cast<double>(i + 1));
}

constexpr DawArmEntry kProjectArms[] = {
    {"daw_new", daw_new},
    {"daw_project_load", daw_project_load},
    {"daw_set_project_name", daw_set_project_name},
    {"daw_project_name", daw_project_name},
    {"daw_set_project_path", daw_set_project_path},
    {"daw_project_path", daw_project_path},
    {"daw_meta_get", daw_meta_get},
    {"daw_meta_set", daw_meta_set},
    {"daw_dirty", daw_dirty},
    {"daw_set_dirty", daw_set_dirty},
    {"daw_status", daw_status},
    {"daw_rev", daw_rev},
    {"daw_undo_push", daw_undo_push},
    {"daw_undo", daw_undo},
    {"daw_redo", daw_redo},
    {"daw_can_undo", daw_can_undo},
    {"daw_can_redo", daw_can_redo},
    {"daw_track_dup", daw_track_dup},
};

}  // namespace

std::span<const DawArmEntry> project_arms() {
    return kProjectArms;
}

}  // namespace zunt::daw
