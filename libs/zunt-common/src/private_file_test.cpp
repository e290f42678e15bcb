/*
 * Exercises private files on a real temporary folder: which paths a read accepts and with what
 * errno it refuses the others, and that creation sets the modes, keeps an existing file and leaves
 * no temporary file.
 */
#include "zunt/common/private_file.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "zunt/common/test_dir.hpp"

namespace zunt {
namespace {

namespace fs = std::filesystem;

class PrivateFile : public TempDirTest {};

TEST_F(PrivateFile, ReadsOnlySmallRegularFiles) {
    std::ofstream(path("four")) << "abcd";
    ::mkfifo(path("fifo").c_str(), 0600);
    fs::create_directory(path("folder"));
    struct Case {
        std::string path;
        int err;  // 0: read
    } const cases[] = {
        {path("four"), 0},        {path("missing"), ENOENT}, {path("folder"), EISDIR},
        {path("fifo"), EINVAL},   {"/dev/zero", EINVAL},
    };
    for (const auto& c : cases) {
        // The limit equals the size of "four", so a file that just fits must be read. The FIFO has
        // no writer, so an open that waited would hang the test here.
        auto got = read_private_file(c.path, 4);
        if (c.err == 0) {
            ASSERT_TRUE(got) << c.path;
            EXPECT_EQ(*got, "abcd");
        } else {
            ASSERT_FALSE(got) << c.path;
            EXPECT_EQ(got.error(), c.err) << c.path;
        }
    }
    // One byte less than the file's size is enough to refuse it.
    auto over = read_private_file(path("four"), 3);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), EFBIG);
}

TEST_F(PrivateFile, CreatesOnlyNewFilesLeavingNothingBehind) {
    const std::string key = path("keys/a/key");
    make_parent_folders(key, 0700);
    struct stat st {};
    ASSERT_EQ(::stat(path("keys/a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_TRUE(create_private_file(key, "secret"));
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(*read_private_file(key, 64), "secret");

    auto again = create_private_file(key, "other");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), EEXIST);
    // The refused second creation must leave the first contents in place.
    EXPECT_EQ(*read_private_file(key, 64), "secret");

    auto nowhere = create_private_file(path("none/key"), "x");
    ASSERT_FALSE(nowhere);
    // Creation does not make missing parent folders; that takes a call to make_parent_folders
    // first.
    EXPECT_EQ(nowhere.error(), ENOENT);
    // Only the key itself remains, so both the successful and the refused creation removed their
    // temporary files.
    EXPECT_EQ(std::distance(fs::directory_iterator(path("keys/a")), fs::directory_iterator{}), 1);
}

}  // namespace
}  // namespace zunt
