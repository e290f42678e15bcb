#include "zunt/image/image.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "zunt/canvas/convert.hpp"

namespace zunt::image {

using canvas::kMarkBit;

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// An image whose pixel (x, y) has R = 10 * x + y, G = 100 + x, B = 200 + y and the given alpha.
Image pattern(std::uint32_t w, std::uint32_t h, std::uint8_t alpha = 255) {
    Image img = *image_blank(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = img.pixels.data() + (std::size_t{y} * w + x) * 4;
            p[0] = static_cast<std::uint8_t>(10 * x + y);
            p[1] = static_cast<std::uint8_t>(100 + x);
            p[2] = static_cast<std::uint8_t>(200 + y);
            p[3] = alpha;
        }
    return img;
}

std::uint32_t pattern_word(std::uint32_t x, std::uint32_t y) {
    return (10 * x + y) << 16 | (100 + x) << 8 | (200 + y);
}

using Clip = std::array<std::int32_t, 4>;

ImagePlacement place(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                     std::uint8_t opacity = 255, std::optional<Clip> clip = std::nullopt) {
    ImagePlacement at;
    at.x = x, at.y = y, at.width = w, at.height = h, at.opacity = opacity, at.clip = clip;
    return at;
}

struct Canvas {
    std::size_t w, h;
    std::vector<std::uint32_t> px;
    Canvas(std::size_t w_, std::size_t h_, std::uint32_t fill = 0)
        : w(w_), h(h_), px(w_ * h_, fill) {}
    void draw(const Image& img, const ImagePlacement& at) { image_draw_scaled(px, w, h, img, at); }
    std::uint32_t at(std::size_t x, std::size_t y) const { return px[y * w + x]; }
};

TEST(Image, ByteSizeIsCheckedAndCapped) {
    EXPECT_EQ(image_byte_size(1, 1), 4u);
    EXPECT_EQ(image_byte_size(0, 5), 0u);
    EXPECT_EQ(image_byte_size(16384, 8192), kImageByteLimit);  // exactly the cap
    EXPECT_EQ(image_byte_size(16384, 8193), std::nullopt);
    // The product would wrap a 64-bit integer.
    EXPECT_EQ(image_byte_size(0xffffffffu, 0xffffffffu), std::nullopt);
    EXPECT_EQ(image_byte_size(1ull << 40, 1ull << 40), std::nullopt);

    auto img = image_blank(2, 3);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixels, std::vector<std::uint8_t>(24, 0));
    EXPECT_FALSE(image_blank(0xffffffffu, 0xffffffffu));
}

TEST(ImageDraw, NearestNeighbourScaling) {
    // Up: each source pixel covers a 2 x 2 block.
    Canvas up(4, 4);
    up.draw(pattern(2, 2), place(0, 0, 4, 4));
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(up.at(x, y), pattern_word(x / 2, y / 2)) << x << "," << y;
    // Down: source columns and rows 0 and 2.
    Canvas down(2, 2);
    down.draw(pattern(4, 4), place(0, 0, 2, 2));
    EXPECT_EQ(down.at(1, 0), pattern_word(2, 0));
    EXPECT_EQ(down.at(1, 1), pattern_word(2, 2));
    // Off the top-left edge the visible part keeps its own samples.
    Canvas off(4, 4);
    off.draw(pattern(4, 4), place(-2, -1, 4, 4));
    EXPECT_EQ(off.at(0, 0), pattern_word(2, 1));
    EXPECT_EQ(off.at(1, 2), pattern_word(3, 3));
    EXPECT_EQ(off.at(2, 0), 0u);
}

TEST(ImageDraw, AlphaTimesOpacity) {
    struct Case {
        std::uint8_t alpha, opacity;
        std::uint32_t dst, want;
    } cases[] = {
        {128, 255, 0x000000, 50 << 8 | 100},  // k = 128 over black: G 100 -> 50, B 200 -> 100
        {1, 128, 0x123456, 0x123456},         // e = 128 < 255: untouched
        {1, 255, 0x000000, 0x000000},         // k = 1: 200 * 1 / 255 rounds down to 0
        {0, 255, 0x123456, 0x123456},
        {255, 255, kMarkBit | 0x123456, pattern_word(0, 0)},  // exact copy, mark cleared
        {255, 128, kMarkBit | 0xffffff, 0x7f << 16 | 0xb1 << 8 | 0xe3},
    };
    for (const Case& c : cases) {
        Canvas cv(1, 1, c.dst);
        cv.draw(pattern(1, 1, c.alpha), place(0, 0, 1, 1, c.opacity));
        EXPECT_EQ(cv.at(0, 0), c.want) << int(c.alpha) << " " << int(c.opacity);
    }
    // A channel of 255 at A 128 over black becomes 128.
    Image white = pattern(1, 1, 128);
    white.pixels = {255, 255, 255, 128};
    Canvas cv(1, 1);
    cv.draw(white, place(0, 0, 1, 1));
    EXPECT_EQ(cv.at(0, 0), 0x808080u);
}

// Every source alpha and channel against every canvas channel, at several opacities, checked
// against the plain formula: skip below one step, else (src * k + dst * (255 - k)) / 255.
TEST(ImageDraw, BlendMatchesTheFormulaEverywhere) {
    Image img = *image_blank(256, 256);  // pixel (x, y): alpha x, every channel y
    for (std::uint32_t y = 0; y < 256; ++y)
        for (std::uint32_t x = 0; x < 256; ++x) {
            std::uint8_t* p = img.pixels.data() + (y * 256 + x) * 4;
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(y);
            p[3] = static_cast<std::uint8_t>(x);
        }
    for (std::uint32_t o : {255u, 254u, 128u, 3u, 1u}) {
        for (std::uint32_t dv = 0; dv < 256; dv += 3) {
            const std::uint32_t dst = kMarkBit | dv << 16 | (255 - dv) << 8 | dv;
            Canvas cv(256, 256, dst);
            cv.draw(img, place(0, 0, 256, 256, static_cast<std::uint8_t>(o)));
            for (std::uint32_t y = 0; y < 256; ++y)
                for (std::uint32_t x = 0; x < 256; ++x) {
                    const std::uint32_t e = x * o, k = e / 255;
                    auto mix = [&](std::uint32_t d) { return (y * k + d * (255 - k)) / 255; };
                    const std::uint32_t want =
                        e < 255 ? dst : mix(dv) << 16 | mix(255 - dv) << 8 | mix(dv);
                    if (cv.at(x, y) != want)
                        FAIL() << "alpha " << x << " channel " << y << " opacity " << o
                               << " canvas " << dv << ": " << cv.at(x, y) << " != " << want;
                }
        }
    }
}

TEST(ImageDraw, ClipAndNothingToDraw) {
    const Image img = pattern(2, 2);
    Canvas clipped(4, 4);
    clipped.draw(img, place(0, 0, 4, 4, 255, Clip{1, 2, 2, 1}));
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(clipped.at(x, y), (x == 1 || x == 2) && y == 2 ? pattern_word(x / 2, 1) : 0u)
                << x << "," << y;

    // The clip's far edge saturates instead of wrapping round to a negative number.
    Canvas far(2, 2);
    far.draw(img, place(0, 0, 2, 2, 255, Clip{1, 0, kMax, kMax}));
    EXPECT_EQ(far.at(1, 1), pattern_word(1, 1));
    EXPECT_EQ(far.at(0, 1), 0u);

    const ImagePlacement nothing[] = {
        place(0, 0, 0, 4),    place(0, 0, 4, -1),
        place(0, 0, 4, 4, 0), place(0, 0, 4, 4, 255, Clip{0, 0, -3, 4}),
        place(4, 0, 4, 4),
    };
    for (const ImagePlacement& at : nothing) {
        Canvas cv(4, 4);
        cv.draw(img, at);
        EXPECT_EQ(cv.px, std::vector<std::uint32_t>(16, 0));
    }
    Canvas empty_image(2, 2);
    empty_image.draw(Image{}, place(0, 0, 2, 2));
    EXPECT_EQ(empty_image.px, std::vector<std::uint32_t>(4, 0));
}

TEST(ImageDraw, HugeDestinationSamplesWithoutOverflow) {
    // Only the visible corner is walked; the sample index still comes from the full width.
    Canvas cv(3, 1);
    cv.draw(pattern(4, 1), place(-(kMax / 2), 0, kMax, 1));
    // Column 0 is step kMax / 2 of kMax over 4 samples: sample 1.
    EXPECT_EQ(cv.at(0, 0), pattern_word(1, 0));
}

}  // namespace
}  // namespace zunt::image
