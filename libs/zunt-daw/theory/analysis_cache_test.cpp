/*
 * Checks when the one-slot cache analyses again, and the edge cases of the window helpers. The
 * cache test reads a running count in the slot, so each expected number depends on all the calls
 * before it; the window tests use plain lists and need no engine.
 */
#include "theory/analysis_cache.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

Track cache_track(std::vector<double> clip_starts) {
    Track t = track_new("t", TrackKind::Instrument, 0, nullptr);
    t.instrument_kind = "synth";
    for (double s : clip_starts)
        t.clips.push_back(testing::note_clip(s, 4, {testing::note(60, 0, 1)}));
    return t;
}

TEST(ClipAnalysisCache, OneAnalysisPerChange) {
    auto state = testing::quiet_state();
    DawEngine& engine = testing::engine_of(*state);
    {
        std::lock_guard<std::mutex> hold(engine.lock);
        engine.project.tracks.push_back(cache_track({0, 8}));
    }
    ClipAnalysisSlot slot;
    std::uint64_t edits = 0;
    // Captures `edits` by reference, so later increments reach the cache.
    const auto analyse = [&](std::size_t clip) {
        return clip_analysis_cache(slot, engine, edits, 0, clip);
    };
    const auto first = analyse(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->notes.size(), 1u);
    // Compares pointers: a hit returns the very same object.
    EXPECT_EQ(analyse(0), first);
    EXPECT_EQ(slot.analyses, 1u);

    // An edit of the script, and one the engine made itself (a recording), each count.
    ++edits;
    const auto second = analyse(0);
    // `first` still owns the old analysis, so the new one cannot reuse its address.
    EXPECT_NE(second, first);
    EXPECT_EQ(slot.analyses, 2u);
    {
        std::lock_guard<std::mutex> hold(engine.lock);
        ++engine.change_counter;
    }
    analyse(0);
    EXPECT_EQ(slot.analyses, 3u);

    // Another clip takes the slot.
    const auto other = analyse(1);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->clip_start, 8);
    EXPECT_EQ(slot.clip, 1u);
    // Clip 1 was the fourth analysis and displaced clip 0, so going back costs a fifth.
    analyse(0);
    EXPECT_EQ(slot.analyses, 5u);

    // A clip that cannot be analysed is cached as none.
    EXPECT_FALSE(analyse(7));
    // The track has only clips 0 and 1. The second call hits the cached null, so the count rises
    // once, to 6.
    EXPECT_FALSE(analyse(7));
    EXPECT_EQ(slot.analyses, 6u);
}

TEST(AnalysisWindows, ChordsInWindow) {
    const std::vector<Chord> chords{
        {0, 2, 0, 0, 0, 0}, {3, 4, 1, 9, 0, 0}, {7.9, 0.1, 3, 7, 0, 0}, {8, 2, 0, 5, 0, 0}};
    // The first chord ends at 2, before the window, and the last starts at 8, its excluded end;
    // the middle two remain.
    const auto in = analysis_chords_in_window(chords, 4, 8);
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].start, 0);
    EXPECT_EQ(in[0].length, 3);
    EXPECT_EQ(in[0].quality, 1);
    EXPECT_EQ(in[0].root, 9);
    EXPECT_DOUBLE_EQ(in[1].start, 3.9);
    // The chord is only 0.1 beats long and is raised to the minimum.
    EXPECT_EQ(in[1].length, 0.25);
    EXPECT_TRUE(analysis_chords_in_window(chords, 20, 24).empty());
}

TEST(AnalysisWindows, SortChordsByStart) {
    std::vector<Chord> chords;
    // Starts cycle through 0, 2, 4, 1, 3, so each value occurs six times; the root records the
    // insertion order, which the strict comparison below uses to prove stability.
    for (int i = 0; i < 30; ++i)
        chords.push_back(
            {static_cast<double>((i * 7) % 5), 1, 0, static_cast<std::uint8_t>(i), 0, 0});
    sort_chords_by_start(chords);
    for (std::size_t i = 1; i < chords.size(); ++i) {
        ASSERT_LE(chords[i - 1].start, chords[i].start);
        if (chords[i - 1].start == chords[i].start) {
            EXPECT_LT(chords[i - 1].root, chords[i].root);
        }
    }
    chords[3].start = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(sort_chords_by_start(chords), std::logic_error);
}

TEST(AnalysisWindows, RemoveNotesInWindow) {
    NoteList notes;
    // The removed range is really [3.999999, 7.999999): 3.9999995 goes with 4.0 and 5.0, while
    // 7.9999995 counts as beat 8 and stays. The starts are unsorted, so the survivors also show
    // that list order is kept.
    for (double s : {7.9999995, 3.9999995, 5.0, 8.0, 3.9, 4.0}) {
        Note n;
        n.start = s;
        n.lyric = "la";
        notes.push_back(n);
    }
    remove_notes_in_window(notes, 4, 8);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].start, 7.9999995);
    EXPECT_EQ(notes[1].start, 8.0);
    EXPECT_EQ(notes[2].start, 3.9);
}

}  // namespace
}  // namespace zunt::daw
