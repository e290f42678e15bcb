/*
 * Drives stop, pause, seek and the two recording commits on real engine objects and checks the
 * state they leave behind. Playback tests render frames and then look at instrument events,
 * sounding voices or output samples; recording tests set the record fields and song position by
 * hand and render nothing. Expected values follow from 24,000 frames making one beat in these
 * fixtures. The change counter is checked along with the clips, since a commit may count without
 * writing anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zunt/daw/engine.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

// Counts over the probe's whole life, so later expectations in a test are running totals, not
// events since the last check.
std::size_t count(const ProbeInstrument& probe, InstrumentEvent::Kind kind) {
    return static_cast<std::size_t>(std::count_if(probe.events.begin(), probe.events.end(),
                                                  [&](const auto& e) { return e.kind == kind; }));
}

// A track whose launcher plays a one-beat session clip with a note on every beat start.
struct LaunchedTrack {
    std::unique_ptr<DawEngine> engine = plain_engine();
    ProbeInstrument* probe = add_probe_track(*engine);
    LaunchedTrack() {
        engine->project.tracks[0].session_clips.push_back(note_clip(0, 1, {note(60, 0, 0.5)}));
        engine_sync_track_state(*engine);
        // Puts the launcher straight into the playing state with session clip 0, without going
        // through the queue.
        engine->launcher_playing[0] = {true, 0, 0.0, 0};
        engine->playing = true;
    }
};

TEST(Transport, PauseThenPlayResumesWithTheLauncherStillPlaying) {
    LaunchedTrack t;
    render_frames(*t.engine, 30000);  // 1.25 beats: two launched notes, the second held
    EXPECT_EQ(count(*t.probe, InstrumentEvent::On), 2u);
    EXPECT_FALSE(t.engine->project.tracks[0].held_notes.empty());
    // Taken before the pause and compared exactly, since pausing must not touch the position at
    // all.
    const double where = t.engine->song_position;
    engine_pause(*t.engine);
    EXPECT_FALSE(t.engine->playing);
    EXPECT_EQ(count(*t.probe, InstrumentEvent::AllOff), 1u);
    EXPECT_TRUE(t.engine->project.tracks[0].held_notes.empty());
    EXPECT_EQ(t.engine->song_position, where);
    EXPECT_TRUE(t.engine->launcher_playing[0].active);
    // A full beat's worth of frames, enough to cross a beat start and trigger a note if the engine
    // were still running.
    render_frames(*t.engine, 24000);
    EXPECT_EQ(t.engine->song_position, where) << "paused: no advance";
    t.engine->playing = true;
    // Goes from beat 1.25 to 2.25 and so crosses one beat start, at 2: the third note. A launcher
    // restarted from 0 would differ in its place.
    render_frames(*t.engine, 24000);
    EXPECT_EQ(count(*t.probe, InstrumentEvent::On), 3u) << "the launcher goes on from its place";

    engine_stop(*t.engine);
    EXPECT_EQ(t.engine->song_position, 0.0);
    EXPECT_EQ(t.engine->launcher_clock, 0.0);
    EXPECT_FALSE(t.engine->launcher_playing[0].active);
    EXPECT_EQ(t.engine->launcher_queued[0].kind, LauncherAction::None);
    t.engine->playing = true;
    // Starting again from 0 would sound a note at once if the launcher entry had survived the
    // stop, so an unchanged total of 3 shows that it was cleared.
    render_frames(*t.engine, 24000);
    EXPECT_EQ(count(*t.probe, InstrumentEvent::On), 3u) << "stopped: the launcher is empty";
}

TEST(Transport, SeekSilencesHeldNotesAndDoesNotRestartThem) {
    auto engine = plain_engine();
    auto* sine = add_sine_track(*engine);
    // The note covers beats 0 to 4, so the seek to 2 lands inside it; the silence checked below
    // shows that only a note's start triggers it.
    engine->project.tracks[0].clips.push_back(note_clip(0, 8, {note(69, 0, 4)}));
    engine->playing = true;
    render_frames(*engine, 256);
    EXPECT_EQ(sine->sounding(), 1u);
    engine_seek(*engine, 2.0);
    EXPECT_EQ(sine->sounding(), 0u);
    EXPECT_TRUE(engine->project.tracks[0].held_notes.empty());
    EXPECT_TRUE(engine->playing);
    auto out = render_frames(*engine, 256);
    for (float s : out) ASSERT_EQ(s, 0.0f);
    // Both values fail the engine's `beat >= 0` test, the second because comparisons with NaN are
    // false.
    for (double beat : {-1.0, std::numeric_limits<double>::quiet_NaN()}) {
        engine_seek(*engine, beat);
        EXPECT_EQ(engine->song_position, 0.0) << beat;
    }
}

// An engine with an armed track whose "Recording" clip starts at `clip_start`, holding notes
// begun at the given beats, with the song at `song`.
std::unique_ptr<DawEngine> recording(double clip_start, double clip_length,
                                     std::vector<double> begun, double song) {
    auto engine = plain_engine();
    add_track(*engine, nullptr);
    engine->project.tracks[0].clips.push_back(note_clip(clip_start, clip_length, {}));
    // Track 0, clip 0: the clip pushed just above.
    engine->record_target = {{0, 0}};
    for (double b : begun) engine->recorded_notes.push_back({b, 64, 0.75f});
    engine->song_position = song;
    engine->playing = true;
    return engine;
}

TEST(Transport, StopCommitsTheNotesARecordingStillHolds) {
    struct Case {
        double begun, song, latency;
        double start, length;
    };
    // End minus beginning gives 6 - 3.5 = 2.5; 0.05 s of latency is 0.1 beats and leaves 2.4; 0.01
    // beats is raised to the minimum of 0.06; a beginning at -1 is moved to 0 but keeps its length
    // of 7.
    for (Case c : {Case{3.5, 6.0, 0.0, 3.5, 2.5}, Case{3.5, 6.0, 0.05, 3.5, 2.4},
                   Case{5.99, 6.0, 0.0, 5.99, 0.06}, Case{-1.0, 6.0, 0.0, 0.0, 7.0}}) {
        auto engine = recording(0, 4, {c.begun}, c.song);
        engine->input_latency = c.latency;
        engine_stop(*engine);
        const auto& notes = std::get<NoteContent>(engine->project.tracks[0].clips[0].content).notes;
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NEAR(notes[0].start, c.start, 1e-12) << c.begun;
        EXPECT_NEAR(notes[0].length, c.length, 1e-12) << c.begun << " latency " << c.latency;
        EXPECT_EQ(notes[0].key, 64);
        EXPECT_EQ(notes[0].velocity, 0.75f);
        // Cutoff and pan are not recorded, so the committed note must keep the defaults of Note.
        EXPECT_EQ(notes[0].cutoff, 0.5f);
        EXPECT_EQ(notes[0].pan, 0.0f);
        EXPECT_EQ(engine->change_counter, 1u);
        EXPECT_FALSE(engine->record_target);
        EXPECT_TRUE(engine->recorded_notes.empty());
    }
}

TEST(Transport, ARecordedClipGrowsToWholeBars) {
    struct Case {
        double clip_length, begun, song, grown;
    };
    // Notes end at the song position: 9.2 rounds up to 12, a clip of 16 is already long enough and
    // is not cut, and an end at 2 rounds to 4, the length it had.
    for (Case c : {Case{4, 8.0, 9.2, 12}, Case{16, 8.0, 9.2, 16}, Case{4, 1.0, 2.0, 4}}) {
        auto engine = recording(0, c.clip_length, {c.begun}, c.song);
        engine_pause(*engine);
        EXPECT_EQ(engine->project.tracks[0].clips[0].length, c.grown) << c.clip_length;
        EXPECT_EQ(engine->song_position, c.song) << "pause keeps the place";
    }
    // A target holding audio takes no notes but still grows.
    auto engine = recording(0, 4, {8.0, 9.0}, 9.5);
    engine->project.tracks[0].clips[0].content = AudioContent{};
    // Both notes end at 9.5, which rounds up to 12, and each counts as a change although none is
    // stored.
    engine_stop(*engine);
    EXPECT_EQ(engine->project.tracks[0].clips[0].length, 12.0);
    EXPECT_EQ(engine->change_counter, 2u);
    // A target that is gone counts the notes and drops them.
    engine = recording(0, 4, {1.0, 2.0, 3.0}, 4.0);
    // The track exists but holds one clip, so index 5 fails the clip check, not the track check.
    engine->record_target = {{0, 5}};
    engine_stop(*engine);
    EXPECT_EQ(engine->change_counter, 3u);
    EXPECT_TRUE(engine->recorded_notes.empty());
}

TEST(Transport, ALauncherRecordingIsCommittedOnePeriodPerClip) {
    auto engine = plain_engine();
    add_track(*engine, nullptr);
    Clip session = note_clip(0, 4, {note(60, 1, 1)});
    session.name = "Riff";
    engine->project.tracks[0].session_clips.push_back(session);
    engine_sync_track_state(*engine);
    // Recording began at beat 8 with session clip 0; stopping at 17 makes 9 beats, two whole
    // periods of 4 and a rest of 1.
    engine->session_record[0] = {true, 0, 8.0};
    engine->song_position = 17.0;
    engine_stop(*engine);
    const auto& clips = engine->project.tracks[0].clips;
    ASSERT_EQ(clips.size(), 3u);
    const double starts[] = {8, 12, 16}, lengths[] = {4, 4, 1};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(clips[k].start, starts[k]);
        EXPECT_EQ(clips[k].length, lengths[k]);
        EXPECT_EQ(clips[k].name, "Riff");
        // The last clip is only 1 beat long, yet it keeps the whole note content: the commit
        // shortens the clip and does not trim notes.
        EXPECT_EQ(std::get<NoteContent>(clips[k].content).notes.size(), 1u);
    }
    // One commit is one change, however many clips it writes.
    EXPECT_EQ(engine->change_counter, 1u);
    EXPECT_FALSE(engine->session_record[0].active);

    // Committed less than 0.01 beats after its start: nothing is written.
    engine->session_record[0] = {true, 0, 8.0};
    // The end used for the check is 8.005 - 0.01 = 7.995, before the start at 8.
    engine->song_position = 8.005;
    engine_commit_session_record(*engine, 0);
    EXPECT_EQ(engine->project.tracks[0].clips.size(), 3u);
    // The empty commit still raised the counter, because it counts before it checks the length.
    EXPECT_EQ(engine->change_counter, 2u);
    engine_commit_session_record(*engine, 7);  // no such track: nothing
    EXPECT_EQ(engine->change_counter, 2u);
}

}  // namespace
}  // namespace zunt::daw
