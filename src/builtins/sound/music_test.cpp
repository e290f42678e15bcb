/*
 * Runs the MIDI file builtins as scripts call them, on small files written into a fresh folder. A
 * load gives a handle, counted from 0 within the run, and the count, notes and bars builtins read
 * the song back through it. Failed loads print to stderr and give -1 without using up a handle.
 * The last test follows how a script's path is resolved before a file is opened.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "builtins/script_dir_fixture.hpp"
#include "runtime/builtins.hpp"
#include "zunt/music/midi_builder.hpp"

namespace zunt {
namespace {

using namespace family_test;
using music::testing::midi_file;
using music::testing::MidiTrack;

// Holds the song writer; no audio device is needed, since these builtins only read note data.
class MusicBuiltins : public ScriptDirTest {
  protected:
    // Two notes at 120 beats per minute, 480 ticks per quarter note: key 60 from 0.5 s for
    // 0.5 s, key 64 from 1 s for 0.25 s.
    void write_song(const std::string& name) {
        // The first argument of each event is the ticks since the previous one: 480 ticks are 0.5
        // s and 240 are 0.25 s. No tempo is written, so the standard's default of 120 beats per
        // minute applies.
        const auto bytes = midi_file(0, 480,
                                     {MidiTrack{}
                                          .on(480, 0, 60, 100)
                                          .off(480, 0, 60)
                                          .on(0, 1, 64, 90)
                                          .off(240, 1, 64)
                                          .end()});
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(MusicBuiltins, LoadedFilesByHandle) {
    write_song("song.mid");
    const Case cases[] = {
        {"music_midi_load(dir + \"/song.mid\")", ok("0")},
        {"music_midi_load(dir + \"/song.mid\")", ok("1")},
        {"bind r = [music_midi_count(), music_midi_count(1), MIDI数(\"1\")]\nr", ok("[2, 2, 2]")},
        {"music_midi_notes(0)", ok("[0.5, 60, 1, 64]")},
        {"music_midi_bars(1.9)", ok("[0.5, 60, 0.5, 1, 64, 0.25]")},
        // A handle that selects nothing reads as no notes.
        {"bind r = [music_midi_count(-1), music_midi_count(2), music_midi_notes(-0.5), "
         "music_midi_bars(10000000000000000000000)]\nr",
         ok("[0, 0, [0.5, 60, 1, 64], []]")},
        {"music_midi_count(\"two\")", err("cannot convert 'two' to number")},
        {"music_midi_bars([])", err("expected number, got List([])")},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.body), c.want) << c.body;
}

TEST_F(MusicBuiltins, FailuresPrintAndGiveMinusOne) {
    const std::string text = "MThd";
    std::ofstream(path("bad.mid")) << text;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run("bind r = [music_midi_load(dir + \"/none.mid\"), "
                  "music_midi_load(dir + \"/bad.mid\"), music_midi_count(0)]\nr"),
              ok("[-1, -1, 0]"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "music_midi_load failed (" + path("none.mid") + "): " + path("none.mid") +
                  ": No such file or directory (os error 2)\n"
                  "music_midi_load failed (" +
                  path("bad.mid") + "): midi parse: not a Standard MIDI File\n");
}

// A path that names nothing is taken under the module folder; one that names an entry is kept.
TEST_F(MusicBuiltins, PathsResolveAgainstTheModuleFolder) {
    write_song("song.mid");
    // A directory is enough to count as an existing entry, so its full path must come back
    // unchanged even with a module folder set.
    std::filesystem::create_directory(path("here"));
    Interp& st = st_;
    EXPECT_EQ(resolve_script_path(st, "song.mid"), "song.mid");  // no module folder
    st.module_folder = dir_.string();
    EXPECT_EQ(resolve_script_path(st, "song.mid"), path("song.mid"));
    EXPECT_EQ(resolve_script_path(st, path("here")), path("here"));
    EXPECT_EQ(resolve_script_path(st, "/"), "/");
    EXPECT_EQ(run("music_midi_load(\"song.mid\")"), ok("0"));
}

}  // namespace
}  // namespace zunt
