/*
 * Renders small projects through the engine and checks the samples, the clocks and the calls
 * instruments and effects receive. A typical test builds an engine, adds tracks and clips, sets
 * playing, pulls interleaved stereo floats with render_frames and reads the output or a probe's
 * log. Rendering runs in sub-blocks of 64 frames, and many figures follow from that: at 120 bpm
 * and 48 kHz a beat is 24,000 frames. Tests of launched clips add the session clip, sync the track
 * state, then write launcher_playing. Tests with a tempo map turn beats into seconds through the
 * map, while hash tests pin exact output bits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zunt/common/test_dir.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/daw/time_stretch.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

// The last frame whose left sample is not 0, or -1.
long last_sounding_frame(const std::vector<float>& out) {
    // The index is signed, so an empty buffer starts at -1 and skips the loop.
    for (long j = static_cast<long>(out.size() / 2) - 1; j >= 0; --j)
        if (out[2 * j] != 0.0f) return j;
    return -1;
}

// An empty span must return before any state is touched. The project already holds a track here,
// so engine->tracks staying empty shows that not even the first-render set-up ran.
TEST(BlockRender, ZeroSamplesChangeNothing) {
    auto engine = plain_engine();
    add_sine_track(*engine);
    engine->playing = true;
    engine->test_tone_left = 100;
    engine_render_block(*engine, {});
    EXPECT_EQ(engine->sample_counter, 0u);
    EXPECT_EQ(engine->song_position, 0.0);
    EXPECT_EQ(engine->test_tone_left, 100u);
    EXPECT_TRUE(engine->tracks.empty()) << "not even the track state grows";
}

TEST(BlockRender, WithoutTracksTimeAdvancesAndLoops) {
    auto engine = plain_engine();
    auto out = render_frames(*engine, 256);
    EXPECT_EQ(engine->song_position, 0.0) << "stopped: no advance";
    EXPECT_EQ(engine->sample_counter, 256u);
    engine->playing = true;
    out = render_frames(*engine, 4800);
    for (float s : out) ASSERT_EQ(s, 0.0f);
    EXPECT_NEAR(engine->song_position, 0.2, 1e-9) << "4,800 frames at 120 bpm are 0.2 beats";

    engine->project.loop_on = true;
    engine->project.loop_start = 0;
    engine->project.loop_end = 1;
    // 400 renders of 64 frames are 25,600 frames, or about 1.07 beats. Starting from 0.2 the
    // position has to cross beat 1 once, so the bound below cannot hold merely because the end was
    // not reached.
    double highest = 0;
    for (int i = 0; i < 400; ++i) {
        render_frames(*engine, 64);
        highest = std::max(highest, engine->song_position);
    }
    EXPECT_LT(highest, 1.0) << "the position never reaches the loop end";

    // The position is already past 0.1, so the first sub-block returns it to 3. From there 3 is
    // again past the end, and each later sub-block returns as well.
    engine->project.loop_start = 3;
    engine->project.loop_end = 0.1;
    for (int i = 0; i < 3; ++i) {
        render_frames(*engine, 64);
        EXPECT_EQ(engine->song_position, 3.0) << "an end before the start returns every sub-block";
    }
    engine->project.loop_start = -2;
    render_frames(*engine, 64);
    EXPECT_EQ(engine->song_position, 0.0) << "a negative loop start lands on 0";
}

TEST(BlockRender, AOneBeatNoteSoundsToTheSubBlock) {
    auto engine = plain_engine();
    add_sine_track(*engine);
    engine->project.tracks[0].clips.push_back(note_clip(0, 4, {note(69, 0, 1)}));
    engine->playing = true;
    auto out = render_frames(*engine, 48000);
    // Frame 1 is read rather than frame 0, because a sine that starts at phase zero is 0 on its
    // first sample.
    EXPECT_NE(out[2 * 1], 0.0f);
    // The note ends at frame 24,000, which closes the sub-block of frames 23,936 to 23,999. Note
    // events take effect at the start of their sub-block, so the sound stops at 23,936 and frame
    // 23,935 is the last one heard.
    EXPECT_EQ(last_sounding_frame(out), 23935) << "released at the sub-block that ends at 24,000";
}

TEST(BlockRender, ANoteInsideOneSubBlockIsOnAndOffBeforeItRenders) {
    auto engine = plain_engine();
    auto* probe = add_probe_track(*engine);
    // Sub-block 2 spans beats [0.00533, 0.008); the note starts and ends inside it.
    engine->project.tracks[0].clips.push_back(note_clip(0, 4, {note(60, 0.006, 0.001)}));
    engine->playing = true;
    render_frames(*engine, 192);
    std::vector<InstrumentEvent::Kind> kinds;
    for (const auto& e : probe->events) kinds.push_back(e.kind);
    using K = InstrumentEvent;
    // Three sub-blocks give three Render events. Both note events come ahead of the third, so the
    // instrument sees the pair but renders no frame in between, and the note must not stay in
    // held_notes.
    EXPECT_EQ(kinds, (std::vector<InstrumentEvent::Kind>{K::Render, K::Render, K::On, K::Off,
                                                          K::Render}));
    EXPECT_NEAR(probe->last_duration, 24.0f, 1e-3f) << "0.001 beats at 120 bpm and 48 kHz";
    EXPECT_EQ(probe->tempo, 120.0);
    EXPECT_TRUE(engine->project.tracks[0].held_notes.empty());
}

// Beat 0.0101 is frame 242.4. If the On came before the Off there, the Off for key 60 would cut
// the new note. The second note ends at beat 0.02, frame 480, so its own release also falls within
// the 512 frames rendered.
TEST(BlockRender, ANoteEndingWhereTheNextOfItsKeyStartsDoesNotReleaseIt) {
    auto engine = plain_engine();
    auto* probe = add_probe_track(*engine);
    // Both the end of the first note and the start of the second fall in sub-block 3 (frames
    // 192 to 256): the first is released before the second starts.
    engine->project.tracks[0].clips.push_back(
        note_clip(0, 4, {note(60, 0, 0.0101), note(60, 0.0101, 0.0099)}));
    engine->playing = true;
    render_frames(*engine, 512);
    std::vector<InstrumentEvent::Kind> kinds;
    for (const auto& e : probe->events)
        if (e.kind != InstrumentEvent::Render) kinds.push_back(e.kind);
    using K = InstrumentEvent;
    EXPECT_EQ(kinds, (std::vector<InstrumentEvent::Kind>{K::On, K::Off, K::On, K::Off}));
}

TEST(BlockRender, ATempoPointChangesTheAdvanceAtItsBeat) {
    auto engine = plain_engine();
    auto* probe = add_probe_track(*engine);
    engine->project.tempo_map = {{8.0, 240.0}};
    engine->playing = true;
    engine->song_position = 7.99;  // 240 frames before the point at 120 bpm
    // Beats per frame at 120 bpm. After the point at 240 bpm a frame advances twice as far, hence
    // the factor of 2 in the later checks.
    const double slow = 120.0 / 60.0 / 48000.0;
    // Twelve sub-blocks are 768 frames. The first three lie wholly before the point, the fourth
    // contains it (frames 192 to 256, with the point at 240) and the rest lie after it. The fourth
    // matches neither branch below and is covered by the final position.
    for (int i = 0; i < 12; ++i) {
        const double before = engine->song_position;
        render_frames(*engine, 64);
        const double step = engine->song_position - before;
        if (before + 64 * slow <= 8.0) {
            EXPECT_NEAR(step, 64 * slow, 1e-12) << before;
        } else if (before >= 8.0) {
            EXPECT_NEAR(step, 128 * slow, 1e-12) << before;
        }
    }
    // 240 frames reach beat 8 and the remaining 528 run at double speed. Had the fourth sub-block
    // kept the tempo of its first frame, the total would fall short by 16 frames' worth of the
    // slower advance.
    EXPECT_NEAR(engine->song_position, 8.0 + (768 - 240) * 2 * slow, 1e-9)
        << "the sub-block holding the point plays the new tempo from its beat";
    EXPECT_EQ(probe->tempo, 120.0) << "instruments keep the project's bpm";
}

// The frames at which each note of a probe was turned on and off, in the order of their starts,
// with the duration it was handed.
struct HeardNote {
    int key = 0;
    long on = -1;
    // Stays at -1 while the note is held, which is also how heard_notes finds a note that is still
    // open.
    long off = -1;
    float duration = 0;
};

// Rebuilds a timeline from the probe's event log. Events carry no time of their own, so the clock
// is the sum of the frames rendered before them, and each On or Off is placed at the start of the
// sub-block that follows it.
std::vector<HeardNote> heard_notes(const ProbeInstrument& probe) {
    std::vector<HeardNote> notes;
    long frame = 0;
    std::size_t ons = 0;
    for (const InstrumentEvent& e : probe.events) {
        // The value of a Render event counts floats, two per stereo frame.
        if (e.kind == InstrumentEvent::Render) frame += static_cast<long>(e.value) / 2;
        // The durations are logged apart from the events, one per On in the same order, so a
        // running count of Ons pairs them. The checked at() throws if the two logs get out of
        // step.
        if (e.kind == InstrumentEvent::On)
            notes.push_back({e.key, frame, -1, probe.durations.at(ons++)});
        if (e.kind != InstrumentEvent::Off) continue;
        // Takes the earliest note of this key without an end. When a key is repeated, an Off
        // closes the older note and leaves a later one open.
        const auto open = std::ranges::find_if(
            notes, [&](const HeardNote& n) { return n.key == e.key && n.off < 0; });
        if (open != notes.end()) open->off = frame;
    }
    return notes;
}

// Where a case places its notes. Arrangement and Launcher use a clip of 40 beats from beat 0, so
// note beats equal song beats. LoopedClip starts at beat 7, lasts 6 and repeats every 2, so a note
// at 0.5 is heard at 7.5, 9.5 and 11.5.
enum class NotesFrom { Arrangement, LoopedClip, Launcher };

struct TempoNotesCase {
    const char* name;
    std::vector<TempoPoint> tempo_map;
    NotesFrom from;
    std::vector<Note> notes;
    std::vector<std::pair<double, double>> expected;  // song beats of each start and end
};

// A slowdown in steps, one point per beat: 118 bpm at beat 1, 116 at beat 2, down to 60 at beat
// 30. A long note crosses several points, so its length has to be summed over many tempos.
std::vector<TempoPoint> ritardando() {
    std::vector<TempoPoint> map;
    for (int beat = 1; beat <= 30; ++beat) map.push_back({double(beat), 120.0 - 2.0 * beat});
    return map;
}

// Each note starts and ends within one sub-block of where the tempo map puts its beats, and is
// handed its length in frames through the map.
TEST(BlockRender, NotesStartAndEndWhereTheTempoMapPutsThem) {
    const std::vector<TempoPoint> to_sixty = {{8.0, 60.0}};
    // The expected pairs are in beats and are turned into frames further down. For the looped clip
    // the first pair, 7.5 to 8.5, is half a beat at 120 bpm and half at 60, so 0.25 s plus 0.5 s,
    // or 36,000 frames. The later passes last a full second.
    const std::vector<TempoNotesCase> cases = {
        {"starts on the change", to_sixty, NotesFrom::Arrangement, {note(60, 8, 1)}, {{8, 9}}},
        {"crosses the change", to_sixty, NotesFrom::Arrangement, {note(61, 7, 2)}, {{7, 9}}},
        {"after the change", to_sixty, NotesFrom::Arrangement, {note(62, 12, 1)}, {{12, 13}}},
        {"point between beats", {{7.5, 60.0}}, NotesFrom::Arrangement, {note(60, 8, 1)}, {{8, 9}}},
        {"faster after the change", {{4.0, 180.0}}, NotesFrom::Arrangement,
         {note(60, 3, 3), note(61, 3.5, 0.25)}, {{3, 6}, {3.5, 3.75}}},
        {"ritardando", ritardando(), NotesFrom::Arrangement,
         {note(60, 0.5, 3), note(61, 10.25, 5.5), note(62, 29.5, 2)},
         {{0.5, 3.5}, {10.25, 15.75}, {29.5, 31.5}}},
        {"looped clip", to_sixty, NotesFrom::LoopedClip, {note(60, 0.5, 1)},
         {{7.5, 8.5}, {9.5, 10.5}, {11.5, 12.5}}},
        {"launched clip", to_sixty, NotesFrom::Launcher, {note(61, 7, 2)}, {{7, 9}}},
    };
    for (const TempoNotesCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = plain_engine();
        auto* probe = add_probe_track(*engine);
        engine->project.tempo_map = c.tempo_map;
        Track& track = engine->project.tracks[0];
        if (c.from == NotesFrom::Arrangement) track.clips.push_back(note_clip(0, 40, c.notes));
        if (c.from == NotesFrom::LoopedClip) {
            Clip looped = note_clip(7, 6, c.notes);
            looped.loop_length = 2;
            track.clips.push_back(looped);
        }
        if (c.from == NotesFrom::Launcher) {
            track.session_clips.push_back(note_clip(0, 40, c.notes));
            // The sync comes after the session clip is added and before the launcher entry is
            // written.
            engine_sync_track_state(*engine);
            engine->launcher_playing[0] = {true, 0, 0.0, -1};
        }
        engine->playing = true;
        // 24 seconds outlast the slowest case: beat 30 of the ritardando comes at about 20.5 s,
        // and its last note ends 1.5 beats later at 60 bpm, near 22 s. A shorter render would
        // leave that note without an Off.
        render_frames(*engine, 48000 * 24);
        const auto heard = heard_notes(*probe);
        // Stops the test on a wrong count, since the loop below indexes the expected pairs by the
        // heard notes.
        ASSERT_EQ(heard.size(), c.expected.size());
        const auto frame = [&](double beat) {
            return seconds_between(engine->project, 0, beat) * 48000.0;
        };
        for (std::size_t i = 0; i < heard.size(); ++i) {
            const auto [start, end] = c.expected[i];
            // Starts and ends may be off by one sub-block because events fall on sub-block
            // boundaries. The duration is worked out from the beats themselves, so it is held to a
            // single frame.
            EXPECT_NEAR(double(heard[i].on), frame(start), 64) << "note " << i << " starts";
            EXPECT_NEAR(double(heard[i].off), frame(end), 64) << "note " << i << " ends";
            EXPECT_NEAR(heard[i].duration, frame(end) - frame(start), 1) << "note " << i;
        }
    }
}

// FNV-1a over the bits of floats.
std::uint64_t bits_hash(std::span<const float> values, std::uint64_t hash = 14695981039346656037u) {
    for (const float v : values) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int k = 0; k < 4; ++k) hash = (hash ^ ((bits >> (8 * k)) & 0xFF)) * 1099511628211u;
    }
    return hash;
}

// Without tempo points the render is the same to the bit as it was before the tempo map reached
// note ends: notes of odd lengths, a looped clip, a launched clip, at 44.1 kHz.
TEST(BlockRender, WithoutTempoPointsNotesEndOnTheSameFrames) {
    auto engine = plain_engine(44100.0f);
    // At 97 bpm and 44.1 kHz a beat is about 27,278.35 frames, so note boundaries fall between
    // frames and rounding shows up in the result.
    engine->project.bpm = 97;
    add_sine_track(*engine, 0.3f);
    add_sine_track(*engine, 0.3f);
    auto* probe = add_probe_track(*engine);
    const std::vector<Note> notes = {note(60, 0.1, 0.37), note(64, 0.33, 1.01), note(67, 1.7, 2.29),
                                     note(71, 3.123, 0.005), note(72, 4.9, 3.3)};
    engine->project.tracks[0].clips.push_back(note_clip(0.25, 9, notes));
    // The second note runs from 0.9 to 1.5, past the loop's 1.3 beats, and 7.7 beats hold five
    // full passes and part of a sixth. Notes cut by a loop or by the clip's end are thus part of
    // the pinned result.
    Clip looped = note_clip(1.1, 7.7, {note(55, 0.2, 0.71), note(59, 0.9, 0.6)});
    looped.loop_length = 1.3;
    engine->project.tracks[1].clips.push_back(looped);
    engine->project.tracks[2].clips.push_back(note_clip(0.25, 9, notes));
    engine->project.tracks[2].session_clips.push_back(note_clip(0, 2.6, notes));
    engine_sync_track_state(*engine);
    engine->launcher_playing[2] = {true, 0, 0.7, -1};
    engine->playing = true;
    const auto out = render_frames(*engine, 44100 * 7);
    // Start, end and duration are hashed as floats. The frame numbers stay below 308,700, which a
    // float holds exactly, so no difference of a frame is lost.
    std::vector<float> ends;
    for (const HeardNote& n : heard_notes(*probe)) {
        ends.push_back(static_cast<float>(n.on));
        ends.push_back(static_cast<float>(n.off));
        ends.push_back(n.duration);
    }
    // Pinned figures: a change in the order of arithmetic anywhere on the render path can alter
    // them even when nothing sounds different. The two hashes separate the causes, since the
    // second one covers note timing alone and the first covers the sound.
    EXPECT_EQ(bits_hash(out), 17768948811887099457u);
    EXPECT_EQ(bits_hash(ends), 5752385757144316164u);
}

// Checks which sources play in each mode. Live, the launcher plays and the arrangement joins it
// unless session_only is set. Offline, the arrangement plays alone, session_only has no effect and
// the loop is ignored.
TEST(BlockRender, PlayingModes) {
    struct Case {
        bool offline, session_only;
        bool arrangement, launcher, loops;
    };
    for (Case c : {Case{false, false, true, true, true}, Case{false, true, false, true, true},
                   Case{true, false, true, false, false}, Case{true, true, true, false, false}}) {
        auto engine = plain_engine();
        auto* probe = add_probe_track(*engine);
        Track& t = engine->project.tracks[0];
        t.clips.push_back(note_clip(0, 4, {note(60, 0, 1)}));
        t.session_clips.push_back(note_clip(0, 4, {note(70, 0, 1)}));
        engine_sync_track_state(*engine);
        engine->launcher_playing[0] = {true, 0, 0.0, 0};
        engine->offline = c.offline;
        engine->project.session_only = c.session_only;
        engine->project.loop_on = true;
        // Beat 0.004 is frame 96. After 128 frames the position is either back at 0 or at about
        // 0.0053, which tells the looping cases from the others.
        engine->project.loop_end = 0.004;  // inside the second sub-block
        engine->playing = true;
        render_frames(*engine, 128);
        bool heard60 = false, heard70 = false;
        for (const auto& e : probe->events) {
            heard60 |= e.kind == InstrumentEvent::On && e.key == 60;
            heard70 |= e.kind == InstrumentEvent::On && e.key == 70;
        }
        EXPECT_EQ(heard60, c.arrangement) << c.offline << c.session_only;
        EXPECT_EQ(heard70, c.launcher) << c.offline << c.session_only;
        EXPECT_EQ(engine->song_position == 0.0, c.loops) << c.offline << c.session_only;
        // 128 frames are 0.00533 beats. This holds in the offline cases too, where the launcher's
        // notes stay silent.
        EXPECT_GT(engine->launcher_clock, 0.005) << "the launcher clock never loops";
    }
}

TEST(BlockRender, LoopingClipsRepeatTheirNotes) {
    auto engine = plain_engine();
    auto* probe = add_probe_track(*engine);
    // The clip spans beats 1 to 4 and repeats each beat, giving keys 60 and 61 three times over.
    // Key 70 sounds once, at beat 0, so it comes first in the list.
    Clip looping = note_clip(1, 3, {note(60, 0, 0.1), note(61, 0.5, 0.1)});
    looping.loop_length = 1;
    Clip short_loop = note_clip(0, 4, {note(70, 0, 0.1)});
    short_loop.loop_length = 0.2;  // below a quarter beat: no loop
    engine->project.tracks[0].clips = {looping, short_loop};
    engine->playing = true;
    render_frames(*engine, 24000 * 5);
    std::vector<int> keys;
    for (const auto& e : probe->events)
        if (e.kind == InstrumentEvent::On) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<int>{70, 60, 61, 60, 61, 60, 61}));
}

// A WAV file of 48,000 stereo frames at 48 kHz: left rises from 0 to 1, right falls to -1.
std::string write_ramp_wav(const std::string& path) {
    std::vector<std::uint64_t> samples;
    for (std::size_t i = 0; i < 48000; ++i) {
        const float left = static_cast<float>(i) / 48000.0f;
        samples.push_back(music::testing::raw_f32(left));
        samples.push_back(music::testing::raw_f32(-left));
    }
    auto bytes = music::testing::wav_file(music::testing::WavFormat::Float, 32, 2, 48000, samples);
    // The stream is a temporary, destroyed at the end of the statement. The file is therefore
    // flushed and closed before the path is returned and can be read at once.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Sets up one playing track with a 16-beat clip of the ramp file at beat 0. The engine and the
// file share a rate of 48 kHz, so at speed one, output frame j is file frame j, and a test can
// compare against source->samples directly.
class AudioClipTest : public TempDirTest {
  protected:
    void SetUp() override {
        // Runs first because path() and dir_ are used right after it.
        TempDirTest::SetUp();
        write_ramp_wav(path("ramp.wav"));
        // The map goes away when SetUp returns. The fixture's pointer and the clip's copy of it
        // share ownership and keep the sound alive.
        AudioMap map;
        source = project_audio_fetch("ramp.wav", dir_.string(), map);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use
        // source without checking it.
        ASSERT_TRUE(source);
        engine = plain_engine();
        add_track(*engine, nullptr);
        // Unity level, so that output samples equal file samples without scaling.
        engine->project.tracks[0].level = 1.0f;
        Clip clip = clip_new("a", 0, 16);
        // In order: gain, pitch in semitones, the file's own tempo (0 where none is given), offset
        // in seconds, and the sound.
        clip.content = AudioContent{1.0f, 0.0f, 0.0f, 0.0, source};
        engine->project.tracks[0].clips.push_back(clip);
        engine->playing = true;
    }
    // Changes made through this reference act on the next render. It refers into the clips vector,
    // so it must not be kept across a change to that vector, and std::get throws if the clip does
    // not hold audio.
    AudioContent& content() {
        return std::get<AudioContent>(engine->project.tracks[0].clips[0].content);
    }
    std::unique_ptr<DawEngine> engine;
    std::shared_ptr<SharedAudio> source;
};

TEST_F(AudioClipTest, PlaysAtSpeedOne) {
    auto out = render_frames(*engine, 1000);
    for (std::size_t j : {0u, 1u, 500u, 999u}) {
        EXPECT_NEAR(out[2 * j], source->samples[2 * j], 1e-6f) << j;
        EXPECT_NEAR(out[2 * j + 1], source->samples[2 * j + 1], 1e-6f) << j;
    }
}

TEST_F(AudioClipTest, PitchTwelveWithoutRenditionPlaysTwiceAsFast) {
    content().pitch = 12;
    auto out = render_frames(*engine, 1000);
    // Twelve semitones double the speed, so output frame j reads file frame 2j, which is index 4j
    // in the interleaved data. Frame 999 reads file frame 1,998.
    for (std::size_t j : {1u, 300u, 999u}) EXPECT_NEAR(out[2 * j], source->samples[4 * j], 1e-6f);

    // Once the rendition exists it plays at speed one.
    auto rendition = audio_of(std::vector<float>(96000, 0.25f), 48000);
    {
        // The braces drop the lock before the next render, so that render finds the mutex free and
        // the one after it finds it held. In the key, 1200 is the twelve semitones in cents.
        std::lock_guard lock(source->rendition_mutex);
        store_rendition(source->renditions, {1200, 1000}, rendition);
    }
    // The rendition holds one constant value, so the check does not depend on how far the clip has
    // already played.
    out = render_frames(*engine, 64);
    EXPECT_NEAR(out[0], 0.25f, 1e-6f);
    {
        // Held by a worker or another render: the render thread does not wait for it, and plays
        // the stored rendition all the same.
        std::lock_guard lock(source->rendition_mutex);
        out = render_frames(*engine, 64);
    }
    EXPECT_NEAR(out[0], 0.25f, 1e-6f);
}

TEST_F(AudioClipTest, OffsetGainAndTheEndOfTheClip) {
    // Half a second into a 48 kHz file is frame 24,000, where the ramp stands at 0.5. With the
    // gain of 0.5 the first output sample is 0.25.
    content().offset = 0.5;
    content().gain = 0.5f;
    engine->project.tracks[0].clips[0].length = 0.25;  // 6,000 frames
    auto out = render_frames(*engine, 7000);
    EXPECT_NEAR(out[0], 0.5f * source->samples[2 * 24000], 1e-6f);
    EXPECT_NE(out[2 * 5999], 0.0f);
    // 6,000 is not a multiple of 64, so the clip is cut inside a sub-block, at its exact frame,
    // unlike notes, which end on sub-block boundaries.
    EXPECT_EQ(out[2 * 6000], 0.0f);
}

TEST_F(AudioClipTest, ALaunchedAudioClipLoopsOverItsLength) {
    Track& t = engine->project.tracks[0];
    Clip session = t.clips[0];
    session.start = 0;
    session.length = 0.25;  // 6,000 frames
    t.session_clips.push_back(session);
    // With the arrangement clip gone, what is heard comes from the launcher. The copy above was
    // taken before this and shares the same sound.
    t.clips.clear();
    engine_sync_track_state(*engine);
    engine->launcher_playing[0] = {true, 0, 0.0, 0};
    // 18,000 frames are three passes of 6,000, and the same file frame is compared in each.
    auto out = render_frames(*engine, 18000);
    // Away from the wrap, where the accumulated clock may fall either side of it.
    for (std::size_t j : {1u, 100u, 5998u}) {
        EXPECT_NEAR(out[2 * j], source->samples[2 * j], 1e-6f) << j;
        EXPECT_NEAR(out[2 * (j + 6000)], source->samples[2 * j], 1e-6f) << j;
        EXPECT_NEAR(out[2 * (j + 12000)], source->samples[2 * j], 1e-6f) << j;
    }
}

// A stereo sound of `seconds` at `rate`: a sine on the left, a rising ramp on the right.
std::shared_ptr<SharedAudio> tone_of(double seconds, std::uint32_t rate, double hz) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> stereo(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        stereo[2 * i] = static_cast<float>(std::sin(6.283185307179586 * hz * double(i) / rate));
        stereo[2 * i + 1] = static_cast<float>(i % 977) / 977.0f - 0.5f;
    }
    return audio_of(std::move(stereo), rate);
}

Clip audio_clip(double start, double length, AudioContent content) {
    Clip clip = clip_new("a", start, length);
    clip.content = std::move(content);
    return clip;
}

// Without tempo points, audio clips sound the same to the bit as before the tempo map reached
// them: plain, offset, looped, transposed without and warped with a rendition, in a bounce at
// 44.1 kHz of a 48 kHz file; and a launched clip looping live. (The bounce's figure is that of
// song positions worked out from the frames played, no longer summed sub-block by sub-block.)
TEST(BlockRender, WithoutTempoPointsAudioClipsSoundTheSame) {
    auto engine = plain_engine(44100.0f);
    engine->project.bpm = 97;
    const auto source = tone_of(3.0, 48000, 441.0);
    // The key is formed from the same pitch 0, file tempo 130 and project tempo 97 that the last
    // clip below has, so that clip finds the rendition. A 3 s sound slowed from 130 to 97 lasts
    // about 4.02 s, hence the 4 s stored. Its 333 Hz differs from the source's 441 Hz, so the hash
    // shows which of the two was played.
    const auto [cents, ratio] = rendition_key(0, 130, 97);
    store_rendition(source->renditions, {cents, ratio}, tone_of(4.0, 48000, 333.0));
    add_track(*engine, nullptr);
    add_track(*engine, nullptr);
    auto& first = engine->project.tracks[0].clips;
    first.push_back(audio_clip(0.3, 5.1, {0.8f, 0, 0, 0.21, source}));
    Clip looped = audio_clip(6.2, 7, {1, 0, 0, 0.05, source});
    looped.loop_length = 1.7;
    first.push_back(looped);
    auto& second = engine->project.tracks[1].clips;
    second.push_back(audio_clip(1.0, 4, {0.5f, 3, 0, 0, source}));
    second.push_back(audio_clip(5.5, 6, {0.7f, 0, 130, 0.4, source}));
    engine->offline = true;
    engine->playing = true;
    // Nine seconds at 97 bpm are about 14.5 beats, enough to pass the end of the looped clip at
    // beat 13.2.
    EXPECT_EQ(bits_hash(render_frames(*engine, 44100 * 9)), 5657185652471241394u);

    auto live = plain_engine(44100.0f);
    live->project.bpm = 97;
    add_track(*live, nullptr);
    live->project.tracks[0].session_clips.push_back(audio_clip(0, 1.3, {1, 0, 0, 0.1, source}));
    engine_sync_track_state(*live);
    // Launched at beat 0.7 with a length of 1.3 beats, the clip returns several times within the 4
    // seconds, or about 6.5 beats, rendered.
    live->launcher_playing[0] = {true, 0, 0.7, -1};
    live->playing = true;
    EXPECT_EQ(bits_hash(render_frames(*live, 44100 * 4)), 16869342271816676267u);
}

// Two seconds at 48 kHz holding a 10 ms burst of 1 kHz at 0.0, 0.5, 1.0 and 1.5 s.
std::vector<float> clicks() {
    std::vector<float> stereo(2 * 96000, 0.0f);
    for (std::size_t at : {0u, 24000u, 48000u, 72000u})
        for (std::size_t i = 0; i < 480; ++i) {
            // A period of 48 frames is 1 kHz at 48 kHz, and 480 frames hold ten full periods. The
            // peak of 0.8 lies well above the 0.1 threshold of onsets.
            const auto s = static_cast<float>(0.8 * std::sin(6.283185307179586 * double(i) / 48.0));
            stereo[2 * (at + i)] = stereo[2 * (at + i) + 1] = s;
        }
    return stereo;
}

// The seconds at which the left channel rises above 0.1 after 20 ms below it.
std::vector<double> onsets(const std::vector<float>& out, float rate) {
    std::vector<double> found;
    // Starts as if silence had come before, so a click on frame 0 counts as an onset. 960 frames
    // satisfy the 20 ms test at both rates in use: 882 frames are needed at 44.1 kHz and 960 at 48
    // kHz.
    std::size_t quiet = 960;
    for (std::size_t j = 0; 2 * j < out.size(); ++j) {
        if (std::fabs(out[2 * j]) <= 0.1f) {
            ++quiet;
            continue;
        }
        if (quiet >= static_cast<std::size_t>(rate / 50)) found.push_back(double(j) / rate);
        // Samples near a zero crossing inside a burst also count as quiet, but the next loud one
        // resets the count. A run of 20 ms is not reached within a burst, so each burst gives a
        // single onset.
        quiet = 0;
    }
    return found;
}

// The onsets heard are those expected, each within 5 ms.
void expect_onsets(const std::vector<double>& heard, const std::vector<double>& expected) {
    std::string heard_text;
    for (double t : heard) heard_text += std::to_string(t) + " ";
    // The counts must match before the loop indexes expected. ASSERT leaves this helper alone, so
    // the calling test goes on to its next case.
    ASSERT_EQ(heard.size(), expected.size()) << "heard " << heard_text;
    for (std::size_t i = 0; i < heard.size(); ++i)
        EXPECT_NEAR(heard[i], expected[i], 0.005) << "click " << i << ", heard " << heard_text;
}

// One clip and the times at which its clicks should be heard. The start and the loop are in beats,
// with a loop of 0 for none. The offset is in seconds of the file and the pitch in semitones.
struct ClickCase {
    const char* name;
    std::vector<TempoPoint> tempo_map;
    double start;
    std::optional<double> length;  // beats; the whole file through the map without
    double loop;
    double offset;
    float pitch;
    bool rendition;                // a rendition of the clicks is ready for the transposition
    std::vector<double> expected;  // onsets in song seconds
};

// The clicks of an audio clip sound where the tempo map puts the clip's start plus their time in
// the file (at the source's speed), before, across and after a tempo point; the clip's end and its
// loop stay on its beats. Bounced at 44.1 kHz, so the file is resampled as it plays.
TEST(BlockRender, AudioClipsPlayInTimeThroughTheTempoMap) {
    const std::vector<TempoPoint> to_sixty = {{8.0, 60.0}};
    // For the clip at beat 7, the start is at 3.5 s and the clicks follow every half second,
    // whatever the tempo. With a length of 1.25 beats it ends 0.5 s plus 0.25 s later, at 4.25 s,
    // so two clicks remain. The loop of 3 beats from beat 6 takes 2 s across the change, from 3.0
    // s to 5.0 s, then 3 s, of which the file fills the first two.
    const std::vector<ClickCase> cases = {
        {"before the change", to_sixty, 2, {}, 0, 0, 0, false, {1.0, 1.5, 2.0, 2.5}},
        {"after the change", to_sixty, 10, {}, 0, 0, 0, false, {6.0, 6.5, 7.0, 7.5}},
        {"across the change", to_sixty, 7, {}, 0, 0, 0, false, {3.5, 4.0, 4.5, 5.0}},
        {"no points", {}, 7, {}, 0, 0, 0, false, {3.5, 4.0, 4.5, 5.0}},
        {"faster after", {{4.0, 240.0}}, 3, {}, 0, 0, 0, false, {1.5, 2.0, 2.5, 3.0}},
        {"point inside a sub-block", {{7.001, 60.0}}, 5, {}, 0, 0, 0, false, {2.5, 3.0, 3.5, 4.0}},
        {"ends on its beat", to_sixty, 7, 1.25, 0, 0, 0, false, {3.5, 4.0}},
        {"offset", to_sixty, 10, {}, 0, 0.25, 0, false, {6.25, 6.75, 7.25}},
        {"loops on its beats",
         to_sixty,
         6,
         6,
         3,
         0,
         0,
         false,
         {3.0, 3.5, 4.0, 4.5, 5.0, 5.5, 6.0, 6.5}},
        {"octave up, no rendition", to_sixty, 7, 1.5, 0, 0, 12, false, {3.5, 3.75, 4.0, 4.25}},
        {"octave up, rendition", to_sixty, 7, {}, 0, 0, 12, true, {3.5, 4.0, 4.5, 5.0}},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = plain_engine(44100.0f);
        engine->project.tempo_map = c.tempo_map;
        add_track(*engine, nullptr);
        engine->project.tracks[0].level = 1.0f;
        const auto audio = audio_of(clicks(), 48000);
        // The rendition is the same clicks at their normal times. Hearing them half a second apart
        // proves that it was played, since the source an octave up would give them every quarter
        // second.
        if (c.rendition) store_rendition(audio->renditions, {1200, 1000}, audio_of(clicks(), 48000));
        // Needs the tempo map to be in place. From beat 7, two seconds are 1 beat at 120 bpm and
        // 1.5 beats at 60, so the length is 2.5 beats.
        const double length = c.length ? *c.length : beats_lasting(engine->project, c.start, 2.0);
        Clip clip = audio_clip(c.start, length, {1, c.pitch, 0, c.offset, audio});
        clip.loop_length = c.loop;
        engine->project.tracks[0].clips.push_back(clip);
        engine->offline = true;
        engine->playing = true;
        expect_onsets(onsets(render_frames(*engine, 44100 * 9), 44100.0f), c.expected);
    }
}

// Across a tempo point, each frame of a 48 kHz ramp plays once, in order, in a 48 kHz render:
// nothing repeated or skipped, before, across and after the change.
TEST(BlockRender, AnAudioClipAcrossATempoPointPlaysEveryFrameOnce) {
    std::vector<float> ramp(2 * 96000);
    // Neighbouring frames differ by about 1e-5, ten times the tolerance below, so a single
    // repeated or skipped frame fails the comparison from there on.
    for (std::size_t i = 0; i < 96000; ++i) ramp[2 * i] = ramp[2 * i + 1] = float(i) / 96000.0f;
    for (const double start : {2.0, 7.0, 10.0}) {
        SCOPED_TRACE(start);
        auto engine = plain_engine();
        engine->project.tempo_map = {{8.0, 60.0}};
        add_track(*engine, nullptr);
        engine->project.tracks[0].level = 1.0f;
        engine->project.tracks[0].clips.push_back(
            audio_clip(start, 6, {1, 0, 0, 0, audio_of(ramp, 48000)}));
        engine->offline = true;
        engine->playing = true;
        const auto out = render_frames(*engine, 48000 * 9);
        const auto first = static_cast<std::size_t>(
            std::llround(seconds_between(engine->project, 0, start) * 48000));
        // The ramp itself begins at 0, so this shows that the clip does not begin early, and the
        // frames after it show that it does not begin late.
        EXPECT_EQ(out[2 * (first - 1)], 0.0f);
        for (std::size_t i = 0; i + 1 < 96000; ++i)
            ASSERT_NEAR(out[2 * (first + i)], ramp[2 * i], 1e-6f) << "frame " << i;
    }
}

// A clip that starts on a frame plays its first file frame there, exactly, and so does each pass of
// a looping clip at its return: a click on frame 0 sounds at full level (rounding in the song
// position must not step past it), with and without a tempo point before the clip, at the file's
// rate and another.
TEST(BlockRender, AClipOrPassOnAFramePlaysItsFirstFileFrame) {
    // One frame at full level followed by silence. A read position even slightly past frame 0
    // would take in the zeros after it and lower the peak.
    std::vector<float> click(2 * 4800, 0.0f);
    click[0] = click[1] = 1.0f;
    for (const float rate : {48000.0f, 44100.0f})
        for (const bool point : {false, true})
            for (const double start : {2.0, 7.0, 3.0, 5.0, 9.5, 11.0}) {
                auto engine = plain_engine(rate);
                engine->project.bpm = 120;
                if (point) engine->project.tempo_map = {{0.5, 60.0}};
                add_track(*engine, nullptr);
                engine->project.tracks[0].level = 1.0f;
                Clip clip = audio_clip(start, 3, {1, 0, 0, 0, audio_of(click, 48000)});
                clip.loop_length = 1;
                engine->project.tracks[0].clips.push_back(clip);
                engine->offline = true;
                engine->playing = true;
                // The starts and passes fall on quarter seconds, with or without the point, and a
                // quarter second is 11,025 frames at 44.1 kHz and 12,000 at 48 kHz. The exact
                // answer is therefore a whole frame, and llround just removes floating-point
                // error.
                const auto frame_of = [&](double beat) {
                    return static_cast<std::size_t>(
                        std::llround(seconds_between(engine->project, 0, beat) * rate));
                };
                const auto out = render_frames(*engine, frame_of(start + 3) + 64);
                for (const double pass : {0.0, 1.0, 2.0}) {
                    const std::size_t frame = frame_of(start + pass);
                    EXPECT_NEAR(out[2 * frame], 1.0f, 1e-6f)
                        << rate << " Hz, start " << start << (point ? ", tempo point" : "")
                        << ", pass " << pass << ": " << out[2 * frame] << " then "
                        << out[2 * frame + 2];
                }
            }
}

// A launched clip of clicks sounds each click at its time in the file after the launch, or after
// the loop's return, through a tempo point the song passes while it plays (the launcher clock
// keeps the song's beats here, both starting at 0 at 120 BPM).
TEST(BlockRender, LaunchedAudioClipsPlayInTimeThroughTheTempoMap) {
    struct LaunchCase {
        const char* name;
        std::vector<TempoPoint> tempo_map;
        double launch;
        double length;
        std::vector<double> expected;  // onsets in seconds
    };
    const std::vector<TempoPoint> to_sixty = {{4.0, 60.0}};
    // The launch at beat 2 is at 1.0 s. In the looping case the first pass spans beats 2 to 5, two
    // at 120 bpm and one at 60, so it returns at 3.0 s and the four clicks come again. The other
    // lengths do not return within the 5 seconds rendered.
    const std::vector<LaunchCase> cases = {
        {"no points", {}, 2, 8, {1.0, 1.5, 2.0, 2.5}},
        {"slower after", to_sixty, 2, 8, {1.0, 1.5, 2.0, 2.5}},
        {"faster after", {{4.0, 240.0}}, 3, 16, {1.5, 2.0, 2.5, 3.0}},
        {"loops on its beats", to_sixty, 2, 3, {1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5}},
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto live = plain_engine(44100.0f);
        live->project.tempo_map = c.tempo_map;
        add_track(*live, nullptr);
        live->project.tracks[0].level = 1.0f;
        live->project.tracks[0].session_clips.push_back(
            audio_clip(0, c.length, {1, 0, 0, 0, audio_of(clicks(), 48000)}));
        engine_sync_track_state(*live);
        live->launcher_playing[0] = {true, 0, c.launch, -1};
        live->playing = true;
        expect_onsets(onsets(render_frames(*live, 44100 * 5), 44100.0f), c.expected);
    }
}

TEST(Automation, LanesByName) {
    auto engine = plain_engine();
    auto* probe = add_probe_track(*engine);
    Track& t = engine->project.tracks[0];
    auto* fx0 = add_probe_effect(t.effects);
    auto* fx1 = add_probe_effect(t.effects);
    // Drops whatever was recorded while the effects were being added, so the lists checked below
    // hold just what rendering sent.
    fx0->params.clear();
    fx1->params.clear();
    t.effects[1].params = {{"a", 0.5f}, {"b", 0.5f}};
    // The lanes mix valid and unusable names. "fx1.0" and "fx+1.+1" both resolve to effect 1,
    // parameters 0 and 1. "fx9.0" names a slot that does not exist, "fxab" and "fx1." are not
    // complete references, and "none" has no points. These four must change nothing and must not
    // be passed on to the instrument.
    t.automation = {{"vol", {{0, 3.0f}}},   {"pan", {{0, -0.25f}}}, {"fx1.0", {{0, 0.7f}}},
                    {"fx+1.+1", {{0, 1.5f}}}, {"fx9.0", {{0, 0.1f}}}, {"fxab", {{0, 0.2f}}},
                    {"fx1.", {{0, 0.2f}}},  {"cutoff", {{0, 5.0f}}}, {"none", {}}};
    engine->project.master_automation = {{"vol", {{0, -1.0f}}}, {"pan", {{0, 0.3f}}}};
    render_frames(*engine, 64);
    EXPECT_EQ(t.level, 0.8f) << "automation acts only while playing";
    engine->playing = true;
    render_frames(*engine, 64);
    // The lane asks for 3.0 and the level is held to 2.0. Likewise 1.5 becomes 1.0 for the effect
    // parameter, and the master's -1.0 becomes 0.
    EXPECT_EQ(t.level, 2.0f);
    EXPECT_EQ(t.pan, -0.25f);
    EXPECT_EQ(t.effects[1].params[0].value, 0.7f);
    EXPECT_EQ(t.effects[1].params[1].value, 1.0f);
    // One entry per valid lane: the render while stopped sent nothing, and the render while
    // playing sent each value once, already clamped.
    EXPECT_EQ(fx1->params, (std::vector<std::pair<std::string, float>>{{"a", 0.7f}, {"b", 1.0f}}));
    EXPECT_TRUE(fx0->params.empty());
    std::vector<std::pair<std::string, double>> instrument_params;
    for (const auto& e : probe->events)
        if (e.kind == InstrumentEvent::Param) instrument_params.emplace_back(e.text, e.value);
    EXPECT_EQ(instrument_params, (std::vector<std::pair<std::string, double>>{{"cutoff", 5.0}}))
        << "only the instrument's name reaches it, unclamped";
    EXPECT_EQ(engine->project.master_level, 0.0f);
}

TEST(Automation, AParameterTouchedByHandIsLeftAloneForFourTenthsOfASecond) {
    auto engine = plain_engine();
    add_track(*engine, nullptr);
    Track& t = engine->project.tracks[0];
    t.automation = {{"vol", {{0, 0.1f}}}};
    // Marks "vol" as touched at time 0. While the entry lasts, the lane leaves the level at the
    // 1.5 set by hand.
    engine->touched.push_back({false, 0, "vol", 0.0, 0});
    engine->playing = true;
    t.level = 1.5f;
    render_frames(*engine, 19136);  // 0.4 s less one sub-block
    EXPECT_EQ(t.level, 1.5f);
    // 0.4 s is frame 19,200. These two sub-blocks run from 19,136 to 19,264 and cross it, after
    // which the lane takes over and the entry is removed.
    render_frames(*engine, 128);
    EXPECT_EQ(t.level, 0.1f);
    EXPECT_TRUE(engine->touched.empty());
}

// A probe effect fills the buffer with one value and a second one follows it. Values that are not
// finite become 0, while finite ones are held to 32 in size, so the track peak reads 32 for either
// sign and the output is then clamped to 1.
TEST(Effects, SamplesNotFiniteBecomeZeroAndLargeOnesThirtyTwo) {
    struct Case {
        float fill, peak, out;
    };
    for (Case c : {Case{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f},
                   Case{1e9f, 32.0f, 1.0f}, Case{-1e9f, 32.0f, -1.0f},
                   Case{std::numeric_limits<float>::infinity(), 0.0f, 0.0f}}) {
        auto engine = plain_engine();
        add_track(*engine, nullptr);
        auto* fx = add_probe_effect(engine->project.tracks[0].effects);
        auto* after = add_probe_effect(engine->project.tracks[0].effects);
        fx->fill = c.fill;
        auto out = render_frames(*engine, 64);
        EXPECT_EQ(engine->tracks[0].peak, c.peak) << c.fill;
        EXPECT_EQ(out[0], c.out) << c.fill;
        // The chain carries on after a bad buffer: the next effect still runs, once for the one
        // sub-block.
        EXPECT_EQ(after->processed, 1u);
    }
}

TEST(Effects, ABypassedSlotIsHandedItsInputsButNotProcessed) {
    auto engine = plain_engine();
    add_track(*engine, nullptr);
    auto* fx = add_probe_effect(engine->project.tracks[0].effects);
    engine->project.tracks[0].effects[0].bypass = true;
    render_frames(*engine, 64);
    EXPECT_EQ(fx->processed, 0u);
    // The slot still gets its key input, here an empty one as no route leads to it, so a bypassed
    // effect is kept up to date without running.
    EXPECT_TRUE(fx->key_seen);
    EXPECT_EQ(fx->key, std::nullopt);
    EXPECT_FALSE(fx->modulated);
}

TEST(MasterBus, TheLimiterHoldsFromTheFirstFrameAndRecoversIn60ms) {
    // Built directly, unlike the tests that use plain_engine, because here the limiter has to be
    // active.
    auto engine = std::make_unique<DawEngine>(48000.0f, 1);
    add_track(*engine, nullptr);
    engine->project.tracks[0].level = 1.0f;
    Clip clip = clip_new("a", 0, 1);
    clip.content = AudioContent{4.0f, 0.0f, 0.0f, 0.0, audio_of(std::vector<float>(96000, 0.5f), 48000)};
    engine->project.tracks[0].clips.push_back(clip);
    engine->playing = true;
    // 23,936 frames are the last full sub-blocks before the clip's end at 24,000, so the whole
    // stretch is loud and the gain has no pause to recover in.
    auto out = render_frames(*engine, 23936);
    EXPECT_NEAR(out[0], 0.97f, 1e-6f) << "held from the first frame";
    // Between reductions the gain recovers for one frame: the output stays within a hair.
    for (std::size_t j = 0; j < 23936; ++j) ASSERT_NEAR(out[2 * j], 0.97f, 5e-4f) << j;
    const float held = engine->limiter_gain;
    // A gain of 4 on samples of 0.5 gives 2.0, and the factor of 0.9 makes it 1.8. To bring that
    // down to 0.97 the gain settles near 0.539.
    EXPECT_NEAR(held, 0.97f / (2.0f * 0.9f), 5e-4f);
    EXPECT_NEAR(engine->limiter_min, held, 5e-4f);
    out = render_frames(*engine, 64 + 2880);  // the clip ends at 24,000, then 60 ms of silence
    // Recovery is exponential with a time constant of 60 ms: after 2,880 silent frames, 1/e of the
    // reduction is left. From 0.539 the gain climbs to about 0.83.
    const float expected = 1.0f - (1.0f - held) * std::exp(-1.0f);
    EXPECT_NEAR(engine->limiter_gain, expected, 2e-3f);
}

TEST(MasterBus, WithoutTheLimiterTheOutputIsClampedAndRepaired) {
    auto engine = plain_engine();
    add_track(*engine, nullptr);
    auto* fx = add_probe_effect(engine->project.master_effects);
    fx->fill = 1.5f;
    auto out = render_frames(*engine, 64);
    EXPECT_EQ(out[0], 1.0f);
    fx->fill = std::numeric_limits<float>::quiet_NaN();
    out = render_frames(*engine, 64);
    EXPECT_EQ(out[0], 0.0f);
    // The meter falls slowly instead of dropping to 0 with the repaired sub-block, and the NaN has
    // not reached it.
    EXPECT_EQ(engine->project.master_meter[0], 0.995f);
}

TEST(MasterBus, TheTestToneIsOneSecondLeftThenOneRightNotScaledByTheMaster) {
    auto engine = std::make_unique<DawEngine>(48000.0f, 1);
    engine->project.master_level = 0.1f;
    engine->test_tone_left = 96000;
    // The 256 extra frames show that the tone stops by itself once its count has run out.
    auto out = render_frames(*engine, 96000 + 256);
    auto peak = [&](int channel, std::size_t from, std::size_t to) {
        float p = 0;
        for (std::size_t j = from; j < to; ++j) p = std::max(p, std::fabs(out[2 * j + channel]));
        return p;
    };
    // The window leaves out 50 ms at each end, where the tone fades in and out. The peak is 0.2
    // although the master level is 0.1.
    EXPECT_NEAR(peak(0, 2400, 45600), 0.2f, 1e-4f);
    EXPECT_EQ(peak(1, 0, 48000), 0.0f);
    EXPECT_NEAR(peak(1, 50400, 93600), 0.2f, 1e-4f);
    EXPECT_EQ(peak(0, 48000, 96256), 0.0f);
    EXPECT_EQ(peak(1, 96000, 96256), 0.0f);
    // 5 ms is a tenth of a 50 ms fade, so the envelope has reached at most 0.1 and the sample at
    // most 0.02.
    EXPECT_LT(peak(0, 0, 240), 0.2f * 0.1f + 1e-6f) << "the first 5 ms are within a tenth of the fade";
    EXPECT_LT(peak(0, 47760, 48000), 0.2f * 0.1f + 1e-6f);
    EXPECT_EQ(engine->test_tone_left, 0u);
    // 440 Hz: 440 rising zero crossings in the first second.
    int rising = 0;
    // Counts steps from 0 or below to above 0. The tolerance of 1 allows for a crossing at the
    // edge of the window.
    for (std::size_t j = 1; j < 48000; ++j) rising += out[2 * j - 2] <= 0 && out[2 * j] > 0;
    EXPECT_NEAR(rising, 440, 1);
}

// A project of many tracks, routes of every kind and effects, rendered for a while.
std::vector<float> render_busy_project(std::size_t threads) {
    auto engine = std::make_unique<DawEngine>(48000.0f, threads);
    for (int t = 0; t < 12; ++t) {
        add_sine_track(*engine, 0.3f);
        // Taken anew in each round, since adding the next track may move the ones before it.
        Track& track = engine->project.tracks.back();
        track.pan = static_cast<float>(t - 6) / 6.0f;
        std::vector<Note> notes;
        for (int k = 0; k < 8; ++k) notes.push_back(note(static_cast<std::uint8_t>(48 + t + k), k * 0.5, 0.4));
        track.clips.push_back(note_clip(0, 4, notes));
        track.clips.back().loop_length = 2;
        track.automation.push_back({"vol", {{0, 0.2f}, {4, 1.0f}}});
        add_probe_effect(track.effects);
    }
    // The sends make track 3 a mix of two others and close a cycle, so tracks depend on each
    // other's output and cannot all be rendered independently. Such ordering is where a threaded
    // render could come to differ from a single-threaded one.
    auto& routes = engine->project.routes;
    routes.push_back({{}, 0, 3, 0.5f, RouteKind::Send});
    routes.push_back({{}, 1, 3, 0.5f, RouteKind::Send});
    routes.push_back({{}, 3, 7, 0.7f, RouteKind::Send});
    routes.push_back({{}, 7, 1, 0.2f, RouteKind::Send});  // a cycle 1 -> 3 -> 7 -> 1
    routes.push_back({{}, 2, 5, 0.5f, RouteKind::Sidechain});
    routes.push_back({{}, 4, 6, 0.5f, RouteKind::Mod});
    routes.push_back({{}, 8, 9, 0.5f, RouteKind::Duck});
    engine->playing = true;
    return render_frames(*engine, 48000);
}

// The order in which threads finish must not show in the output. memcmp compares bits, so even a
// sum taken in a different order, with a different rounding, would fail.
TEST(BlockRender, OneAndEightThreadsGiveTheSameBits) {
    auto one = render_busy_project(1);
    auto eight = render_busy_project(8);
    ASSERT_EQ(one.size(), eight.size());
    EXPECT_EQ(std::memcmp(one.data(), eight.data(), one.size() * sizeof(float)), 0);
    float peak = 0;
    for (float s : one) peak = std::max(peak, std::fabs(s));
    // Two silent renders would also be equal, so this makes sure there was something to compare.
    EXPECT_GT(peak, 0.1f);
}

}  // namespace
}  // namespace zunt::daw
