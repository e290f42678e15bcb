// Screenshots and recorded frames, written into a scratch working directory.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "builtins/family_test.hpp"
#include "builtins/graphics/capture_record.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "builtins/graphics/window_test_support.hpp"

namespace zunt {
namespace {

using namespace family_test;
using namespace window_test;

// Reads the whole file as bytes. Binary mode keeps pixel data from being altered as line ends, and
// a file that cannot be opened gives an empty string.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Sets size and pixels without checking that `px` holds w * h words, so each caller has to match
// them.
void canvas(Interp& st, std::size_t w, std::size_t h, std::vector<std::uint32_t> px) {
    gfx_of(st).width = w, gfx_of(st).height = h;
    gfx_of(st).framebuffer = std::move(px);
}

TEST(CaptureBuiltins, RecordedFramesAreNumberedPpms) {
    ScratchDir dir;
    Interp st;
    canvas(st, 2, 1, {0x01abcdef, 0xff102030});  // mark and high bits dropped
    EXPECT_EQ(eval_in(st, "[record_frame(), record_frame(), record_frame(), record_count()]"),
              ok("[0, 1, 2, 3]"));
    // The third frame has index 2. Its 17 bytes are an 11-byte header and two pixels of three
    // bytes, red first.
    EXPECT_EQ(file_text("recordings/frame_00002.ppm"),
              std::string("P6\n2 1\n255\n\xab\xcd\xef\x10\x20\x30", 17));
    // Jumps the counter past five digits: the padding in the file name is a minimum width, so
    // 100000 keeps all six.
    record_of<CaptureRecord>(st).frames = 100000;
    EXPECT_EQ(eval_in(st, "record_frame()"), ok("100000"));
    EXPECT_TRUE(std::filesystem::exists("recordings/frame_100000.ppm"));
}

TEST(CaptureBuiltins, EmptyCanvasRecordsOnlyTheHeader) {
    ScratchDir dir;
    Interp st;
    EXPECT_EQ(eval_in(st, "record_frame()"), ok("0"));
    EXPECT_EQ(file_text("recordings/frame_00000.ppm"), "P6\n0 0\n255\n");
}

TEST(CaptureBuiltins, FailedWritesAreReportedAndNotCounted) {
    ScratchDir dir;
    Interp st;
    canvas(st, 1, 1, {0});
    // Plain files under both folder names make creating the folders fail, and then every write
    // inside them.
    std::ofstream("recordings") << "a file where the folder should be";
    std::ofstream("screenshots") << "same";
    // The failed frame returns before the counter moves, so the count stays 0. The empty
    // screenshot path prints as nothing before the bracket.
    EXPECT_EQ(eval_in(st, "[record_frame(), record_count(), screenshot()]"), ok("[-1, 0, ]"));
}

TEST(CaptureBuiltins, ScreenshotPathAndImage) {
    ScratchDir dir;
    Interp st;
    canvas(st, 3, 2, {0x01ff0000, 0x00ff00, 0x0000ff, 0, 0xffffff, 0x808080});
    Outcome shot = eval_in(st, "screenshot(\"boss fight!\")");
    ASSERT_FALSE(shot.error);
    EXPECT_TRUE(shot.text.starts_with("screenshots/ss_")) << shot.text;
    // The space and the exclamation mark each become an underscore, and the separator before the
    // size adds the second one at the end.
    EXPECT_TRUE(shot.text.ends_with("_boss_fight__3x2.png")) << shot.text;
    const std::string png = file_text(shot.text);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // IHDR: width 3, height 2, 8 bits, colour type 2 (RGB).
    EXPECT_EQ(png.substr(16, 10), std::string("\0\0\0\3\0\0\0\2\x08\x02", 10));
    EXPECT_TRUE(eval_in(st, "screenshot()").text.ends_with("_game_3x2.png"));
    Interp empty;  // a 0 x 0 canvas is no image
    EXPECT_EQ(eval_in(empty, "screenshot()"), ok(""));
}

}  // namespace
}  // namespace zunt
