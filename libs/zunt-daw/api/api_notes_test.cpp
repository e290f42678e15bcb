/*
 * Drives the note builtins by name through `call`, against a fresh state whose single track holds
 * one note clip and one audio clip. Tests seed notes by writing to the clip directly, then check
 * the builtins' return values, the flat list read back or the stored notes. The revision counter
 * shows which calls count as a change, and that differs between builtins: a refused add or list
 * write leaves it alone, while set, remove and batch edits raise it even when they touch no note.
 */
#include <gtest/gtest.h>

#include <limits>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Track 0 holds note clip 0 and audio clip 1.
class NoteBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        state = quiet_state();
        Track track = track_new("I", TrackKind::Instrument, 0, nullptr);
        track.clips.push_back(note_clip(0, 8, {}));
        Clip audio = clip_new("a", 0, 1);
        // The audio clip sits on an instrument track, so calls aimed at it are refused for what
        // the clip holds, not for the kind of its track.
        audio.content = AudioContent{.audio = audio_of({0, 0}, 48000)};
        track.clips.push_back(std::move(audio));
        engine_of(*state).project.tracks.push_back(std::move(track));
    }
    // Gives the stored list itself, so writes through it bypass the builtins and leave the
    // revision alone. `daw_clip_set_notes` swaps the contents, so fetch a note again after it
    // instead of keeping a reference.
    NoteList& notes() {
        return std::get<NoteContent>(engine_of(*state).project.tracks[0].clips[0].content).notes;
    }
    std::vector<double> flat() { return list_of(call(*state, "daw_clip_notes", {N(0), N(0)})); }
    std::unique_ptr<DawState> state;
};

TEST_F(NoteBuiltins, SetNotesReadsChunksOfSeven) {
    struct Case {
        DawValue list;
        std::vector<double> want;
    };
    // Keys are rounded before the clamp: 60.5 becomes 61, and -60.5 becomes -61 and then 0. The
    // length floor is 0.02 here, against 0.03 in `daw_note_add` and `daw_note_set`.
    const std::vector<Case> cases = {
        {L({1, 0, 60.5, 0, 5, -1, 2}), {1, 0.02, 61, 0.01, 1, 0, 1}},
        {L({-1, 2, -60.5, 0.5, 0, 1, 0.25}), {0, 2, 0, 0.5, 0, 1, 0.25}},
        // 10 items: the last three are too few for a note
        {L({0, 1, 60, 1, 0, 0.5, 0.5, 4, 1, 64}), {0, 1, 60, 1, 0, 0.5, 0.5}},
        // 11 items: the second note of four gets the neutral expression
        {L({0, 1, 60, 1, 0.5, 0.5, 0.5, 4, 1, 64, 0.5}), {0, 1, 60, 1, 0.5, 0.5, 0.5, 4, 1, 64, 0.5, 0, 0.5, 0.5}},
        // Not finite reads as no number: start 0, length 0.02, key 0, velocity 0.01, pan 0
        {L({kNaN, kInf, kNaN, -kInf, kNaN, 0.5, 0.5}), {0, 0.02, 0, 0.01, 0, 0.5, 0.5}},
        {DawValue::list({S("1"), S("2"), S("60"), S("1")}), {0, 0.02, 0, 0.01, 0, 0.5, 0.5}},
        {L({}), {}},
    };
    // The cases share one clip without a reset because each call replaces the whole list; the
    // empty list is accepted too and clears it. The comparison is in float since velocity, pan,
    // cutoff and reso are stored as floats.
    for (const Case& c : cases) {
        EXPECT_EQ(num_of(call(*state, "daw_clip_set_notes", {N(0), N(0), c.list})), 1);
        const auto got = flat();
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]) << i;
    }
}

TEST_F(NoteBuiltins, SetNotesRefusesNonListsAndAudioClipsAndDropsLyrics) {
    notes().push_back(note(60, 0, 1));
    notes()[0].lyric = "la";
    // Four refusals: a string for the list, no list argument, an audio clip and a clip index past
    // the end. Each returns before `mark`, so the revision stays 0.
    EXPECT_EQ(num_of(call(*state, "daw_clip_set_notes", {N(0), N(0), S("0 1 60 1")})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_clip_set_notes", {N(0), N(0)})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_clip_set_notes", {N(0), N(1), L({0, 1, 60, 1})})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_clip_set_notes", {N(0), N(5), L({0, 1, 60, 1})})), 0);
    EXPECT_EQ(state->revision, 0u);
    EXPECT_EQ(notes()[0].lyric, "la");
    EXPECT_EQ(num_of(call(*state, "daw_clip_set_notes", {N(0), N(0), L({0, 1, 60, 1})})), 1);
    // The new notes are built from numbers alone, so a lyric cannot survive the swap.
    EXPECT_EQ(notes()[0].lyric, "");
    EXPECT_EQ(list_of(call(*state, "daw_clip_notes", {N(0), N(1)})), std::vector<double>{});
}

TEST_F(NoteBuiltins, AddClampsAndAppends) {
    notes().push_back(note(60, 4, 1));
    EXPECT_EQ(num_of(call(*state, "daw_note_add", {N(0), N(0), N(-1), N(0), N(200), N(0)})), 1);
    // The result is the new note's index. Key 60.9 is truncated to 60, not rounded as in a list
    // write. `std::clamp` would pass NaN through, so the expected 0.01 relies on `arg_num`
    // replacing it first.
    EXPECT_EQ(num_of(call(*state, "daw_note_add", {N(0), N(0), N(1), N(2), N(60.9), N(kNaN)})), 2);
    const auto got = flat();
    ASSERT_EQ(got.size(), 21u);
    EXPECT_EQ(std::vector<double>(got.begin() + 7, got.begin() + 11), (std::vector<double>{0, 0.03, 127, 0.009999999776482582}));
    EXPECT_EQ(got[16], 60);
    EXPECT_FLOAT_EQ(got[17], 0.01f);
    EXPECT_EQ(num_of(call(*state, "daw_note_add", {N(0), N(1), N(0), N(1), N(60), N(1)})), -1);
    EXPECT_EQ(state->revision, 2u);
}

TEST_F(NoteBuiltins, SetAndRemoveByIndex) {
    notes().push_back(note(60, 0, 1));
    struct Case {
        const char* key;
        double value;
        std::size_t field;  // in the flat list
        double want;
    };
    for (const Case& c : {Case{"start", -2, 0, 0}, Case{"len", 0, 1, 0.03}, Case{"key", 127.9, 2, 127},
                          Case{"key", -4, 2, 0}, Case{"vel", 3, 3, 1}, Case{"pan", -2, 4, -1},
                          Case{"cutoff", 2, 5, 1}, Case{"reso", -1, 6, 0}, Case{"start", kNaN, 0, 0}}) {
        call(*state, "daw_note_set", {N(0), N(0), N(0), S(c.key), N(c.value)});
        EXPECT_FLOAT_EQ(flat()[c.field], c.want) << c.key << " " << c.value;
    }
    const auto before = state->revision;
    call(*state, "daw_note_set", {N(0), N(0), N(5), S("key"), N(1)});
    call(*state, "daw_note_remove", {N(0), N(0), N(5)});
    call(*state, "daw_note_remove", {N(0), N(0), N(0)});
    EXPECT_TRUE(notes().empty());
    // The two calls with index 5 find no note, yet each counts as a change, as does the real
    // removal.
    EXPECT_EQ(state->revision - before, 3u);
}

TEST_F(NoteBuiltins, BatchEditsRecomputeFromTheValuesGiven) {
    struct Case {
        const char* mode;
        DawValue s, l;
        double a, b;
        std::pair<double, double> start_length;  // of note 2 afterwards
        int key;
    };
    // Note 2 reads its start from s[4], its key from s[5] and its length from l[2]. The first move
    // gives 3 + 1 = 4 and 72 - 12 = 60; the first stretch scales about 4, giving (5 - 4) * 2 + 4 =
    // 6 and length 1 * 2 = 2. Lists too short for note 2 leave it as it was.
    const std::vector<Case> cases = {
        {"move", L({0, 0, 0, 0, 3, 72}), L({}), 1, -12, {4, 1}, 60},
        {"move", L({0, 0, 0, 0, 3, 72}), L({}), -10, 100, {0, 1}, 127},
        {"move", L({0, 0, 0, 0}), L({}), 1, -12, {5, 1}, 64},
        {"resize", L({}), L({0, 0, 3}), -10, 0.25, {5, 0.25}, 64},
        {"resize", L({}), L({0, 0, 3}), 1, 0, {5, 4}, 64},
        {"stretch", L({0, 0, 0, 0, 5, 0}), L({0, 0, 1}), 4, 2, {6, 2}, 64},
        {"stretch", L({0, 0, 0, 0, 5, 0}), L({0, 0, 1}), 4, 0, {4, 0.06}, 64},
        {"stretch", L({0, 0, 5, 0}), L({0, 0, 1}), 4, 2, {5, 1}, 64},  // no start for note 2
        {"bend", L({0, 0, 3, 72}), L({0, 0, 3}), 1, 1, {5, 1}, 64},
        // Items that are not finite read as 0.
        {"move", L({0, 0, 0, 0, kNaN, kInf}), L({}), 1, 2, {1, 1}, 2},
        // A result that is not finite leaves the field alone.
        {"move", L({0, 0, 0, 0, 1e308, 1e308}), L({}), 1e308, 1e308, {5, 1}, 64},
        {"stretch", L({0, 0, 0, 0, 1e308, 0}), L({0, 0, 1e308}), -1e308, 1e300, {5, 1}, 64},
    };
    for (const Case& c : cases) {
        // The stored start 5 and key 64 differ from the 3 and 72 passed to the first move, so a
        // result built on the stored values would show. Working from the passed values is also why
        // picking a note twice does not move it twice.
        notes() = {note(60, 0, 1), note(62, 1, 1), note(64, 5, 1)};
        // Index 2 listed twice and an index past the notes: the same as listing 2 once.
        call(*state, "daw_notes_apply", {N(0), N(0), S(c.mode), L({2, 2, 9}), c.s, c.l, N(c.a), N(c.b)});
        EXPECT_EQ(notes()[2].start, c.start_length.first) << c.mode << " " << c.a;
        EXPECT_EQ(notes()[2].length, c.start_length.second) << c.mode << " " << c.a;
        EXPECT_EQ(notes()[2].key, c.key) << c.mode << " " << c.a;
        EXPECT_EQ(notes()[0].start, 0);
    }
    const auto before = state->revision;
    call(*state, "daw_notes_apply", {N(0), N(1), S("move"), L({0}), L({0, 0}), L({}), N(1), N(1)});
    EXPECT_EQ(state->revision - before, 1u);
}

}  // namespace
}  // namespace zunt::daw
