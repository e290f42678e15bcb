// Line art: the text cell and advance, and the cuts of bevels and frames.
#include "zunt/ui/line_art.hpp"

#include <gtest/gtest.h>

namespace zunt::ui {
namespace {

TEST(UiLineArt, TextCellsAdvanceAndFoldCase) {
    const auto lower = text_segments(0, 0, 10, "ab");
    const auto upper = text_segments(0, 0, 10, "AB");
    ASSERT_EQ(lower, upper);
    ASSERT_EQ(lower.size(), 3u + 5u);
    EXPECT_NEAR(lower[0][0], 0.12f * 6.2f, 1e-5);  // A starts at the bottom-left of its cell
    EXPECT_NEAR(lower[0][1], 10.0f, 1e-5);
    EXPECT_NEAR(lower[3][0], 8.6f + 0.12f * 6.2f, 1e-4);        // B one advance later
    EXPECT_EQ(text_segments(0, 0, 10, "\xC3\xA9").size(), 4u);  // one box for one character
}

TEST(UiLineArt, BevelAndFrameCutsAreAtMostHalfTheSide) {
    const auto bevel = bevel_segments({0, 0, 10, 40}, 10);
    ASSERT_EQ(bevel.size(), 8u);
    EXPECT_EQ(bevel[0], (Segment{5, 0, 5, 0}));
    EXPECT_EQ(bevel[7], (Segment{0, 5, 5, 0}));
    const auto frame = frame_segments({0, 0, 100, 20}, 14);
    ASSERT_EQ(frame.size(), 8u);
    EXPECT_EQ(frame[1], (Segment{0, 0, 0, 10}));
    EXPECT_EQ(frame[6], (Segment{100, 20, 90, 20}));
}

}  // namespace
}  // namespace zunt::ui
