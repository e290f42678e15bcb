/*
 * Checks the framebuffer effects by reading single pixels of small canvases, and the light shapes
 * by counting and inspecting the commands they queue. Shadow blobs, glints and polygons write at
 * the call, so their tests need a canvas; the light shapes are tested on a bare graphics state.
 * Pixel indices are row * width + column, and expected values follow from distances to pixel
 * centres at half coordinates.
 */
#include "gfx/effects.hpp"

#include <gtest/gtest.h>

#include "gfx/convert.hpp"
#include "gfx/gfx_state.hpp"
#include "gfx/test_canvas.hpp"
#include "gfx/ui_shapes.hpp"

namespace zunt {
namespace {

TEST(ShadowBlob, CastShadowFromHeight) {
    const GfxState g;
    const ShadowBlob b = cast_shadow_blob(g.shadow_params, 100.0f);
    // The radius grows linearly from 14 at the ground: 14 + 100 * 0.6 = 74, and ry is 0.62 of
    // that.
    EXPECT_FLOAT_EQ(b.rx, 74.0f);
    EXPECT_FLOAT_EQ(b.ry, 45.88f);
    EXPECT_FLOAT_EQ(b.opacity, 0.04f);  // the floor
    EXPECT_FLOAT_EQ(b.softness, 0.85f);
    const ShadowBlob ground = cast_shadow_blob(g.shadow_params, -5.0f);
    EXPECT_FLOAT_EQ(ground.rx, 14.0f);
    EXPECT_FLOAT_EQ(ground.opacity, 0.55f);
}

TEST(ShadowBlob, HardAndSoftEdges) {
    GfxState g = blank_canvas(9, 9);
    shadow_blob(g, 4.5f, 4.5f, {3, 3, 0.5f, 0});  // hard edge: one opacity inside
    EXPECT_EQ(g.framebuffer[4 * 9 + 4], 0x7f7f7fu);
    EXPECT_EQ(g.framebuffer[4 * 9 + 2], 0x7f7f7fu);
    // Pixel 7 has its centre at 7.5, 3 away from 4.5, so d = 3 / 3 = 1 and the edge itself is
    // excluded; pixel 2 has d = 2 / 3.
    EXPECT_EQ(g.framebuffer[4 * 9 + 7], 0u);  // d = 1: outside
    EXPECT_EQ(g.framebuffer[0], 0u);
    GfxState s = blank_canvas(9, 9);
    shadow_blob(s, 4.5f, 4.5f, {4, 4, 1, 0.5f});
    EXPECT_EQ(s.framebuffer[4 * 9 + 4], 0xffffffu);  // the core is full
    // With softness 0.5 the rim runs from d = 0.5 to 1, so d = 3 / 4 leaves half the opacity: 127
    // of 255.
    EXPECT_EQ(s.framebuffer[4 * 9 + 7], 0x7f7f7fu);  // d = 0.75: half way out the rim
    GfxState n = blank_canvas(9, 9);
    shadow_blob(n, 4.5f, 4.5f, {3, 3, 0, 0});
    shadow_blob(n, NAN, 4.5f, {3, 3, 1, 0});
    for (std::uint32_t p : n.framebuffer) EXPECT_EQ(p, 0u);
}

TEST(Sparkle, FirstGlintPlaceAndCounts) {
    GfxState g = blank_canvas(64, 64);
    fb_sparkle(g.framebuffer, 64, 64, 0xffffff, false, 0, 0, 1023, 1023, 0, 0);
    fb_sparkle(g.framebuffer, 64, 64, 0xffffff, false, 0, 0, 1023, 1023, -3, 0);
    for (std::uint32_t p : g.framebuffer) EXPECT_EQ(p, 0u);
    // Glint 0 sits at (889, 909) / 1023 of the rectangle, here (44.45, 45.45), with phase
    // 185 / 255; at this time it is at full brightness, its arms 6.5 pixels long.
    fb_sparkle(g.framebuffer, 64, 64, 0xffffff, false, -844.55f, -863.55f, 1023, 1023, 1, 1.0986f);
    EXPECT_GT(g.framebuffer[45 * 64 + 44] & 0xff, 100u);
    // Row 40 is about 5 pixels above the glint, within its 6.5 pixel arm; column 30 below is 14
    // away, beyond it.
    EXPECT_GT(g.framebuffer[40 * 64 + 44] & 0xff, 0u);
    EXPECT_EQ(g.framebuffer[45 * 64 + 30], 0u);
    // Same call, same glints.
    GfxState a = blank_canvas(64, 64), b = blank_canvas(64, 64);
    fb_sparkle(a.framebuffer, 64, 64, 0xffffff, true, 0, 0, 64, 64, 40, 1.5f);
    fb_sparkle(b.framebuffer, 64, 64, 0xffffff, true, 0, 0, 64, 64, 40, 1.5f);
    EXPECT_EQ(a.framebuffer, b.framebuffer);
}

TEST(LightShapes, QueueAdditiveFansAndRestoreTheList) {
    GfxState g;
    g.blend_mode = 3;
    g.alpha = 0.5f;
    light_beam(g, 0, 1, 10, 0, 2, {1, 0.5f, 0.25f}, 1);
    ASSERT_EQ(g.draw_list.cmds.size(), 28u);
    EXPECT_EQ(g.draw_list.cmds[0].blend, 1);
    EXPECT_EQ(g.draw_list.cmds[0].alpha, 1.0f);
    // The queued commands carry their own blend and alpha, while the list's settings must survive
    // for whatever is drawn next.
    EXPECT_EQ(g.draw_list.blend, 3);
    EXPECT_EQ(g.draw_list.alpha, 0.5f);
    light_pool(g, 0, 1, 10, 2, {1, 1, 1}, 1);
    EXPECT_EQ(g.draw_list.cmds.size(), 28u + 60u);
    // Beyond the fog's end the light has faded to nothing; tiny radii queue nothing.
    GfxState f;
    f.fog_start = 1;
    f.fog_end = 5;
    light_beam(f, 0, 1, 10, 0, 2, {1, 1, 1}, 1);
    light_pool(f, 0, 1, 10, 2, {1, 1, 1}, 1);
    // Goes to `g`, not `f`, so the last check expects its count still at 28 + 60 = 88.
    light_pool(g, 0, 1, 10, 0.01f, {1, 1, 1}, 1);
    EXPECT_TRUE(f.draw_list.cmds.empty());
    EXPECT_EQ(g.draw_list.cmds.size(), 88u);
}

TEST(UiShapes, FillsBeforeStrokes) {
    GfxState g = blank_canvas(8, 8);
    UiShapes s;
    // The stroke is added first on purpose: drawn in that order, the opaque red fill would hide
    // it.
    s.strokes.push_back({0x00ff00, {{0, 3.5f}, {8, 3.5f}}});
    s.fills.push_back({0xff0000, {{0, 0}, {8, 0}, {8, 8}, {0, 8}, {0, 0}}});
    gfx_fill_polygons(g, s);
    EXPECT_EQ(g.framebuffer[0], 0xff0000u | kMarkBit);
    EXPECT_EQ(g.framebuffer[3 * 8 + 4] & 0xffffff, 0x7f7f00u);  // half green over red
    EXPECT_EQ(window_mouse_state(g).left_down, false);
    EXPECT_EQ(window_mouse_state(g).x, 0.0f);
}

}  // namespace
}  // namespace zunt
