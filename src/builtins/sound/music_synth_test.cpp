// The patch, note and note-name builtins as scripts call them, on the fake sound system.
#include <gtest/gtest.h>

#include <fstream>

#include "builtins/sound/music_fixture.hpp"

namespace zunt {
namespace {

using namespace family_test;
using music::EnvStage;
using music::MusicEngine;

// Gives each test two patch files, one with a quoted name and a trailing remark, the other with a
// bare name. The base SetUp runs first because `path` needs the run's folder.
class MusicSynthBuiltins : public MusicOutputTest {
  protected:
    void SetUp() override {
        MusicOutputTest::SetUp();
        std::ofstream(path("pad.txt")) << "name = \"Soft Pad\"  # slow\nop1.adsr=0.1,0.1,0.8,0.5\n";
        std::ofstream(path("lead.txt")) << "name=Lead\nop1.wave=saw\n";
    }
};

// These conversions touch no engine, so no fake device is set up. Note 57 is twelve semitones
// below 69 and so halves 440 to 220; 81.7 truncates to 81, which is A5. A frequency of zero or
// less has no name and gives an empty text.
TEST(MusicNoteNames, NotesFrequenciesAndNames) {
    const Case cases[] = {
        {"music_hz(\"A4\")", ok("440")},
        {"music_hz()", ok("440")},
        {"music_hz(57)", ok("220")},
        {"music_hz(\"A5\") == music_hz(81.7)", ok("true")},
        {"music_hz(\"H4\")", ok("440")},  // not a note: the default
        {"music_hz([60])", ok("440")},
        {"[music_hz(60) > 261.62, music_hz(60) < 261.63]", ok("[true, true]")},
        {"bind r = [music_note_name(440), music_note_name(261.63), music_note_name(27.5), "
         "music_note_name(8.18), music_note_name(0), music_note_name(), music_note_name(-3)]\nr",
         ok("[A4, C4, A0, C-1, , , ]")},
        {"music_note_name(\"high\")", err("cannot convert 'high' to number")},
        {"音名(440)", ok("A4")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

// Four note calls pass their arguments but three voices result, since patch 7 does not exist. The
// two calls with bad numbers fail before reaching the engine and add none.
TEST_F(MusicSynthBuiltins, PatchesLoadAndNotesPlay) {
    const Case cases[] = {
        {"music_patch(dir + \"/pad.txt\")", ok("0")},
        {"music_patch(dir + \"/lead.txt\")", ok("1")},
        {"music_note_on(-1, \"A4\")", ok("()")},  // negative patches read as patch 0
        {"music_note_on(1, 60, 0.5)", ok("()")},
        {"music_note(7, 60)", ok("()")},  // no such patch: nothing starts
        {"music_note(1, \"C5\", 0.25, 2)", ok("()")},
        {"music_note_on(\"one\")", err("cannot convert 'one' to number")},
        {"music_note(0, 60, \"long\")", err("cannot convert 'long' to number")},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.body), c.want) << c.body;
    engine([](MusicEngine& e) {
        ASSERT_EQ(e.patches.size(), 2u);
        EXPECT_EQ(e.patches[0].patch.name, "Soft Pad");
        ASSERT_EQ(e.voices.size(), 3u);
        EXPECT_EQ(e.voices[0].key, 69);
        EXPECT_EQ(e.voices[0].velocity, 0.9f);
        EXPECT_EQ(e.voices[1].velocity, 0.5f);
        EXPECT_EQ(e.voices[2].key, 72);
        EXPECT_EQ(e.voices[2].velocity, 1.0f);  // clamped
        EXPECT_TRUE(e.voices[2].release_scheduled);
        // 0.25 s at 48 kHz is 12000 frames, counted from frame 0 because no block has been pulled.
        EXPECT_EQ(e.voices[2].release_frame, 12000u);
        EXPECT_FALSE(e.voices[0].release_scheduled);
    });
    // Key 60 sounds on patch 1 only, so the second note-off, sent to patch 0, must leave that
    // voice in its attack.
    EXPECT_EQ(run("music_note_off(0, 69)\nmusic_note_off(0, 60)"), ok("()"));
    engine([](MusicEngine& e) {
        EXPECT_EQ(e.voices[0].ops[0].env.stage, EnvStage::Release);
        EXPECT_EQ(e.voices[1].ops[0].env.stage, EnvStage::Attack);  // another patch's name
    });
}

// music_patch opens the output before it reads the file, which is why the engine can be inspected
// after the failure.
TEST_F(MusicSynthBuiltins, AMissingPatchFilePrintsAndGivesMinusOne) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run("music_patch(\"none.txt\")"), ok("-1"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "music_patch failed (none.txt): No such file or directory (os error 2)\n");
    engine([](MusicEngine& e) { EXPECT_TRUE(e.patches.empty()); });
}

}  // namespace
}  // namespace zunt
