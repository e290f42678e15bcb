/*
 * Checks the 3D scene builtins, together with the antialias, post-processing, tone ramp,
 * depth-of-field and distortion ones, by running script bodies and looking at what they return,
 * store, queue or paint. Tables drive the larger tests: one compares outcomes, one runs a small
 * predicate on the graphics state, and one counts draw list commands. Drawing calls are judged by
 * the queued commands, since no frame is presented here, while the two screen effects change the
 * framebuffer as soon as they are called. Tests that depend on a projection or on pixels call
 * `open_canvas` first; the others start from a bare state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "builtins/family_test.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "runtime/builtins.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt {

using namespace raster;

namespace {
using namespace family_test;

// A state with a 320x240 canvas and the projection a window of that size gets.
void open_canvas(Interp& st) {
    // Set by hand, so the values must agree: the buffer holds width * height pixels, the
    // projection centre is half of each side, and the focal length equals the height.
    GfxState& g = gfx_of(st);
    g.width = 320, g.height = 240;
    g.framebuffer.assign(320 * 240, 0);
    g.proj_cx = 160, g.proj_cy = 120, g.proj_focal = 240, g.z_distance = 5;
}

TEST(Gfx3dBuiltins, Results) {
    // These run without a canvas, so width and height read 0 and projection uses the default
    // centre (960, 540). Text inside a polygon list counts as 0, but as a separate argument it is
    // an error. `toon_highlight` reports a bad first or third argument, while its second may be
    // any text.
    const Case cases[] = {
        {"set_camera_pos(0, 0, -2)\nproject_3d(0, 0, 0)", ok("[960, 540, 2]")},
        {"project_3d(0, 0, -9)", ok("[-99999, -99999, -9]")},
        {"投影3D()", ok("[960, 540, 0]")},
        {"[get_width(), get_height(), get_antialias()]", ok("[0, 0, false]")},
        {"set_antialias(0.5)\nget_antialias()", ok("false")},
        {"안티에일리어싱(0.51)\nget_antialias()", ok("true")},
        {"set_antialias()\nget_antialias()", ok("true")},
        {"polygon3d(5)", err("draw_polygon_3d: expected list")},
        {"quad3d(\"a\", \"b\")", err("cannot convert 'a' to number")},
        {"polygon3d([0, 0, 0, 1, 0, 0, 1, \"x\", 0])", ok("()")},
        {"triangle3d(0, 0, \"z\")", err("cannot convert 'z' to number")},
        {"line3d(0, [1])", err("expected number, got List([Number(1.0)])")},
        {"set_material(\"roughness\", \"rough\")", err("cannot convert 'rough' to number")},
        {"toon_highlight(\"a\")", err("cannot convert 'a' to number")},
        {"toon_highlight(1, \"b\")", ok("()")},
        {"toon_highlight(1, \"b\", \"c\")", err("cannot convert 'c' to number")},
        {"font_text_3d(0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, \"hi\", 2)", ok("()")},
        {"font_text_3d(0, \"o\")", err("cannot convert 'o' to number")},
        {"screen_distort(\"big\")", err("cannot convert 'big' to number")},
        {"dof(30, 60, \"r\")", err("cannot convert 'r' to number")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

TEST(Gfx3dBuiltins, ProjectionOfACanvasCentre) {
    Interp st;
    open_canvas(st);
    // Moving the camera to z = -2 puts the origin 2 in front of it, on the axis, so it lands on
    // the canvas centre.
    EXPECT_EQ(eval_in(st, "set_camera_pos(0, 0, -2)\nproject_3d(0, 0, 0)"), ok("[160, 120, 2]"));
    ASSERT_FALSE(eval_in(st, "move_camera(1, 0, 0)\nmove_camera(1, 0, 0)").error);
    // `move_camera` adds to the position, 0 + 1 + 1 = 2 in x, and leaves the z set earlier.
    EXPECT_EQ(gfx_of(st).cam_pos, (std::array<float, 3>{2, 0, -2}));
}

// Each body runs on a fresh state; `check` reads what it stored.
struct StateCase {
    const char* body;
    // A plain function pointer, so the lambdas in the table cannot capture anything and must judge
    // by the state alone.
    bool (*check)(const GfxState&);
};

TEST(Gfx3dBuiltins, Setters) {
    const StateCase cases[] = {
        {"set_bloom(1, 2)",
         [](const GfxState& g) { return g.bloom_strength == 1.0f && g.bloom_threshold == 0.99f; }},
        {"set_bloom(-1, -2)",
         [](const GfxState& g) { return g.bloom_strength == 0 && g.bloom_threshold == 0; }},
        {"set_ssao(5, 0, 0)",
         [](const GfxState& g) {
             // Every argument is pulled to its limit: strength 5 down to 1, radius 0 up to 1,
             // range 0 up to 0.01.
             return g.ssao_strength == 1 && g.ssao_radius == 1 && g.ssao_range == 0.01f;
         }},
        {"set_ssao()", [](const GfxState& g) { return g.ssao_strength == 0.35f; }},
        {"set_fxaa(0.5)", [](const GfxState& g) { return g.fxaa == 0; }},
        {"set_fxaa()", [](const GfxState& g) { return g.fxaa == 1; }},
        {"toon_outlines(2.5, 16711680)",
         [](const GfxState& g) {
             // 16711680 is 0xff0000 in decimal. The omitted third argument gives the threshold
             // 0.05.
             return g.toon_outline_width == 2.5f && g.toon_outline_color == 0xff0000 &&
                    g.toon_outline_threshold == 0.05f;
         }},
        {"frame_blur(2)", [](const GfxState& g) { return g.frame_blur == 0.95f; }},
        {"set_frame_blur(-1)", [](const GfxState& g) { return g.frame_blur == 0; }},
        {"add_light(0, 0, 0, 255, 128, 0)",
         [](const GfxState& g) {
             // 255 is above 1.5, so all three channels are divided by 255. The omitted intensity
             // is 1.
             const Light& l = g.lights.at(0);
             return l.r == 1 && l.g == 128.0f / 255 && l.b == 0 && l.intensity == 1;
         }},
        {"add_light(1, 2, 3, 1.5, 1, 1, 2, 9)",
         [](const GfxState& g) {
             // 1.5 is the largest channel that is still read as a multiplier, so nothing is
             // divided.
             const Light& l = g.lights.at(0);
             return l.x == 1 && l.r == 1.5f && l.g == 1 && l.intensity == 2 && l.range == 9;
         }},
        {"add_light()\nadd_light()\nclear_lights()",
         [](const GfxState& g) { return g.lights.empty(); }},
        {"add_light()",
         [](const GfxState& g) {
             const Light& l = g.lights.at(0);
             return l.y == -3 && l.z == 3 && l.r == 1 && l.range == 0;
         }},
        {"set_material(\"albedo\", -5)",
         [](const GfxState& g) { return g.material && g.material->albedo == 0; }},
        {"set_material(\"no such key\", 1)",
         [](const GfxState& g) {
             // The unknown key stores nothing, but it does create the material, here with its
             // default roughness and white albedo.
             return g.material && g.material->roughness == 0.8f && g.material->albedo == 0xffffff;
         }},
        {"set_material(\"toon_bands\", 0)",
         [](const GfxState& g) { return g.material && g.material->toon_bands == 0; }},
        {"set_material(\"ior\", 1.33)\nreset_material()",
         [](const GfxState& g) { return !g.material; }},
        {"set_material(\"roughness\", \"x\")", [](const GfxState& g) { return !g.material; }},
        {"set_cel_bands(1)", [](const GfxState& g) { return g.cel_bands == 1; }},
        {"set_shade_mode(300)", [](const GfxState& g) { return g.shade_mode == 255; }},
        {"set_flat_shade(0.9)", [](const GfxState& g) { return !g.flat_shade; }},
        {"set_flat_shade()", [](const GfxState& g) { return g.flat_shade; }},
        {"set_depth_test(0.9)", [](const GfxState& g) { return !g.depth_test; }},
        {"set_depth_test()", [](const GfxState& g) { return g.depth_test; }},
        {"shadow_params(20)",
         [](const GfxState& g) {
             // Only the first value was given; the other four are the ones the state started with.
             return g.shadow_params == std::array<float, 5>{20, 0.6f, 0.55f, 0.012f, 0.45f};
         }},
        {"set_fog(300, -5, 10.9, 1, 5)",
         [](const GfxState& g) {
             // 300 is held to 255, -5 to 0, and 10.9 is cut to 10, or 0x0a.
             return g.fog_color == 0xff000a && g.fog_start == 1 && g.fog_end == 5;
         }},
        {"set_rim()",
         [](const GfxState& g) {
             return g.shape_light.rim_strength == 0.6f &&
                    g.shape_light.rim_color[1] == 217.0f / 255;
         }},
        {"set_shadow_color()",
         [](const GfxState& g) { return g.shape_light.shadow_color[2] == 77.0f / 255; }},
        {"set_normal_override()",
         [](const GfxState& g) {
             return g.normal_override == std::array<float, 3>{0, -1, 0};
         }},
        {"set_normal_override(1, 2, 3)\nreset_normal_override()",
         [](const GfxState& g) { return !g.normal_override; }},
        {"set_camera(0.5, 0.25)",
         [](const GfxState& g) {
             // Only the yaw pair was given, so the pitch pair takes its defaults, 1 and 0.
             return g.cam_yaw_cos == 0.5f && g.cam_yaw_sin == 0.25f && g.cam_pitch_cos == 1 &&
                    g.cam_pitch_sin == 0;
         }},
        {"set_projection(1, 2)\nset_zdist()",
         [](const GfxState& g) {
             // Focal length and distance come from the defaults of the two calls, not from an
             // earlier setting.
             return g.proj_cx == 1 && g.proj_cy == 2 && g.proj_focal == 1080 && g.z_distance == 5;
         }},
        {"set_ambient(-2)", [](const GfxState& g) { return g.ambient == -2; }},
        {"mesh_hue(1.5, -3)",
         [](const GfxState& g) { return g.mesh_hue_shift == 1.5f && g.mesh_hue_mix == 0; }},
        {"tone_stop(1.5, -1)",
         [](const GfxState& g) {
             // The ramp starts with four stops. The new one is held from (1.5, -1) to (1, 0) and
             // goes in last, after the stop whose output is 1.
             const auto& s = g.tone_ramp.stops;
             return s.size() == 5 && s[4].in == 1 && s[4].out == 0 && s[3].out == 1;
         }},
        {"tone_ramp_clear()\ntone_stop(0.7)\ntone_stop(0.2, 0.5)",
         [](const GfxState& g) {
             // Stops are kept in order of input, so 0.2 comes first although it was added second.
             const auto& s = g.tone_ramp.stops;
             return s.size() == 2 && s[0].in == 0.2f && s[1].in == 0.7f;
         }},
        {"tone_smooth(0.5)", [](const GfxState& g) { return !g.tone_ramp.smooth; }},
        {"tone_smooth(0.51)", [](const GfxState& g) { return g.tone_ramp.smooth; }},
        {"tone_bezier()\ntone_soft(2, -1)",
         [](const GfxState& g) {
             // Without arguments the curve handles are 1/3 and 2/3. `tone_soft(2, -1)` is held to
             // 1 and 0.
             const ToneRamp& r = g.tone_ramp;
             return r.bezier == 1 && r.bezier_p1 == 1.0f / 3 && r.bezier_p2 == 2.0f / 3 &&
                    r.soft == 1 && r.highlight == 0;
         }},
        {"tone_bezier(5, -5)\ntone_bezier_off()",
         [](const GfxState& g) { return g.tone_ramp.bezier == 0 && g.tone_ramp.bezier_p1 == 5; }},
        {"tone_bezier()\ntone_soft(0, 0)\ntone_ramp_clear()\ntone_ramp_reset()",
         [](const GfxState& g) {
             // `tone_ramp_reset` has to undo all three earlier changes: the curve, both softness
             // values and the emptied stop list.
             const ToneRamp& r = g.tone_ramp;
             return r.bezier == 0 && r.soft == 0.32f && r.highlight == 0.65f && r.stops.size() == 4;
         }},
        {"shadow_smooth(10)",
         [](const GfxState& g) {
             // A large amount turns smoothing on and pushes the curve handles to 1 and 0; the next
             // case, 0.05, turns both smoothing and the curve off.
             const ToneRamp& r = g.tone_ramp;
             return r.smooth && r.bezier == 1 && r.bezier_p1 == 1 && r.bezier_p2 == 0;
         }},
        {"tone_bezier()\nshadow_smooth(0.05)",
         [](const GfxState& g) { return !g.tone_ramp.smooth && g.tone_ramp.bezier == 0; }},
        {"set_fog(1, 1, 1, 0, 9)\nclear_depth()", [](const GfxState& g) { return g.clear_depth; }},
    };
    for (const StateCase& c : cases) {
        Interp st;
        // Lowered first, so that the `clear_depth()` case proves the builtin raises it.
        gfx_of(st).clear_depth = false;
        const Outcome o = eval_in(st, c.body);
        // The outcome is printed but not required to succeed, because the case with roughness "x"
        // is meant to fail and then shows that no material was created.
        EXPECT_TRUE(c.check(gfx_of(st))) << c.body << " -> " << o;
    }
}

TEST(Gfx3dBuiltins, FrameBlurOffDropsTheHistory) {
    Interp st;
    // Ten dummy pixels are enough, as only the size of the history is checked: blur above 0 must
    // keep it and blur 0 must drop it.
    gfx_of(st).blur_history.assign(10, 1);
    ASSERT_FALSE(eval_in(st, "frame_blur(0.5)").error);
    EXPECT_EQ(gfx_of(st).blur_history.size(), 10u);
    ASSERT_FALSE(eval_in(st, "frame_blur(0)").error);
    EXPECT_TRUE(gfx_of(st).blur_history.empty());
}

TEST(Gfx3dBuiltins, DrawingQueuesCommands) {
    struct DrawCase {
        const char* body;
        std::size_t commands;
    };
    // A polygon of n corners becomes n - 2 triangles: 4 corners queue 2 commands and 8 queue 6. A
    // line repeated with its ends swapped is queued once, but after `fill()` the same line is
    // queued again, so a fill also ends that duplicate check.
    const DrawCase cases[] = {
        {"triangle3d(0, 0, 0, 1, 0, 0, 0, 1, 0)", 1},
        {"triangle3d()", 1},  // degenerate, still queued
        {"polygon3d(0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0)", 2},
        // 25 numbers: eight corners (a regular octagon), the rest ignored; 8 numbers: nothing.
        {"hex3d([1, 0, 0, 0.7, 0.7, 0, 0, 1, 0, -0.7, 0.7, 0, -1, 0, 0, -0.7, -0.7, 0, 0, -1, 0, "
         "0.7, -0.7, 0, 9])",
         6},
        {"pent3d(0, 0, 0, 1, 0, 0, 1, 1)", 0},
        {"quad3d([0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 5])", 2},
        {"quad3d(0, 0, -9, 1, 0, -9, 1, 1, -9, 0, 1, -9)", 0},  // wholly behind
        {"line3d(0, 0, 0, 1, 1, 0)\nline3d(1, 1, 0, 0, 0, 0)", 1},
        {"line3d(0, 0, 0, 1, 1, 0)\nfill()\nline3d(0, 0, 0, 1, 1, 0)", 2},
        {"depth_line(0, 0, 10, 10, 3)\ndepth_triangle(0, 0, 5, 0, 0, 5, 2)", 2},
        {"font_text_3d()", 0},  // no font loaded
    };
    for (const DrawCase& c : cases) {
        Interp st;
        // The projection has to be in place before the body runs.
        open_canvas(st);
        ASSERT_FALSE(eval_in(st, c.body).error) << c.body;
        EXPECT_EQ(gfx_of(st).draw_list.cmds.size(), c.commands) << c.body;
    }
}

TEST(Gfx3dBuiltins, DepthPrimitivesTakeTheCurrentColourAndAlpha) {
    Interp st;
    // Alpha changes between the two calls, so the test shows that each command keeps the alpha in
    // force when it was queued, not the last one set.
    ASSERT_FALSE(eval_in(st,
                         "set_color(1, 2, 3)\nset_alpha(0.5)\ndepth_line(0, 1, 2, 3, 4)\n"
                         "set_alpha(1)\ndepth_triangle(0, 0, 5, 0, 0, 5, 7)")
                     .error);
    const auto& cmds = gfx_of(st).draw_list.cmds;
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].kind(), DrawKind::Line);
    // The fifth argument of `depth_line` is the depth; the four before it are the end points, so
    // x1 is the third argument, 2.
    EXPECT_EQ(cmds[0].sort_depth, 4.0f);
    EXPECT_EQ(cmds[0].alpha, 0.5f);
    EXPECT_EQ(cmds[0].color, 0x010203u);
    EXPECT_EQ(std::get<LineSegment>(cmds[0].shape).x1, 2.0f);
    EXPECT_EQ(cmds[1].kind(), DrawKind::FlatTriangle);
    EXPECT_EQ(cmds[1].alpha, 1.0f);
    // The triangle's depth is also found in the z of its corners; the last corner stands for the
    // three here.
    EXPECT_EQ(std::get<FlatTriangle>(cmds[1].shape).v[2].z, 7.0f);
}

TEST(Gfx3dBuiltins, ScreenEffectsActOnTheCanvasAtOnce) {
    Interp st;
    open_canvas(st);
    // Fills the canvas with scattered colours. On a flat canvas a blur or a shift of pixels would
    // leave the picture the same and the checks below could not see it. The mask keeps the values
    // to 24 bits.
    for (std::size_t i = 0; i < gfx_of(st).framebuffer.size(); ++i)
        gfx_of(st).framebuffer[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xffffff;
    const std::vector<std::uint32_t> before = gfx_of(st).framebuffer;
    // None of these may change a pixel: `dof` finds no depth buffer, and an amplitude of 0 or
    // below turns the distortion off.
    ASSERT_FALSE(eval_in(st, "dof()\nscreen_distort(0)\nscreen_distort(-3, 1)").error);
    EXPECT_EQ(gfx_of(st).framebuffer, before);  // no depth buffer; no amplitude
    // One depth value per pixel, the same far distance everywhere, which gives `dof` something to
    // blur.
    gfx_of(st).depth.assign(320 * 240, 1000.0f);
    ASSERT_FALSE(eval_in(st, "景深()").error);
    EXPECT_NE(gfx_of(st).framebuffer, before);
    // Puts the starting picture back, so that the next difference comes from the distortion alone.
    gfx_of(st).framebuffer = before;
    ASSERT_FALSE(eval_in(st, "screen_distort(8, 0, 0)").error);
    EXPECT_NE(gfx_of(st).framebuffer, before);
    // The distortion leaves the untouched picture in `scratch`, having written its result to the
    // framebuffer.
    EXPECT_EQ(gfx_of(st).scratch, before);
}

}  // namespace
}  // namespace zunt
