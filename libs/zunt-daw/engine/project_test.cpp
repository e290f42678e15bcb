/*
 * Fixes the numbers of the project model: tempo lookup, conversion between beats, seconds and
 * frames, automation lanes, clip loops, default values, the launcher grid and the effects'
 * parameter tables. Tests build small values by hand and call free functions on them, so they
 * share no state. The timeline's frame counts are checked against the seconds computed from the
 * same tempo map, which holds the two calculations to each other. The last tests use small test
 * effects and a sine instrument to see which calls arrive and what sound comes out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "zunt/daw/project.hpp"
#include "zunt/daw/testing/instrument_conformance.hpp"
#include "zunt/daw/testing/test_instruments.hpp"

namespace zunt::daw {
namespace {

TEST(TempoAt, PointsApplyFromTheirBeat) {
    Project p;
    p.bpm = 100;
    EXPECT_EQ(tempo_at(p, 5.0), 100.0) << "an empty map uses the project bpm";
    // Two points share beat 8, and the later one in the list wins, so the tempo there is 60 and 90
    // never shows. Before beat 4 the project's own bpm applies.
    p.tempo_map = {{4.0, 140.0}, {8.0, 90.0}, {8.0, 60.0}, {12.0, 180.0}};
    struct Case {
        double beat, bpm;
    };
    for (Case c : {Case{0.0, 100.0}, Case{3.999, 100.0}, Case{4.0, 140.0}, Case{7.5, 140.0},
                   Case{8.0, 60.0}, Case{11.99, 60.0}, Case{12.0, 180.0}, Case{1e9, 180.0}}) {
        EXPECT_EQ(tempo_at(p, c.beat), c.bpm) << c.beat;
    }
}

TEST(TempoTiming, SecondsThroughTheTempoMap) {
    Project p;
    p.bpm = 120;
    EXPECT_EQ(beat_to_secs(p, 4), 2.0);
    EXPECT_EQ(beat_to_secs(p, -1), 0.0);
    p.tempo_map = {{0, 120}, {4, 60}};
    // Four beats at 120 take 2 seconds and four at 60 take 4, which makes 6.
    EXPECT_EQ(beat_to_secs(p, 8), 6.0);
    // From the middle of a tempo: 2 beats at 120, 6 at 60; none backwards.
    EXPECT_EQ(seconds_between(p, 2, 10), 7.0);
    EXPECT_EQ(seconds_between(p, 10, 2), 0.0);
    p.tempo_map = {{8, 60}};
    // The first point is at beat 8, so eight beats run at the project's 120 (4 seconds) and two at
    // 60 (2 seconds).
    EXPECT_EQ(beat_to_secs(p, 10), 6.0);
}

// The timeline's spans agree with the seconds through the map, both ways, whatever the order of
// the map's points; points that are not numbers are left out; it follows a changed map.
TEST(TempoTiming, TheTimelineMeasuresSpansInFrames) {
    Project p;
    p.bpm = 100;
    p.tempo_map = {{12.0, 180.0}, {4.0, 140.0}, {8.0, 90.0}, {8.0, 60.0},
                   {std::nan(""), 30.0}, {6.0, std::nan("")}};
    TempoTimeline timeline;
    // At 1000 frames per second a frame is a millisecond, so frame counts can be read as seconds
    // times 1000.
    timeline.follow(p, 1000.0);
    // The same map in order and without the points that are not numbers, as the reference for the
    // expected times.
    Project sorted;
    sorted.bpm = 100;
    sorted.tempo_map = {{4.0, 140.0}, {8.0, 90.0}, {8.0, 60.0}, {12.0, 180.0}};
    EXPECT_EQ(timeline.beats_per_frame(8.0), 60.0 / 60.0 / 1000.0) << "the last of equal beats";
    // The spans cover one tempo, one or more changes, a short step across beat 8, a start right on
    // a change and a start before beat 0.
    for (const auto& [from, beats] : {std::pair{0.0, 3.0}, {0.0, 5.0}, {3.5, 9.0}, {7.9, 0.2},
                                     {8.0, 1.0}, {11.0, 100.0}, {-2.0, 20.0}}) {
        SCOPED_TRACE(from);
        const double frames = seconds_between(sorted, from, from + beats) * 1000.0;
        EXPECT_NEAR(timeline.frames_over(from, beats), frames, 1e-6);
        EXPECT_NEAR(timeline.beats_over(from, frames), beats, 1e-9);
    }
    // Beat 3 lies in the 100 bpm stretch, where a beat lasts 600 frames.
    EXPECT_EQ(timeline.frames_over(3.0, -1.0), -600.0) << "backwards: the tempo where it starts";
    EXPECT_TRUE(std::isnan(timeline.frames_over(3.0, std::nan(""))));
    // Beyond the last point one tempo holds for good, so even a huge span is a single division:
    // 180 bpm is 0.003 beats per frame.
    EXPECT_EQ(timeline.frames_over(20.0, 1e300), 1e300 / (180.0 / 60.0 / 1000.0));

    p.tempo_map.clear();
    // The timeline is told to follow the project again after each change, before it is asked
    // anything.
    timeline.follow(p, 1000.0);
    EXPECT_EQ(timeline.frames_over(3.5, 9.0), 9.0 / (100.0 / 60.0 / 1000.0));
    p.bpm = 50;
    timeline.follow(p, 1000.0);
    EXPECT_EQ(timeline.beats_over(3.5, 1200.0), 1200.0 * (50.0 / 60.0 / 1000.0));
}

TEST(TempoTiming, ContentEndsAtTheLatestClip) {
    std::vector<Track> tracks(2);
    EXPECT_EQ(content_end_beat(tracks), 0.0);
    tracks[0].clips.resize(1);
    tracks[0].clips[0].start = 4;
    tracks[0].clips[0].length = 8;
    tracks[1].clips.resize(1);
    // A start that is not a number must not spoil the maximum, so the result is still 4 + 8 = 12
    // from the other track.
    tracks[1].clips[0].start = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(content_end_beat(tracks), 12.0);
}

TEST(LaneValueAt, InterpolatesAndHoldsFlat) {
    AutoLane none{"vol", {}};
    EXPECT_EQ(lane_value_at(none, 1.0), std::nullopt);
    AutoLane one{"vol", {{2.0, 0.25f}}};
    for (double b : {-5.0, 2.0, 100.0}) EXPECT_EQ(lane_value_at(one, b), 0.25f) << b;

    // At beat 4 the second of the two points counts, so the value is 0.5. Beat 9 lies halfway from
    // 0.5 to 1.5 and gives 1.0; outside the points the nearest one holds.
    AutoLane lane{"vol", {{0.0, 0.0f}, {4.0, 1.0f}, {4.0, 0.5f}, {8.0, 0.5f}, {10.0, 1.5f}}};
    struct Case {
        double beat;
        float value;
    };
    for (Case c : {Case{-1.0, 0.0f}, Case{0.0, 0.0f}, Case{1.0, 0.25f}, Case{2.0, 0.5f},
                   Case{4.0, 0.5f}, Case{6.0, 0.5f}, Case{9.0, 1.0f}, Case{10.0, 1.5f},
                   Case{20.0, 1.5f}}) {
        EXPECT_EQ(lane_value_at(lane, c.beat), c.value) << c.beat;
    }
    // Two points at one beat form a step: just before it the values approach the first.
    auto before = lane_value_at(lane, std::nextafter(4.0, 0.0));
    ASSERT_TRUE(before);
    EXPECT_NEAR(*before, 1.0f, 1e-6f);
}

TEST(ClipLoop, OnlyFromAQuarterBeatToBelowTheLength) {
    struct Case {
        double loop, length;
        std::optional<double> expected;
    };
    // The lower bound is included and the upper one is not: 0.25 of 8 loops, while 8 of 8 does
    // not, since such a loop would have nothing to repeat.
    for (Case c : {Case{0.0, 8.0, std::nullopt}, Case{0.2, 8.0, std::nullopt},
                   Case{0.25, 8.0, 0.25}, Case{2.0, 8.0, 2.0}, Case{8.0, 8.0, std::nullopt},
                   Case{9.0, 8.0, std::nullopt}}) {
        Clip clip = clip_new("c", 0, c.length);
        clip.loop_length = c.loop;
        EXPECT_EQ(clip_loop(clip), c.expected) << c.loop << " of " << c.length;
    }
}

TEST(ProjectModel, NewRecordsCarryTheirDefaults) {
    Project p;
    EXPECT_EQ(p.name, "Untitled");
    EXPECT_EQ(p.bpm, 120.0);
    EXPECT_EQ(p.master_level, 0.9f);
    EXPECT_TRUE(p.limiter);
    EXPECT_FALSE(p.loop_on);
    EXPECT_EQ(p.loop_end, 16.0);
    EXPECT_EQ(p.launch_quantum, 4.0);

    Track t = track_new("Bass", TrackKind::Audio, 0xff00ff, nullptr);
    EXPECT_EQ(t.name, "Bass");
    EXPECT_EQ(t.kind, TrackKind::Audio);
    EXPECT_EQ(t.color, 0xff00ffu);
    EXPECT_EQ(t.level, 0.8f);
    EXPECT_EQ(t.pan, 0.0f);
    EXPECT_FALSE(t.muted || t.solo);
    // Room for 64 held notes exists from the start, so adding that many does not allocate.
    EXPECT_GE(t.held_notes.capacity(), 64u);
    EXPECT_TRUE(t.patch.empty() && t.instrument_kind.empty() && t.clips.empty());

    Clip c = clip_new("Verse", 4, 8);
    EXPECT_EQ(c.content.index(), 0u);
    EXPECT_EQ(c.loop_length, 0.0);
    EXPECT_EQ(soundfont_default_name(), std::string("SoundFont"));
}

TEST(ProjectModel, LauncherGridCellsBeyondTheLimitsAreIgnored) {
    Project p;
    // Writing to row 1 also creates row 0, which stays empty; row 1 grows just far enough to hold
    // column 3.
    project_slot_set(p, 1, 3, 7);
    EXPECT_EQ(project_slot(p, 1, 3), 7);
    EXPECT_EQ(project_slot(p, 1, 2), -1);
    EXPECT_EQ(project_slot(p, 1, 9), -1) << "a short row reads empty";
    EXPECT_EQ(project_slot(p, 0, 0), -1);
    // The first index past each limit. Neither write may enlarge the grid, so it still has two
    // rows, and the last cell inside both limits works below.
    project_slot_set(p, 1024, 0, 1);
    project_slot_set(p, 0, 256, 1);
    EXPECT_EQ(p.slots.size(), 2u);
    EXPECT_EQ(p.slots[0].size(), 0u);
    project_slot_set(p, 1023, 255, 2);
    EXPECT_EQ(project_slot(p, 1023, 255), 2);
}

TEST(FxParamSpecs, TheThirteenEffectsAsTabled) {
    struct Case {
        std::string_view name;
        std::size_t count;
        std::string_view first;
        float first_value;
    };
    for (Case c : {Case{"EQ", 3, "low", 0.5f}, Case{"Compressor", 5, "threshold", 0.7f},
                   Case{"Vox Filter", 7, "hp", 0.4f}, Case{"Vox Reverb", 11, "mix", 0.25f},
                   Case{"Vocal Halo", 10, "width", 0.55f}, Case{"Drive", 2, "amount", 0.3f},
                   Case{"Delay", 3, "time", 0.2f}, Case{"Vurorez Uviziredur", 52, "drive", 0.35f},
                   Case{"Reverb", 3, "mix", 0.25f}, Case{"Chorus", 3, "rate", 0.25f},
                   Case{"Ducker", 7, "depth", 0.45f}, Case{"Vocoder", 23, "source", 0.0f},
                   Case{"Dazevevaz", 3, "input", 0.5f}}) {
        auto specs = fx_param_specs(c.name);
        ASSERT_EQ(specs.size(), c.count) << c.name;
        EXPECT_EQ(specs[0].name, c.first) << c.name;
        EXPECT_EQ(specs[0].value, c.first_value) << c.name;
        for (const FxParamSpec& s : specs) EXPECT_TRUE(s.value >= 0 && s.value <= 1) << c.name;
    }
    EXPECT_EQ(fx_effect_names().size(), 13u);
    // Names are matched with their exact case, and an unknown one gives an empty list rather than
    // an error.
    for (auto name : {"eq", "Eq", "", "Script FX"}) EXPECT_TRUE(fx_param_specs(name).empty());

    auto wave = fx_param_specs("Vurorez Uviziredur");
    EXPECT_EQ(wave[6].name, "table");
    EXPECT_EQ(wave[6].value, 0.7083f) << "stored as written, not as 17/24";
    EXPECT_NE(wave[6].value, 17.0f / 24.0f);
    EXPECT_EQ(wave[7].name, "tableb");
    EXPECT_EQ(wave[7].value, 0.0417f);
    EXPECT_EQ(wave[51].name, "warm");
    EXPECT_EQ(fx_param_specs("Vocoder")[21].name, "out");
    EXPECT_EQ(fx_param_specs("Vocoder")[21].value, 0.67f);
    EXPECT_EQ(fx_param_specs("Compressor")[4].value, 0.625f);
}

TEST(FxSlot, MadeWithItsDefaultsAndWrittenClamped) {
    auto probe = std::make_unique<testing::ProbeEffect>();
    // The slot takes ownership of the effect, so this plain pointer is valid as long as the slot
    // lives.
    auto* effect = probe.get();
    FxSlot slot = fx_slot_new("Delay", std::move(probe));
    ASSERT_EQ(slot.params.size(), 3u);
    ASSERT_EQ(effect->params.size(), 3u) << "each default goes through set_param, in order";
    EXPECT_EQ(effect->params[1], (std::pair<std::string, float>{"feedback", 0.4f}));
    EXPECT_FALSE(slot.bypass);

    effect->params.clear();
    // 2.0 is clamped to 1 and -0.5 to 0. NaN, minus infinity and the index 3, one past the end,
    // are ignored: they change no value and do not reach the effect, which therefore sees two
    // calls.
    fx_slot_set_param(slot, 1, 2.0f);
    fx_slot_set_param(slot, 2, std::numeric_limits<float>::quiet_NaN());
    fx_slot_set_param(slot, 0, -std::numeric_limits<float>::infinity());
    fx_slot_set_param(slot, 3, 0.5f);
    fx_slot_set_param(slot, 0, -0.5f);
    EXPECT_EQ(slot.params[1].value, 1.0f);
    EXPECT_EQ(slot.params[2].value, 0.3f);
    EXPECT_EQ(slot.params[0].value, 0.0f);
    ASSERT_EQ(effect->params.size(), 2u);
    EXPECT_EQ(effect->params[0], (std::pair<std::string, float>{"feedback", 1.0f}));
    EXPECT_EQ(effect->params[1], (std::pair<std::string, float>{"time", 0.0f}));
}

// Calls the operations a plain effect does not provide itself: they must answer with empty
// results, and process must leave the block as it was.
TEST(EffectDefaults, OperationsFourToElevenAnswerEmpty) {
    testing::PassThroughEffect e;
    EXPECT_TRUE(e.meter().empty());
    EXPECT_FALSE(e.load_audio_file("/x.wav"));
    EXPECT_TRUE(e.command("meter", {}, "").empty());
    EXPECT_EQ(e.query("config"), "");
    EXPECT_EQ(e.status_text(), "");
    std::vector<float> block{0.5f, -0.5f, 0.25f};
    e.process(block);
    EXPECT_EQ(block, (std::vector<float>{0.5f, -0.5f, 0.25f}));
}

TEST(SineInstrument, Conforms) {
    testing::check_instrument_conformance(
        [] { return std::make_unique<testing::SineInstrument>(48000.0f); });
}

TEST(SineInstrument, PlaysItsKeyAtVelocityTimesGain) {
    testing::SineInstrument sine(48000.0f);
    sine.set_param("gain", 1.0f);
    sine.note_on(69, 0.5f);
    // 480 frames of interleaved stereo, 10 ms at 48000 Hz; the loop below looks at the first
    // channel, at the even indexes.
    std::vector<float> buf(2 * 480, 0.0f);
    sine.render(buf);
    float peak = 0;
    int crossings = 0;
    for (std::size_t j = 1; j < 480; ++j) {
        peak = std::max(peak, buf[2 * j]);
        // Compares the signs of neighbouring samples. In 10 ms a 440 Hz tone runs 4.4 cycles, or
        // 8.8 half cycles, so the sign changes 8 times after the start.
        if ((buf[2 * j - 2] < 0) != (buf[2 * j] < 0)) ++crossings;
    }
    EXPECT_NEAR(peak, 0.5f, 1e-3f);
    EXPECT_EQ(crossings, 8) << "440 Hz crosses zero 8 times in 10 ms after its start";
}

}  // namespace
}  // namespace zunt::daw
