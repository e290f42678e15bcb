// The clip launcher's requests, their firing, the state report, the session-clip edits and the
// scene builder.
#include "zunt/daw/launcher.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ranges>
#include <span>
#include <string_view>

#include "zunt/common/numfmt.hpp"

namespace zunt::daw {

namespace {

// Silences the instrument and forgets the held notes together, so that no later note-off is owed
// for a note already cut.
void release_track(Track& track) {
    if (track.instrument) track.instrument->all_notes_off();
    track.held_notes.clear();
}

// A track holds one request at a time: a new one replaces whatever was waiting. A track past the
// end of the list is ignored.
void queue(DawEngine& engine, std::size_t track, LauncherQueued request) {
    if (track < engine.launcher_queued.size()) engine.launcher_queued[track] = request;
}

}  // namespace

// The beat at which a request made now takes effect. With a quantum of 4, clock 5 gives ceil(1.25)
// * 4 = 8, and clock 8 gives 8 itself. The 1e-9 lets a clock that rounding has left a hair past a
// boundary still count as on it. While stopped, or without a positive quantum, the answer is the
// clock, so nothing waits.
double launcher_next_boundary(const DawEngine& engine) {
    const double clock = engine.launcher_clock;
    const double q = engine.project.launch_quantum;
    if (!engine.playing || !(q > 0)) return clock;
    return std::max(std::ceil(clock / q - 1e-9), 0.0) * q;
}

void perf_launch_slot(DawEngine& engine, std::size_t track, std::size_t scene) {
    const std::int32_t clip = project_slot(engine.project, scene, track);
    if (clip < 0 || track >= engine.project.tracks.size()) return;
    engine_sync_track_state(engine);
    // The boundary must be read before playing is set: from a standstill it is then the present
    // clock, and the first clip starts at once instead of waiting for the next multiple of the
    // quantum.
    const double boundary = launcher_next_boundary(engine);
    engine.playing = true;
    queue(engine, track,
          {LauncherAction::Launch, static_cast<std::int32_t>(scene), static_cast<std::size_t>(clip),
           boundary});
}

// Queues a request on every track with one shared boundary, so the row starts together. Tracks
// whose cell is empty get a stop, and a scene past the last row stops them all.
void perf_launch_scene(DawEngine& engine, std::size_t scene) {
    engine_sync_track_state(engine);
    const double boundary = launcher_next_boundary(engine);
    engine.playing = true;
    // Held to the largest 32-bit value, so that a huge scene number can't turn negative in the
    // cast.
    const auto row = static_cast<std::int32_t>(
        std::min<std::size_t>(scene, std::numeric_limits<std::int32_t>::max()));
    const bool row_exists = scene < engine.project.slots.size();
    for (std::size_t t = 0; t < engine.project.tracks.size(); ++t) {
        LauncherQueued& entry = engine.launcher_queued[t];
        const std::int32_t clip = row_exists ? project_slot(engine.project, scene, t) : -1;
        entry.scene = row;
        entry.boundary = boundary;
        if (clip >= 0) {
            entry.kind = LauncherAction::Launch;
            entry.clip = static_cast<std::size_t>(clip);
        } else {
            entry.kind = LauncherAction::Stop;  // the clip index stays as it was
        }
    }
}

// Changes only the action and the boundary, so the entry keeps the scene and clip it held before.
// The transport isn't started by a stop.
void perf_queue_track_stop(DawEngine& engine, std::size_t track) {
    if (track >= engine.project.tracks.size()) return;
    engine_sync_track_state(engine);
    LauncherQueued& entry = engine.launcher_queued[track];
    entry.kind = LauncherAction::Stop;
    entry.boundary = launcher_next_boundary(engine);
}

// Acts at once, without waiting for a boundary, and drops the waiting requests too, so that none
// fires afterwards. The transport keeps its state.
void perf_stop_all(DawEngine& engine) {
    engine_sync_track_state(engine);
    for (auto& entry : engine.launcher_playing) entry.active = false;
    for (auto& entry : engine.launcher_queued) entry = LauncherQueued{};
    for (Track& track : engine.project.tracks) release_track(track);
}

// A queued launch is reported by its scene and a queued stop as -2. Progress is the part of the
// current pass already played: launched at beat 4 with a clip of 4 beats, clock 10 gives fmod(6,
// 4) / 4 = 0.5.
SlotStatus perf_slot_status(const DawEngine& engine, std::size_t track) {
    SlotStatus status;
    if (track < engine.launcher_queued.size()) {
        const LauncherQueued& q = engine.launcher_queued[track];
        if (q.kind == LauncherAction::Launch)
            status.queued = q.scene;
        else if (q.kind == LauncherAction::Stop)
            status.queued = -2;
    }
    if (track < engine.launcher_playing.size() && engine.launcher_playing[track].active) {
        const LauncherPlaying& p = engine.launcher_playing[track];
        status.playing = p.scene;
        // Four beats stand in when the clip's index no longer points at a clip. A found clip
        // counts as at least 0.25 beats, which keeps the division below away from zero.
        double period = 4;
        if (track < engine.project.tracks.size()) {
            const auto& clips = engine.project.tracks[track].session_clips;
            if (p.clip < clips.size()) period = std::max(clips[p.clip].length, 0.25);
        }
        const double progress =
            std::fmod(std::max(engine.launcher_clock - p.launch_beat, 0.0), period) / period;
        status.progress = std::isfinite(progress) ? progress : 0;
    }
    return status;
}

// Carries out the requests whose boundary lies before window_end. A boundary exactly at the end is
// left for the next window, so one that falls between two windows fires once.
void engine_fire_launcher(DawEngine& engine, double window_end) {
    const std::size_t count = std::min(engine.launcher_queued.size(), engine.project.tracks.size());
    for (std::size_t t = 0; t < count; ++t) {
        LauncherQueued& q = engine.launcher_queued[t];
        if (q.kind == LauncherAction::None || !(q.boundary < window_end)) continue;
        // This has to come first, since a launch below may overwrite the track's session_record
        // entry.
        engine_commit_session_record(engine, t);
        LauncherPlaying& playing = engine.launcher_playing[t];
        if (q.kind == LauncherAction::Stop) {
            playing.active = false;
            release_track(engine.project.tracks[t]);
        } else {
            // The launch beat is the boundary and not the moment of firing, so the clip's phase
            // stays on the grid wherever in the window the boundary falls.
            playing = {true, q.clip, q.boundary, q.scene};
            if (engine.launcher_records)
                engine.session_record[t] = {true, q.clip, engine.song_position};
        }
        q = LauncherQueued{};
    }
}

// Erasing a clip moves the later ones down, so the grid's column is renumbered with it. Removing
// clip 1 turns the cells 0, 1, 2, -1 into 0, -1, 1, -1.
void project_remove_session_clip(Project& project, std::size_t track, std::size_t clip) {
    if (track >= project.tracks.size()) return;
    auto& clips = project.tracks[track].session_clips;
    if (clip >= clips.size()) return;
    clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(clip));
    const auto removed = static_cast<std::int64_t>(clip);
    for (auto& row : project.slots) {
        // Rows may be shorter than the track list; one that ends before this column has no cell to
        // mend.
        if (track >= row.size()) continue;
        std::int32_t& cell = row[track];
        if (cell == removed)
            cell = -1;
        else if (cell > removed)
            --cell;
    }
}

std::optional<Clip> project_session_clip_copy(const Project& project, std::size_t track,
                                              std::size_t clip) {
    if (track >= project.tracks.size()) return std::nullopt;
    const auto& clips = project.tracks[track].session_clips;
    if (clip >= clips.size()) return std::nullopt;
    return clips[clip];
}

namespace {

constexpr double kMaxSongEnd = 4096;

// round(x / 4) * 4, halves away from zero.
double to_bar(double x) {
    return std::round(x / 4) * 4;
}

// The section starts of mode 3: the first fields of the "sections" entries of three fields that
// are not fills.
std::vector<double> meta_section_starts(const Project& project) {
    std::vector<double> starts;
    auto entry =
        std::ranges::find_if(project.meta, [](auto& kv) { return kv.first == "sections"; });
    if (entry == project.meta.end()) return starts;
    // The text "0:a:x;16:b:fill;24:c:y" gives 0 and 24. Entries with another number of fields, or
    // whose first field is no finite number, are skipped without an error.
    for (auto part : std::views::split(std::string_view(entry->second), ';')) {
        std::vector<std::string_view> fields;
        for (auto field : std::views::split(std::string_view(part.begin(), part.end()), ':'))
            fields.emplace_back(field.begin(), field.end());
        if (fields.size() != 3 || fields[2] == "fill") continue;
        auto x = parse_decimal(fields[0]);
        if (x && std::isfinite(*x)) starts.push_back(*x);
    }
    return starts;
}

// Returns rising bounds that begin at 0 and finish at `end`; each neighbouring pair is one
// section. Mode 1 cuts every 4 beats and mode 2 every 16, so mode 1 with an end of 10 gives 0, 4,
// 8, 10. Mode 3 takes its marks from the metadata, and other modes use the edges of the clips.
std::vector<double> section_bounds(const Project& project, std::uint8_t mode, double end) {
    std::vector<double> bounds{0};
    if (mode == 1 || mode == 2) {
        const double step = mode == 1 ? 4 : 16;
        for (double b = step; b < end; b += step) bounds.push_back(b);
    } else {
        std::vector<double> marks;
        if (mode == 3) {
            marks = meta_section_starts(project);
        } else {
            for (const Track& track : project.tracks)
                for (const Clip& clip : track.clips)
                    for (double x : {clip.start, clip.start + clip.length})
                        if (std::isfinite(x)) marks.push_back(x);
        }
        std::ranges::sort(marks);
        // Marks are rounded to multiples of 4, so 7.9 asks for sections of at least 8 beats and
        // 3.9 for at least 4. Marks 0, 4 and 8 with an end of 16 give 0, 8, 16 in mode 3. The test
        // against the end keeps the last section from being shorter than 4 beats, and repeated
        // marks drop out by the same gap.
        const double gap = mode == 3 ? 7.9 : 3.9;
        for (double x : marks) {
            const double b = to_bar(x);
            if (b < end - 3.9 && b > bounds.back() + gap) bounds.push_back(b);
        }
    }
    bounds.push_back(end);
    return bounds;
}

// The notes of the track's note clips `active` (indexes in clip order) that sound within
// [from, to), cut to it.
std::optional<Clip> sliced_notes(const Track& track, std::span<const std::size_t> active,
                                 double from, double to) {
    NoteList notes;
    for (std::size_t i : active) {
        const Clip& clip = track.clips[i];
        const auto* content = std::get_if<NoteContent>(&clip.content);
        if (!content) continue;
        const double clip_end = clip.start + clip.length;
        for (const Note& n : content->notes) {
            if (!(n.start < clip.length)) continue;
            const double s = clip.start + n.start, e = s + n.length;
            if (!(s < to && e > from)) continue;
            Note copy = n;
            // Times become relative to the section. For a section 8 to 16 and a clip at 4 of 8
            // beats, a note at 3 lasting 2 sounds from 7 to 9, so it is kept at 0 with length 1.
            // The floor of 0.03 keeps a cut note from vanishing.
            copy.start = std::max(s - from, 0.0);
            copy.length = std::max(std::min({e, clip_end, to}) - from - copy.start, 0.03);
            notes.push_back(std::move(copy));
        }
    }
    if (notes.size() == 0) return std::nullopt;
    Clip clip = clip_new("Slice", 0, to - from);
    std::get<NoteContent>(clip.content).notes = std::move(notes);
    return clip;
}

// The first audio clip of `active` sounding at the section's start, as a clip that plays from
// there: from the second of its file the song reaches there, through the tempo map.
std::optional<Clip> sliced_audio(const Project& project, const Track& track,
                                 std::span<const std::size_t> active, double from, double to) {
    const double bpm = std::max(project.bpm, 1.0);
    for (std::size_t i : active) {
        const Clip& clip = track.clips[i];
        const auto* audio = std::get_if<AudioContent>(&clip.content);
        // The small tolerance accepts a clip that starts a rounding error late. Audio that enters
        // later in the section is passed over.
        if (!audio || !(clip.start <= from + 0.01)) continue;
        // A warp above 1 serves as the tempo of the file: 8 beats into a clip warped at 120, the
        // file has reached 8 * 60 / 120 = 4 seconds.
        const double tempo = audio->warp > 1 ? audio->warp : bpm;
        double played = std::max(from - clip.start, 0.0) * 60 / tempo;
        if (!project.tempo_map.empty())
            played =
                seconds_between(project, clip.start, from) * (audio->warp > 1 ? bpm / tempo : 1.0);
        Clip slice;
        AudioContent content;
        content.gain = audio->gain;
        content.pitch = audio->pitch;
        content.warp = audio->warp;
        content.audio = audio->audio;
        content.offset = played + audio->offset;
        slice.name = audio->audio ? audio->audio->path : std::string();
        slice.content = std::move(content);
        slice.length = to - from;
        return slice;
    }
    return std::nullopt;
}

// Cuts one track's arrangement into session clips, one per section that holds something, and
// files them in the grid's column `t`. The sections rise, so a sweep over the clips in order of
// start keeps only those still sounding.
void slice_track(Project& project, std::size_t t, std::span<const double> bounds) {
    Track& track = project.tracks[t];
    std::vector<std::size_t> by_start;
    // Clips without a finite start and length stay out, because a NaN would break the ordering the
    // sort relies on.
    for (std::size_t i = 0; i < track.clips.size(); ++i)
        if (std::isfinite(track.clips[i].start) && std::isfinite(track.clips[i].length))
            by_start.push_back(i);
    std::ranges::stable_sort(by_start, {}, [&](std::size_t i) { return track.clips[i].start; });
    std::vector<std::size_t> active;
    std::size_t next = 0;
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        const double from = bounds[k], to = bounds[k + 1];
        while (next < by_start.size() && track.clips[by_start[next]].start < to)
            active.push_back(by_start[next++]);
        // A clip that has ended by this section can be dropped for good, as later sections begin
        // later still.
        std::erase_if(active, [&](std::size_t i) {
            return !(track.clips[i].start + track.clips[i].length > from);
        });
        // The sweep adds clips by start time, but sliced_audio takes the first one that fits, so
        // clip order decides between overlapping audio.
        std::ranges::sort(active);  // clip order
        std::optional<Clip> clip = sliced_audio(project, track, active, from, to);
        if (!clip) clip = sliced_notes(track, active, from, to);
        if (!clip) continue;
        track.session_clips.push_back(std::move(*clip));
        project_slot_set(project, k, t, static_cast<std::int32_t>(track.session_clips.size() - 1));
    }
}

}  // namespace

// Replaces all scenes and session clips with slices of the arrangement. When no clip ends after
// beat 0 it returns before anything is cleared, so the existing session stays.
void perf_auto_scenes(DawEngine& engine, std::uint8_t mode) {
    Project& project = engine.project;
    double last = -1;
    for (const Track& track : project.tracks)
        for (const Clip& clip : track.clips)
            if (const double e = clip.start + clip.length; std::isfinite(e))
                last = std::max(last, e);
    if (!(last > 0)) return;
    const double end = std::min(std::ceil(last), kMaxSongEnd);
    const std::vector<double> bounds = section_bounds(project, mode, end);

    // The launcher's entries refer to session clips by index, so they are cleared before those
    // clips go.
    perf_stop_all(engine);
    for (Track& track : project.tracks) track.session_clips.clear();
    project.scenes.clear();
    project.slots.clear();
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k)
        project.scenes.push_back("Scene " + std::to_string(k + 1));
    for (std::size_t t = 0; t < project.tracks.size(); ++t) slice_track(project, t, bounds);
}

}  // namespace zunt::daw
