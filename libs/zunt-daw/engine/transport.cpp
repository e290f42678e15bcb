// Stop, pause and seek, and the two commits that end recordings: the launched clip written into
// the arrangement, and the notes a MIDI recording still holds closed into its clip.
#include <algorithm>
#include <cmath>

#include "zunt/daw/engine.hpp"

namespace zunt::daw {

namespace {

void release_all_notes(DawEngine& engine) {
    for (Track& track : engine.project.tracks) {
        if (track.instrument) track.instrument->all_notes_off();
        track.held_notes.clear();
    }
}

// Stop and pause alike, up to the release of every held note.
void end_playback(DawEngine& engine) {
    // Both commits read the song position as the end of the recording, so they run here, before
    // engine_stop puts it back to 0.
    for (std::size_t i = 0; i < engine.session_record.size(); ++i)
        engine_commit_session_record(engine, i);
    engine_finish_midi_record(engine);
    engine.playing = false;
    release_all_notes(engine);
}

}  // namespace

void engine_stop(DawEngine& engine) {
    end_playback(engine);
    engine.song_position = 0;
    engine.launcher_clock = 0;
    for (auto& entry : engine.launcher_playing) entry.active = false;
    for (auto& entry : engine.launcher_queued) entry = LauncherQueued{};
}

void engine_pause(DawEngine& engine) { end_playback(engine); }

void engine_seek(DawEngine& engine, double beat) {
    // Notes go first because the jump may pass their ends. Only the position moves: playing and
    // the launcher's state stay as they are.
    release_all_notes(engine);
    // NaN fails the comparison too and so lands on 0 like a negative beat.
    engine.song_position = beat >= 0 ? beat : 0;
}

void engine_commit_session_record(DawEngine& engine, std::size_t index) {
    if (index >= engine.session_record.size()) return;
    const SessionRecord entry = engine.session_record[index];
    // Cleared ahead of the checks, so the entry ends even when its track or clip is gone; the copy
    // above keeps the old flag for the test below.
    engine.session_record[index].active = false;
    auto& tracks = engine.project.tracks;
    if (!entry.active || index >= tracks.size()) return;
    Track& track = tracks[index];
    if (entry.clip >= track.session_clips.size()) return;
    // Counted before the length is known, so a recording too short to write a clip still counts as
    // one change.
    ++engine.change_counter;
    const Clip session = track.session_clips[entry.clip];
    // The floor of 0.25 beats keeps the loop below advancing when the session clip has length 0.
    const double period = std::max(session.length, 0.25);
    const double position = engine.song_position;
    const double end = position - 0.01;
    const double s = entry.start;
    if (!(end > s)) return;
    for (double k = 0;; ++k) {
        Clip copy = session;
        copy.start = s + k * period;
        // Whole periods until the last copy, which ends at the position: start 8, period 4,
        // position 17 give lengths 4, 4 and 1.
        copy.length = std::min(period, position - copy.start);
        if (std::isnan(copy.length)) copy.length = period;
        track.clips.push_back(std::move(copy));
        // The 0.01 beat margin avoids a sliver at the end: with start 8 and period 4, a stop at
        // 12.005 writes one clip, not a second of 0.005 beats.
        if (!(end > s + (k + 1) * period)) break;
    }
}

void engine_finish_midi_record(DawEngine& engine) {
    const double tempo = tempo_at(engine.project, engine.song_position);
    const auto target = engine.record_target;
    // Target and notes leave the engine before any check, so a second call finds nothing to
    // commit.
    engine.record_target.reset();
    std::vector<RecordedNote> notes = std::move(engine.recorded_notes);
    engine.recorded_notes.clear();
    if (!target || notes.empty()) return;
    auto& tracks = engine.project.tracks;
    if (target->first >= tracks.size() || target->second >= tracks[target->first].clips.size()) {
        engine.change_counter += notes.size();
        return;
    }
    Clip& clip = tracks[target->first].clips[target->second];
    // Latency is in seconds, so tempo / 60 turns it into beats: 0.05 s at 120 beats per minute
    // moves the end from 6.0 back to 5.9.
    const double end = std::max(engine.song_position - engine.input_latency * tempo / 60.0, 0.0);
    for (const RecordedNote& recorded : notes) {
        ++engine.change_counter;
        append_recorded_note(clip, recorded, end);
    }
}

void append_recorded_note(Clip& clip, const RecordedNote& recorded, double end) {
    const double start = std::max(recorded.beat - clip.start, 0.0);
    // Measured from the recorded beat, not from the clamped start: a note begun at -1 and ended at
    // 6 starts at 0 with length 7.
    const double length = std::max(end - recorded.beat, 0.06);
    if (auto* content = std::get_if<NoteContent>(&clip.content)) {
        Note note;
        note.start = start;
        note.length = length;
        note.velocity = recorded.velocity;
        note.key = recorded.key;
        content->notes.push_back(std::move(note));
    }
    // Rounds the note's end up to a multiple of 4 beats, so 9.2 gives 12, and never shortens the
    // clip. It stands outside the branch, so clips without notes grow as well.
    clip.length = std::max(clip.length, std::ceil((start + length) / 4.0) * 4.0);
}

}  // namespace zunt::daw
