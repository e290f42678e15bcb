/*
 * Checks the patterns by calling the builders directly and inspecting the segments they append,
 * then follows one small list through pattern_queue into a draw list. Most expectations use T = 0
 * and P = 0, so coordinates and colours can be worked out by hand from the size arguments. Several
 * tests address segments by index, so the order in which a builder emits its lines is part of what
 * is pinned down here, not only the set of lines.
 */
#include "zunt/shapes/vector_patterns.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "zunt/raster/camera.hpp"
#include "zunt/raster/gfx_state.hpp"

namespace zunt::shapes {

using raster::Camera;
using raster::camera_of;
using raster::DrawCmd;
using raster::DrawKind;
using raster::GfxState;
using raster::LineSegment;
using raster::ViewPoint;

namespace {

// Compares endpoints in order, so a segment drawn from the other end fails. The colour is left to
// the caller.
void expect_segment(const PatternSegment& got, float s0, float t0, float s1, float t1,
                    const std::string& what) {
    EXPECT_NEAR(got.s0, s0, 1e-5f) << what;
    EXPECT_NEAR(got.t0, t0, 1e-5f) << what;
    EXPECT_NEAR(got.s1, s1, 1e-5f) << what;
    EXPECT_NEAR(got.t1, t1, 1e-5f) << what;
}

// Sizes w = 4 and h = 5 put the posts at -2 and 2. Indices 3 to 22 are the curved top beam, and
// index 12 is its tenth piece, which ends at the peak.
TEST(VectorPatterns, ToriiWithDefaults) {
    PatternSegments s;
    vtex_torii(s, 4, 5, 0, 0);
    ASSERT_EQ(s.size(), 25u);
    expect_segment(s[0], -2, -2.5f, -2, 2.5f, "left post");
    expect_segment(s[1], 2, -2.5f, 2, 2.5f, "right post");
    EXPECT_EQ(s[0].color, 0x80ee12u);  // red 128, green 238, blue 18
    EXPECT_EQ(pattern_rainbow(0), 0x80ee12u);
    expect_segment(s[2], -2, 1.375f, 2, 1.375f, "tie beam");
    EXPECT_NEAR(s[3].s0, -2.56f, 1e-5f);
    EXPECT_NEAR(s[3].t0, 2.8f, 1e-5f);
    EXPECT_NEAR(s[12].s1, 0.0f, 1e-5f);  // the middle of the top beam
    EXPECT_NEAR(s[12].t1, 3.0f, 1e-5f);
    expect_segment(s[23], -2.56f, 2.55f, 2.56f, 2.55f, "lintel");
}

struct PatternCountCase {
    const char* name;
    std::function<void(PatternSegments&)> build;
    std::size_t segments;
};

// Counts follow from the loops, for example 6 * 5 + 3 for the pagoda and 11 + 11 for the grid. The
// cases with a zero count make sure that a builder returns without adding segments, or, for the
// cog, keeps its ring, hub and spokes.
TEST(VectorPatterns, SegmentCounts) {
    const PatternCountCase cases[] = {
        {"pagoda", [](auto& s) { vtex_pagoda(s, 5, 2, 1, 0.72f, 0.28f, 0, 0); }, 33},
        {"torii", [](auto& s) { vtex_torii(s, 4, 5, 0, 0); }, 25},
        {"cog", [](auto& s) { vtex_spiked_cog(s, 12, 1, 1.3f, 0.2f, 6, 0, 0); }, 36 + 36 + 16 + 6},
        {"cog without teeth", [](auto& s) { vtex_spiked_cog(s, 0, 1, 1.3f, 0.2f, 6, 0, 0); },
         24 + 16 + 6},
        {"yantra", [](auto& s) { vtex_yantra(s, 4, 3, 0, 0); }, 40},
        {"chakra", [](auto& s) { vtex_chakra(s, 2, 8, 0, 0); }, 64},
        {"lotus", [](auto& s) { vtex_lotus(s, 1, 2, 12, 0, 0); }, 60},
        {"tessellated", [](auto& s) { vtex_tessellated(s, 14, 10, 0.6f, 0.25f, 4, 0, 0); }, 700},
        {"tessellated empty", [](auto& s) { vtex_tessellated(s, 0, 10, 0.6f, 0.25f, 4, 0, 0); }, 0},
        {"halftone", [](auto& s) { vtex_halftone(s, 16, 12, 0.5f, 0.5f, 0.4f, 0, 0); }, 384},
        {"hyperbolic", [](auto& s) { vtex_hyperbolic_uv(s, 5, 12, 18, 5, 0); }, 576 + 324},
        {"flower", [](auto& s) { vtex_flower(s, 1, 24, 0, 0); }, 168},
        {"flower empty", [](auto& s) { vtex_flower(s, 1, 0, 0, 0); }, 0},
        {"spiral", [](auto& s) { vtex_spiral(s, 3, 3, 120, 0, 0); }, 120},
        {"spiral empty", [](auto& s) { vtex_spiral(s, 3, 3, 0, 0, 0); }, 0},
        {"star", [](auto& s) { vtex_star(s, 6, 2, 1, 0.01f, 0, 0); }, 12},
        {"star empty", [](auto& s) { vtex_star(s, 0, 2, 1, 0.01f, 0, 0); }, 0},
        {"rings", [](auto& s) { vtex_rings(s, 6, 6, 3, 0, 0, 0); }, 36},
        {"grid", [](auto& s) { vtex_grid(s, 10, 10, 1, 1, 0, 0); }, 22},
        {"letter rain empty",
         [](auto& s) { vtex_letter_rain(s, 0, 14, 0.65f, 0.6f, 0.025f, 0, 0); }, 0},
    };
    for (const PatternCountCase& c : cases) {
        // A fresh list per case is needed because the builders append and never clear.
        PatternSegments s;
        c.build(s);
        EXPECT_EQ(s.size(), c.segments) << c.name;
    }
}

// With T = 100 the pagoda drifts by 0.0002 * 100 = 0.02 and its colour phase is 0.01 * 100 = 1.
// Two tiers of height 1 start at t = -1.
TEST(VectorPatterns, AnimationShiftsAndPhases) {
    PatternSegments s;
    vtex_pagoda(s, 2, 2, 1, 0.72f, 0.28f, 100, 0);
    ASSERT_EQ(s.size(), 15u);
    expect_segment(s[0], -2 + 0.02f, -1, -2 + 0.02f, 0, "left wall of the first tier");
    EXPECT_EQ(s[0].color, pattern_rainbow(1.0f));

    s.clear();
    vtex_yantra(s, 6, 3, 0, 0);
    // Five pairs of six lines come first, so these six belong to i = 5, where the radius has
    // shrunk to zero.
    for (std::size_t i = 30; i < 36; ++i) expect_segment(s[i], 0, 0, 0, 0, "sixth pair");
}

TEST(VectorPatterns, LetterRainFirstColumn) {
    PatternSegments s;
    vtex_letter_rain(s, 16, 14, 0.65f, 0.6f, 0.025f, 0, 0);
    ASSERT_FALSE(s.empty());
    // Only an upper bound of six strokes per letter is asserted, since letters differ in stroke
    // count and dim ones are skipped.
    EXPECT_LE(s.size(), 6u * 16u * 14u);
    // Column 0 at s = -4.875, its first row at the top (y = H / 2 = 4.2) in glyph 0.
    const float x = -4.875f, y = 4.2f, sx = 0.36f * 0.65f, sy = 0.38f * 0.6f;
    // sx and sy repeat the builder's scale factors, so this also fixes the first stroke of the
    // table's first entry.
    expect_segment(s[0], x - 0.38f * sx, y + 0.12f * sy, x + 0.38f * sx, y + 0.12f * sy,
                   "first stroke of glyph 0");
}

// With nc = 0 the half width is 0: one line along t remains, and the three lines along s shrink to
// points instead of being dropped.
TEST(VectorPatterns, GridWithoutColumnsKeepsItsZeroLengthLines) {
    PatternSegments s;
    vtex_grid(s, 0, 2, 1, 1, 0, 0);
    ASSERT_EQ(s.size(), 4u);
    expect_segment(s[0], 0, -1, 0, 1, "the single line along V");
    expect_segment(s[1], 0, -1, 0, -1, "a zero-length line along U");
}

TEST(VectorPatterns, QueuedThroughTheCameraAndNearPlane) {
    GfxState g;
    PatternSegments s = {{-2, -2.5f, -2, 2.5f, 0x80ee12}, {0, -100, 0, -90, 1}};
    // The default frame maps s to world x and t to world z, as the expected view points below
    // show.
    pattern_queue(g, PatternFrame{}, s);  // the second segment lies behind the near plane
    ASSERT_EQ(g.draw_list.cmds.size(), 1u);
    const DrawCmd& c = g.draw_list.cmds[0];
    ASSERT_EQ(c.kind(), DrawKind::Line);
    EXPECT_EQ(c.color, 0x80ee12u);
    const Camera cam = camera_of(g);
    const ViewPoint a = camera_world_to_view(cam, -2, 0, -2.5f);
    const ViewPoint b = camera_world_to_view(cam, -2, 0, 2.5f);
    const auto& line = std::get<LineSegment>(c.shape);
    EXPECT_FLOAT_EQ(line.x0, a.sx);
    EXPECT_FLOAT_EQ(line.y0, a.sy);
    EXPECT_FLOAT_EQ(line.x1, b.sx);
    EXPECT_FLOAT_EQ(line.y1, b.sy);
    EXPECT_FLOAT_EQ(c.sort_depth, -0.06f);
    // The axes are used as given: a longer U stretches the figure along it.
    const PatternFrame wide{{1, 2, 3}, {2, 0, 0}, {0, 1, 0}};
    // Traced: 1 + (-2) * 2 = -3, 2 + 2.5 * 1 = 4.5, and z stays at 3.
    const Vec3f p = pattern_point(wide, -2, 2.5f);
    EXPECT_EQ(p, (Vec3f{-3, 4.5f, 3}));
}

}  // namespace
}  // namespace zunt::shapes
