// The recognition script itself under python3, against the stub faster_whisper and ctranslate2
// modules of testdata/stubs and a Hugging Face cache tree made in the test's home folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "builtins/speech/stt_setup.hpp"
#include "builtins/speech/stt_test_support.hpp"
#include "platform/process/child_process.hpp"

namespace zunt::stt {
namespace {

namespace fs = std::filesystem;
using platform::ScopedEnv;

// Runs the installed script in a child process whose environment is fixed by the fixture: the stub
// modules are on Python's path, and the cache variables are cleared so that the model cache is
// looked for under the test's home folder.
class SttScript : public SttHomeTest {
  protected:
    void SetUp() override {
        // The base goes first because the steps below use its dir_ and path(), and the script is
        // installed under the test's home folder.
        SttHomeTest::SetUp();
        // Python searches PYTHONPATH before its installed packages, so the stubs are found even
        // where the real modules are installed.
        stubs_ = std::make_unique<ScopedEnv>("PYTHONPATH", stt_testdata("stubs").c_str());
        // A setting of the machine that runs the tests would otherwise lead the script to another
        // cache.
        for (const char* name : {"HF_HUB_CACHE", "HUGGINGFACE_HUB_CACHE", "LOCALAPPDATA"})
            cleared_.push_back(std::make_unique<ScopedEnv>(name, nullptr));
        // A folder without "hub" adds no root.
        fs::create_directories(dir_ / "hf-home");
        cleared_.push_back(std::make_unique<ScopedEnv>("HF_HOME", path("hf-home").c_str()));
        script_ = stt_install_script()->string();
    }
    void TearDown() override {
        // The set-up is undone in reverse: the variables set last go first, then the stub path,
        // then the base.
        cleared_.clear();
        stubs_.reset();
        SttHomeTest::TearDown();
    }
    // The default place of the Hugging Face cache below a home folder. model_file writes into the
    // same tree, so paths built here match those the script prints.
    std::string hub(const std::string& rest) { return path("home/.cache/huggingface/hub/" + rest); }
    void model_file(const std::string& rest, std::size_t bytes) {
        write("home/.cache/huggingface/hub/" + rest, std::string(bytes, 'm'));
    }
    // The script's standard output and exit status for these arguments.
    std::pair<std::string, int> run(std::vector<std::string> args) {
        // The interpreter is given directly rather than through stt_python(), so ZUNT_STT_PYTHON
        // has no say in these runs.
        args.insert(args.begin(), {ZUNT_PYTHON3, script_});
        auto r = platform::run_child(args, platform::ChildOutput::Pipe);
        EXPECT_TRUE(r);
        // A child that did not exit normally gives -1, which matches none of the statuses the
        // tests expect.
        return {r->out, r->exit.exited ? r->exit.status : -1};
    }
    // The stub's "audio": JSON naming what it recognises.
    std::string audio_file(const std::string& name, const std::string& plan) {
        write(name, plan);
        return path(name);
    }

    // Held by pointer so that the settings begin in SetUp and end in TearDown, not with the
    // fixture object itself.
    std::unique_ptr<ScopedEnv> stubs_;
    std::vector<std::unique_ptr<ScopedEnv>> cleared_;
    std::string script_;
};

TEST_F(SttScript, ModelsOfTheCacheTheLaterSnapshotWinning) {
    // Three snapshots of one model: aaa and bbb each have a model.bin, while ccc sorts last but
    // has only a config.json. The listing therefore names bbb, with a size of 2.
    model_file("models--Systran--faster-whisper-small/snapshots/aaa/model.bin", 1 << 20);
    model_file("models--Systran--faster-whisper-small/snapshots/bbb/model.bin", 2 << 20);
    model_file("models--Systran--faster-whisper-small/snapshots/bbb/vocabulary.txt", 1 << 19);
    model_file("models--Systran--faster-whisper-small/snapshots/ccc/config.json", 10);
    // The capital W does not keep this model out of the list, and its 100 bytes show as a size of
    // 0.
    model_file("models--x--Whisper-large-v3/snapshots/r1/model.bin", 100);
    model_file("models--x--bert-base/snapshots/r1/model.bin", 100);  // no whisper
    // A dataset is not listed, although its name contains "whisper" and it holds a model.bin.
    model_file("datasets--x--whisper-data/snapshots/r1/model.bin", 100);
    const auto [out, status] = run({"models"});
    EXPECT_EQ(status, 0);
    // The whole output is compared, so the order of models and keys and the spacing are fixed as
    // well.
    EXPECT_EQ(out,
              "{\"type\": \"models\", \"models\": [{\"name\": \"Whisper-large-v3\", \"path\": \"" +
                  hub("models--x--Whisper-large-v3/snapshots/r1") +
                  "\", \"size_mb\": 0}, {\"name\": \"small\", \"path\": \"" +
                  hub("models--Systran--faster-whisper-small/snapshots/bbb") +
                  "\", \"size_mb\": 2}]}\n");
    // The same listing by way of stt_models(), which takes its interpreter from this variable and
    // keeps only names and sizes.
    ScopedEnv python("ZUNT_STT_PYTHON", ZUNT_PYTHON3);
    EXPECT_EQ(stt_models(),
              (std::vector<std::pair<std::string, double>>{{"Whisper-large-v3", 0}, {"small", 2}}));
    // With an interpreter that does not exist the answer is an empty list, not a failure.
    ScopedEnv missing("ZUNT_STT_PYTHON", path("none").c_str());
    EXPECT_TRUE(stt_models().empty());
}

// The numbers have more digits than the script prints and the texts have blanks around them, so
// the rounding and trimming show in the output.
constexpr const char* kPlan = R"({"language": "en", "duration": 3.14159, "segments": [
  {"start": 0.0, "end": 1.23456, "text": "  Hello world. ", "avg_logprob": -0.12345,
   "words": [[0.0, 0.5, " Hello", 0.98765], [0.6, 1.23456, " world.", 0.5]]},
  {"start": 1.5, "end": 3.0, "text": " Next", "avg_logprob": -0.5, "words": [[1.5, 3.0, " Next", 1.0]]}]})";

TEST_F(SttScript, TranscribePrintsInfoSegmentsProgressAndDone) {
    model_file("models--Systran--faster-whisper-small/snapshots/aaa/model.bin", 10);
    const std::string audio = audio_file("talk.wav", kPlan);
    const auto [out, status] = run({"transcribe", audio, "--words", "1"});
    EXPECT_EQ(status, 0);
    // Times and probabilities are rounded to three places (1.23456 to 1.235), the progress and
    // duration figures to two (1.23456 to 1.23, 3.14159 to 3.14). Each segment is followed by a
    // progress line whose "done" is that segment's end. The language probability is not in the
    // plan; it comes from the stub. No model was named, and "small" is used.
    EXPECT_EQ(out,
              "{\"type\": \"info\", \"message\": \"loaded small on cpu\", \"device\": \"cpu\", "
              "\"model\": \"small\"}\n"
              "{\"type\": \"segment\", \"start\": 0.0, \"end\": 1.235, \"text\": \"Hello world.\", "
              "\"avg_logprob\": -0.123, \"words\": [[0.0, 0.5, \"Hello\", 0.988], "
              "[0.6, 1.235, \"world.\", 0.5]]}\n"
              "{\"type\": \"progress\", \"done\": 1.23, \"total\": 3.14}\n"
              "{\"type\": \"segment\", \"start\": 1.5, \"end\": 3.0, \"text\": \"Next\", "
              "\"avg_logprob\": -0.5, \"words\": [[1.5, 3.0, \"Next\", 1.0]]}\n"
              "{\"type\": \"progress\", \"done\": 3.0, \"total\": 3.14}\n"
              "{\"type\": \"done\", \"language\": \"en\", \"language_probability\": 0.988, "
              "\"duration\": 3.14}\n");
}

TEST_F(SttScript, OptionsReachTheRecogniser) {
    const std::string model = path("my-model");
    write("my-model/model.bin", "m");  // a folder with model.bin needs no cache
    const std::string audio = audio_file(
        "plain.wav", R"({"language": "fr", "segments": [{"start": 0.0, "end": 1.0, "text": "Oui",)"
                     R"( "words": [[0.0, 1.0, "Oui", 0.9]]}]})");
    // The audio file comes last here and first in the test above: options may stand on either side
    // of it.
    const auto [out, status] = run({"transcribe", "--lang", "none", "--words", "0", "--model",
                                    model, "--task", "translate", audio});
    EXPECT_EQ(status, 0);
    // "--words 0" leaves out the word list although the plan has one. The plan gives no duration,
    // so the total is 0, which read_stt_line turns into a progress of 0.0. A model given as a
    // folder is named by its full path.
    EXPECT_EQ(out,
              "{\"type\": \"info\", \"message\": \"loaded " + model +
                  " on cpu\", \"device\": \"cpu\", \"model\": \"" + model +
                  "\"}\n"
                  "{\"type\": \"segment\", \"start\": 0.0, \"end\": 1.0, \"text\": \"Oui\", "
                  "\"avg_logprob\": -0.25}\n"
                  "{\"type\": \"progress\", \"done\": 1.0, \"total\": 0}\n"
                  "{\"type\": \"done\", \"language\": \"fr\", \"language_probability\": 0.988, "
                  "\"duration\": 0}\n");
}

TEST_F(SttScript, FailuresAreErrorLinesWithTheirStatus) {
    model_file("models--Systran--faster-whisper-small/snapshots/aaa/model.bin", 10);
    model_file("models--Systran--faster-whisper-large-v2/snapshots/aaa/model.bin", 10);
    const std::string audio =
        audio_file("failing.wav",
                   R"({"fail": "boom", "segments": [{"start": 0.0, "end": 1.0, "text": "a"}]})");
    struct Case {
        std::vector<std::string> args;
        std::string want;
        int status;
    };
    // Status 1 means a transcription that could not be done, 2 a command line the script does not
    // accept. An option with no value after it is taken as the audio file's name, and a missing
    // name appears as Python's None.
    const Case cases[] = {
        {{"transcribe", path("missing.wav")},
         "{\"type\": \"error\", \"message\": \"audio file not found: " + path("missing.wav") +
             "\"}\n",
         1},
        {{"transcribe", "--model"},
         "{\"type\": \"error\", \"message\": \"audio file not found: --model\"}\n",
         1},
        {{"transcribe"}, "{\"type\": \"error\", \"message\": \"audio file not found: None\"}\n", 1},
        {{"transcribe", audio, "--model", "huge"},
         "{\"type\": \"error\", \"message\": \"model 'huge' is not in the local cache (available: "
         "large-v2, small). Download one once, e.g. huggingface-cli download "
         "Systran/faster-whisper-huge\"}\n",
         1},
        {{},
         "{\"type\": \"error\", \"message\": \"usage: zunt_stt.py models | transcribe <audio> "
         "[options]\"}\n",
         2},
        {{"cuda-probe"}, "{\"type\": \"error\", \"message\": \"unknown command cuda-probe\"}\n", 2},
        {{"listen"}, "{\"type\": \"error\", \"message\": \"unknown command listen\"}\n", 2},
    };
    for (const Case& c : cases) {
        const auto [out, status] = run(c.args);
        // As the whole output must match, this also shows that no info line is printed before
        // these errors.
        EXPECT_EQ(out, c.want);
        EXPECT_EQ(status, c.status);
    }
    // "large" picks the highest-sorting name that begins with it; recognition then fails.
    const auto [out, status] = run({"transcribe", audio, "--model", "large"});
    EXPECT_EQ(status, 1);
    // The segment recognised before the failure is still printed, with its progress line; the
    // error comes after it and no done line follows.
    EXPECT_TRUE(
        out.ends_with("\"avg_logprob\": -0.25}\n"
                      "{\"type\": \"progress\", \"done\": 1.0, \"total\": 0}\n"
                      "{\"type\": \"error\", \"message\": \"transcription failed: boom\"}\n"))
        << out;
    // The message repeats the name that was asked for, not the large-v2 folder that was picked.
    EXPECT_NE(out.find("\"message\": \"loaded large on cpu\""), std::string::npos) << out;
}

TEST_F(SttScript, AJobRunsTheRealScript) {
    model_file("models--Systran--faster-whisper-small/snapshots/aaa/model.bin", 10);
    ScopedEnv python("ZUNT_STT_PYTHON", ZUNT_PYTHON3);
    auto job = stt_find_job(
        stt_start_job(stt_python(), script_, audio_file("talk.wav", kPlan), "", "", true));
    ASSERT_TRUE(job && wait_done(job));
    // The job's thread applies its updates under this mutex, so the fields are read under it too.
    std::lock_guard lock(job->mutex);
    EXPECT_EQ(job->error, "");
    EXPECT_EQ(job->info, "loaded small on cpu");
    EXPECT_EQ(job->language, "en");
    // This comes from the done line: the last progress line alone would give 3.0 / 3.14, about
    // 0.96.
    EXPECT_EQ(job->progress, 1.0);
    ASSERT_EQ(job->segments.size(), 2u);
    EXPECT_EQ(job->segments[0].text, "Hello world.");
    // Two words from the first segment and one from the second, in one list.
    ASSERT_EQ(job->words.size(), 3u);
    EXPECT_EQ(job->words[1].text, "world.");
    EXPECT_EQ(job->words[1].end, 1.235);
}

TEST_F(SttScript, AvailableOnlyWhereFasterWhisperImports) {
    ScopedEnv python("ZUNT_STT_PYTHON", ZUNT_PYTHON3);
    {
        // Without the stub path the import must fail, which requires an interpreter that has no
        // faster_whisper of its own.
        ScopedEnv plain("PYTHONPATH", nullptr);
        EXPECT_FALSE(stt_available());
        // The no from the first call is stored but must not be used as an answer; the import is
        // tried again.
        EXPECT_FALSE(stt_available());
    }
    EXPECT_TRUE(stt_available());
    // A yes is remembered for this interpreter: it is not asked again.
    ScopedEnv plain("PYTHONPATH", nullptr);
    EXPECT_TRUE(stt_available());
}

}  // namespace
}  // namespace zunt::stt
