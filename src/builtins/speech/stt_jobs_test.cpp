// Jobs against the fake recogniser of testdata/, named by ZUNT_STT_PYTHON.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "builtins/family_test.hpp"
#include "builtins/speech/stt_setup.hpp"
#include "builtins/speech/stt_test_support.hpp"

namespace zunt::stt {
namespace {

using platform::ScopedEnv;

// Fixture for tests that start real child processes. The fake takes the place of Python, so the
// thread, the pipes and the signals are the real ones and only the recognition is scripted, by
// files beside the audio path.
class SttJobs : public SttHomeTest {
  protected:
    void SetUp() override {
        SttHomeTest::SetUp();
        fake_ =
            std::make_unique<ScopedEnv>("ZUNT_STT_PYTHON", stt_testdata("fake_recognizer").c_str());
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp.
        fake_.reset();
        SttHomeTest::TearDown();
    }
    // What the fake does for the audio file `name`: the lines it prints, its error output, its
    // exit status and how long it sleeps before it exits.
    struct Fake {
        // The defaults let a case name just the leading parts: {kSegment} prints one segment and
        // exits with 0 at once, and {"", "", 0, 30} only sleeps.
        Fake(std::string o = "", std::string e = "", int st = 0, int sl = 0)
            : out(std::move(o)), err(std::move(e)), status(st), sleep(sl) {}
        std::string out, err;
        int status;
        int sleep;
    };
    // Writes a file only for a part that is set, and doesn't create the audio file itself. It must
    // run before the job starts, since the fake may look for these files right away.
    std::string audio(const std::string& name, const Fake& f) {
        if (!f.out.empty()) write(name + ".out", f.out);
        if (!f.err.empty()) write(name + ".err", f.err);
        if (f.status) write(name + ".status", std::to_string(f.status));
        if (f.sleep) write(name + ".sleep", std::to_string(f.sleep));
        return path(name);
    }
    // Passes an empty model and language, so these jobs also go through the defaults "small" and
    // "auto".
    std::string start_id(const std::string& audio_path) {
        const auto script = stt_install_script();
        EXPECT_TRUE(script);
        return stt_start_job(stt_python(), script->string(), audio_path, "", "", true);
    }
    std::shared_ptr<SttJob> start(const std::string& audio_path) {
        const std::string id = start_id(audio_path);
        auto job = stt_find_job(id);
        EXPECT_TRUE(job) << id;
        return job;
    }
    std::unique_ptr<ScopedEnv> fake_;
};

// One segment with one word, as the recogniser would print it. The line end is included so that
// further lines can be appended directly.
constexpr const char* kSegment =
    R"({"type": "segment", "start": 0.5, "end": 1.5, "text": "Hi", "words": [[0.5, 1.5, "Hi", 0.75]]})"
    "\n";

// Walks through the rules at the end of run_job: what the error text becomes for each mix of
// output, error output and exit status, and that segments read before a failure are kept.
TEST_F(SttJobs, HowJobsEnd) {
    struct Case {
        const char* name;
        Fake fake;
        const char* error;
        std::size_t segments;
    };
    // In the traceback case the last line holds only a space, so the error is taken from the line
    // before it. In the case of the line that is not UTF-8, a good segment follows the bad line,
    // and the count of 1 shows that it was never read. The last case ends without "\n" and its
    // bare segment still counts.
    const Case cases[] = {
        {"status 0 without a done line", {std::string(kSegment) + "{\"type\": \"info\"}\n"}, "", 1},
        {"status 0 with error output", {kSegment, "warning: slow\n"}, "", 1},
        {"non-zero with error output",
         {kSegment, "Traceback (most recent call last):\nValueError: bad\n \n", 3},
         "ValueError: bad",
         1},
        {"non-zero without error output",
         {"", "", 3},
         "the speech recognizer stopped unexpectedly",
         0},
        {"error output that is not UTF-8",
         {"", "bad \xff\n", 2},
         "the speech recognizer stopped unexpectedly",
         0},
        {"an error line before a non-zero status",
         {"{\"type\": \"error\", \"message\": \"audio file not found: x\"}\n", "noise\n", 1},
         "audio file not found: x",
         0},
        {"a line that is not UTF-8 ends the reading",
         {std::string(kSegment) + "{\"type\": \"info\", \"message\": \"\xc3\"}\n" + kSegment},
         "",
         1},
        {"lines without a final line end and with CR LF",
         {std::string("{\"type\": \"info\"}\r\n") + R"({"type": "segment"})"},
         "",
         1},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The counter gives each case its own file names, so files left by one case can't change
        // what the fake does in the next.
        auto job = start(audio("case" + std::to_string(n++) + ".wav", c.fake));
        ASSERT_TRUE(wait_done(job)) << c.name;
        std::lock_guard lock(job->mutex);
        EXPECT_EQ(job->error, c.error) << c.name;
        EXPECT_EQ(job->segments.size(), c.segments) << c.name;
        // A failure is not a cancel: the flag stays down even where an error is set.
        EXPECT_FALSE(job->cancelled) << c.name;
    }
}

TEST_F(SttJobs, TheRecogniserGetsItsArguments) {
    const std::string script = stt_install_script()->string();
    ASSERT_EQ(::chdir(dir_.c_str()), 0);  // the fake writes beside the relative audio path
    struct Case {
        const char* audio;
        bool words;
        const char* args_file;
        const char* want;
    };
    // The paths must be relative here, because an absolute one begins with "/" and would never
    // show the "./" that is put in front of a leading "-".
    const Case cases[] = {
        {"plain.wav", true, "plain.wav.args",
         "transcribe plain.wav --model small --lang auto --words 1"},
        // A path that begins with "-" would read as an option.
        {"--task", false, "--task.args", "transcribe ./--task --model small --lang auto --words 0"},
    };
    for (const Case& c : cases) {
        // Calls stt_start_job itself, since start_id has the word flag fixed to true.
        auto job = stt_find_job(stt_start_job(stt_python(), script, c.audio, "", "", c.words));
        ASSERT_TRUE(job && wait_done(job)) << c.audio;
        EXPECT_EQ(read(c.args_file), std::string(c.want) + "\n") << c.audio;
    }
}

TEST_F(SttJobs, AMissingInterpreterEndsTheJobAtOnce) {
    // Hides the fixture's fake for this test only.
    ScopedEnv python("ZUNT_STT_PYTHON", path("no-such-python").c_str());
    auto job = start(path("x.wav"));
    ASSERT_TRUE(wait_done(job));
    // The reason comes from the failed start itself, so run_job returns before it reads any
    // output. The full text is compared because it tells the user how to set things up.
    EXPECT_EQ(job->error,
              "could not start Python (No such file or directory); set ZUNT_STT_PYTHON or create "
              "the faster-whisper venv");
}

TEST_F(SttJobs, ResultsArriveWhileTheRecogniserRunsAndACancelStopsIt) {
    const std::string id = start_id(audio("long.wav", {kSegment, "", 0, 30}));
    auto job = stt_find_job(id);
    ASSERT_TRUE(job);
    // The fake prints its segment and then sleeps for 30 s, so the segment can be seen only if
    // lines are applied as they arrive and not at the end.
    ASSERT_TRUE(wait_for(job, [](const SttJob& j) { return !j.segments.empty(); }));
    {
        // The inner scope matters: stt_cancel_job takes the same lock, which is not recursive, so
        // holding it across that call would deadlock.
        std::lock_guard lock(job->mutex);
        EXPECT_FALSE(job->done);
        EXPECT_EQ(job->words.size(), 1u);
    }
    // The bound of 10 s lies well under the 30 s of sleep, so a cancel that merely waited for the
    // fake to finish would fail the test.
    const auto t0 = std::chrono::steady_clock::now();
    stt_cancel_job(id);
    ASSERT_TRUE(wait_done(job));
    // The fake's sleep went with it: the whole group was signalled.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    std::lock_guard lock(job->mutex);
    EXPECT_EQ(job->error, "cancelled");
    EXPECT_TRUE(job->cancelled);
    EXPECT_EQ(job->segments.size(), 1u);
}

TEST_F(SttJobs, ACancelAtOnceStopsTheRecogniserWhereverItsStartHasGot) {
    // Cancelled before the thread starts the recogniser, while it starts, or once it runs: the
    // sleeping fake never sleeps its 30 seconds out.
    for (int i = 0; i < 8; ++i) {
        const std::string id =
            start_id(audio("asleep" + std::to_string(i) + ".wav", {"", "", 0, 30}));
        // Nothing is waited for between start and cancel, so the thread may be at a different
        // point in each round; that is why the loop repeats.
        stt_cancel_job(id);
        const auto job = stt_find_job(id);
        ASSERT_TRUE(wait_for(job, [](const SttJob& j) { return j.done; })) << i;
        // The same text on each path, because the cancel writes it itself and run_job leaves an
        // existing error alone.
        EXPECT_EQ(job->error, "cancelled");
    }
}

TEST_F(SttJobs, ACancelKeepsTheFirstErrorAndAFinishedJobsResults) {
    const std::string failed = start_id(audio("failed.wav", {"", "boom\n", 1}));
    const std::string fine = start_id(audio("fine.wav", {kSegment}));
    ASSERT_NE(failed, fine);
    ASSERT_TRUE(wait_done(stt_find_job(failed)) && wait_done(stt_find_job(fine)));
    // Cancelling twice shows that a repeat changes nothing.
    for (const std::string& id : {failed, fine}) {
        stt_cancel_job(id);
        stt_cancel_job(id);
    }
    // The failure had filled the error first, and a cancel writes only into an empty one.
    EXPECT_EQ(stt_find_job(failed)->error, "boom");
    const auto job = stt_find_job(fine);
    // A cancel does not look at done, so even a job that ended well gets the error "cancelled".
    // Its segments stay, and no signal goes out, as the child has been reaped.
    EXPECT_EQ(job->error, "cancelled");
    EXPECT_EQ(job->segments.size(), 1u);
    EXPECT_TRUE(job->done);
    stt_cancel_job("stt-unknown");  // nothing to do, nothing happens
    EXPECT_FALSE(stt_find_job("stt-unknown"));
}

TEST_F(SttJobs, JobsStartedTogetherKeepTheirOwnIds) {
    std::vector<std::string> ids;
    for (int i = 0; i < 20; ++i) ids.push_back(start_id(path("none.wav")));
    // Sorted first because std::unique finds only neighbouring duplicates.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    for (const std::string& id : ids) {
        EXPECT_TRUE(id.starts_with("stt"));
        // The search starts at 3 to skip the "stt" prefix; everything after it must be a digit.
        EXPECT_EQ(id.find_first_not_of("0123456789", 3), std::string::npos) << id;
        // Waits for each job, so that none is still running when the fixture is torn down.
        ASSERT_TRUE(wait_done(stt_find_job(id)));
    }
}

// The builtins as scripts reach them.
class SttBuiltins : public SttJobs {
  protected:
    // Binds dir in front of the body so that scripts can build paths in the test's folder. The
    // result is the value of the last expression, or the error.
    family_test::Outcome run(const std::string& body) {
        return family_test::eval_in(st_, "bind dir = \"" + dir_.string() + "\"\n" + body);
    }
    Interp st_;
};

TEST_F(SttBuiltins, TheWordFlagAndThePath) {
    struct Case {
        const char* flag;  // the fourth argument, none when empty
        const char* words;
    };
    // The threshold is tested as "not below 0.5". NaN from 0 / 0 is not below anything and so
    // turns the timing on, while 0.2 turns it off. The text "0" and the list [0] are neither
    // Number nor Bool and count as on, whatever they contain.
    const Case cases[] = {{"", "1"},       {", 0", "0"},     {", 0.2", "0"},
                          {", 0.5", "1"},  {", 0 / 0", "1"}, {", false", "0"},
                          {", true", "1"}, {", \"0\"", "1"}, {", [0]", "1"}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "w" + std::to_string(n++) + ".wav";
        const auto id = run("stt_start(dir + \"/" + name + "\", \"\", \"\"" + c.flag + ")");
        ASSERT_FALSE(id.error) << id.text;
        ASSERT_TRUE(wait_done(stt_find_job(id.text))) << c.flag;
        EXPECT_EQ(read(name + ".args"), "transcribe " + path(name) +
                                            " --model small --lang auto --words " + c.words + "\n")
            << c.flag;
    }
    // Backslashes become slashes; model and language pass as given.
    write("sub/a.wav", "");
    // The doubled escapes leave one backslash between the names once both C++ and the script have
    // read them. The Number 3 as language reaches the recogniser as the text "3".
    const auto id = run("stt_start(dir + \"\\\\sub\\\\a.wav\", \"tiny\", 3)");
    ASSERT_TRUE(wait_done(stt_find_job(id.text)));
    EXPECT_EQ(read("sub/a.wav.args"),
              "transcribe " + path("sub/a.wav") + " --model tiny --lang 3 --words 1\n");
}

TEST_F(SttBuiltins, UnknownIdsAndFailedStarts) {
    using family_test::ok;
    // An unknown id counts as done, so a script that polls until done can't loop forever on it. A
    // missing id behaves the same. Empty texts show as nothing between two commas in the printed
    // list, and stt_align still gives its lines slots of 0.3 s.
    EXPECT_EQ(run("bind r = [stt_poll(\"stt1\"), stt_done(\"stt1\"), stt_info(\"stt1\"), "
                  "stt_language(), stt_error(\"stt1\"), stt_segments(\"x\"), stt_words(), "
                  "stt_srt(\"x\"), stt_cancel(\"x\"), stt_align(\"x\", \"a\\nb\")]\nr"),
              ok("[0, true, , , no such job, [], [], , true, [0, 0.3, a, 0.3, 0.6, b]]"));
    // The limit is converted before the job is looked up, so a bad number is an error even for an
    // unknown id.
    EXPECT_EQ(run("stt_srt(\"x\", \"many\")"), family_test::err("cannot convert 'many' to number"));
    // Without a data folder no job starts, and its empty id is an unknown one.
    write("file-home", "x");
    // HOME names a plain file, so no folder can be made below it. The script can't be installed
    // and stt_start gives an empty id.
    ScopedEnv home("HOME", path("file-home").c_str());
    EXPECT_EQ(
        run("bind j = stt_start(dir + \"/a.wav\")\nbind r = [j, stt_done(j), stt_error(j)]\nr"),
        ok("[, true, no such job]"));
}

}  // namespace
}  // namespace zunt::stt
