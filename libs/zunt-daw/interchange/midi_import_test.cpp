// The MIDI import's controller lanes as players sound them, its bounds on what a file makes, and
// its reading of damaged and SMPTE-timed files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "music_import.hpp"
#include "zunt/music/midi_builder.hpp"

namespace zunt::daw {
namespace {

using music::testing::midi_file;
using music::testing::MidiTrack;

ImportedSong read_song(const std::vector<MidiTrack>& tracks, std::uint16_t division = 480) {
    auto song = import_smf(midi_file(1, division, tracks));
    EXPECT_TRUE(song) << song.error();
    return song ? std::move(*song) : ImportedSong{};
}

// What a lane plays at a beat: its value as the engine reads it, or `level` without points.
float lane_played(const std::vector<AutoPoint>& lane, float level, double beat) {
    return lane.empty() ? level : lane_value_at(AutoLane{"", lane}, beat).value();
}

// A channel holds a controller's value from its event to the next, and sounds the controller's
// default (centre bend, volume 100, centre pan) before the first, as timidity and fluidsynth do.
TEST(MidiImportLanes, ValuesHeldUntilTheNextEvent) {
    constexpr std::uint8_t kUp[] = {0xE0, 0x7F, 0x7F};  // bend to the top: 0.99994
    struct Probe {
        double beat;
        float bend, volume, pan;
    };
    struct Case {
        const char* what;
        MidiTrack events;  // at 480 ticks a beat, on channel 0
        std::vector<Probe> probes;
    };
    const float top = static_cast<float>((16383 - 8192) / 8192.0 * 0.5 + 0.5);
    const Case cases[] = {
        {"bend up at beat 1, centre at beat 3",
         MidiTrack{}.raw(480, {kUp[0], kUp[1], kUp[2]}).raw(960, {0xE0, 0, 64}),
         {{0.25, 0.5f, 1, 0},
          {0.999, 0.5f, 1, 0},
          {1, top, 1, 0},
          {2.25, top, 1, 0},
          {2.75, top, 1, 0},
          {3, 0.5f, 1, 0},
          {3.5, 0.5f, 1, 0}}},
        {"volume 127 at beat 0, 20 at beat 2",
         MidiTrack{}.raw(0, {0xB0, 7, 127}).raw(960, {0xB0, 7, 20}),
         {{0, 0.5f, 1.27f, 0}, {1.99, 0.5f, 1.27f, 0}, {2, 0.5f, 0.2f, 0}, {3, 0.5f, 0.2f, 0}}},
        {"pan hard left at beat 2 only: centre before",
         MidiTrack{}.raw(960, {0xB0, 10, 1}),
         {{0, 0.5f, 1, 0}, {1.999, 0.5f, 1, 0}, {2, 0.5f, 1, -1}, {4, 0.5f, 1, -1}}},
        {"expression halves the level at beat 1",
         MidiTrack{}.raw(480, {0xB0, 11, 64}),
         {{0.5, 0.5f, 1, 0}, {1, 0.5f, 64 / 127.0f, 0}}},
        {"events at one beat: the last counts",
         MidiTrack{}.raw(480, {0xB0, 10, 127}).raw(0, {0xB0, 10, 64}).raw(0, {0xB0, 10, 1}),
         {{0.9, 0.5f, 1, 0}, {1, 0.5f, 1, -1}, {3, 0.5f, 1, -1}}},
    };
    for (const Case& c : cases) {
        // A note from tick 0, left open to the end of the track.
        MidiTrack one;
        one.on(0, 0, 60, 100);
        one.bytes.insert(one.bytes.end(), c.events.bytes.begin(), c.events.bytes.end());
        one.end(1920);
        const ImportedSong song = read_song({one});
        ASSERT_EQ(song.tracks.size(), 1u) << c.what;
        const ImportedTrack& tr = song.tracks[0];
        for (const Probe& p : c.probes) {
            EXPECT_FLOAT_EQ(lane_played(tr.pitch_lane, 0.5f, p.beat), p.bend)
                << c.what << " " << p.beat;
            EXPECT_FLOAT_EQ(lane_played(tr.volume_lane, tr.level, p.beat), p.volume)
                << c.what << " " << p.beat;
            EXPECT_FLOAT_EQ(lane_played(tr.pan_lane, tr.pan, p.beat), p.pan)
                << c.what << " " << p.beat;
        }
    }
}

// A value sent again stays a point of its lane, and a file without controller events has none.
TEST(MidiImportLanes, HoldPointsKept) {
    MidiTrack t;
    t.on(0, 0, 60, 100).raw(480, {0xB0, 10, 1}).raw(480, {0xB0, 10, 1}).raw(480, {0xB0, 10, 127});
    const ImportedTrack held = read_song({t.end(480)}).tracks.at(0);
    const std::vector<std::pair<double, float>> want = {{0, 0},  {1, 0},  {1, -1},
                                                        {2, -1}, {3, -1}, {3, 1}};
    ASSERT_EQ(held.pan_lane.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(held.pan_lane[i].beat, want[i].first) << i;
        EXPECT_EQ(held.pan_lane[i].value, want[i].second) << i;
    }
    EXPECT_EQ(held.pan, 0.0f);  // at the first note
    MidiTrack plain;
    const ImportedTrack none = read_song({plain.on(0, 0, 60, 100).end(480)}).tracks.at(0);
    EXPECT_TRUE(none.volume_lane.empty());
    EXPECT_TRUE(none.pan_lane.empty());
    EXPECT_TRUE(none.pitch_lane.empty());
}

}  // namespace
}  // namespace zunt::daw
