#include "zunt/canvas/proc_textures.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "zunt/canvas/noise.hpp"

namespace zunt::canvas {
namespace {

struct TextureCanvas {
    std::size_t w, h;
    std::vector<std::uint32_t> px;
    TextureCanvas(std::size_t w_, std::size_t h_, std::uint32_t fill = 0)
        : w(w_), h(h_), px(w_ * h_, fill) {}
    TexCanvas view() { return {px, w, h}; }
    std::uint32_t at(std::size_t x, std::size_t y) const { return px[y * w + x]; }
};

const Palette& rainbow() {
    return palette_by_name("rainbow");
}

TEST(Noise, FbmValues) {
    EXPECT_EQ(fbm_noise(0.3f, 0.7f, 0, 0), 0.0f);
    EXPECT_NEAR(fbm_noise(0.3f, 0.7f, 1, 0), 0.2046f, 5e-5f);
    EXPECT_EQ(noise_hash(0), 0.0f);
    // At lattice points the noise is the corner hash itself.
    EXPECT_EQ(value_noise(3.0f, 0.0f, 0), noise_hash(3));
    for (std::uint32_t oct = 1; oct < 9; ++oct) {
        const float v = fbm_noise(12.34f, -5.6f, oct, 7);
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
}

// The octave loop stops at 256; the plain sum over every octave gives the same bits, since the
// frequency overflows and the amplitude underflows long before.
TEST(Noise, HugeOctaveCountsMatchThePlainSum) {
    auto plain = [](float x, float y, std::uint32_t octaves, std::uint32_t seed) {
        std::uint32_t s = seed * 1234567891u;
        float sum = 0.0f, amp = 0.5f, freq = 1.0f;
        for (std::uint32_t i = 0; i < octaves; ++i) {
            sum += amp * value_noise(freq * x, freq * y, s);
            amp *= 0.5f, freq *= 2.0f, s += 1197563133u;
        }
        return sum;
    };
    for (float x : {0.0f, 0.3f, -7.5f}) {
        for (std::uint32_t oct : {100u, 127u, 128u, 149u, 150u, 151u, 255u, 256u, 257u, 1000u}) {
            const float want = plain(x, 0.7f, oct, 3), got = fbm_noise(x, 0.7f, oct, 3);
            EXPECT_TRUE(std::bit_cast<std::uint32_t>(want) == std::bit_cast<std::uint32_t>(got) ||
                        (std::isnan(want) && std::isnan(got)))
                << x << " " << oct << ": " << want << " vs " << got;
        }
    }
}

TEST(Palette, NamesAreExactAndColoursStayInTwentyFourBits) {
    EXPECT_EQ(&palette_by_name("Fire"), &rainbow());
    EXPECT_NE(&palette_by_name("fire"), &rainbow());
    EXPECT_EQ(&palette_by_name("fire "), &rainbow());
    EXPECT_EQ(palette_color(rainbow(), 0.0f) >> 16, 255u);
    for (const char* name : {"rainbow", "fire", "neon", "ocean", "forest", "psychedelic"})
        for (float t = -2.0f; t < 2.0f; t += 0.01f)
            EXPECT_EQ(palette_color(palette_by_name(name), t) >> 24, 0u) << name << t;
    EXPECT_EQ(palette_color(rainbow(), std::nanf("")), 0u);
}

TEST(ProcTextures, CheckerboardDefaults) {
    TextureCanvas c(300, 300);
    tex_paint_checkerboard(c.view(), {}, 8, 0xffffff, 0);
    EXPECT_EQ(c.at(0, 0), 0xffffffu);
    EXPECT_EQ(c.at(31, 31), 0xffffffu);
    EXPECT_EQ(c.at(32, 0), 0u);
    EXPECT_EQ(c.at(32, 32), 0xffffffu);
    EXPECT_EQ(c.at(255, 255), 0xffffffu);
    EXPECT_EQ(c.at(256, 0), 0u);  // outside the 256 x 256 rectangle
    EXPECT_EQ(pack_unmasked(256, 0, 0), 1u << 24);
}

// A width whose low 32 bits are zero divided by zero in 32-bit arithmetic; in 64 bits it is an
// ordinary (huge) rectangle.
TEST(ProcTextures, CheckerboardWithAHugeWidth) {
    TextureCanvas c(64, 64);
    tex_paint_checkerboard(c.view(), {0, 0, std::uint64_t{1} << 32, 64}, 8, 0xffffff, 0x0000ff);
    EXPECT_EQ(c.at(63, 0), 0xffffffu);
    EXPECT_EQ(c.at(63, 8), 0x0000ffu);
}

TEST(ProcTextures, RectanglesAreClippedToTheCanvas) {
    TextureCanvas c(40, 30, 0xabcdef);
    tex_paint_checkerboard(c.view(), {40, 0, 10, 10}, 8, 1, 2);
    tex_paint_checkerboard(c.view(), {0, 30, 10, 10}, 8, 1, 2);
    tex_paint_checkerboard(c.view(), {~std::uint64_t{0}, 0, 10, 10}, 8, 1, 2);
    for (std::uint32_t p : c.px) ASSERT_EQ(p, 0xabcdefu);
    // A rectangle hanging off the edge keeps the coordinates of its full size.
    tex_paint_gradient(c.view(), {30, 20, 100, 100}, 0, {0, 0, 0}, {255, 255, 255});
    TextureCanvas ref(100, 100);
    tex_paint_gradient(ref.view(), {0, 0, 100, 100}, 0, {0, 0, 0}, {255, 255, 255});
    EXPECT_EQ(c.at(39, 29), ref.at(9, 9));
    EXPECT_EQ(c.at(29, 29), 0xabcdefu);
}

TEST(ProcTextures, FractalEdgeCases) {
    TextureCanvas c(16, 16, 0x777777);
    tex_paint_julia(c.view(), {0, 0, 16, 16}, -0.7, 0.27, 0, palette_by_name("neon"));
    for (std::uint32_t p : c.px) ASSERT_EQ(p, 0u);
    const Palette& psy = palette_by_name("psychedelic");
    tex_paint_mandelbrot(c.view(), {0, 0, 16, 16}, 1, -0.5, 0, 0, psy);
    for (std::uint32_t p : c.px) ASSERT_EQ(p, palette_color(psy, 0.0f));
    tex_paint_mandelbrot(c.view(), {0, 0, 16, 16}, 1, -0.5, 0, 64, psy);
    EXPECT_EQ(c.at(8, 8), palette_color(psy, 0.0f));  // c = -0.5 stays bounded
    EXPECT_NE(c.at(0, 0), palette_color(psy, 0.0f));  // c = -1 - 0.5i escapes
}

TEST(ProcTextures, IterationAndCellCountsAreCapped) {
    // Four billion steps per pixel would run for days; past the cap the picture is the cap's.
    const Palette& psy = palette_by_name("psychedelic");
    const TexRect r{0, 0, 48, 32};
    struct Paint {
        void (*paint)(TexCanvas, TexRect, std::uint32_t, const Palette&);
        std::uint32_t cap;
    };
    const Paint painters[] = {
        {[](TexCanvas c, TexRect r, std::uint32_t n, const Palette& p) {
             tex_paint_mandelbrot(c, r, 1, -0.5, 0, n, p);
         },
         kTexMaxIterations},
        {[](TexCanvas c, TexRect r, std::uint32_t n, const Palette& p) {
             tex_paint_julia(c, r, -0.7, 0.27, n, p);
         },
         kTexMaxIterations},
        {[](TexCanvas c, TexRect r, std::uint32_t n, const Palette& p) {
             tex_paint_voronoi(c, r, n, 42, p);
         },
         kTexMaxCells},
    };
    for (const Paint& p : painters) {
        TextureCanvas huge(48, 32), at_cap(48, 32), half(48, 32);
        p.paint(huge.view(), r, 4294967295u, psy);
        p.paint(at_cap.view(), r, p.cap, psy);
        p.paint(half.view(), r, p.cap / 2, psy);
        EXPECT_EQ(huge.px, at_cap.px);
        EXPECT_NE(half.px, at_cap.px);  // the cap is not lower than it says
    }
}

TEST(ProcTextures, PaintersThatLeavePixels) {
    TextureCanvas c(64, 64);
    tex_paint_halftone(c.view(), {0, 0, 64, 64}, 0.25f, 0, rainbow());
    EXPECT_EQ(c.at(0, 0), 0u);           // a cell corner, between dots
    EXPECT_NE(c.at(8, 8), 0u);           // a dot centre
    EXPECT_EQ(c.at(8, 8), c.at(8, 40));  // the dot colour follows the cell column only

    TextureCanvas f(8, 8, 0x111111);
    tex_paint_freq_map(f.view(), {0, 0, 8, 8}, {}, 0, 0.3f, rainbow());
    for (std::uint32_t p : f.px) ASSERT_EQ(p, 0x111111u);
    const float bands[] = {1.0f, 0.5f};
    tex_paint_freq_map(f.view(), {0, 0, 8, 8}, bands, 0, 0.3f, rainbow());
    EXPECT_NE(f.at(0, 0), 0x111111u);  // a full bar
    EXPECT_EQ(f.at(4, 3), 0x111111u);  // above the half bar
    EXPECT_NE(f.at(4, 4), 0x111111u);

    TextureCanvas v(8, 8, 0x111111);
    tex_paint_voronoi(v.view(), {0, 0, 8, 8}, 0, 42, rainbow());
    for (std::uint32_t p : v.px) ASSERT_EQ(p, 0u);
}

}  // namespace
}  // namespace zunt::canvas
