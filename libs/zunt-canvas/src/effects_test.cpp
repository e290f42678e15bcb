/*
 * Checks the blob and glint drawing against hand-worked pixels and against a slow reference. The
 * fixed cases place shapes on pixel centres so that the distances come out exact. The random case
 * redraws each blob one pixel at a time and demands identical buffers, which ties the span path of
 * shadow_blob to the formula of its rims. A last test covers the order in which polygon fills and
 * strokes reach the canvas.
 */
#include "zunt/canvas/effects.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/test_pixels.hpp"
#include "zunt/canvas/ui_shapes.hpp"

namespace zunt::canvas {
namespace {

// At height 100 the radius is 14 + 0.6 * 100 = 74 and ry is 0.62 of it. Opacity would be 0.55 -
// 1.2, below zero, so the clamp decides; softness is 0.45 + 0.4. Height -5 behaves as 0 and
// returns the base values.
TEST(ShadowBlob, CastShadowFromHeight) {
    const std::array<float, 5> params = {14.0f, 0.6f, 0.55f, 0.012f, 0.45f};  // the defaults
    const ShadowBlob b = cast_shadow_blob(params, 100.0f);
    EXPECT_FLOAT_EQ(b.rx, 74.0f);
    EXPECT_FLOAT_EQ(b.ry, 45.88f);
    EXPECT_FLOAT_EQ(b.opacity, 0.04f);  // the floor
    EXPECT_FLOAT_EQ(b.softness, 0.85f);
    const ShadowBlob ground = cast_shadow_blob(params, -5.0f);
    EXPECT_FLOAT_EQ(ground.rx, 14.0f);
    EXPECT_FLOAT_EQ(ground.opacity, 0.55f);
}

TEST(ShadowBlob, HardAndSoftEdges) {
    // The centre (4.5, 4.5) is the middle of pixel (4, 4). With radius 3, column 2 has d = 2 / 3
    // and is inside, while column 7 has d = 3 / 3, which the strict comparison leaves out.
    TestPixels g{9, 9};
    shadow_blob(g.view(), {}, 4.5f, 4.5f, {3, 3, 0.5f, 0});  // hard edge: one opacity inside
    EXPECT_EQ(g.pixels[4 * 9 + 4], 0x7f7f7fu);
    EXPECT_EQ(g.pixels[4 * 9 + 2], 0x7f7f7fu);
    EXPECT_EQ(g.pixels[4 * 9 + 7], 0u);  // d = 1: outside
    EXPECT_EQ(g.pixels[0], 0u);
    TestPixels s{9, 9};
    shadow_blob(s.view(), {.alpha = 0.0f}, 4.5f, 4.5f, {4, 4, 1, 0.5f});  // alpha plays no part
    EXPECT_EQ(s.pixels[4 * 9 + 4], 0xffffffu);                            // the core is full
    EXPECT_EQ(s.pixels[4 * 9 + 7], 0x7f7f7fu);  // d = 0.75: half way out the rim
    // Zero opacity and a NaN centre must both leave the canvas untouched.
    TestPixels n{9, 9};
    shadow_blob(n.view(), {}, 4.5f, 4.5f, {3, 3, 0, 0});
    shadow_blob(n.view(), {}, NAN, 4.5f, {3, 3, 1, 0});
    for (std::uint32_t p : n.pixels) EXPECT_EQ(p, 0u);
}

// Blobs whose whole-opacity core is blended as one span per row against every pixel blended by
// its own coverage: random centres, radii, softness, modes and colour spaces, over random pixels.
TEST(ShadowBlob, CoreSpansMatchThePerPixelBlend) {
    // The fixed seed makes a failing blob number reproducible.
    std::mt19937 rng(37);
    std::uniform_real_distribution<float> u(0, 1);
    constexpr std::size_t w = 47, h = 31;
    for (int n = 0; n < 400; ++n) {
        // Centres range beyond the canvas on all four sides, so clipped and wholly missed blobs
        // occur too.
        const float x = u(rng) * 60 - 6, y = u(rng) * 40 - 4;
        // The softness values cover each branch: 0 and 1e-7 count as hard edges, 1.5 leaves no
        // core at all. Radii may fall under 0.5, where the clamp applies.
        const ShadowBlob blob{u(rng) * 30, u(rng) * 20, std::array{1.0f, 0.5f, 0.2f}[rng() % 3],
                              std::array{0.0f, 1e-7f, 0.3f, 0.95f, 1.0f, 1.5f}[rng() % 6]};
        const Paint paint{.color = static_cast<std::uint32_t>(rng()),
                          .blend_mode = static_cast<std::uint8_t>(rng() % 7),
                          .color_space = rng() % 2 == 0};
        TestPixels got{w, h};
        for (auto& p : got.pixels) p = static_cast<std::uint32_t>(rng());
        // Copied before the blob is drawn, so both versions start from the same random pixels.
        std::vector<std::uint32_t> want = got.pixels;
        shadow_blob(got.view(), paint, x, y, blob);
        const float rx = std::max(blob.rx, 0.5f), ry = std::max(blob.ry, 0.5f);
        for (std::size_t py = 0; py < h; ++py)
            for (std::size_t px = 0; px < w; ++px) {
                // Same float operations in the same order as shadow_blob; the comparison is exact,
                // so a rearranged expression could differ in the last bit and fail.
                const float dx = (static_cast<float>(px) + 0.5f - x) / rx;
                const float dy = (static_cast<float>(py) + 0.5f - y) / ry;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (!(d < 1.0f)) continue;
                float c = blob.opacity;
                if (blob.softness > 1e-6f)
                    c = clamp01(d <= 1.0f - blob.softness ? 1.0f : (1.0f - d) / blob.softness) *
                        blob.opacity;
                fb_blend_pixel(want, w, h, static_cast<std::int32_t>(px),
                               static_cast<std::int32_t>(py), c, paint.color, paint.blend_mode,
                               paint.color_space);
            }
        ASSERT_EQ(got.pixels, want) << "blob " << n;
    }
}

TEST(Sparkle, FirstGlintPlaceAndCounts) {
    TestPixels g{64, 64};
    fb_sparkle(g.view(), 0xffffff, false, 0, 0, 1023, 1023, 0, 0);
    fb_sparkle(g.view(), 0xffffff, false, 0, 0, 1023, 1023, -3, 0);
    for (std::uint32_t p : g.pixels) EXPECT_EQ(p, 0u);
    // Glint 0 sits at (889, 909) / 1023 of the rectangle, here (44.45, 45.45), with phase
    // 185 / 255; at this time it is at full brightness, its arms 6.5 pixels long.
    fb_sparkle(g.view(), 0xffffff, false, -844.55f, -863.55f, 1023, 1023, 1, 1.0986f);
    // Pixel (44, 45) holds the crossing of the arms and (44, 40) lies on the upright one, which
    // starts near y = 38.95. Column 30 is left of the level arm's end near 37.95.
    EXPECT_GT(g.pixels[45 * 64 + 44] & 0xff, 100u);
    EXPECT_GT(g.pixels[40 * 64 + 44] & 0xff, 0u);
    EXPECT_EQ(g.pixels[45 * 64 + 30], 0u);
    // Same call, same glints.
    TestPixels a{64, 64}, b{64, 64};
    fb_sparkle(a.view(), 0xffffff, true, 0, 0, 64, 64, 40, 1.5f);
    fb_sparkle(b.view(), 0xffffff, true, 0, 0, 64, 64, 40, 1.5f);
    EXPECT_EQ(a.pixels, b.pixels);
}

// The stroke is added first yet must end up on top of the fill. It runs along y = 3.5, and row 3
// shows an even mix of both colours; the mask compares the low 24 bits only.
TEST(UiShapes, FillsBeforeStrokes) {
    TestPixels g{8, 8};
    UiShapes s;
    s.strokes.push_back({0x00ff00, {{0, 3.5f}, {8, 3.5f}}});
    s.fills.push_back({0xff0000, {{0, 0}, {8, 0}, {8, 8}, {0, 8}, {0, 0}}});
    gfx_fill_polygons(g.view(), {}, s);
    EXPECT_EQ(g.pixels[0], 0xff0000u | kMarkBit);
    EXPECT_EQ(g.pixels[3 * 8 + 4] & 0xffffff, 0x7f7f00u);  // half green over red
}

}  // namespace
}  // namespace zunt::canvas
