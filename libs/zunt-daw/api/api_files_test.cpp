/*
 * Drives the file-system builtins by name against real files in a temporary folder, and checks
 * both the values they return and what is left on disk afterwards. A test lays out its files,
 * calls through the fixture's short helpers for a number or a text, and takes the raw result only
 * where a whole list matters. Failures are expected as plain values: 0, an empty text or an empty
 * list. The environment and the working folder belong to the whole process, so the tests that
 * change them put them back.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "api_arms.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "platform/window/scoped_env.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class FileBuiltins : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state = quiet_state();
    }
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next builtin runs. It makes no folders: one named in `name` must exist already.
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    double n(std::string_view name, std::vector<DawValue> args = {}) {
        return num_of(call(*state, name, std::move(args)));
    }
    std::string s(std::string_view name, std::vector<DawValue> args = {}) {
        return str_of(call(*state, name, std::move(args)));
    }
    std::unique_ptr<DawState> state;
};

TEST_F(FileBuiltins, ListingPutsFoldersFirstThenNamesWithoutCase) {
    write("b.wav", "bb");
    write("A.wav", "a");
    write(".hidden", "h");
    write("\xC3\x89t\xC3\xA9.wav", "eee");  // "Été": lower-cased to "été", after "b.wav"
    // A byte that is no valid UTF-8, which has to come back as U+FFFD (EF BF BD) in the listing.
    write("bad\xFF.wav", "");
    fs::create_directory(path("Drums"));
    fs::create_symlink(path("Drums"), path("aLink"));
    const auto r = call(*state, "fs_list", {S(dir_.string())});
    const DawList& items = *r.value.as_list();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < items.size(); i += 3) names.push_back(*items[i].as_str());
    // The sort compares lower-cased names byte by byte: "a.wav" comes before "alink" because '.'
    // is below 'l', "b.wav" before "bad" because '.' is below 'a', and the name starting with byte
    // C3 follows the ASCII ones.
    EXPECT_EQ(names, (std::vector<std::string>{"Drums", "A.wav", "aLink", "b.wav",
                                               "bad\xEF\xBF\xBD.wav", "\xC3\x89t\xC3\xA9.wav"}));
    // The list is flat, three values an entry: name, folder flag, size. Index 1 is the flag of
    // "Drums", 4 and 5 are the flag and size of "A.wav", 7 is the flag of "aLink".
    EXPECT_EQ(*items[1].as_num(), 1);
    EXPECT_EQ(*items[4].as_num(), 0);
    EXPECT_EQ(*items[5].as_num(), 1);  // A.wav's size
    EXPECT_EQ(*items[7].as_num(), 0) << "a link to a folder lists as no folder";
    for (const std::string& missing : {path("none"), path("b.wav"), std::string("/dev/zero")})
        EXPECT_TRUE(list_of(call(*state, "fs_list", {S(missing)})).empty()) << missing;
    // The listing reads the link itself while this test for a folder reads its target, so the same
    // link answers 0 there and 1 here.
    EXPECT_EQ(n("fs_is_dir", {S(path("aLink"))}), 1) << "links followed";
    EXPECT_EQ(n("fs_is_dir", {S(path("b.wav"))}), 0);
}

// A large folder's entries are read in batches side by side: every entry keeps its own flag and
// size, and the order is the same as for a small one.
TEST_F(FileBuiltins, ALargeFolderListsEveryEntryWithItsOwnMetadata) {
    // At 512 entries a batch this makes three batches: 512, 512 and 276.
    constexpr int kCount = 1300;
    for (int i = 0; i < kCount; ++i) {
        // Odd numbers get a capital letter and even ones none, so a sort that minded case would
        // split them into two runs. The four-digit padding makes text order equal number order.
        const std::string name = fmt::format("{}{:04}", i % 2 ? "Take " : "take ", i);
        if (i % 100 == 0)
            fs::create_directory(path(name));
        else
            write(name, std::string(static_cast<std::size_t>(i % 7), 'x'));
    }
    const auto r = call(*state, "fs_list", {S(dir_.string())});
    const DawList& items = *r.value.as_list();
    ASSERT_EQ(items.size(), 3u * kCount);
    for (std::size_t k = 0; k < kCount; ++k) {
        const std::string& name = *items[3 * k].as_str();
        // Skips the five characters of "take " or "Take "; the number left tells which flag and
        // size the entry must carry.
        const int i = std::stoi(name.substr(5));
        const bool folder = i % 100 == 0;
        EXPECT_EQ(*items[3 * k + 1].as_num(), folder ? 1 : 0) << name;
        // A folder's own size depends on the file system, so only file sizes are compared.
        if (!folder) {
            EXPECT_EQ(*items[3 * k + 2].as_num(), i % 7) << name;
        }
        // The folders are 0, 100, up to 1200, thirteen in all, which is 1300 / 100; they fill
        // places 0 to 12.
        EXPECT_EQ(k < kCount / 100, folder) << "folders first: " << name;
        // Numbers rise within the folders and within the files, but not across the border, where
        // folder 1200 is followed by file 1; that one pair is left out.
        if (k > 0 && (k < kCount / 100) == (k - 1 < kCount / 100)) {
            EXPECT_LT(std::stoi(items[3 * (k - 1)].as_str()->substr(5)), i) << name;
        }
    }
}

TEST_F(FileBuiltins, PathsTakenApartAndJoined) {
    // The parent is the text up to the end of the last component but one. In "a/./b" the inner "."
    // is no component, which leaves "a"; in "./a" the leading "." is one, which leaves "."; "/"
    // has a single component and so no parent.
    const std::pair<const char*, const char*> parents[] = {
        {"a/b/c.wav", "a/b"}, {"a/b/", "a"},  {"/a", "/"},  {"c.wav", ""},  {"/", ""}, {"", ""},
        {"a//b", "a"},        {"a/./b", "a"}, {"./a", "."}, {"a/b/.", "a"},
    };
    for (auto [p, want] : parents) EXPECT_EQ(s("fs_parent", {S(p)}), want) << p;
    // Joining works on the text alone: an absolute second part replaces the first, and ".." is
    // kept as written.
    const std::tuple<const char*, const char*, const char*> joins[] = {
        {"samples", "/abs/x.wav", "/abs/x.wav"},
        {"", "x", "x"},
        {"a/", "b", "a/b"},
        {"a", "b", "a/b"},
        {"a", "../b", "a/../b"},
    };
    for (auto [base, part, want] : joins) EXPECT_EQ(s("fs_join", {S(base), S(part)}), want);
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(s("fs_cwd"), cwd);
    // Empty and "." components vanish, ".." stays, and a trailing slash survives. Exactly two
    // leading slashes are kept, while three shrink to one.
    const std::pair<std::string, std::string> absolute[] = {
        {"", ""},
        {"x.sf2", cwd + "/x.sf2"},
        {"./a//b/./c/", cwd + "/a/b/c/"},
        {"/a/../b", "/a/../b"},
        {"//net/x", "//net/x"},
        {"///x", "/x"},
        {"-rf", cwd + "/-rf"},
    };
    for (const auto& [p, want] : absolute) EXPECT_EQ(path_absolute(p), want) << p;
}

TEST_F(FileBuiltins, HomeFromUserProfileThenHome) {
    // Both are put back as they were, set or not, when the test ends.
    const platform::ScopedEnv keep_home("HOME", "/home/x");
    const platform::ScopedEnv keep_profile("USERPROFILE", nullptr);
    EXPECT_EQ(s("fs_home"), "/home/x");
    ::setenv("USERPROFILE", "/profile", 1);
    // With both variables set, USERPROFILE wins over HOME.
    EXPECT_EQ(s("fs_home"), "/profile");
    ::setenv("USERPROFILE", "/bad\xFF", 1);  // not valid Unicode: skipped
    EXPECT_EQ(s("fs_home"), "/home/x");
    ::unsetenv("USERPROFILE");
    ::unsetenv("HOME");
    EXPECT_EQ(s("fs_home"), "");
}

TEST_F(FileBuiltins, CopyingReplacesContentsAndKeepsAFileOntoItselfWhole) {
    write("a.wav", "source bytes");
    ::chmod(path("a.wav").c_str(), 0640);
    // Longer than the 12 bytes copied over it, so a target that was not emptied first would show
    // its old tail.
    write("b.wav", "an older and longer text");
    EXPECT_EQ(n("fs_copy", {S(path("a.wav")), S(path("b.wav"))}), 1);
    std::ifstream in(path("b.wav"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "source bytes");
    struct stat st {};
    ::stat(path("b.wav").c_str(), &st);
    // The mode is set on the open file after the copy, so neither the target's old mode nor the
    // umask shows in it.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The same file under another name: refused, not truncated.
    const std::string again = dir_.string() + "/./a.wav";
    EXPECT_EQ(n("fs_copy", {S(path("a.wav")), S(again)}), 0);
    // Another name for the same inode: comparing paths would not notice it, comparing device and
    // inode does.
    fs::create_hard_link(path("a.wav"), path("hard.wav"));
    EXPECT_EQ(n("fs_copy", {S(path("hard.wav")), S(path("a.wav"))}), 0);
    // Still the 12 bytes of "source bytes", so neither refused copy emptied the file.
    EXPECT_EQ(fs::file_size(path("a.wav")), 12u);
    fs::create_directory(path("dir"));
    EXPECT_EQ(n("fs_copy", {S(path("dir")), S(path("c.wav"))}), 0);
    EXPECT_EQ(n("fs_copy", {S("/dev/zero"), S(path("z.wav"))}), 0) << "not a regular file";
    EXPECT_EQ(n("fs_copy", {S(path("a.wav")), S(path("dir"))}), 0);
    EXPECT_EQ(n("fs_copy", {S(path("none")), S(path("c.wav"))}), 0);
}

TEST_F(FileBuiltins, DeletingRemovesTreesButNeverFollowsALink) {
    fs::create_directories(path("keep/inner"));
    write("keep/inner/precious.wav", "x");
    fs::create_directories(path("tree/a/b"));
    write("tree/a/b/f.wav", "x");
    // One link lies inside the tree and one is deleted directly; both lead to "keep", whose file
    // must outlive both deletions.
    fs::create_symlink(path("keep"), path("tree/a/to_keep"));
    fs::create_symlink(path("keep"), path("link"));
    EXPECT_EQ(n("fs_delete", {S(path("link"))}), 1);
    EXPECT_TRUE(fs::exists(path("keep/inner/precious.wav")));
    EXPECT_EQ(n("fs_delete", {S(path("tree"))}), 1);
    EXPECT_FALSE(fs::exists(path("tree")));
    EXPECT_TRUE(fs::exists(path("keep/inner/precious.wav")));
    // Different spellings of the root folder, recognised by device and inode rather than by text.
    for (const char* root : {"/", "//", "/.", "/../.."}) EXPECT_EQ(n("fs_delete", {S(root)}), 0);
    EXPECT_EQ(n("fs_delete", {S(path("missing"))}), 0);
    EXPECT_EQ(n("fs_delete", {S("")}), 0);
}

TEST_F(FileBuiltins, MakingFolders) {
    EXPECT_EQ(n("fs_mkdir", {S(path("x/y/z"))}), 1);
    // The answer tells whether the folder is there afterwards, not whether this call made it.
    EXPECT_EQ(n("fs_mkdir", {S(path("x/y/z"))}), 1) << "existing";
    write("file", "");
    EXPECT_EQ(n("fs_mkdir", {S(path("file/sub"))}), 0);
    EXPECT_EQ(n("fs_mkdir", {S("")}), 0);
}

TEST_F(FileBuiltins, RevealStartsTheOpenerWithOneAbsolutePathAndReapsIt) {
    fs::create_directory(path("bin"));
    std::ofstream(path("bin/xdg-open"))
        << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> \"$(dirname \"$0\")/calls\"\n";
    ::chmod(path("bin/xdg-open").c_str(), 0755);
    const std::string keep_path = std::getenv("PATH");
    ::setenv("PATH", (path("bin") + ":" + keep_path).c_str(), 1);
    const std::string keep_cwd = fs::current_path().string();
    fs::current_path(dir_);
    // More calls than the 32 openers allowed at once, so some may be dropped, depending on how
    // fast the openers end.
    for (int i = 0; i < 100; ++i) call(*state, "fs_reveal", {S("-x.wav")});
    // Every opener ends and is reaped: no child of ours stays, zombie or not.
    bool all_gone = false;
    // Up to 500 looks 10 ms apart, about five seconds, before the test gives up.
    for (int i = 0; i < 500 && !all_gone; ++i) {
        siginfo_t info{};  // looked at, not reaped: the openers' own handles reap them
        all_gone = ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
        if (!all_gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fs::current_path(keep_cwd);
    ::setenv("PATH", keep_path.c_str(), 1);
    EXPECT_TRUE(all_gone);
    std::ifstream calls(path("bin/calls"));
    std::string line;
    int count = 0;
    while (std::getline(calls, line)) {
        ++count;
        // One argument, made absolute from the working folder, so the leading "-" can no longer
        // pass for an option.
        EXPECT_EQ(line, "1|" + dir_.string() + "/-x.wav");
    }
    // Dropped reveals write no line, so only the bounds are certain: at least one and at most 100.
    EXPECT_GT(count, 0);
    EXPECT_LE(count, 100);
}

}  // namespace
}  // namespace zunt::daw
