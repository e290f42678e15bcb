/*
 * Checks the dialogs at three depths: the pure readers and the argument builder on literal values,
 * the zenity route against a shell script placed on PATH, and the portal route against a test
 * portal on a private bus. The last two pass their instructions through environment variables, and
 * the tests that change PATH or the bus address put them back at the end. Throughout, an empty
 * outer optional means that no dialog could be asked for, while a present outer one with nothing
 * inside means a cancel.
 */
#include "platform/dialog/file_dialog.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zunt::platform {
namespace {

namespace fs = std::filesystem;

// The rejected URIs cover a remote host, another scheme, a missing authority or path, a cut-off
// escape, digits that are not hexadecimal and an encoded NUL.
TEST(DialogAnswers, FileUrisAndZenityLines) {
    const std::pair<const char*, std::optional<std::string>> uris[] = {
        {"file:///a%20b/c.wav", "/a b/c.wav"},
        {"file://localhost/x", "/x"},
        {"file:///%C3%A9t%C3%A9", "/\xC3\xA9t\xC3\xA9"},
        {"file:///100%25", "/100%"},
        {"file://host/x", std::nullopt},
        {"http://x/y", std::nullopt},
        {"file:/x", std::nullopt},
        {"file://", std::nullopt},
        {"file:///a%2", std::nullopt},
        {"file:///a%zz", std::nullopt},
        {"file:///a%00b", std::nullopt},
    };
    for (const auto& [uri, want] : uris) EXPECT_EQ(file_uri_path(uri), want) << uri;
    EXPECT_EQ(zenity_path("/x y/z.wav\n"), "/x y/z.wav");
    EXPECT_EQ(zenity_path("\n"), std::nullopt);
    EXPECT_EQ(zenity_path(""), std::nullopt);
}

TEST(ZenityDialog, ArgumentVectorsPerKind) {
    DialogRequest open{DialogKind::Open, "Pick", "/data", std::nullopt, {"wav", "flac"}};
    EXPECT_EQ(
        zenity_arguments(open),
        (std::vector<std::string>{"zenity", "--file-selection", "--title", "Pick", "--filename",
                                  "/data/", "--file-filter", "file | *.wav *.flac"}));
    DialogRequest save{DialogKind::Save, "Save", "/data/", "song", {}};
    EXPECT_EQ(zenity_arguments(save),
              (std::vector<std::string>{"zenity", "--file-selection", "--title", "Save", "--save",
                                        "--confirm-overwrite", "--filename", "/data/song"}));
    // The title looks like an option on purpose: it must still arrive as the separate value after
    // "--title".
    DialogRequest folder{DialogKind::Folder, "-t", std::nullopt, std::nullopt, {}};
    EXPECT_EQ(zenity_arguments(folder), (std::vector<std::string>{"zenity", "--file-selection",
                                                                  "--title", "-t", "--directory"}));
}

// A fake zenity first on PATH: it prints the path in $FAKE_ZENITY_ANSWER, or exits 1 without one.
TEST(ZenityDialog, TheAnswerOrACancel) {
    const fs::path dir = fs::temp_directory_path() / ("zunt-zenity-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the script is completely
    // written before it is made executable and run.
    std::ofstream(dir / "zenity")
        << "#!/bin/sh\n[ -n \"$FAKE_ZENITY_ANSWER\" ] || exit 1\necho \"$FAKE_ZENITY_ANSWER\"\n";
    ::chmod((dir / "zenity").c_str(), 0755);
    // Copied into a string, because the pointer from getenv may not survive the setenv that
    // follows.
    const std::string keep = std::getenv("PATH");
    ::setenv("PATH", (dir.string() + ":" + keep).c_str(), 1);
    const DialogRequest r{DialogKind::Open, "Pick", std::nullopt, std::nullopt, {}};
    ::setenv("FAKE_ZENITY_ANSWER", "/tmp/a b.wav", 1);
    EXPECT_EQ(zenity_file_dialog(r), std::optional<DialogAnswer>("/tmp/a b.wav"));
    ::unsetenv("FAKE_ZENITY_ANSWER");
    // Exit status 1 must give a present, empty answer, unlike the nullopt expected below.
    EXPECT_EQ(zenity_file_dialog(r), std::optional<DialogAnswer>(DialogAnswer{}));
    ::setenv("PATH", dir.string().c_str(), 1);
    // PATH now names this directory alone, so with the script removed no installed zenity can be
    // found either.
    fs::remove(dir / "zenity");
    EXPECT_EQ(zenity_file_dialog(r), std::nullopt) << "no zenity: no dialog";
    ::setenv("PATH", keep.c_str(), 1);
    fs::remove_all(dir);
}

// On a private bus with tests/dialog/fake_portal.py (run through with_fake_portal.sh).
class PortalDialog : public ::testing::Test {
  protected:
    // Skipping in SetUp keeps the test body from running, so the helpers below can rely on their
    // variables.
    void SetUp() override {
        if (!std::getenv("FAKE_PORTAL_LOG")) GTEST_SKIP() << "no stand-in portal";
    }
    // Must be called before the dialog, which blocks the test's only thread until an answer comes.
    void answer(const std::string& line) {
        std::ofstream(std::getenv("FAKE_PORTAL_ANSWERS"), std::ios::app) << line << "\n";
    }
    // The newest call is the last line of the log; an empty or unreadable log gives an empty
    // string.
    std::string last_call() {
        std::ifstream in(std::getenv("FAKE_PORTAL_LOG"));
        std::string line, last;
        while (std::getline(in, line)) last = line;
        return last;
    }
};

TEST_F(PortalDialog, RequestsCarryTheirOptionsAndAnswersAreDecoded) {
    answer("file:///data/loops/a%20b.wav");
    const DialogRequest open{DialogKind::Open, "Pick", "/tmp", std::nullopt, {"wav"}};
    EXPECT_EQ(portal_file_dialog(open), std::optional<DialogAnswer>("/data/loops/a b.wav"));
    const std::string call = last_call();
    EXPECT_NE(call.find("\"method\": \"OpenFile\""), std::string::npos) << call;
    // The brackets mirror a(sa(us)): a list of filters, each a name with a list of (kind, pattern)
    // pairs.
    EXPECT_NE(call.find("\"filters\": [[\"file\", [[0, \"*.wav\"]]]]"), std::string::npos) << call;
    EXPECT_NE(call.find("\"current_folder\": \"/tmp\""), std::string::npos) << call;

    answer("file:///out/song.wav");
    const DialogRequest save{DialogKind::Save, "Save", std::nullopt, "song", {}};
    EXPECT_EQ(portal_file_dialog(save), std::optional<DialogAnswer>("/out/song.wav"));
    EXPECT_NE(last_call().find("\"current_name\": \"song\""), std::string::npos) << last_call();

    answer("cancel");
    const DialogRequest folder{DialogKind::Folder, "Folder", std::nullopt, std::nullopt, {}};
    EXPECT_EQ(portal_file_dialog(folder), std::optional<DialogAnswer>(DialogAnswer{}));
    EXPECT_NE(last_call().find("\"directory\": true"), std::string::npos) << last_call();
    // An answer that is no local file reads as a cancel.
    answer("https://example.org/x.wav");
    EXPECT_EQ(portal_file_dialog(open), std::optional<DialogAnswer>(DialogAnswer{}));
}

// The address leads to a socket that does not exist, so opening the bus fails and the result is
// nullopt. It is nullopt as well where libsystemd is missing.
TEST(PortalDialogAbsent, WithoutABusThePortalCannotBeAsked) {
    const char* keep = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string kept = keep ? keep : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zunt-bus", 1);
    const DialogRequest r{DialogKind::Open, "Pick", std::nullopt, std::nullopt, {}};
    EXPECT_EQ(portal_file_dialog(r), std::nullopt);
    // After the setenv above `keep` serves only to tell whether the variable was set; its text
    // comes from the copy. An unset variable is removed again instead of being left empty.
    if (keep)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", kept.c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace zunt::platform
