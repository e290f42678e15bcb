/*
 * Checks model discovery and log reading against real files in a temporary folder and against
 * literal log texts. The discovery tests create small files with `touch`, run rvc_model_scan
 * through `scan`, and compare one line of text per model, so order, names and chosen indexes are
 * checked together. The log tests pass strings straight to the parsers, except the last, which
 * writes undecodable bytes to a file to cover reading and parsing in sequence.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vocal/rvc_log.hpp"
#include "vocal/rvc_models.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

namespace fs = std::filesystem;

class RvcModels : public TempDirTest {
  protected:
    // The parent folders are created first because an ofstream does not create them. The content
    // is irrelevant: discovery looks only at names and file kinds.
    void touch(const std::string& name) {
        fs::create_directories(fs::path(path(name)).parent_path());
        std::ofstream(path(name)) << "x";
    }
    // name, weights and index, relative to the test folder, one text per model.
    std::vector<std::string> scan(const std::string& folders) {
        std::vector<std::string> out;
        const std::string base = dir_.string() + "/";
        // Strips the test folder's prefix; a path without it, such as the empty index path, comes
        // back unchanged.
        auto rel = [&](const std::string& p) {
            return p.starts_with(base) ? p.substr(base.size()) : p;
        };
        for (const RvcModel& m : rvc_model_scan(folders))
            out.push_back(m.name + " | " + rel(m.weights_path) + " | " + rel(m.index_path));
        return out;
    }
};

TEST_F(RvcModels, CheckpointsAreSkippedAndTheFirstNameWins) {
    for (const char* f : {"a/G_2333.pth", "a/D_2333.pth", "a/alto.pth", "a/Bass.PTH", "a/x.pth.bak",
                          "a/.pth", "a/G_", "b/Alto.pth", "b/tenor.pth"})
        touch(f);
    // "Bass" precedes "alto" because paths sort by character value, capitals first. "b/Alto.pth"
    // loses to the earlier "alto", and naming the first folder a second time adds nothing.
    EXPECT_EQ(scan(path("a") + " ; " + path("b") + ";" + path("a")),
              (std::vector<std::string>{"Bass | a/Bass.PTH | ", "alto | a/alto.pth | ",
                                        "tenor | b/tenor.pth | "}));
    EXPECT_TRUE(scan(" ;; ; ").empty());
    EXPECT_TRUE(scan(path("missing")).empty());
}

TEST_F(RvcModels, IndexesAreFoundBesideInAFolderOfTheNameOrInLogs) {
    // Beside the weights only when the index names the model; in a folder named after the model
    // any index; in logs/<name> next to the weights' folder, "added" ones first.
    for (const char* f :
         {"w/soprano.pth", "w/baritone_IVF.index", "w/Soprano_v2.INDEX", "w/bass.pth",
          "w/bass/anything.index", "w/tenor.pth", "logs/tenor/trained_IVF256.index",
          "logs/tenor/added_IVF256.index", "w/alto.pth", "w/alto.index.old"})
        touch(f);
    // "baritone_IVF.index" contains none of the model names, and "alto.index.old" does not end in
    // ".index", so alto has no index.
    EXPECT_EQ(scan(path("w")),
              (std::vector<std::string>{"alto | w/alto.pth | ",
                                        "bass | w/bass.pth | w/bass/anything.index",
                                        "soprano | w/soprano.pth | w/Soprano_v2.INDEX",
                                        "tenor | w/tenor.pth | logs/tenor/added_IVF256.index"}));
}

TEST_F(RvcModels, AFolderInARootIsListedOneLevelDeepAlsoThroughALink) {
    touch("store/voices/mezzo.pth");
    touch("store/voices/deeper/hidden.pth");
    fs::create_directories(path("root"));
    fs::create_directory_symlink(path("store/voices"), path("root/linked"));
    // The path keeps the link's name instead of its target's, and "hidden.pth" lies one level too
    // deep to be listed.
    EXPECT_EQ(scan(path("root")), (std::vector<std::string>{"mezzo | root/linked/mezzo.pth | "}));
}

struct ProgressCase {
    const char* log;
    double percent;
    const char* message;
};

TEST(RvcLog, TheLastProgressLineCounts) {
    const ProgressCase cases[] = {
        {"", 0, "starting"},
        {"loading model\n", 0, "starting"},
        {"PROGRESS 40 converting the take\n", 40, "converting the take"},
        {"PROGRESS 10 a\nPROGRESS 75 b\nsome noise\n", 75, "b"},
        {"PROGRESS 55", 55, ""},
        {"PROGRESS 12.5 half\r\n\r\n", 12.5, "half"},
        {"PROGRESS many steps\n", 0, "steps"},
        {"PROGRESS 30 x\nPROGRESS\nPROGRESSING 90 y\n", 30, "x"},
        {"PROGRESS  5 two spaces\n", 0, "5 two spaces"},
    };
    // Percents are compared exactly, which holds because 12.5 and the whole numbers have exact
    // double values. The log is printed on failure to tell the cases apart.
    for (const ProgressCase& c : cases) {
        const RvcProgress p = rvc_last_progress(c.log);
        EXPECT_EQ(p.percent, c.percent) << c.log;
        EXPECT_EQ(p.message, c.message) << c.log;
    }
}

TEST(RvcLog, TheSummaryKeepsTheLastThreeLinesThatExplain) {
    const char* log =
        "2024 | INFO | loading hubert\n"
        "/x.py:3: FutureWarning: old api\n"
        "Traceback (most recent call last):\n"
        "  File \"infer.py\", line 9\n"
        "\n"
        "   \t\n"
        "    raise ValueError\n"
        "ValueError: bad model\n"
        "| INFO | done\n";
    // Read from the end, the three places are filled before the "Traceback" line is reached.
    // Indentation is kept, hence the run of spaces after the slash.
    EXPECT_EQ(rvc_log_summary_text(log),
              "  File \"infer.py\", line 9 /     raise ValueError / ValueError: bad model");
    EXPECT_EQ(rvc_log_summary_text("one\n"), "one");
    EXPECT_EQ(rvc_log_summary_text(""), "");
}

TEST_F(RvcModels, ALogWithAStrayByteKeepsItsProgressAndReason) {
    // The literal is split because a hex escape takes every hex digit after it, and the "e" of
    // "erting" is one.
    std::ofstream(path("job.log")) << "PROGRESS 40 conv\xff"
                                      "erting\nfailed \xc3(\n";
    const std::string text = rvc_read_log(path("job.log"));
    EXPECT_EQ(rvc_last_progress(text).message,
              "conv\xEF\xBF\xBD"
              "erting");
    // A lone 0xC3 expects a continuation byte, so it is replaced while the "(" after it survives.
    // The progress line appears because the summary does not filter such lines.
    EXPECT_EQ(rvc_log_summary(path("job.log")),
              "PROGRESS 40 conv\xEF\xBF\xBD"
              "erting / failed \xEF\xBF\xBD(");
    EXPECT_EQ(rvc_log_summary(path("none.log")), "");
}

}  // namespace
}  // namespace zunt::daw
