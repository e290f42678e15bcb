#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "builtins/family_test.hpp"
#include "builtins/graphics/font_record.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "runtime/builtins.hpp"
#include "zunt/fonts/test_font.hpp"
#include "zunt/raster/test_canvas.hpp"

namespace zunt {

using namespace raster;

namespace {
using namespace family_test;
namespace fs = std::filesystem;
namespace gt = fonts::test;

// A runtime state with DejaVu Sans as font 0 and a black 240 x 80 canvas, in a scratch folder.
class FontBuiltins : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(run(std::string("font_load(\"") + gt::kDejaVuSans + "\")"), ok("0"));
        gfx_of(st) = blank_canvas(240, 80);
        gfx_of(st).color = 0x123456;
    }
    Outcome run(const std::string& body) { return eval_in(st, body); }
    // Pixels that are not black.
    std::size_t painted() {
        return static_cast<std::size_t>(std::count_if(gfx_of(st).framebuffer.begin(),
                                                      gfx_of(st).framebuffer.end(),
                                                      [](std::uint32_t p) { return p != 0; }));
    }
    gt::ScratchDir dir;
    Interp st;
};

TEST_F(FontBuiltins, Load) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run("font_load(\"nope.ttf\")"), ok("-1"));
    EXPECT_EQ(run("加载字体(\"nope.ttf\")"), ok("-1"));  // a second call tries again
    gt::write_file("notes.ttf", "plain text\n");
    EXPECT_EQ(run("font_load(\"notes.ttf\")"), ok("-1"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "font_load failed (nope.ttf): nope.ttf: No such file or directory (os error 2)\n"
              "font_load failed (nope.ttf): nope.ttf: No such file or directory (os error 2)\n"
              "font_load failed (notes.ttf): UnknownMagic\n");
    EXPECT_EQ(run(std::string("font_load(\"") + gt::kDejaVuSans + "\", 0)"), ok("1"));
    EXPECT_EQ(run(std::string("font_load(\"") + gt::kDejaVuSans + "\", -700)"), ok("2"));
    EXPECT_EQ(run(std::string("font_load(\"") + gt::kDejaVuSans + "\", 700.5)"), ok("3"));
    EXPECT_FALSE(fonts_of(st)[1].weight || fonts_of(st)[2].weight);
    EXPECT_EQ(fonts_of(st)[3].weight, 700.5f);
    EXPECT_EQ(run("font_load(\"x.ttf\", \"heavy\")"), err("cannot convert 'heavy' to number"));

    // A file below the module folder loads on the second attempt.
    fs::create_directories("mod/fonts");
    fs::copy_file(gt::kDejaVuSans, "mod/fonts/Sans.ttf");
    st.module_folder = (dir.path() / "mod").string();
    EXPECT_EQ(run("font_load(\"fonts/Sans.ttf\")"), ok("4"));
    EXPECT_EQ(fonts_of(st)[4].name, "Sans");
}

TEST_F(FontBuiltins, Measures) {
    const Case cases[] = {
        {"font_width()", ok("0")},
        {"abs(font_width(0, 16, \"ab\") - font_width(0, 16, \"a\") - font_width(0, 16, \"b\")) < "
         "0.00001",
         ok("true")},
        {"font_width(0, -16, \"ab\") == -font_width(0, 16, \"ab\")", ok("true")},
        {"font_width(1, 16, \"ab\")", ok("0")},
        {"font_width(-1, 16, \"ab\")", ok("0")},
        {"font_width(0, \"big\")", err("cannot convert 'big' to number")},
        {"font_advance(0, \"\") == font_advance(0, \" \")", ok("true")},
        {"font_advance(0, \"xyz\") == font_advance(0, \"x\")", ok("true")},
        {"font_advance(0, \"A\")", ok("0.68408203125")},  // 1401 / 2048 exactly
        {"font_advance(3, \"A\")", ok("0")},
        {"len(font_outline(0, \"O\"))", ok("2")},
        {"font_glyph_outline(5, \"O\")", ok("[]")},
        {"font_outline(0, \"\xF3\xB0\x80\x80\")", ok("[]")},  // a character DejaVu lacks
        {"font_outline(0, \" \")", ok("[]")},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.body), c.want) << c.body;
}

TEST_F(FontBuiltins, OutlinesAreExactTheFirstTimeAndFromTheCache) {
    // H has straight sides only, so its points are the font's own: whole units over 2048.
    const Outcome first = run("font_outline(0, \"H\")");
    ASSERT_FALSE(first.error);
    std::string numbers = first.text;
    std::replace_if(
        numbers.begin(), numbers.end(), [](char c) { return c == '[' || c == ']' || c == ','; },
        ' ');
    std::istringstream in(numbers);
    std::size_t count = 0;
    for (double v; in >> v; ++count) EXPECT_EQ(v * 2048, std::round(v * 2048)) << v;
    EXPECT_GT(count, 20u);
    // A later run reads the glyph cache file that the first one wrote, and answers the same.
    Interp later;
    ASSERT_EQ(eval_in(later, std::string("font_load(\"") + gt::kDejaVuSans + "\")"), ok("0"));
    EXPECT_EQ(eval_in(later, "font_outline(0, \"H\")"), first);
}

TEST_F(FontBuiltins, OutlineTolerances) {
    // Without a tolerance 0.01 (key 1000); 0 and below become 0.0001 (key 10).
    ASSERT_FALSE(run("font_outline(0, \"O\")").error);
    ASSERT_FALSE(run("font_outline(0, \"O\", 0)").error);
    ASSERT_FALSE(run("font_outline(0, \"O\", -1)").error);
    const auto& sized = fonts_of(st)[0].sized;
    EXPECT_EQ(sized.size(), 2u);
    EXPECT_TRUE(sized.contains(std::uint64_t{U'O'} << 32 | 1000));
    EXPECT_TRUE(sized.contains(std::uint64_t{U'O'} << 32 | 10));
    // Each contour is a closed flat list x0, y0, x1, y1, ... in em, y up.
    EXPECT_EQ(run("bind c = font_outline(0, \"O\")[0]\n"
                  "to_str([len(c) % 2, c[0] == c[len(c) - 2], c[1] == c[len(c) - 1]])"),
              ok("[0, true, true]"));
}

TEST_F(FontBuiltins, DrawingChecksFontAndSize) {
    const char* nothing[] = {
        "font_text_fill(0, 10, 10, 0, \"Hello\")",
        "font_text_fill(0, 10, 10, -5, \"Hello\")",
        "font_text_fill(0, 10, 10, \"1e-50\", \"Hello\")",
        "font_text_fill(-1, 10, 10, 32, \"Hello\")",
        "font_text_fill(1, 10, 10, 32, \"Hello\")",
        "font_text_fill(0, 10, 10, 32, \"\")",
        "font_text(0, 10, 10, 0, \"Hello\")",
        "font_text(7, 10, 10, 32, \"Hello\")",
    };
    for (const char* body : nothing) {
        ASSERT_EQ(run(body), ok("()")) << body;
        EXPECT_EQ(painted(), 0u) << body;
    }
    EXPECT_EQ(run("font_text(0, \"x\")"), err("cannot convert 'x' to number"));
}

TEST_F(FontBuiltins, FillAndOutline) {
    // Without font anti-aliasing every drawn pixel is the colour with the mark bit.
    ASSERT_EQ(run("font_text_fill(0, 10, 10, 32, \"Hello\")"), ok("()"));
    const std::size_t filled = painted();
    EXPECT_GT(filled, 300u);
    for (std::uint32_t p : gfx_of(st).framebuffer)
        EXPECT_TRUE(p == 0 || p == (0x123456u | 1u << 24));

    gfx_of(st) = blank_canvas(240, 80);
    gfx_of(st).color = 0x123456;
    ASSERT_EQ(run("font_text(0, 10, 10, 32, \"Hello\")"), ok("()"));
    EXPECT_GT(painted(), 100u);
    EXPECT_LT(painted(), filled);  // outlines only

    // With it, edges blend: some pixels lie between black and the colour.
    gfx_of(st) = blank_canvas(240, 80);
    gfx_of(st).color = 0xffffff;
    gfx_of(st).font_antialias = true;
    ASSERT_EQ(run("font_text_fill(0, 10, 10, 32, \"Hello\")"), ok("()"));
    const auto partial = std::count_if(gfx_of(st).framebuffer.begin(), gfx_of(st).framebuffer.end(),
                                       [](std::uint32_t p) {
                                           const std::uint32_t r = p >> 16 & 0xff;
                                           return r > 0 && r < 255;
                                       });
    EXPECT_GT(partial, 50);
}

TEST_F(FontBuiltins, LineFeedStaysOnTheLine) {
    ASSERT_EQ(run("font_text_fill(0, 0, 0, 32, \"A\\nA\")"), ok("()"));
    std::size_t lowest = 0;
    for (std::size_t i = 0; i < gfx_of(st).framebuffer.size(); ++i)
        if (gfx_of(st).framebuffer[i]) lowest = i / gfx_of(st).width;
    EXPECT_LT(lowest, 32u);
}

}  // namespace
}  // namespace zunt

namespace zunt {
namespace {

TEST_F(FontBuiltins, Text3dQueuesTheGlyphOutlines) {
    // "A" has two contours (the outer shape and the counter); "A A" queues twice that of "A".
    ASSERT_EQ(run("font_text_3d(0, 0, 0, 3, 1, 0, 0, 0, 1, 0, 1, \"A\")"), ok("()"));
    const std::size_t one = gfx_of(st).draw_list.cmds.size();
    EXPECT_GT(one, 2u);
    gfx_of(st).draw_list.cmds.clear();
    ASSERT_EQ(run("font_text_3d(0, 0, 0, 3, 1, 0, 0, 0, 1, 0, 1, \"A A\")"), ok("()"));
    EXPECT_EQ(gfx_of(st).draw_list.cmds.size(), 2 * one);
}

}  // namespace
}  // namespace zunt
