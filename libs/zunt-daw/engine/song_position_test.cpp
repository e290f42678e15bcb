// Where the song is while it plays: notes on a sub-block's edge start in the sub-block their beat
// opens however long the song has run, and a live loop goes back at its end, with nothing at or
// after the end sounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "zunt/daw/engine.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

// The frame at which each note of the probe was turned on, in order.
std::vector<long> note_on_frames(const ProbeInstrument& probe) {
    std::vector<long> frames;
    long frame = 0;
    for (const InstrumentEvent& e : probe.events) {
        if (e.kind == InstrumentEvent::Render) frame += static_cast<long>(e.value) / 2;
        if (e.kind == InstrumentEvent::On) frames.push_back(frame);
    }
    return frames;
}

// A short note on each of `beats` beats, at tempos whose beats all fall on 64-frame edges (at
// 48 kHz: 24,000 frames a beat at 120 BPM, 32,000 at 90, 28,800 at 100): every note starts in the
// sub-block that its beat opens, on the beat's frame, through the whole song; with the notes on
// a looping clip too.
TEST(SongPosition, NotesOnSubBlockEdgesStartOnTheirBeat) {
    struct Case {
        double bpm;
        int beats;
        bool looped_clip;
    };
    for (const Case c : {Case{120, 200, false}, Case{90, 100, false}, Case{100, 100, false},
                         Case{120, 200, true}}) {
        SCOPED_TRACE(::testing::Message() << c.bpm << " BPM" << (c.looped_clip ? ", looped" : ""));
        auto engine = plain_engine();
        engine->project.bpm = c.bpm;
        auto* probe = add_probe_track(*engine);
        std::vector<Note> notes;
        if (c.looped_clip) {
            Clip clip = note_clip(0, c.beats, {note(60, 0, 0.1)});
            clip.loop_length = 1;
            engine->project.tracks[0].clips.push_back(clip);
        } else {
            for (int b = 0; b < c.beats; ++b) notes.push_back(note(60, b, 0.1));
            engine->project.tracks[0].clips.push_back(note_clip(0, c.beats, notes));
        }
        engine->playing = true;
        const double frames_per_beat = 48000.0 * 60.0 / c.bpm;
        render_frames(*engine, static_cast<std::size_t>(frames_per_beat * c.beats));
        const std::vector<long> on = note_on_frames(*probe);
        ASSERT_EQ(on.size(), static_cast<std::size_t>(c.beats));
        int early = 0;
        for (int b = 0; b < c.beats; ++b) {
            const auto want = static_cast<long>(frames_per_beat * b);
            early += on[static_cast<std::size_t>(b)] < want;
            EXPECT_EQ(on[static_cast<std::size_t>(b)], want) << "beat " << b;
        }
        EXPECT_EQ(early, 0);
    }
}

// A live loop S..E with the only note at beat E: while it loops the note never sounds, and each
// pass lasts the loop's frames, rounded up to whole sub-blocks only where E falls inside one.
TEST(SongPosition, ALoopGoesBackAtItsEndAndNothingThereSounds) {
    struct Case {
        double start, end, bpm;
    };
    for (const Case c : {Case{0, 2, 120}, Case{0, 4, 120}, Case{0, 3, 120}, Case{4, 8, 128},
                         Case{0, 4, 100}, Case{1, 2.5, 97}}) {
        SCOPED_TRACE(::testing::Message() << c.start << ".." << c.end << " at " << c.bpm);
        auto engine = plain_engine();
        engine->project.bpm = c.bpm;
        auto* probe = add_probe_track(*engine);
        engine->project.tracks[0].clips.push_back(
            note_clip(0, c.end + 4, {note(60, c.end, 0.5), note(61, c.end + 0.001, 0.5)}));
        engine->project.loop_on = true;
        engine->project.loop_start = c.start;
        engine->project.loop_end = c.end;
        engine->song_position = c.start;
        engine->playing = true;
        const double loop_frames = (c.end - c.start) * 48000.0 * 60.0 / c.bpm;
        const auto pass_blocks = static_cast<long>(std::ceil(loop_frames / 64.0));
        std::vector<long> passes;
        long blocks = 0;
        double highest = 0;
        while (passes.size() < 3) {
            const double before = engine->song_position;
            render_frames(*engine, 64);
            ++blocks;
            highest = std::max(highest, engine->song_position);
            if (engine->song_position < before) {
                passes.push_back(blocks);
                blocks = 0;
            }
            ASSERT_LT(blocks, 4 * pass_blocks) << "the loop never goes back";
        }
        EXPECT_EQ(passes, std::vector<long>(3, pass_blocks));
        EXPECT_LT(highest, c.end);
        EXPECT_TRUE(note_on_frames(*probe).empty()) << "a note at or after the loop's end";
    }
}

// An audio clip under a loop 13..14 at 120 BPM whose kick falls on the next downbeat, beat 14:
// the loop goes back at its end and the kick never sounds; without the loop it sounds on time.
TEST(SongPosition, AKickOnTheDownbeatAfterALoopNeverSounds) {
    std::vector<float> audio(2 * 48000, 0.0f);
    for (std::size_t j = 24000; j < 24000 + 480; ++j) audio[2 * j] = audio[2 * j + 1] = 0.5f;
    for (const bool loop : {true, false}) {
        auto engine = plain_engine();
        add_track(*engine, nullptr);
        engine->project.tracks[0].level = 1.0f;
        Clip clip = clip_new("a", 13, 2);
        clip.content = AudioContent{1, 0, 0, 0, audio_of(audio, 48000)};
        engine->project.tracks[0].clips.push_back(clip);
        engine->project.loop_on = loop;
        engine->project.loop_start = 13;
        engine->project.loop_end = 14;
        engine->song_position = 13;
        engine->playing = true;
        const std::vector<float> out = render_frames(*engine, 24000 * 5);
        // Frame 23,999 reads a rounding error's share of the file's next frame.
        if (loop) {
            EXPECT_LT(peak(out), 1e-9f);
        } else {
            EXPECT_LT(std::fabs(out[2 * 23999]), 1e-9f);
            EXPECT_NEAR(out[2 * 24000], 0.5f, 1e-6f);
        }
    }
}

}  // namespace
}  // namespace zunt::daw
