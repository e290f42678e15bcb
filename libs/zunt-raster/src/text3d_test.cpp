#include "zunt/raster/text3d.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zunt::raster {
namespace {

using Seg = std::array<float, 4>;

TEST(Text3d, OutlinesAndHatching) {
    // A unit square written closed (five points) and one written open (four points): the outline
    // follows the points as given, the hatching always closes the contour.
    GlyphOutline closed{{{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}}, 1.0f};
    GlyphOutline open{{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, 1.0f};
    std::vector<Seg> a, b;
    glyph_segments(closed, 2, a);
    glyph_segments(open, 2, b);
    ASSERT_EQ(a.size(), 6u);
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(a[4], (Seg{0, 0.25f, 1, 0.25f}));
    EXPECT_EQ(a[5], (Seg{0, 0.75f, 1, 0.75f}));
    EXPECT_EQ(b[3], a[4]);

    // A ring (outer and inner square) hatches in two pieces per line.
    GlyphOutline ring{{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}}, 4.0f};
    std::vector<Seg> r;
    glyph_segments(ring, 1, r);
    ASSERT_EQ(r.size(), 6u + 2u);
    EXPECT_EQ(r[6], (Seg{0, 2, 1, 2}));
    EXPECT_EQ(r[7], (Seg{3, 2, 4, 2}));

    std::vector<Seg> none;
    glyph_segments(GlyphOutline{{{{0, 0}}}, 1.0f}, 3, none);
    EXPECT_TRUE(none.empty());
}

TEST(Text3d, PlacesGlyphsAlongTheAxes) {
    GfxState g;
    g.proj_cx = 0, g.proj_cy = 0, g.proj_focal = 5, g.z_distance = 5;
    const GlyphOutline bar{{{{0, 0}, {1, 0}}}, 0.5f};
    const GlyphOutline glyphs[] = {bar, bar};
    Text3dPlacement p;
    p.origin = {0, 0, 0};
    p.size = 2;
    p.ascent = 0.5f;
    text3d_push(g, glyphs, p);
    ASSERT_EQ(g.draw_list.cmds.size(), 2u);
    const auto& second = std::get<LineSegment>(g.draw_list.cmds[1].shape);
    // pen 0.5: x from 2 * 0.5 to 2 * 1.5; y = 2 * (0 - 0.5); depth 0 so one pixel per unit.
    EXPECT_FLOAT_EQ(second.x0, 1);
    EXPECT_FLOAT_EQ(second.x1, 3);
    EXPECT_FLOAT_EQ(second.y0, -1);
    EXPECT_EQ(g.draw_list.cmds[1].sort_depth, 0.0f);
}

}  // namespace
}  // namespace zunt::raster
