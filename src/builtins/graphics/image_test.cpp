/*
 * Drives the image builtins through short scripts and compares the outcome, a value as text or an
 * error message. The drawing tests go through a helper that paints on a small canvas in a new
 * interpreter and returns its pixels. The file tests keep one interpreter, `st_`, for a whole
 * test, so an image made by one script keeps its number in the next.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builtins/family_test.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "builtins/graphics/image_record.hpp"
#include "builtins/script_dir_fixture.hpp"
#include "zunt/image/image_codec.hpp"

namespace zunt {

using namespace image;

namespace {
using namespace family_test;
namespace fs = std::filesystem;

TEST(ImageBuiltins, CreateQueryAndPixels) {
    // Each script starts without images, so its first image is number 0. Sides that are not at
    // least 1 become 1. Channels are cut and clamped: 300 gives 255, -4 gives 0, 12.9 gives 12,
    // and an omitted alpha is 255, while an untouched pixel has alpha 0. Column 4 of a 4 wide
    // image is already outside, so that write is ignored. The error cases have no image at all:
    // arguments are converted before the image is looked up.
    const Case cases[] = {
        {"[image_new(), image_new(0, -5), image_new(3, 2), image_new(0 / 0, 2)]",
         ok("[0, 1, 2, 3]")},
        {"bind i = image_new(4, 3)\n"
         "bind out = [image_width(i), image_height(i), image_width(7), image_width(-1), "
         "image_height()]\nout",
         ok("[4, 3, 0, 0, 0]")},
        {"bind i = image_new(2, 2)\nimage_set_pixel(i, 1, 1, 300, -4, 12.9)\n"
         "bind out = [image_pixel_r(i, 1, 1), image_pixel_g(i, 1, 1), image_pixel_b(i, 1, 1), "
         "image_pixel_a(i, 1, 1), image_pixel_a(i, 0, 0)]\nout",
         ok("[255, 0, 12, 255, 0]")},
        {"bind i = image_new(4, 4)\nimage_set_pixel(i, 3, 0, 9, 9, 9, 0 / 0)\n"
         "image_set_pixel(i, 4, 0, 1, 1, 1)\nimage_set_pixel(i, 0, -1, 1, 1, 1)\n"
         "bind out = [image_pixel_r(i, 3, 0), image_pixel_a(i, 3, 0), image_pixel_r(i, 5, 0), "
         "image_pixel_r(i, -1, 0), image_pixel_r(9, 0, 0), image_pixel_r()]\nout",
         ok("[9, 0, 0, 0, 0, 0]")},
        // Beyond the byte limit, or a product that would overflow, the builtin answers -1.
        {"[image_new(100000, 100000), image_new(4294967296, 4294967296), image_new(1, 1)]",
         ok("[-1, -1, 0]")},
        {"image_set_pixel(0, \"x\")", err("cannot convert 'x' to number")},
        {"image_pixel_g(0, 0, \"y\")", err("cannot convert 'y' to number")},
        {"image_new(\"w\")", err("cannot convert 'w' to number")},
        {"image_width(\"n\")", err("cannot convert 'n' to number")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

// A 2 x 2 image, red at the top left, drawn by `call` onto a 4 x 4 canvas of 0x000010.
std::vector<std::uint32_t> drawn(const std::string& call) {
    Interp st;
    gfx_of(st).width = gfx_of(st).height = 4;
    // The buffer has to hold width times height pixels, 4 * 4 = 16, since drawing is given all
    // three together.
    gfx_of(st).framebuffer.assign(16, 0x000010);
    // `call` can use `i`. The other three pixels keep alpha 0, so only the red one can show.
    const Outcome o =
        eval_in(st, "bind i = image_new(2, 2)\nimage_set_pixel(i, 0, 0, 255, 0, 0)\n" + call);
    EXPECT_FALSE(o.error) << call << ": " << o.text;
    return gfx_of(st).framebuffer;
}

TEST(ImageBuiltins, DrawArgumentsSelectClipAndOpacity) {
    // The expected canvases are listed row by row, four pixels to a row.
    constexpr std::uint32_t R = 0xff0000, B = 0x000010;
    // Scaled 2x: red top-left block, transparent pixels leave the canvas alone.
    EXPECT_EQ(drawn("image_draw(i, 0, 0, 4, 4)"),
              (std::vector<std::uint32_t>{R, R, B, B, R, R, B, B, B, B, B, B, B, B, B, B}));
    // Arguments 6 to 8 are not even read without the ninth.
    EXPECT_EQ(drawn("image_draw(i, 0, 0, 4, 4, \"a\", \"b\", \"c\")"),
              drawn("image_draw(i, 0, 0, 4, 4)"));
    // This clip leaves one pixel of the red block, column 1 of row 1, at index 1 * 4 + 1 = 5.
    EXPECT_EQ(drawn("image_draw(i, 0, 0, 4, 4, 1, 1, 1, 1)"),
              (std::vector<std::uint32_t>{B, B, B, B, B, R, B, B, B, B, B, B, B, B, B, B}));
    EXPECT_EQ(drawn("image_draw(i, 0, 0, 4, 4, 0, 0, 4, 4, 0)"), std::vector<std::uint32_t>(16, B));
    // 0.5 * 255 = 127.5 rounds to 128, so red becomes 0x80; the canvas blue, 16, keeps 127/255 of
    // itself, 7.97, and ends as 7.
    EXPECT_EQ(drawn("image_draw(i, 0, 0, 4, 4, 0, 0, 4, 4, 0.5)")[0], 0x800007u);  // k = 128
    // Width and height default to 0, so the image covers no pixel.
    EXPECT_EQ(drawn("image_draw(i, 0, 0)"), std::vector<std::uint32_t>(16, B));
    EXPECT_EQ(drawn("image_draw(7, 0, 0, 4, 4)"), std::vector<std::uint32_t>(16, B));
    // No canvas: nothing to draw into, no failure.
    EXPECT_EQ(eval("bind i = image_new(2, 2)\nimage_draw(i, 0, 0, 4, 4)"), ok("()"));
    // Opacity is converted before the image lookup, so the error appears although image 0 does not
    // exist.
    EXPECT_EQ(eval("image_draw(0, 0, 0, 4, 4, 0, 0, 4, 4, \"o\")"),
              err("cannot convert 'o' to number"));
}

using ImageFiles = ScriptDirTest;

// The first script saves image 0 and the second loads it back as image 1. Of the other saves, one
// has a file type that is not written and two name no image, as a missing number counts as -1.
TEST_F(ImageFiles, SaveIntoNewFoldersAndLoadBack) {
    EXPECT_EQ(
        run("bind i = image_new(2, 1)\nimage_set_pixel(i, 1, 0, 10, 20, 30, 40)\n"
            "bind out = [image_save(i, dir + \"/a/b/pic.png\"), image_save(i, dir + \"/pic.gif\"), "
            "image_save(-1, dir + \"/x.png\"), image_save()]\nout"),
        ok("[1, -1, -1, -1]"));
    EXPECT_TRUE(fs::is_regular_file(dir_ / "a/b/pic.png"));
    EXPECT_FALSE(fs::exists(dir_ / "pic.gif"));
    // Backslashes in a load path are folder separators.
    EXPECT_EQ(run("bind j = image_load(dir + \"\\\\a\\\\b\\\\pic.png\")\n"
                  "bind out = [j, image_width(j), image_pixel_r(j, 1, 0), image_pixel_a(j, 1, 0), "
                  "image_pixel_a(j, 0, 0)]\nout"),
              ok("[1, 2, 10, 40, 0]"));
    // Stops the test on a wrong count, before the two images are indexed below.
    ASSERT_EQ(images_of(st_).size(), 2u);
    EXPECT_EQ(images_of(st_)[0].pixels, images_of(st_)[1].pixels);
}

TEST_F(ImageFiles, LoadReportsAndRetriesBelowTheModuleFolder) {
    // Written through the codec directly, so the interpreter's image list stays empty and the
    // first successful load gets number 0.
    ASSERT_TRUE(image_encode(*image_blank(3, 1), path("pic.png")));
    testing::internal::CaptureStderr();
    // Without a module folder the name is tried only as given, and the file in the test folder is
    // not found.
    EXPECT_EQ(run("image_load(\"pic.png\")"), ok("-1"));
    EXPECT_EQ(run("image_load(\"sub\\\\none.png\")"), ok("-1"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "image_load failed (pic.png): No such file or directory\n"
              "image_load failed (sub/none.png): No such file or directory\n");
    // From here a name that fails as given is tried again below this folder.
    st_.module_folder = dir_.string();
    EXPECT_EQ(run("bind i = image_load(\"pic.png\")\nbind out = [i, image_width(i)]\nout"),
              ok("[0, 3]"));
}

TEST_F(ImageFiles, ReplaceKeepsTheNumberAndFailsQuietly) {
    ASSERT_TRUE(image_encode(*image_blank(5, 7), path("big.png")));
    // This file exists but cannot be decoded, so the replacement fails after the image number was
    // accepted.
    std::ofstream(path("bad.png")) << "not a picture";
    testing::internal::CaptureStderr();
    // A failed replacement leaves the old image whole, so its width is still 2. The last one puts
    // the 5 x 7 picture under the same number.
    EXPECT_EQ(run("bind i = image_new(2, 2)\n"
                  "bind out = [image_replace(i, dir + \"/bad.png\"), image_width(i), "
                  "image_replace(3, dir + \"/big.png\"), image_replace(), "
                  "image_replace(i, dir + \"\\\\big.png\"), image_width(i), image_height(i)]\nout"),
              ok("[-1, 2, -1, -1, 1, 5, 7]"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace zunt
