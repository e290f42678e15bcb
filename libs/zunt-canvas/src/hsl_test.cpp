/*
 * Compares HSL conversions with known colour texts, including hues, saturations and lightnesses
 * outside their usual ranges.
 */
#include "zunt/canvas/hsl.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zunt::canvas {
namespace {

TEST(Hsl, ColourTexts) {
    const struct {
        double h, s, l;
        const char* want;
    } cases[] = {
        {0, 70, 50, "#d92626"},    {0, 100, 50, "#ff0000"},   {30, 100, 50, "#ff8000"},
        {120, 100, 50, "#00ff00"}, {360, 100, 50, "#ff0000"}, {-30, 100, 50, "#ff0000"},
        {90, 100, 100, "#ffffff"}, {30, 50, 25, "#604020"},   {400, 100, 50, "#ff00aa"},
        {0, 200, 50, "#ff0000"},   {0, 70, -10, "#000000"},   {NAN, 100, 50, "#ff0000"},
    };
    // The hue is printed when a case fails. For 0, 70, 50 the channels are 0.85 and 0.15, hence d9
    // and 26.
    for (const auto& c : cases) EXPECT_EQ(hsl_to_rgb(c.h, c.s, c.l), c.want) << c.h;
    EXPECT_EQ(hsl_to_word(0, 70, 50), 0xd92626u);
}

}  // namespace
}  // namespace zunt::canvas
