#include "zunt/fonts/stroke_font.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace zunt::fonts {
namespace {

TEST(StrokeFont, Glyphs) {
    EXPECT_TRUE(stroke_glyph(U' ').empty());
    const auto a = stroke_glyph(U'A');
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[2], (StrokeSegment{0.26f, 0.5f, 0.74f, 0.5f}));
    EXPECT_EQ(stroke_glyph(U'a').data(), a.data());
    EXPECT_TRUE(std::ranges::equal(stroke_glyph(U'5'), stroke_glyph(U'S')));
    // Characters without a glyph of their own share the box.
    const auto box = stroke_glyph(U'"');
    ASSERT_EQ(box.size(), 4u);
    EXPECT_EQ(box[0], (StrokeSegment{0.12f, 0.25f, 0.88f, 0.25f}));
    for (char32_t c : {U'\n', U'{', U'\u00e9', U'\u4e2d'})
        EXPECT_EQ(stroke_glyph(c).data(), box.data());
    int with_glyph = 0;
    for (char32_t c = 0x21; c < 0x7f; ++c) with_glyph += stroke_glyph(c).data() != box.data();
    EXPECT_EQ(with_glyph, 49 + 26);  // the table's rows and the lower-case letters
}

TEST(StrokeFont, TextInCells) {
    // A cell 6.2 x 10 advancing 8.6: "ab" draws A at x 0 and B at x 8.6.
    const auto segs = stroke_text_segments("ab", 0, 0, {6.2f, 10, 8.6f});
    ASSERT_EQ(segs.size(), 3u + 5u);
    EXPECT_EQ(segs[0], (StrokeSegment{0.12f * 6.2f, 10, 0.5f * 6.2f, 0}));
    EXPECT_EQ(segs[3], (StrokeSegment{8.6f + 0.12f * 6.2f, 0, 8.6f + 0.12f * 6.2f, 10}));
    // One character, not two bytes; a space takes its cell and draws nothing.
    EXPECT_EQ(stroke_text_segments("\xC3\xA9", 0, 0, {1, 1, 1}).size(), 4u);
    const auto spaced = stroke_text_segments(" -", 5, 7, {1, 2, 3});
    ASSERT_EQ(spaced.size(), 1u);
    EXPECT_EQ(spaced[0], (StrokeSegment{8.12f, 8, 8.88f, 8}));
}

}  // namespace
}  // namespace zunt::fonts
