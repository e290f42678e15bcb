/*
 * Draws one textured triangle over a 4 x 4 canvas and compares the pixels with values worked out
 * by hand. A test builds a Shot, changes the fields it is about and calls draw, which hands them
 * to raster_textured_triangle. The last test also calls the rasteriser directly, with corners draw
 * cannot produce.
 */
#include "zunt/raster/textured.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "zunt/canvas/convert.hpp"
#include "zunt/raster/draw_list.hpp"

namespace zunt::raster {

using canvas::blue_of;

namespace {

constexpr float kTexturedInf = std::numeric_limits<float>::infinity();

// Draws a triangle covering the whole w x h buffer with constant attributes: q = 1, the given
// depth and texture coordinates.
struct Shot {
    std::size_t w = 4, h = 4;
    std::vector<std::uint32_t> px;
    std::vector<float> depth;
    GameTexture tex;
    float alpha = 1.0f;
    std::uint32_t tint = 0xffffff;
    TexHole hole;
    bool depth_write = false;
    std::uint8_t blend = 0;
    const SceneLighting* lighting = nullptr;
    float distance = std::nanf("");  // projection distance: none, depth is linear

    // The 16 matches the default 4 x 4 size, so changing w or h means resizing px too.
    Shot(std::uint32_t fill, std::vector<std::uint32_t> texels, std::uint32_t tw, std::uint32_t th)
        : px(16, fill), tex{std::move(texels), tw, th} {}
    void draw(float u, float v, float z = 1.0f) {
        auto vert = [&](float x, float y) { return TexVertex{x, y, z, 1, u, v, 0, 0, 0}; };
        // The long side lies on x + y = 19 and the far canvas corner reaches only 4 + 4 = 8, so
        // each pixel is inside.
        const std::array<TexVertex, 3> tri = {vert(-1, -1), vert(20, -1), vert(-1, 20)};
        raster_textured_triangle(px, depth, w, h, 0.0f, alpha, tri, tex, tint, hole, depth_write,
                                 blend, lighting, distance);
    }
};

std::vector<std::uint32_t> row4() {  // texels 0..3 with blue 0, 40, 80, 120
    return {0xff000000, 0xff000028, 0xff000050, 0xff000078};
}

TEST(Textured, CoordinatesWrapAroundBothWays) {
    Shot one(0, row4(), 4, 1);
    // Texel centres sit at half steps: 1.0 * 4 - 0.5 = 3.5 gives (120 + 0) / 2 = 60.
    one.draw(1.0f, 0.5f);  // between texel 3 and texel 0
    EXPECT_NEAR(blue_of(one.px[5]), 60, 1);
    Shot neg(0, row4(), 4, 1);
    // -0.25 * 4 - 0.5 = -1.5 wraps to 2.5, giving (80 + 120) / 2 = 100.
    neg.draw(-0.25f, 0.5f);  // between texels 2 and 3
    EXPECT_NEAR(blue_of(neg.px[5]), 100, 1);
}

TEST(Textured, TexelAlphaDecidesBlendAndDepthWrite) {
    Shot clear(0x123456, {0x00ffffff}, 1, 1);
    // At infinity the buffer lets depth 2 pass, so only the texel's zero alpha can hold back the
    // write.
    clear.depth.assign(16, kTexturedInf);
    clear.depth_write = true;
    clear.draw(0.5f, 0.5f, 2.0f);
    EXPECT_EQ(clear.px, std::vector<std::uint32_t>(16, 0x123456));
    EXPECT_EQ(clear.depth, std::vector<float>(16, kTexturedInf));

    Shot most(0x1000000, {0xfaffffff}, 1, 1);  // alpha 250: a = 0.98
    most.depth.assign(16, kTexturedInf);
    most.depth_write = true;
    most.draw(0.5f, 0.5f, 2.0f);
    EXPECT_EQ(most.px[0], 0xfafafau);  // 255 * 250 / 255, mark cleared
    EXPECT_EQ(most.depth[0], 2.0f);
}

TEST(Textured, AdditiveWhiteOverWhiteStaysWhite) {
    // Each channel sums to 510 and must stop at 255, or the carry would spill into its neighbour.
    Shot s(0xffffff, {0xffffffff}, 1, 1);
    s.blend = 1;
    s.draw(0.5f, 0.5f);
    EXPECT_EQ(s.px, std::vector<std::uint32_t>(16, 0xffffff));
}

TEST(Textured, HoleKeepsTwelvePercentAtItsCentre) {
    Shot s(0, {0xffffffff}, 1, 1);
    // The centre (1.5, 1.5) is the middle of pixel (1, 1), index 5; the depth limit 10 lies beyond
    // the drawn depth 1.
    s.hole = {1.5f, 1.5f, 100.0f, 10.0f};
    s.draw(0.5f, 0.5f);
    EXPECT_EQ(s.px[1 * 4 + 1], 0x1e1e1eu);  // 255 * 0.12 = 30.6
    Shot behind(0, {0xffffffff}, 1, 1);
    behind.hole = {1.5f, 1.5f, 100.0f, 1.0f};  // depth 1 is not in front of the limit
    behind.draw(0.5f, 0.5f);
    EXPECT_EQ(behind.px[5], 0xffffffu);
}

TEST(Textured, FogAndLights) {
    SceneLighting fog;
    fog.fog_start = 1.0f;
    fog.fog_end = 3.0f;
    fog.fog_color = 0x204060;
    Shot far(0, {0xffffffff}, 1, 1);
    far.lighting = &fog;
    far.draw(0.5f, 0.5f, 3.0f);
    EXPECT_EQ(far.px[5], 0x204060u);
    fog.fog_end = 1.0f;  // start = end: no fog
    Shot off(0, {0xffffffff}, 1, 1);
    off.lighting = &fog;
    off.draw(0.5f, 0.5f, 3.0f);
    EXPECT_EQ(off.px[5], 0xffffffu);

    SceneLighting lit;
    lit.lights_on = 1;
    // With no light in the list only ambient counts: 128, 192 and 255 halve to 64, 96 and 127,
    // truncated.
    lit.ambient = 0.5f;
    Shot amb(0, {0xff80c0ff}, 1, 1);
    amb.lighting = &lit;
    amb.draw(0.5f, 0.5f);
    EXPECT_EQ(amb.px[5], 0x40607fu);
}

TEST(Textured, RippleCrestsStayInRange) {
    SceneLighting water;
    water.ripples.push_back({0, 0, 0.0f, 5.0f, 1.0f, 1.0f});
    // A white texel leaves no headroom, so a crest that brightens it has to clamp.
    Shot s(0, {0xffffffff}, 1, 1);
    s.lighting = &water;
    s.draw(0.5f, 0.5f);  // world position (0, 0): the front is right here
    for (std::uint32_t p : s.px) EXPECT_EQ(p, 0xffffffu);
}

TEST(Textured, NothingForDegenerateOrInvisibleInput) {
    Shot s(0, {0xffffffff}, 1, 1);
    s.alpha = 0.0f;
    s.draw(0.5f, 0.5f);
    // Restored so that the empty texture alone accounts for the next draw leaving no mark.
    s.alpha = 1.0f;
    s.tex.texels.clear();
    s.draw(0.5f, 0.5f);
    EXPECT_EQ(s.px, std::vector<std::uint32_t>(16, 0));
    // A filled texture, since the emptied s.tex would suppress drawing whatever the corners are.
    GameTexture tex{{0xffffffff}, 1, 1};
    const TexVertex a{0, 0, 1, 1, 0, 0, 0, 0, 0}, b{4, 4, 1, 1, 0, 0, 0, 0, 0},
        nan{std::nanf(""), 2, 1, 1, 0, 0, 0, 0, 0};
    raster_textured_triangle(s.px, {}, 4, 4, 0, 1, {a, b, TexVertex{2, 2, 1, 1, 0, 0, 0, 0, 0}},
                             tex, 0xffffff, {}, false, 0, nullptr, 5.0f);  // collinear
    raster_textured_triangle(s.px, {}, 4, 4, 0, 1, {a, b, nan}, tex, 0xffffff, {}, false, 0,
                             nullptr, 5.0f);
    EXPECT_EQ(s.px, std::vector<std::uint32_t>(16, 0));
}

}  // namespace
}  // namespace zunt::raster
