/*
 * Compares placed text with glyphs fetched one at a time from the same font. The fixture loads the
 * font anew for each test, and the expected positions are worked out from each glyph's points, the
 * sum of the advances before it and the font's ascender. The second test covers the form that
 * returns glyphs without placing them.
 */
#include "zunt/fonts/text_layout.hpp"

#include <gtest/gtest.h>

#include "zunt/fonts/test_font.hpp"

namespace zunt::fonts {
namespace {
using namespace test;

class TextLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        auto f = vfont_load(kDejaVuSans);
        ASSERT_TRUE(f.has_value()) << f.error();
        font = std::move(*f);
    }
    // Members are constructed before SetUp runs, so the directory exists before the font is
    // loaded.
    ScratchDir dir;
    VFont font;
};

TEST_F(TextLayout, PlacesGlyphsByTheirAdvances) {
    const float x = 10, y = 20, size = 32;
    const TextContours t = vfont_text_contours(font, "A\nB", x, y, size);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_TRUE(t[1].empty());  // the line feed is an ordinary character without contours
    float pen = 0;
    const char32_t chars[] = {U'A', U'\n', U'B'};
    for (std::size_t i = 0; i < 3; ++i) {
        // This must be the tolerance the layout derives from the size; another one could give
        // curves a different number of points.
        const GlyphContours g = vfont_glyph_sized(font, chars[i], 0.3f / size);
        ASSERT_EQ(t[i].size(), g.polygons.size());
        for (std::size_t p = 0; p < g.polygons.size(); ++p)
            for (std::size_t k = 0; k < g.polygons[p].size(); ++k) {
                const EmPoint q = g.polygons[p][k];
                // Exact comparison works because the expected value repeats the layout's
                // arithmetic in the same order.
                EXPECT_EQ(t[i][p][k],
                          (EmPoint{(q[0] + pen) * size + x, (font.ascender - q[1]) * size + y}));
            }
        pen += g.advance;
    }
    // The flat form is the same polygons in one list.
    std::vector<Polygon> joined;
    for (const auto& c : t) joined.insert(joined.end(), c.begin(), c.end());
    EXPECT_EQ(vfont_text_contours_flat(font, "A\nB", x, y, size), joined);
    EXPECT_TRUE(vfont_text_contours(font, "", x, y, size).empty());
}

TEST_F(TextLayout, GlyphsUnplaced) {
    const auto glyphs = vfont_text_glyphs(font, "O\xC3\xA9 ", 0.01f);
    ASSERT_EQ(glyphs.size(), 3u);
    const char32_t chars[] = {U'O', U'\u00e9', U' '};
    for (std::size_t i = 0; i < 3; ++i) {
        const GlyphContours want = vfont_glyph_sized(font, chars[i], 0.01f);
        EXPECT_EQ(glyphs[i].polygons, want.polygons);
        EXPECT_EQ(glyphs[i].advance, want.advance);
    }
    EXPECT_EQ(glyphs[0].polygons.size(), 2u);
    EXPECT_TRUE(glyphs[2].polygons.empty());
    // The cache key holds the tolerance in steps of 0.00001, so 0.01 becomes 1000. Finding it
    // shows that the tolerance was passed on unscaled.
    EXPECT_TRUE(font.sized.contains(std::uint64_t{U'O'} << 32 | 1000));
}

}  // namespace
}  // namespace zunt::fonts
