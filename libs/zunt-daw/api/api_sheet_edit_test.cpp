// `daw_sheet_geo` and `daw_sheet_edit`: the flat geometry list of a page, and notes added,
// found (with their tolerances, in looped clips too), removed, transposed, moved and resized.

#include <gtest/gtest.h>

#include "api_sheet.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

class SheetEdit : public ::testing::Test {
  protected:
    void SetUp() override { state = quiet_state(); }
    Project& project() { return engine_of(*state).project; }
    Track& add_track(std::vector<Clip> clips, TrackKind kind = TrackKind::Instrument) {
        Track t = track_new("T", kind, 0, nullptr);
        t.clips = std::move(clips);
        project().tracks.push_back(std::move(t));
        return project().tracks.back();
    }
    const std::vector<Note>& notes(std::size_t track, std::size_t clip = 0) {
        return std::get<NoteContent>(project().tracks[track].clips[clip].content).notes.list();
    }
    double edit(double track, double op, double key, double beat, double value = 0) {
        return num_of(call(*state, "daw_sheet_edit", {N(track), N(op), N(key), N(beat), N(value)}));
    }
    std::unique_ptr<DawState> state;
};

TEST_F(SheetEdit, GeometryOfOneStaffAndGrandStaffParts) {
    add_track({note_clip(0, 4, {note(64, 0, 1), note(67, 1, 1)})});
    add_track({note_clip(0, 4, {note(48, 0, 2), note(72, 2, 2)})});
    const std::vector<double> g = list_of(call(*state, "daw_sheet_geo", {S("landscape=0")}));
    ASSERT_GE(g.size(), 3u);
    EXPECT_EQ(g[0], 990);
    EXPECT_EQ(g[1], 1400);
    ASSERT_EQ(g[2], 2);
    // One staff: eleven numbers.
    std::size_t at = 3;
    EXPECT_EQ(g[at], 0);       // track
    EXPECT_EQ(g[at + 1], 0);   // first beat
    EXPECT_EQ(g[at + 2], 4);  // end beat: the song's one bar
    EXPECT_EQ(g[at + 3], 216);
    const double bar = g[at + 4];
    EXPECT_EQ(g[at + 5], g[at + 9] - 38);  // top: the bottom line less four spaces
    EXPECT_EQ(g[at + 6], g[at + 9]);       // one staff: its bottom line is the last
    ASSERT_EQ(g[at + 7], 1);
    EXPECT_EQ(g[at + 8], 0);    // treble
    EXPECT_EQ(g[at + 10], 30);  // its bottom-line step
    at += 11;
    // A grand staff: fourteen.
    EXPECT_EQ(g[at], 1);
    ASSERT_EQ(g[at + 7], 2);
    EXPECT_EQ(g[at + 8], 0);
    EXPECT_EQ(g[at + 10], 30);
    EXPECT_EQ(g[at + 11], 1);  // bass below
    EXPECT_EQ(g[at + 13], 18);
    EXPECT_EQ(g[at + 6], g[at + 12]);
    at += 14;
    ASSERT_EQ(g[at], 4);  // note heads
    ASSERT_EQ(g.size(), at + 1 + 4 * 5);
    // The second head: track 0, key 67 at beat 1, one beat right of the first bar line.
    EXPECT_EQ(g[at + 6], 0);
    EXPECT_EQ(g[at + 7], 67);
    EXPECT_EQ(g[at + 8], 1);
    EXPECT_DOUBLE_EQ(g[at + 9], 1 * 0.25 * bar + 216 + 14);

    EXPECT_EQ(values_text(call(*state, "daw_sheet_geo", {S("landscape=0"), N(1)})), "");
    EXPECT_EQ(values_text(call(*state, "daw_sheet_geo", {S("style=grid")})), "");
}

TEST_F(SheetEdit, AddMakesPatternClipsAndLengthensThem) {
    add_track({});
    const std::uint64_t rev = state->revision;
    EXPECT_EQ(edit(0, 4, 60, 9.5), 1);
    const Clip& clip = project().tracks[0].clips.at(0);
    EXPECT_EQ(clip.name, "Pattern");
    EXPECT_EQ(clip.start, 8);
    EXPECT_EQ(clip.length, 4);
    ASSERT_EQ(notes(0).size(), 1u);
    EXPECT_EQ(notes(0)[0].start, 1.5);
    EXPECT_EQ(notes(0)[0].length, 0.0625);
    EXPECT_EQ(notes(0)[0].key, 60);
    EXPECT_FLOAT_EQ(notes(0)[0].velocity, 0.8f);
    EXPECT_EQ(edit(0, 4, 62, 9.5, 3), 1);
    EXPECT_EQ(project().tracks[0].clips.size(), 1u);
    EXPECT_EQ(project().tracks[0].clips[0].length, 8);
    EXPECT_EQ(state->revision, rev + 2);
    EXPECT_TRUE(state->dirty);

    // An audio track is given a note clip, its audio clip passed over.
    Clip audio = clip_new("a", 0, 8);
    audio.content = AudioContent{};
    add_track({audio}, TrackKind::Audio);
    EXPECT_EQ(edit(1, 4, 60, 1), 1);
    ASSERT_EQ(project().tracks[1].clips.size(), 2u);
    EXPECT_EQ(notes(1, 1).size(), 1u);
}

TEST_F(SheetEdit, FindTolerancesAndLoopPasses) {
    add_track({note_clip(0, 8, {note(60, 2, 1), note(61, 4, 0.01)})});
    Clip looped = note_clip(16, 8, {note(62, 0.5, 0.25)});
    looped.loop_length = 2;
    add_track({looped});
    struct Case {
        double track, key, beat;
        double found;
    } cases[] = {
        {0, 60, 1.995, 1}, {0, 60, 1.98, 0},   {0, 60, 3.009, 1},  {0, 60, 3.011, 0},
        {0, 61, 4.059, 1}, {0, 61, 4.061, 0},  {0, 59, 2, 0},      {1, 62, 16.5, 1},
        {1, 62, 18.5, 1},  {1, 62, 22.5, 1},   {1, 62, 24.5, 0},   {1, 62, 17.5, 0},
        {1, 62, 15.5, 0},  {5, 60, 2, 0},      {99, 60, 2, 0},
    };
    for (const Case& c : cases) {
        // Transposing by 0 finds the note and changes nothing else.
        const std::uint64_t rev = state->revision;
        EXPECT_EQ(edit(c.track, 1, c.key, c.beat, 0), c.found)
            << "track " << c.track << " key " << c.key << " beat " << c.beat;
        EXPECT_EQ(state->revision, rev + static_cast<std::uint64_t>(c.found));
    }
    EXPECT_EQ(edit(0, 7, 60, 2), 0) << "no such operation";
    EXPECT_EQ(notes(0).size(), 2u);
    EXPECT_EQ(edit(0, 0, 60, 2.5), 1);
    EXPECT_EQ(notes(0).size(), 1u);
    EXPECT_EQ(edit(0, 0, 60, 2.5), 0);
}

TEST_F(SheetEdit, TransposeMoveAndResize) {
    add_track({note_clip(0, 4, {note(60, 0, 1), note(127, 1, 1), note(64, 3, 1)})});
    EXPECT_EQ(edit(0, 1, 60, 0, 1.5), 1);
    EXPECT_EQ(notes(0)[0].key, 62);
    EXPECT_EQ(edit(0, 1, 62, 0, -0.5), 1);
    EXPECT_EQ(notes(0)[0].key, 61);
    EXPECT_EQ(edit(0, 1, 127, 1, 5), 1);
    EXPECT_EQ(notes(0)[1].key, 127);
    EXPECT_EQ(edit(0, 2, 127, 1, -3), 1);
    EXPECT_EQ(notes(0)[1].start, 0);
    EXPECT_EQ(edit(0, 3, 61, 0, 0.01), 1);
    EXPECT_EQ(notes(0)[0].length, 0.0625);
    // Moving or resizing past the clip's end lengthens it to whole bars.
    EXPECT_EQ(edit(0, 2, 64, 3, 2), 1);
    EXPECT_EQ(notes(0)[2].start, 5);
    EXPECT_EQ(project().tracks[0].clips[0].length, 8);
    EXPECT_EQ(edit(0, 3, 64, 5, 6), 1);
    EXPECT_EQ(project().tracks[0].clips[0].length, 12);
}

TEST_F(SheetEdit, LoopedClipsTakePositionsWithinTheLoop) {
    Clip looped = note_clip(0, 8, {note(60, 0.5, 0.5)});
    looped.loop_length = 2;
    add_track({looped});
    EXPECT_EQ(edit(0, 4, 64, 6.5, 1), 1);  // the fourth pass: within the loop at 0.5
    EXPECT_EQ(notes(0).back().start, 0.5);
    EXPECT_EQ(edit(0, 2, 60, 4.5, 3), 1);  // 0.5 + 3 sounds at 1.5 of every pass
    EXPECT_EQ(notes(0)[0].start, 1.5);
    EXPECT_EQ(edit(0, 1, 60, 7.5, 2), 1);  // found again in the last pass
    EXPECT_EQ(notes(0)[0].key, 62);
    EXPECT_EQ(project().tracks[0].clips[0].length, 8);
}

}  // namespace
}  // namespace zunt::daw
