/*
 * Drives the three file dialog builtins through the script API, first on a scripted dialog, then
 * on the real one. The fixture's dialog takes its replies from a queue and records each request,
 * so a test can check both what the script gets back and what the dialog was asked. Script calls
 * in one test share a state, and with it the remembered folder, so the order of calls matters. The
 * last test replaces the scripted dialog and reads a log on disk instead of the recorded requests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "platform/window/scoped_env.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// The dialog builtins on a stand-in dialog that answers from a list and keeps the requests.
class DialogBuiltins : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state = quiet_state();
        // The request is recorded before the reply is picked, so a cancelled dialog leaves one
        // too. Each reply is used once; with the queue empty the answer is an empty one, which the
        // builtins take as a cancel.
        state->show_dialog = [this](const platform::DialogRequest& r) {
            requests.push_back(r);
            platform::DialogAnswer a = answers.empty() ? platform::DialogAnswer{} : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            return a;
        };
        // HOME points into the test's own folder, so the Documents and home candidates depend on
        // what the test creates there and not on the user's files.
        home.emplace("HOME", path("home").c_str());
        profile.emplace("USERPROFILE", nullptr);
    }
    void TearDown() override {
        home.reset();  // both as they were, set or not
        profile.reset();
        TempDirTest::TearDown();
    }
    std::string s(std::string_view name, std::vector<DawValue> args) {
        return str_of(call(*state, name, std::move(args)));
    }
    std::unique_ptr<DawState> state;
    std::vector<platform::DialogRequest> requests;
    std::vector<platform::DialogAnswer> answers;
    std::optional<platform::ScopedEnv> home, profile;
};

TEST_F(DialogBuiltins, FiltersDropEmptyPiecesAndKeepSpaces) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {",,wav,", {"wav"}}, {"", {}}, {"wav, flac", {"wav", " flac"}}, {",", {}}};
    // No reply is queued, so each call ends as a cancel; the request alone is checked. For
    // ",,wav," the pieces between commas are "", "", "wav" and "", and one is kept.
    for (const auto& [text, want] : cases) {
        s("dlg_open", {S("Pick"), S(text), S("")});
        EXPECT_EQ(requests.back().extensions, want) << text;
        EXPECT_EQ(requests.back().kind, platform::DialogKind::Open);
        EXPECT_EQ(requests.back().title, "Pick");
    }
}

TEST_F(DialogBuiltins, SavedNamesTakeTheFirstExtensionWhenTheyHaveNone) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"wav,flac", "/out/song", "/out/song.wav"},
        {"wav,flac", "/out/song.mp3", "/out/song.mp3"},
        {"", "/out/song", "/out/song"},
        {"wav", "/out/.hidden", "/out/.hidden.wav"},  // a leading dot is no extension
        {"a/b", "/out/song", "/out/song"},            // an extension naming a folder: left alone
    };
    // The chosen path decides, not the suggested name: "song" is suggested in each row, yet
    // "/out/song.mp3" keeps its own ending.
    for (const auto& [filters, chosen, want] : cases) {
        answers = {std::string(chosen)};
        EXPECT_EQ(s("dlg_save", {S("Save"), S(filters), S("song"), S("")}), want) << chosen;
        EXPECT_EQ(requests.back().suggested_name, "song");
    }
}

TEST_F(DialogBuiltins, TheNextDialogStartsInTheLastChosenFolder) {
    fs::create_directories(path("loops"));
    fs::create_directories(path("home/Documents"));
    s("dlg_folder", {S(""), S("")});
    EXPECT_EQ(requests.back().start_folder, path("home/Documents"));
    answers = {path("loops/a.wav")};
    EXPECT_EQ(s("dlg_open", {S("Pick"), S("wav"), S("")}), path("loops/a.wav"));
    s("dlg_folder", {S(""), S("")});
    EXPECT_EQ(requests.back().start_folder, path("loops"));
    // A cancel gives "" and keeps the folder; a folder answer does not move it.
    answers = {platform::DialogAnswer{}, path("home")};
    // The cancel takes the first of the two replies and returns before any folder is remembered,
    // so the second reply goes to the folder dialog below.
    EXPECT_EQ(s("dlg_open", {S("Pick"), S(""), S("")}), "");
    EXPECT_EQ(s("dlg_folder", {S(""), S("")}), path("home"));
    // The missing start is passed over, and the next candidate is the folder remembered from
    // "loops/a.wav".
    s("dlg_open", {S(""), S(""), S(path("missing"))});
    EXPECT_EQ(requests.back().start_folder, path("loops"));
    // A relative start for a folder is taken against the working folder.
    const fs::path keep = fs::current_path();
    // The working folder belongs to the whole process, so it is put back before the check.
    fs::current_path(dir_);
    s("dlg_folder", {S(""), S("loops")});
    fs::current_path(keep);
    EXPECT_EQ(requests.back().start_folder, path("loops"));
    // Nothing to start in: no start folder. Invalid UTF-8 in an answer is replaced.
    fs::remove_all(path("home"));
    fs::remove_all(path("loops"));
    answers = {std::string("/x\xFF.wav")};
    EXPECT_EQ(s("dlg_open", {S(""), S(""), S("")}), "/x\xEF\xBF\xBD.wav");
    EXPECT_EQ(requests.back().start_folder, std::nullopt);
}

// The same builtins through the real dialog, on a private bus with the stand-in portal (run
// through tests/dialog/with_fake_portal.sh).
class DialogBuiltinsOnPortal : public DialogBuiltins {
  protected:
    void SetUp() override {
        if (!std::getenv("FAKE_PORTAL_LOG")) GTEST_SKIP() << "no stand-in portal";
        DialogBuiltins::SetUp();
        // The recording dialog is gone from here on, so requests stays empty and checks go through
        // last_call().
        state->show_dialog = platform::show_file_dialog;
    }
    void answer(const std::string& line) {
        // The temporary stream closes at the end of the statement, so the line is in the file
        // before the dialog is asked.
        std::ofstream(std::getenv("FAKE_PORTAL_ANSWERS"), std::ios::app) << line << "\n";
    }
    std::string last_call() {
        std::ifstream in(std::getenv("FAKE_PORTAL_LOG"));
        std::string line, last;
        while (std::getline(in, line)) last = line;
        return last;
    }
};

TEST_F(DialogBuiltinsOnPortal, OpenThenFolderThenSave) {
    fs::create_directories(path("my loops"));
    answer("file://" + path("my%20loops") + "/a.wav");
    EXPECT_EQ(s("dlg_open", {S("Pick"), S(",,wav,"), S("")}), path("my loops/a.wav"));
    EXPECT_NE(last_call().find("[[\"file\", [[0, \"*.wav\"]]]]"), std::string::npos) << last_call();
    answer("cancel");
    EXPECT_EQ(s("dlg_folder", {S(""), S("")}), "");
    // The cancelled folder dialog was still asked to start where the opened file lay, with the
    // "%20" of the answer decoded to a space.
    EXPECT_NE(last_call().find("\"current_folder\": \"" + path("my loops") + "\""),
              std::string::npos)
        << last_call();
    answer("file://" + path("song"));
    EXPECT_EQ(s("dlg_save", {S("Save"), S("wav,flac"), S("song"), S("")}), path("song.wav"));
    answer("file://" + path("song.mp3"));
    EXPECT_EQ(s("dlg_save", {S("Save"), S("wav,flac"), S("song"), S("")}), path("song.mp3"));
}

}  // namespace
}  // namespace zunt::daw
