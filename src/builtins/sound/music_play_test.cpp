// The track, clip and lyric builtins as scripts call them, on the fake sound system.
#include <gtest/gtest.h>

#include <fstream>

#include "builtins/sound/music_fixture.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt {
namespace {

using namespace family_test;
using music::ClipState;
using music::MusicEngine;

// Adds file writers to the fake-device run. Files go into the run's fresh folder, which scripts
// reach as `dir`.
class MusicPlayBuiltins : public MusicOutputTest {
  protected:
    // Binary mode keeps the bytes unchanged, and the temporary stream closes at the end of the
    // statement, so the file is complete before a script reads it.
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // One second at 24 kHz: left 0.25, right -0.25.
    void write_track(const std::string& name) {
        // As a 16-bit sample, 8192 / 32768 = 0.25. The track's 24 kHz is half the device rate, so
        // playing it also exercises the rate conversion.
        write(name, music::testing::wav_levels(2, 24000, 24000,
                                               [](int c) { return c == 0 ? 8192 : -8192; }));
    }
};

TEST_F(MusicPlayBuiltins, TracksPlayOnTheClipPlayer) {
    write_track("song.wav");
    // This has to come before the first `engine` call, which dereferences the engine pointer, null
    // until an output opens.
    ASSERT_EQ(run("music_play()"), ok("()"));  // opens the output, nothing to play
    ASSERT_TRUE(fake_.started());
    engine([](MusicEngine& e) { EXPECT_EQ(e.clip.state, ClipState::None); });
    // The cases share one run and depend on their order: the two loads give handles 0 and 1 to the
    // later ones. Handle 1.9 truncates to 1, while 2 and -1 select nothing and read as 0 seconds.
    const Case cases[] = {
        {"music_load(dir + \"/song.wav\")", ok("0")},
        {"music_load(dir + \"/song.wav\")", ok("1")},
        {"bind r = [music_duration(), music_duration(1.9), music_duration(2), "
         "music_duration(-1)]\nr",
         ok("[1, 1, 0, 0]")},
        {"music_pos()", ok("0")},
        {"music_play(1)", ok("()")},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.body), c.want) << c.body;
    // The clip shares the track's samples.
    engine([&](MusicEngine& e) {
        // Comparing addresses rather than contents is what proves that no copy was made.
        EXPECT_EQ(e.clip.samples.get(), &music_track(st_, 1)->stereo);
        EXPECT_EQ(e.clip.rate, 24000u);
        EXPECT_EQ(e.clip.state, ClipState::Playing);
    });
    // 6000 frames at 48 kHz are 0.125 s, the position read below. Samples are interleaved, so 200
    // and 201 are left and right of frame 100. No script has set a volume yet, so 0.8 is the
    // engine's starting gain, applied before the tanh.
    const std::vector<float> block = fake_.pull(6000);
    EXPECT_FLOAT_EQ(block[200], std::tanh(0.25f * 0.8f));
    EXPECT_FLOAT_EQ(block[201], std::tanh(-0.25f * 0.8f));
    EXPECT_EQ(run("music_pos()"), ok("0.125"));
    // A seek moves the place of a paused clip at once, without a block being pulled. Pausing
    // leaves the same Stopped state as stopping does; the difference is that it keeps the place.
    EXPECT_EQ(run("music_pause()\nmusic_seek(0.5)\nmusic_pos()"), ok("0.5"));
    engine([](MusicEngine& e) { EXPECT_EQ(e.clip.state, ClipState::Stopped); });
    // Handle -1 selects no track, so play resumes the clip at 0.5, and the 0 comes from the stop.
    EXPECT_EQ(run("music_play(-1)\nmusic_stop()\nmusic_pos()"), ok("0"));
    EXPECT_EQ(run("music_play(\"x\")"), err("cannot convert 'x' to number"));
    // Seeking past the end: the player starts, finds itself there and stops at once.
    EXPECT_EQ(run("music_seek(3)\nmusic_play(5)"), ok("()"));
    // Rendering a block lets the player meet the end. The place stays at 3 and is not cut back to
    // the track's one second.
    fake_.pull(10);
    EXPECT_EQ(run("music_pos()"), ok("3"));
    engine([](MusicEngine& e) { EXPECT_EQ(e.clip.state, ClipState::Stopped); });
    // A valid track restarts from its beginning.
    EXPECT_EQ(run("music_play(0)\nmusic_pos()"), ok("0"));
}

// The master level is kept within 0 to 2, so 5 becomes 2 and -1 becomes 0. The first case also
// opens the output, without which `engine` could not be used.
TEST_F(MusicPlayBuiltins, VolumeOpensTheOutputAndClamps) {
    const struct {
        const char* body;
        float master;
    } cases[] = {{"music_volume()", 0.8f}, {"music_volume(5)", 2}, {"music_volume(-1)", 0},
                 {"music_volume(0.5)", 0.5f}};
    for (const auto& c : cases) {
        ASSERT_EQ(run(c.body), ok("()")) << c.body;
        engine([&](MusicEngine& e) { EXPECT_EQ(e.master, c.master) << c.body; });
    }
    EXPECT_EQ(run("music_volume(\"loud\")"), err("cannot convert 'loud' to number"));
}

// Loading a track needs no output, and the controls only look for an engine already open, so this
// whole script must leave the device untouched.
TEST_F(MusicPlayBuiltins, ControlsWaitForAnOpenOutput) {
    write_track("song.wav");
    EXPECT_EQ(run("music_load(dir + \"/song.wav\")\nmusic_pause()\nmusic_stop()\nmusic_seek(1)\n"
                  "music_note_off()\nmusic_pos()"),
              ok("0"));
    EXPECT_FALSE(fake_.started());
    EXPECT_EQ(music_engine_opened(st_), nullptr);
}

// A failed load adds nothing to its list, so it uses up no handle. Both failures are reported on
// stderr while the script carries on.
TEST_F(MusicPlayBuiltins, ALoadThatFailsPrintsAndGivesMinusOne) {
    std::ofstream(path("text.wav")) << "not sound";
    testing::internal::CaptureStderr();
    EXPECT_EQ(run("bind r = [music_load(dir + \"/text.wav\"), music_lrc(\"none.lrc\")]\nr"),
              ok("[-1, -1]"));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(printed.starts_with("music_load failed (" + path("text.wav") + "): probe failed"))
        << printed;
    // The leading newline in the searched text checks that the lyric failure starts a line of its
    // own.
    EXPECT_NE(printed.find("\nmusic_lrc failed (none.lrc): No such file or directory (os error 2)\n"),
              std::string::npos)
        << printed;
    EXPECT_TRUE(music_player_of(st_).tracks.empty());
    EXPECT_TRUE(music_player_of(st_).lyrics.empty());
}

// A line with two time tags counts at both times, and the tags need not be in order. Here Chorus
// holds from 1 s, Hello from exactly 12.5 s, and Chorus again from 30 s on; before 1 s the text is
// empty. The failed bad.lrc takes no handle, so handle 2 selects nothing.
TEST_F(MusicPlayBuiltins, LyricsAlongATime) {
    std::ofstream(path("song.lrc")) << "[ti:Song]\n[00:12.50]Hello\r\n[00:01.00][00:30.00] Chorus\n";
    std::ofstream(path("empty.lrc")) << "no tags\n";
    std::ofstream(path("bad.lrc")) << "[00:01]\xff\n";
    testing::internal::CaptureStderr();
    const Case cases[] = {
        {"music_lrc(dir + \"/song.lrc\")", ok("0")},
        {"music_lrc(dir + \"/empty.lrc\")", ok("1")},  // empty, but a set all the same
        {"music_lrc(dir + \"/bad.lrc\")", ok("-1")},
        {"bind r = [music_lyric(0, 0.5), music_lyric(0, 1), music_lyric(0, 12.49), "
         "music_lyric(0, 12.5), music_lyric(0, 100), music_lyric(1, 5), music_lyric(2, 5), "
         "music_lyric(-1, 5)]\nr",
         ok("[, Chorus, Chorus, Hello, Chorus, , , ]")},
        {"music_lyric(0, \"late\")", err("cannot convert 'late' to number")},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.body), c.want) << c.body;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "music_lrc failed (" + path("bad.lrc") + "): stream did not contain valid UTF-8\n");
}

// Uses its own interpreter because the fixture would supply a working device. Resetting the ranges
// leaves the fake without one, and it must be set as the system before the first builtin that
// sounds.
TEST(MusicOutputTries, AFailedOutputIsTriedOncePerRun) {
    platform::FakeAudio fake;
    fake.ranges.reset();
    Interp st;
    music_player_of(st).system = &fake;
    testing::internal::CaptureStderr();
    const Case cases[] = {
        {"music_play()", ok("()")},
        {"music_patch(\"none.txt\")", ok("-1")},
        {"music_volume(1)", ok("()")},
        {"music_note_on(0, \"C4\")", ok("()")},
        {"music_note(0, 60, 1)", ok("()")},
        {"music_pos()", ok("0")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
        fake.ranges = std::vector<platform::ConfigRange>{
            {2, platform::SampleFormat::F32, 48000, 48000}};  // a device now: never asked again
    }
    // The exact match proves a single report for the run. It also shows that music_patch gives -1
    // before reading its file, as nothing is printed about none.txt.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "music engine init failed (no music playback): no output device\n");
    EXPECT_FALSE(fake.started());
}

}  // namespace
}  // namespace zunt
