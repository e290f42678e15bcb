// The tracker view of small projects (lanes, loops, audio spans, the sort) and the window of rows
// the pages read (starts on row boundaries, held rows, end marks, audio starts).

#include "interchange/tracker_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "notation/sheet_text.hpp"
#include "zunt/daw/project.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using testing::note;
using testing::note_clip;

// Per channel "track.lane:" then "start-end/key" for each event.
std::string lanes_text(const TrackerView& view) {
    std::string out;
    for (const TrackerChannel& c : view.channels) {
        sheet_fmt(out, "{}.{}:", {c.track, c.lane});
        for (const TrackerEvent& e : c.events) sheet_fmt(out, " {}-{}/{}", {e.start, e.end, e.key});
        out += '\n';
    }
    return out;
}

Track melodic_track(std::vector<Clip> clips) {
    Track t = track_new("M", TrackKind::Instrument, 0, nullptr);
    t.clips = std::move(clips);
    return t;
}

Clip view_audio_clip(double start, double length) {
    Clip c = clip_new("a", start, length);
    c.content = AudioContent{};
    return c;
}

TEST(TrackerView, TracksWithoutClipsGiveOneEmptyChannelEach) {
    Project p;
    p.tracks.push_back(melodic_track({}));
    p.tracks.push_back(track_new("A", TrackKind::Audio, 0, nullptr));
    const TrackerView view = tracker_view_of(p);
    EXPECT_EQ(lanes_text(view), "0.0:\n1.0:\n");
    EXPECT_EQ(view.length, 0);
}

TEST(TrackerView, LanesTakeOverlapsUpToEight) {
    struct Case {
        const char* what;
        std::vector<Note> notes;
        const char* lanes;
    };
    std::vector<Note> nine;
    for (int i = 0; i < 9; ++i) nine.push_back(note(static_cast<std::uint8_t>(60 + i), 0, 1));
    const Case cases[] = {
        {"nine at once: the ninth shares lane 0 (lowest of the equal free-from)", nine,
         "0.0: 0-1/60 0-1/68\n0.1: 0-1/61\n0.2: 0-1/62\n0.3: 0-1/63\n0.4: 0-1/64\n"
         "0.5: 0-1/65\n0.6: 0-1/66\n0.7: 0-1/67\n"},
        {"an end on the next start keeps the lane",
         {note(60, 0, 1), note(62, 1, 1)},
         "0.0: 0-1/60 1-2/62\n"},
        {"an overlap past 1e-6 opens a lane; later notes go to the first free one",
         {note(60, 0, 1), note(62, 0.5, 2), note(64, 1, 1), note(65, 3, 1)},
         "0.0: 0-1/60 1-2/64 3-4/65\n0.1: 0.5-2.5/62\n"},
        {"sorted by start, then key, whatever the clip's order",
         {note(67, 1, 0.5), note(64, 0, 0.5), note(60, 0, 0.5)},
         "0.0: 0-0.5/60 1-1.5/67\n0.1: 0-0.5/64\n"},
        {"lengths below 0.02 count as 0.02", {note(60, 0, 0.001)}, "0.0: 0-0.02/60\n"},
    };
    for (const Case& c : cases) {
        Project p;
        p.tracks.push_back(melodic_track({note_clip(0, 16, c.notes)}));
        EXPECT_EQ(lanes_text(tracker_view_of(p)), c.lanes) << c.what;
    }
}

TEST(TrackerView, LoopsUnrollWithinTheClip) {
    struct Case {
        const char* what;
        double length, loop;
        const char* lanes;
    };
    const Case cases[] = {
        {"length 10, loop 4: offsets 0, 4, 8; the last window of 2 drops the note at 2", 10, 4,
         "0.0: 2-3/60 4-6/62 6-7/60 8-10/62 10-11/60\n"},
        {"loop 0.2 is not a loop: one pass over the clip", 10, 0.2, "0.0: 2-3/60 4-7/62\n"},
        {"a loop as long as the clip is one pass, notes cut at its end", 4, 4,
         "0.0: 2-3/60 4-6/62\n"},
    };
    for (const Case& c : cases) {
        Clip clip = note_clip(2, c.length, {note(60, 0, 1), note(62, 2, 3)});
        clip.loop_length = c.loop;
        Project p;
        p.tracks.push_back(melodic_track({std::move(clip)}));
        EXPECT_EQ(lanes_text(tracker_view_of(p)), c.lanes) << c.what;
    }
    // Note indices name the note all repetitions share; 4,096 repetitions at the most.
    Clip clip = note_clip(0, 1e9, {note(60, 0, 0.5)});
    clip.loop_length = 1;
    Project p;
    p.tracks.push_back(melodic_track({std::move(clip)}));
    const TrackerView view = tracker_view_of(p);
    ASSERT_EQ(view.channels[0].events.size(), 4096U);
    EXPECT_EQ(view.channels[0].events.back().note, 0);
    EXPECT_EQ(view.length, 4095.5);
}

TEST(TrackerView, LanesForgiveOverlapsUpTo1e6) {
    // 62 starts 2^-21 (below 1e-6) before 60 ends: same lane; 64 starts 2e-6 before 62 ends.
    const double early = std::ldexp(1.0, -21);
    Project p;
    p.tracks.push_back(melodic_track(
        {note_clip(0, 8, {note(60, 0, 1), note(62, 1 - early, 1.5), note(64, 2.5 - 2e-6, 1)})}));
    const TrackerView view = tracker_view_of(p);
    ASSERT_EQ(view.channels.size(), 2U);
    ASSERT_EQ(view.channels[0].events.size(), 2U);
    EXPECT_EQ(view.channels[0].events[1].key, 62U);
    EXPECT_EQ(view.channels[1].events[0].key, 64U);
}

TEST(TrackerView, AudioTracksKeepOneLane) {
    Track t = track_new("A", TrackKind::Audio, 0, nullptr);
    t.clips = {view_audio_clip(4, 8), view_audio_clip(0, 6)};
    Project p;
    p.tracks.push_back(std::move(t));
    const TrackerView view = tracker_view_of(p);
    EXPECT_EQ(lanes_text(view), "0.0: 0-6/128 4-12/128\n");
    EXPECT_EQ(view.channels[0].events[0].clip, 1U);
    EXPECT_EQ(view.channels[0].events[0].note, -1);
    EXPECT_EQ(view.channels[0].events[0].velocity, 1.0f);
    EXPECT_EQ(view.length, 12);
}

TEST(TrackerView, NumbersThatAreNotNumbersStayOutOfTheLength) {
    Project p;
    p.tracks.push_back(
        melodic_track({note_clip(0, 8, {note(60, 1, 2)}),
                 note_clip(std::numeric_limits<double>::quiet_NaN(), 8, {note(61, 0, 1)})}));
    const TrackerView view = tracker_view_of(p);
    EXPECT_EQ(view.length, 3);
}

// The window of rows: row r of column c at r x columns + c.
std::string grid_text(const std::vector<GridCell>& cells, std::size_t columns) {
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const GridCell& g = cells[i];
        if (g.key >= 0)
            sheet_fmt(out, "{}", {static_cast<double>(g.key)});
        else
            out += g.state == 0 ? "." : g.state == 1 ? "|" : "=";
        out += (i + 1) % columns == 0 ? "\n" : " ";
    }
    return out;
}

TEST(TrackerGrid, PlacesStartsHoldsAndEnds) {
    Project p;
    p.tracks.push_back(
        melodic_track({note_clip(0, 16, {note(60, 0, 1), note(62, 1, 0.5), note(64, 2.25, 8)})}));
    Track a = track_new("A", TrackKind::Audio, 0, nullptr);
    a.clips = {view_audio_clip(0.5, 0.5)};
    p.tracks.push_back(std::move(a));
    const TrackerView view = tracker_view_of(p);
    const std::size_t wanted[] = {0, 1, 7};
    // Four rows a beat: 60 ends where 62 starts (62 shows, no end mark), 62 ends at row 6, 64
    // runs past the bottom with no end mark; the audio start never gets one; channel 7 is empty.
    EXPECT_EQ(grid_text(tracker_grid(view.channels, 12, wanted, 0, 4), 3),
              "60 . .\n| . .\n| 128 .\n| | .\n62 . .\n| . .\n= . .\n. . .\n. . .\n64 . .\n"
              "| . .\n| . .\n");
    // From beat 2.5: the held note has no start row here, only held rows.
    const std::size_t one[] = {0};
    EXPECT_EQ(grid_text(tracker_grid(view.channels, 3, one, 2.5, 4), 1), "|\n|\n|\n");
    // Two rows a beat from beat 10: the note's end at 10.25 rounds up to row 1.
    EXPECT_EQ(grid_text(tracker_grid(view.channels, 3, one, 10, 2), 1), "|\n=\n.\n");
    const GridCell start = tracker_grid(view.channels, 1, one, 0, 4).at(0);
    EXPECT_EQ(start, (GridCell{60, 1.0f, 0}));
}

}  // namespace
}  // namespace zunt::daw
