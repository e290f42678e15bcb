#include "structure/clip_slices.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using zunt::daw::testing::note;
using zunt::daw::testing::note_clip;

// Bar b plays `keys[b]` as four quarter notes (0: a silent bar).
std::vector<Note> bars_of(const std::vector<int>& keys) {
    std::vector<Note> notes;
    for (std::size_t b = 0; b < keys.size(); ++b)
        if (keys[b] != 0)
            for (int q = 0; q < 4; ++q)
                notes.push_back(note(static_cast<std::uint8_t>(keys[b] + q), 4.0 * b + q, 0.5));
    return notes;
}

Track track_of(std::vector<Clip> clips, TrackKind kind = TrackKind::Instrument) {
    Track t = track_new("t", kind, 0, nullptr);
    t.clips = std::move(clips);
    return t;
}

std::vector<PatternSlice> slices_of(const std::vector<int>& keys, double length = -1) {
    std::vector<Track> tracks;
    const double beats = length < 0 ? 4.0 * keys.size() : length;
    tracks.push_back(track_of({note_clip(0, beats, bars_of(keys))}));
    const auto plans = clip_pattern_slices(tracks, 2);
    return plans.empty() ? std::vector<PatternSlice>{} : plans[0].slices;
}

TEST(ClipSlices, RepeatsAndStretches) {
    // One bar throughout: the shortest period covering as much, not (0, 2, 8).
    EXPECT_EQ(slices_of(std::vector<int>(16, 60)), (std::vector<PatternSlice>{{0, 1, 16, 0}}));
    // An 8-bar phrase twice.
    const std::vector<int> phrase{60, 62, 64, 65, 67, 69, 71, 72};
    std::vector<int> twice = phrase;
    twice.insert(twice.end(), phrase.begin(), phrase.end());
    EXPECT_EQ(slices_of(twice), (std::vector<PatternSlice>{{0, 8, 2, 0}}));
    // Seven distinct bars: stretches of 4 and 3.
    EXPECT_EQ(slices_of({60, 61, 62, 63, 64, 65, 66}),
              (std::vector<PatternSlice>{{0, 4, 1, 0}, {4, 3, 1, 1}}));
    // Two silent bars end a stretch early; one silent bar does not, and a silent bar at a
    // stretch's end is dropped.
    EXPECT_EQ(slices_of({60, 61, 0, 0, 64, 65, 66, 67}),
              (std::vector<PatternSlice>{{0, 2, 1, 0}, {4, 4, 1, 1}}));
    EXPECT_EQ(slices_of({60, 61, 0, 63, 64, 65, 66, 0}),
              (std::vector<PatternSlice>{{0, 4, 1, 0}, {4, 3, 1, 1}}));
    // A repeated stretch takes the number of the first alike of its length.
    EXPECT_EQ(slices_of({60, 61, 62, 63, 0, 0, 60, 61, 62, 63}),
              (std::vector<PatternSlice>{{0, 4, 1, 0}, {6, 4, 1, 0}}));
    // 29 beats count 8 bars (7 would end the second stretch at 3).
    EXPECT_EQ(slices_of({60, 61, 62, 63, 64, 65, 66, 67}, 29),
              (std::vector<PatternSlice>{{0, 4, 1, 0}, {4, 4, 1, 1}}));
}

TEST(ClipSlices, ClipsLeftOut) {
    const std::vector<Note> loop = bars_of(std::vector<int>(8, 60));
    std::vector<Track> tracks;
    Clip looped = note_clip(0, 32, loop);
    looped.loop_length = 4;
    Clip audio = clip_new("a", 0, 32);
    audio.content = AudioContent{};
    const std::vector<Note> seven(loop.begin(), loop.begin() + 7);
    tracks.push_back(track_of({looped, audio, note_clip(0, 32, seven), note_clip(0, 4, loop)}));
    tracks.push_back(track_of({note_clip(0, 32, loop)}, TrackKind::Audio));
    // A clip of distinct bars gives one unrepeated slice: left out too.
    tracks.push_back(track_of({note_clip(0, 12, bars_of({60, 62, 64}))}));
    tracks.push_back(track_of({note_clip(0, 32, loop)}));
    const auto plans = clip_pattern_slices(tracks, 2);
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0], (ClipSlicePlan{3, 0, {{0, 1, 8, 0}}}));
    // A minimum above the clip's bars leaves it out; a clip far longer than its notes is cut
    // where they are, and a length that is not a number is no clip to slice.
    EXPECT_TRUE(clip_pattern_slices(tracks, 9).empty());
    tracks[3].clips[0].length = 4.0e12;
    ASSERT_EQ(clip_pattern_slices(tracks, 2).size(), 1u);
    EXPECT_EQ(clip_pattern_slices(tracks, 2)[0].slices, (std::vector<PatternSlice>{{0, 1, 8, 0}}));
    tracks[3].clips[0].length = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(clip_pattern_slices(tracks, 2).empty());
}

}  // namespace
}  // namespace zunt::daw
