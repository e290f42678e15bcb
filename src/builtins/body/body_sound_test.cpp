// The body sound-file builtins through the dispatcher: a recording estimated from a file sox
// made, written with its recipe and read back exactly, and hostile paths and arguments.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>

#include "builtins/family_test.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt {
namespace {
using namespace family_test;

// Runs scripts that export and import WAV files in a temporary directory and compares each answer,
// usually a 1 or 0 with the message text, to a fixed one. The scripts of a test share one
// interpreter, so body state passes from one to the next. The recording test needs sox and is
// skipped without it; the path test needs no tool.
class BodySoundBuiltins : public TempDirTest {};

struct Step {
    std::string body;
    Outcome want;
};

TEST_F(BodySoundBuiltins, EstimateExportAndImport) {
    if (std::system("command -v sox > /dev/null 2>&1") != 0) GTEST_SKIP() << "no sox";
    const std::string tone = path("tone.wav"), out = path("out/b.wav");
    // The later steps read this tone, so failure stops the test here. Its length and rate come
    // back in the second step as 0.50 s and 44100.
    ASSERT_EQ(std::system(fmt::format("sox -n -r 44100 -c 2 -b 16 {} synth 0.5 sine 440 sine 440 "
                                      "vol 0.5 2>/dev/null", tone).c_str()), 0);
    std::filesystem::create_directory(path("out"));
    Interp st;
    // Order matters: the first export is refused with nothing simulated, the import supplies what
    // the next export writes, and the last two steps read that file. The second argument is the
    // estimate flag: 0 uses the stored recipe, while the text "1" reads as a number and forces an
    // estimate although the recipe is there.
    const Step steps[] = {
        {fmt::format("[body_export_wav(\"{}\"), body_message()]", out),
         ok("[0, run the simulation to completion first]")},
        {fmt::format("[body_import_wav(\"{}\"), body_message(), body_src_count(), "
                     "body_src_name(0), body_param_get(\"sr\")]", tone),
         ok("[1, estimated from audio, 1 sources, 0.50 s, 1, peak0, 44100]")},
        {fmt::format("[body_export_wav(\"{}\"), body_message()]", out),
         ok(fmt::format("[1, 3.00 s, 517 KB → {}]", out))},
        {fmt::format("[body_import_wav(\"{}\", 0), body_message(), body_notes()]", out),
         ok("[1, exact recipe, 1 sources, 3.00 s, [parameters read from the file's ZBDY chunk]]")},
        {fmt::format("[body_import_wav(\"{}\", \"1\"), body_message()]", out),
         ok("[1, estimated from audio, 1 sources, 3.00 s]")},
    };
    for (const Step& c : steps) EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
}

TEST_F(BodySoundBuiltins, HostilePaths) {
    const std::string text = path("notes.wav");
    // The temporary stream is destroyed at the end of this statement, so the text is on disk
    // before the import opens it.
    std::ofstream(text) << "hello\n";
    Interp st;
    const Step cases[] = {
        {"[body_import_wav(\"/dev/zero\"), body_message()]",
         ok("[0, /dev/zero: not a regular file]")},
        {fmt::format("[body_import_wav(\"{}\"), body_message()]", text), ok("[0, not a RIFF/WAVE file]")},
        {fmt::format("[body_import_wav(\"{}\", 0 / 0), body_message()]", dir_.string()),
         ok(fmt::format("[0, {}: Is a directory (os error 21)]", dir_.string()))},
        {"[body_import_wav(), body_message()]", ok("[0, : No such file or directory (os error 2)]")},
        {"[body_import_wav([1, 2]), body_message()]",
         ok("[0, [1, 2]: No such file or directory (os error 2)]")},
    };
    for (const Step& c : cases) EXPECT_EQ(eval_in(st, c.body), c.want) << c.body;
}

}  // namespace
}  // namespace zunt
