#include "zunt/body/body_file.hpp"

#include <gtest/gtest.h>

#include "zunt/common/test_dir.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::body {
namespace {

class BodyFile : public TempDirTest {};

TEST_F(BodyFile, ReplacesWholeAndKeepsTheFormerFileOnFailure) {
    const std::string path = this->path("a.json");
    ASSERT_TRUE(write_file_with_context(path, "first"));
    ASSERT_TRUE(write_file_with_context(path, "second"));
    EXPECT_EQ(*read_whole_file(path), "second");

    // A folder in the way: the message names the path and the system's text.
    const auto r = write_file_with_context(dir_.string(), "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), dir_.string() + ": Is a directory (os error 21)");
    EXPECT_EQ(*read_whole_file(path), "second");

    // Missing folders are made; a file standing where a folder should be fails the write.
    const std::string deep = this->path("x/y/b.obj");
    ASSERT_TRUE(write_file_with_context(deep, "v"));
    EXPECT_EQ(*read_whole_file(deep), "v");
    const auto blocked = write_file_with_context(this->path("a.json/c.obj"), "v");
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(blocked.error().starts_with(this->path("a.json/c.obj") + ": ")) << blocked.error();
}

}  // namespace
}  // namespace zunt::body
