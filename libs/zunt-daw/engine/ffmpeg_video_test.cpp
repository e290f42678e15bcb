/*
 * Runs ffmpeg_run against a shell script that takes the place of ffmpeg, then judges the call by
 * the files the script left and by the returned path or message. The fixture holds the script's
 * inputs (error text, exit status) and its records (arguments, working folder) in one temporary
 * folder. A run that reaches the script replaces the records of the one before, so a test reads
 * them before it starts the next.
 */
#include "zunt/daw/ffmpeg_video.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "zunt/common/test_dir.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::daw {
namespace {

// A stand-in ffmpeg that writes its arguments (one a line) and its working folder beside itself,
// then prints the file "err" to standard error and exits with the status in "status".
class FfmpegRun : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::create_directories(path("bin"));
        std::filesystem::create_directories(path("out"));
        program = path("bin/ffmpeg");
        // The loop goes over the script's arguments without its own name, so the record starts at
        // "-y". In the cat line, standard output is sent to the error stream first and cat's own
        // complaints are dropped after; the other order would lose the text as well.
        std::ofstream(program) << "#!/bin/sh\n"
                               << "for a; do printf '%s\\n' \"$a\"; done > '" << path("args")
                               << "'\npwd > '" << path("pwd") << "'\ncat '" << path("err")
                               << "' >&2 2>/dev/null\nexit $(cat '" << path("status") << "')\n";
        ::chmod(program.c_str(), 0755);
        ends("", 0);
    }
    // The script reads both files when it runs, so a call here changes the next run without
    // rewriting the script. Binary mode keeps "\r\n" and invalid bytes as given.
    void ends(const std::string& err, int status) {
        std::ofstream(path("err"), std::ios::binary) << err;
        std::ofstream(path("status")) << status;
    }
    FfmpegVideoJob job() const {
        FfmpegVideoJob j;
        j.program = program;
        j.folder = path("out");
        j.filter = "ass=song.ass";
        j.duration = 12.5;
        j.output = "song.mp4";
        return j;
    }
    // Needs a run that reached the script, since the file is read without a check. An argument
    // holding a newline would come back as two.
    std::vector<std::string> args() const {
        std::istringstream in(*read_whole_file(path("args")));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    std::string program;
};

TEST_F(FfmpegRun, ArgumentsInOrderInTheFolderAndTheVideoPath) {
    auto done = ffmpeg_run(job(), "color=c=0x10182A:s=640x360:r=30:d=12.50");
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(*done, path("out") + "/song.mp4");
    EXPECT_EQ(*read_whole_file(path("pwd")), path("out") + "\n");
    EXPECT_EQ(args(),
              (std::vector<std::string>{"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi",
                                        "-i", "color=c=0x10182A:s=640x360:r=30:d=12.50", "-vf",
                                        "ass=song.ass", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                        "-preset", "veryfast", "-t", "12.50", "file:song.mp4"}));
    // Names that ffmpeg would read as an option or a protocol stay file names.
    FfmpegVideoJob j = job();
    // With audio, "-shortest" ends the video and the duration is not passed; without it, 12.5 is
    // passed as "-t 12.50".
    j.has_audio = true;
    j.audio = "-concat:a.wav";
    j.output = "pipe:1.mp4";
    ASSERT_TRUE(ffmpeg_run(j, "bg"));
    EXPECT_EQ(args(), (std::vector<std::string>{"-y",        "-hide_banner",
                                                "-loglevel", "error",
                                                "-f",        "lavfi",
                                                "-i",        "bg",
                                                "-i",        "file:-concat:a.wav",
                                                "-vf",       "ass=song.ass",
                                                "-c:v",      "libx264",
                                                "-pix_fmt",  "yuv420p",
                                                "-preset",   "veryfast",
                                                "-c:a",      "aac",
                                                "-b:a",      "192k",
                                                "-shortest", "file:pipe:1.mp4"}));
}

TEST_F(FfmpegRun, AnEmptyFolderAndARelativeProgramRunHere) {
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    FfmpegVideoJob j = job();
    j.folder = "";
    j.program = "bin/ffmpeg";  // found from our folder, not from the child's
    const auto done = ffmpeg_run(j, "bg");
    // The child now starts in "out", where "bin/ffmpeg" does not exist, so this run works only
    // because the program path is made absolute beforehand.
    j.folder = "out";
    const auto inside = ffmpeg_run(j, "bg");
    // The current folder belongs to the whole process, so it is restored before the first ASSERT,
    // which could leave the test early.
    std::filesystem::current_path(here);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(*done, "./song.mp4");
    ASSERT_TRUE(inside) << inside.error();
    EXPECT_EQ(*inside, "out/song.mp4");
    EXPECT_EQ(*read_whole_file(path("pwd")), path("out") + "\n");
}

TEST_F(FfmpegRun, FailuresGiveTheLastErrorLine) {
    struct Case {
        std::string err;
        std::string message;
    };
    for (const Case& c :
         std::vector<Case>{{"warning\r\nass: no such file\r\n", "ass: no such file"},
                           {"one\ntwo", "two"},
                           {"", "ffmpeg failed"},
                           {"bad \xff\n", "bad \xEF\xBF\xBD"}}) {
        ends(c.err, 1);
        EXPECT_EQ(ffmpeg_run(job(), "bg").error(), c.message) << c.err;
    }
    // With exit status 0 the error text is ignored.
    ends("only a warning\n", 0);
    EXPECT_TRUE(ffmpeg_run(job(), "bg"));
    ::chmod(program.c_str(), 0644);
    // The script never starts here, so the message comes from launching the child and carries the
    // "ffmpeg: " prefix.
    EXPECT_EQ(ffmpeg_run(job(), "bg").error(), "ffmpeg: Permission denied");
    FfmpegVideoJob j = job();
    j.program = path("none/ffmpeg");
    EXPECT_EQ(ffmpeg_run(j, "bg").error(), "ffmpeg: No such file or directory");
    // The program still has no execute permission, yet the missing folder is what gets reported:
    // the folder change comes before the program is started.
    j = job();
    j.folder = path("missing");
    EXPECT_EQ(ffmpeg_run(j, "bg").error(), "ffmpeg: No such file or directory");
}

}  // namespace
}  // namespace zunt::daw
