/*
 * Runs the track builtins by their script names on a fresh state for each test, and compares their
 * answers with the project behind them. Many tests also watch the state's revision, which shows
 * whether a call counted as a change. Patch files and a pipe are made in a temporary directory, so
 * file handling is tested with real files. Where one test runs a table of cases, the cases share
 * one project, and several depend on what the case before left.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

using namespace testing;

// The hook is a plain function with nowhere to keep a count of its own, so the count is a global.
// It carries over between calls and must be set to 0 before the call being measured.
int track_ab_clears = 0;
void count_track_ab_clear(DawState&) {
    ++track_ab_clears;
}

// Each test gets its own state, with the A/B clearing hook replaced by the counter.
class TrackBuiltins : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state = quiet_state();
        state->inst_ab_clear = count_track_ab_clear;
    }
    // The stream is a temporary, so the file is closed and its text written out before the path is
    // returned.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(path(name)) << text;
        return path(name);
    }
    double get(double track, const char* key) {
        return num_of(call(*state, "daw_track_get", {N(track), S(key)}));
    }
    // Reads the project directly, so the checks do not rest on daw_track_count.
    std::size_t count() { return engine_of(*state).project.tracks.size(); }
    std::unique_ptr<DawState> state;
};

TEST_F(TrackBuiltins, ASynthOnAnEmptyProject) {
    EXPECT_EQ(num_of(call(*state, "daw_track_add", {S("synth")})), 0);
    EXPECT_EQ(str_of(call(*state, "daw_track_name", {N(0)})), "Synth 1");
    EXPECT_EQ(str_of(call(*state, "daw_track_kind", {N(0)})), "synth");
    EXPECT_EQ(str_of(call(*state, "daw_track_patch", {N(0)})), "");
    EXPECT_EQ(get(0, "cr"), 237);
    EXPECT_EQ(get(0, "cg"), 0x4A);
    EXPECT_EQ(get(0, "cb"), 0x37);
    // The level is a float, and 0.8 as a float widens to this double; comparing with plain 0.8
    // would fail.
    EXPECT_EQ(get(0, "vol"), 0.800000011920929);
    EXPECT_EQ(get(0, "audio"), 0);
    // The gentle compressor comes first.
    EXPECT_EQ(get(0, "fx"), 1);
    const FxSlot& slot = engine_of(*state).project.tracks[0].effects[0];
    EXPECT_EQ(slot.name, "Compressor");
    EXPECT_TRUE(state->dirty);
    // Adding a track counts as one change, though it also puts in a compressor.
    EXPECT_EQ(state->revision, 1u);
    EXPECT_EQ(num_of(call(*state, "daw_track_count")), 1);
}

TEST_F(TrackBuiltins, RefusedAdditionsChangeNothing) {
    const std::string missing = path("gone.patch");
    // A FIFO that no program writes: opening it to read would wait forever.
    const std::string fifo = path("pipe.sf2");
    // Without the pipe the two cases using it would test only a missing file, so a failure here
    // ends the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::vector<DawValue> args;
        std::string error;
    };
    // The types are case-sensitive, so "Synth" is unknown. The last case passes the valid kind
    // "synth" with a patch of an unknown type, and the error shows that the patch's type is the
    // one used.
    const std::vector<Case> cases = {
        {{S("nosuch")}, "unknown instrument type 'nosuch'"},
        {{S("Synth")}, "unknown instrument type 'Synth'"},
        {{S("synth"), S(missing)}, missing + ": No such file or directory (os error 2)"},
        {{S("synth"), S(dir_.string())}, dir_.string() + ": Is a directory (os error 21)"},
        {{S("synth"), S("/dev/zero")}, "/dev/zero: not a regular file"},
        {{S("synth"), S(fifo)}, fifo + ": not a regular file"},
        {{S("synth"), S(write("nosuch.patch", "type = nosuch\n"))},
         "unknown instrument type 'nosuch'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(call(*state, "daw_track_add", c.args)), c.error);
        // Each case must leave the project empty and unmarked, so none can affect the next.
        EXPECT_EQ(count(), 0u);
        EXPECT_EQ(state->revision, 0u);
    }
    // A SoundFont that cannot be loaded answers -1 and says so in the status.
    EXPECT_EQ(num_of(call(*state, "daw_track_add", {S("sf2"), S(missing)})), -1);
    EXPECT_EQ(state->status, "Could not load soundfont " + missing);
    EXPECT_EQ(num_of(call(*state, "daw_track_add", {S("sf2"), S(fifo)})), -1);
    EXPECT_EQ(state->status, "Could not load soundfont " + fifo);
    EXPECT_EQ(count(), 0u);
}

// "ignored" is no instrument type, so the call can only succeed if the type comes from the patch.
TEST_F(TrackBuiltins, APatchFileNamesTheTrackAndGivesItsEffects) {
    const std::string patch = write("lead.patch", "type = synth\nname = Warm Lead\nfx Drive\n");
    EXPECT_EQ(num_of(call(*state, "daw_track_add", {S("ignored"), S(patch)})), 0);
    EXPECT_EQ(str_of(call(*state, "daw_track_name", {N(0)})), "Warm Lead");
    EXPECT_EQ(str_of(call(*state, "daw_track_patch", {N(0)})), patch);
    EXPECT_EQ(str_of(call(*state, "daw_track_kind", {N(0)})), "synth");
    const FxChain& chain = engine_of(*state).project.tracks[0].effects;
    // The patch lists one effect; the second slot is the compressor that every added track
    // receives, placed ahead of it.
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].name, "Compressor");
    EXPECT_EQ(chain[1].name, "Drive");
}

// The palette has seven colours, so the track at index 7 starts over with the first, red 237,
// while index 6 has the last, red 0x9A.
TEST_F(TrackBuiltins, TheEighthTrackIsAudio8InTheFirstColourAgain) {
    for (int i = 0; i < 7; ++i) call(*state, "daw_track_add", {S("synth")});
    EXPECT_EQ(num_of(call(*state, "daw_track_add", {S("audio")})), 7);
    EXPECT_EQ(str_of(call(*state, "daw_track_name", {N(7)})), "Audio 8");
    EXPECT_EQ(get(7, "cr"), 237);
    EXPECT_EQ(get(6, "cr"), 0x9A);
    EXPECT_EQ(get(7, "audio"), 1);
    EXPECT_EQ(get(7, "fx"), 1);
    EXPECT_EQ(str_of(call(*state, "daw_track_inst", {N(7)})), "Audio");
    EXPECT_EQ(str_of(call(*state, "daw_track_kind", {N(7)})), "audio");
    EXPECT_NE(str_of(call(*state, "daw_track_inst", {N(0)})), "Audio");
}

TEST_F(TrackBuiltins, NoTrackPast256) {
    // The tracks are put straight into the project, which fills it without touching the revision,
    // so the later check for 0 covers only the refused calls.
    for (int i = 0; i < 256; ++i) engine_of(*state).project.tracks.push_back(track_new("t", TrackKind::Audio, 0, nullptr));
    // "nosuch" also answers -1 here and not an error, because the limit is checked before the
    // type.
    for (const char* kind : {"synth", "audio", "nosuch"})
        EXPECT_EQ(num_of(call(*state, "daw_track_add", {S(kind)})), -1) << kind;
    EXPECT_EQ(count(), 256u);
    EXPECT_EQ(state->revision, 0u);
}

// A missing track reads as an empty text or 0, and "Audio" for its instrument. 1e300 lies far
// beyond any index and must still read as missing, while -5 becomes index 0 and reads the first
// track's colour.
TEST_F(TrackBuiltins, OutOfRangeReadsAreNeutral) {
    for (int i = 0; i < 3; ++i) call(*state, "daw_track_add", {S("audio")});
    EXPECT_EQ(str_of(call(*state, "daw_track_name", {N(99)})), "");
    EXPECT_EQ(str_of(call(*state, "daw_track_inst", {N(99)})), "Audio");
    EXPECT_EQ(str_of(call(*state, "daw_track_kind", {N(1e300)})), "");
    EXPECT_EQ(get(99, "vol"), 0);
    EXPECT_EQ(get(0, "nosuch"), 0);
    EXPECT_EQ(get(-5, "cr"), 237) << "a negative index reads as 0";
}

TEST_F(TrackBuiltins, Moves) {
    for (const char* name : {"A", "B", "C"}) {
        call(*state, "daw_track_add", {S("audio")});
        call(*state, "daw_track_set_name", {N(count() - 1), S(name)});
    }
    struct Case {
        double index, offset, result;
        const char* order;
        bool marks;
    };
    // Each case starts from the order the last one left. From ABC, moving index 0 by 100 stops at
    // 2 and gives BCA; moving index 2 by -1e300 stops at 0 and restores ABC. Later -1.9 counts as
    // -1 and turns ABC into BAC, which the missing index 99 then leaves alone.
    for (const Case& c : {Case{0, 100, 2, "BCA", true}, Case{2, -1e300, 0, "ABC", true},
                          Case{1, 0, 1, "ABC", false}, Case{1, 0.9, 1, "ABC", false},
                          Case{1, -1.9, 0, "BAC", true}, Case{99, 1, 99, "BAC", false}}) {
        const auto before = state->revision;
        track_ab_clears = 0;
        EXPECT_EQ(num_of(call(*state, "daw_track_move", {N(c.index), N(c.offset)})), c.result);
        EXPECT_EQ(track_ab_clears, 1) << "the A/B memory goes whatever the arguments";
        std::string order;
        for (const Track& t : engine_of(*state).project.tracks) order += t.name;
        EXPECT_EQ(order, c.order) << c.index << " by " << c.offset;
        // Only a real move marks the project, unlike the A/B memory, which is cleared each time.
        EXPECT_EQ(state->revision - before, c.marks ? 1u : 0u);
    }
}

TEST_F(TrackBuiltins, SetClampsAndMarksEvenOutOfRange) {
    call(*state, "daw_track_add", {S("audio")});
    struct Case {
        const char* key;
        double value;
        const char* read;
        double want;
    };
    // Colour 9 wraps around the seven colours to position 2. The second and third colours share
    // the red 0xF7, so the blue 0x46 is what tells them apart. A negative position becomes 0, the
    // first colour with red 0xED.
    for (const Case& c : {Case{"vol", 5, "vol", 2}, Case{"vol", -1, "vol", 0},
                          Case{"pan", -3, "pan", -1}, Case{"mute", 0.6, "mute", 1},
                          Case{"mute", 0.5, "mute", 0}, Case{"solo", 1, "solo", 1},
                          Case{"color", 9, "cr", 0xF7}, Case{"color", 9, "cb", 0x46},
                          Case{"color", -4, "cr", 0xED}, Case{"color", 1e300, "cr", 0xF7}}) {
        call(*state, "daw_track_set", {N(0), S(c.key), N(c.value)});
        EXPECT_EQ(get(0, c.read), c.want) << c.key << " " << c.value;
    }
    const auto before = state->revision;
    call(*state, "daw_track_set", {N(9), S("vol"), N(1)});
    call(*state, "daw_track_set_name", {N(9), S("x")});
    track_ab_clears = 0;
    call(*state, "daw_track_remove", {N(9)});
    // One change for each of the three calls, although index 9 names no track.
    EXPECT_EQ(state->revision - before, 3u);
    EXPECT_EQ(track_ab_clears, 1) << "removing empties the A/B memory even out of range";
    EXPECT_EQ(count(), 1u);
}

TEST_F(TrackBuiltins, ReplacingTheInstrument) {
    call(*state, "daw_track_add", {S("audio")});
    // The patch has no type line, so this also relies on the record's default type being one that
    // can be made.
    call(*state, "daw_track_add", {S("synth"), S(write("p.patch", "name = P\n"))});
    // The four refusals are an audio track, an unknown type, a SoundFont that cannot be loaded and
    // a missing track. The revision is read after them, so the difference of 1 belongs to the
    // successful call alone.
    EXPECT_EQ(num_of(call(*state, "daw_track_set_kind", {N(0), S("synth")})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_track_set_kind", {N(1), S("nosuch")})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_track_set_kind", {N(1), S("sf2"), S("/none.sf2")})), 0);
    EXPECT_EQ(num_of(call(*state, "daw_track_set_kind", {N(7), S("synth")})), 0);
    const auto before = state->revision;
    EXPECT_EQ(num_of(call(*state, "daw_track_set_kind", {N(1), S("synth")})), 1);
    EXPECT_EQ(state->revision - before, 1u);
    EXPECT_EQ(str_of(call(*state, "daw_track_patch", {N(1)})), "") << "the patch file is forgotten";
    // The name came from the patch and stays when the instrument is replaced.
    EXPECT_EQ(str_of(call(*state, "daw_track_name", {N(1)})), "P");
}

TEST_F(TrackBuiltins, RemovalTakesRoutesAlong) {
    for (int i = 0; i < 3; ++i) call(*state, "daw_track_add", {S("audio")});
    // Both routes lead to track 2, and the second starts at track 1. Removing track 1 drops the
    // second route, and the first must now point to 1, because the track it led to has moved down
    // one place.
    engine_of(*state).project.routes.push_back(Route{{}, 0, 2, 1, RouteKind::Send});
    engine_of(*state).project.routes.push_back(Route{{}, 1, 2, 1, RouteKind::Send});
    call(*state, "daw_track_remove", {N(1)});
    ASSERT_EQ(count(), 2u);
    ASSERT_EQ(engine_of(*state).project.routes.size(), 1u);
    EXPECT_EQ(engine_of(*state).project.routes[0].to, 1u);
    // Names are not renumbered: the third track keeps "Audio 3" at index 1.
    EXPECT_EQ(str_of(call(*state, "daw_track_name", {N(1)})), "Audio 3");
}

TEST_F(TrackBuiltins, ThePalette) {
    // The order matters, since new tracks take their colour by position. The first value,
    // 15551031, is 0xED4A37, the colour the first test reads back in its three parts.
    EXPECT_EQ(list_of(call(*state, "daw_palette")),
              (std::vector<double>{15551031, 16225310, 16242758, 4573296, 3910379, 4875480, 10114006}));
}

}  // namespace
}  // namespace zunt::daw
