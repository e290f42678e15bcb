// Liquid grids painted: the blocks' exact pixels, small and huge cell sizes, clipping at every
// edge, colours asked only for cells that show; surface points of each kind, back faces culled on
// the curved kinds and never on the square, and unknown kinds drawing as the sphere.
#include "zunt/raster/liquid_paint.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zunt/raster/test_canvas.hpp"

namespace zunt::raster {
namespace {

// A distinct colour per cell, counting the calls.
struct Cells {
    std::size_t asked = 0;
    // The returned function holds a pointer to this object, so the object must outlive it. Colours
    // start at 0x100000 and are therefore never 0, the value the tests take for an unpainted
    // pixel.
    CellColour colour() {
        return [this](std::uint64_t i, std::uint64_t j) {
            ++asked;
            return static_cast<std::uint32_t>(0x100000 + j * 0x100 + i);
        };
    }
};

// Repeats the formula of Cells::colour without counting, so that expected values do not disturb
// `asked`.
std::uint32_t cell(std::uint64_t i, std::uint64_t j) {
    return static_cast<std::uint32_t>(0x100000 + j * 0x100 + i);
}

TEST(LiquidDraw, BlocksCoverExactlyTheirSquares) {
    GfxState g = blank_canvas(40, 40);
    Cells c;
    liquid_draw(g, 3, 2, c.colour(), 10, 20, 4);
    EXPECT_EQ(c.asked, 6u);
    for (std::size_t y = 0; y < 40; ++y)
        for (std::size_t x = 0; x < 40; ++x) {
            // Three columns of 4 pixels from x = 10 end at 21, and two rows from y = 20 end at 27.
            // Pixel (15, 25) therefore belongs to cell (1, 1), colour 0x100101, and everything
            // outside must still be 0.
            const bool inside = x >= 10 && x <= 21 && y >= 20 && y <= 27;
            const std::uint32_t want = inside ? cell((x - 10) / 4, (y - 20) / 4) : 0u;
            ASSERT_EQ(g.framebuffer[y * 40 + x], want) << x << ", " << y;
        }
}

TEST(LiquidDraw, SmallSizesPaintOnePixelPerCell) {
    // All four sizes must act as a side of 1, so the 3 by 2 grid paints 6 pixels, from (2, 5) to
    // (4, 6). The smallest 32-bit value is included because negating it would overflow.
    for (std::int32_t size : {1, 0, -7, std::numeric_limits<std::int32_t>::min()}) {
        GfxState g = blank_canvas(8, 8);
        Cells c;
        liquid_draw(g, 3, 2, c.colour(), 2, 5, size);
        std::size_t painted = 0;
        for (std::uint32_t p : g.framebuffer) painted += p != 0;
        EXPECT_EQ(painted, 6u) << size;
        EXPECT_EQ(g.framebuffer[5 * 8 + 2], cell(0, 0)) << size;
        EXPECT_EQ(g.framebuffer[6 * 8 + 4], cell(2, 1)) << size;
    }
}

TEST(LiquidDraw, ClipsBlocksAndSkipsCellsOffTheCanvas) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        std::int32_t x, y, size;
        std::size_t asked;     // cells whose block reaches the canvas
        std::uint32_t corner;  // pixel (0, 0)
        std::uint32_t last;    // pixel (7, 7)
    };
    // In the fourth case cell 0 ends just short of pixel -1, and cell 1 starts at kMin + kMax = -1
    // and covers the whole canvas, so cell (1, 1) alone is asked for. The last two cases start
    // past the right edge and end far above the top, so no colour may be asked for.
    for (const Case& k : {
             Case{-2, -3, 4, 6, cell(0, 0), 0},            // cut at the top-left, ending at (9, 4)
             Case{6, 6, 4, 1, 0, cell(0, 0)},              // only the first block shows, cut
             Case{0, 0, kMax, 1, cell(0, 0), cell(0, 0)},  // one block covers the canvas
             Case{kMin, kMin, kMax, 1, cell(1, 1), cell(1, 1)},
             Case{kMax, 0, 4, 0, 0, 0},
             Case{0, kMin, 4, 0, 0, 0},
         }) {
        GfxState g = blank_canvas(8, 8);
        Cells c;
        liquid_draw(g, 3, 2, c.colour(), k.x, k.y, k.size);
        SCOPED_TRACE(testing::Message() << k.x << ", " << k.y << " size " << k.size);
        EXPECT_EQ(c.asked, k.asked);
        EXPECT_EQ(g.framebuffer[0], k.corner);
        // Index 63 is 7 * 8 + 7, the bottom-right pixel.
        EXPECT_EQ(g.framebuffer[63], k.last);
    }
    GfxState none;  // no window yet
    Cells c;
    liquid_draw(none, 3, 2, c.colour(), 0, 0, 4);
    EXPECT_EQ(c.asked, 0u);
}

TEST(LiquidSurface, PointsOfEachKind) {
    // The wanted points follow from the formulas by hand. For kind 2 at (0.25, 1), a quarter turn
    // puts the whole radius on z, 3 + 2 = 5, and v = 1 adds half the height, 2 + 2 = 4, giving (1,
    // 4, 5).
    struct Case {
        std::int32_t kind;
        float u, v;
        Vec3 want;
    };
    // Centre (1, 2, 3), size 2, height 4.
    for (const Case& c : {
             Case{0, 0.0f, 0.0f, {-1.0f, 2.0f, 1.0f}},
             Case{0, 0.75f, 0.5f, {2.0f, 2.0f, 3.0f}},
             Case{2, 0.0f, 0.0f, {3.0f, 0.0f, 3.0f}},
             Case{2, 0.25f, 1.0f, {1.0f, 4.0f, 5.0f}},
             Case{3, 0.5f, 0.0f, {-1.0f, 0.0f, 3.0f}},
             Case{3, 0.3f, 1.0f, {1.0f, 4.0f, 3.0f}},  // the tip
             Case{4, 0.6f, 0.0f, {1.0f, 0.0f, 3.0f}},  // the bottom
             Case{4, 0.0f, 1.0f, {3.0f, 2.0f, 3.0f}},  // the rim
             Case{1, 0.2f, 0.0f, {1.0f, 4.0f, 3.0f}},  // the top pole
             Case{1, 0.25f, 0.5f, {1.0f, 2.0f, 5.0f}},
             Case{-9, 0.25f, 0.5f, {1.0f, 2.0f, 5.0f}},
         }) {
        const Vec3 p = liquid_surface_point({c.kind, {1.0f, 2.0f, 3.0f}, 2.0f, 4.0f}, c.u, c.v);
        // The comparison needs a tolerance because the cosine of a quarter turn in float is a tiny
        // number, not exactly 0.
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(p[a], c.want[a], 2e-6f)
                << "kind " << c.kind << " (" << c.u << ", " << c.v << ") axis " << a;
    }
}

TEST(LiquidSurface, CullsBackFacesOfCurvedKindsOnly) {
    struct Case {
        std::int32_t kind;
        Vec3 centre;
        // Bounds on the number of filled cells, both inclusive. Curved kinds get a range because
        // the exact number depends on which cells near the outline face the camera.
        std::size_t least, most;
    };
    // The grid has 192 cells, so the curved kinds must fill between 67 and 96. A camera at a
    // finite distance sees less than half of a sphere or of a cylinder's side, hence the upper
    // bound.
    constexpr std::size_t kCells = 16 * 12;
    for (const Case& c : {
             Case{0, {0.0f, 1.0f, 4.0f}, kCells, kCells},   // seen from above, nothing culled
             Case{0, {0.0f, -1.0f, 4.0f}, kCells, kCells},  // from below, still nothing
             Case{1, {0.0f, 0.0f, 4.0f}, kCells * 35 / 100, kCells / 2},
             Case{2, {0.0f, 0.0f, 4.0f}, kCells * 35 / 100, kCells / 2},
             Case{1, {0.0f, 0.0f, -20.0f}, 0, 0},  // behind the camera
         }) {
        GfxState g = blank_canvas(320, 240);
        g.proj_cx = 160.0f, g.proj_cy = 120.0f, g.proj_focal = 240.0f;
        Cells cells;
        const std::size_t filled =
            liquid_draw_surface(g, {c.kind, c.centre, 1.0f, 1.5f}, 16, 12, cells.colour());
        EXPECT_GE(filled, c.least) << "kind " << c.kind;
        EXPECT_LE(filled, c.most) << "kind " << c.kind;
        // One colour request per filled cell shows that culled and hidden cells never reach the
        // callback.
        EXPECT_EQ(cells.asked, filled);
    }
}

TEST(LiquidSurface, HostileNumbersDrawNothingWrong) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const LiquidSurface& s : {
             LiquidSurface{1, {nan, 0.0f, 3.0f}, 1.0f, 1.0f},
             LiquidSurface{2, {0.0f, 0.0f, 3.0f}, inf, nan},
             LiquidSurface{3, {0.0f, 0.0f, 3.0f}, 1.0f, inf},
             LiquidSurface{0, {0.0f, 0.0f, 3.0f}, 1e30f, 1.0f},
             LiquidSurface{4, {0.0f, 0.0f, 3.0f}, -inf, 1.0f},
             LiquidSurface{1, {1e30f, -1e30f, 3e30f}, 3e38f, 3e38f},
         }) {
        GfxState g = blank_canvas(64, 48);
        g.proj_cx = 32.0f, g.proj_cy = 24.0f, g.proj_focal = 48.0f;
        Cells cells;
        liquid_draw_surface(g, s, 6, 4, cells.colour());
        // The largest colour handed out in a 6 by 4 grid is 0x100305, so a pixel with one of its
        // top seven bits set could not have come from these colours. The number of cells filled is
        // left open, since the inputs include infinities and values that are not numbers.
        for (std::uint32_t p : g.framebuffer) ASSERT_EQ(p & 0xfe000000u, 0u);  // no stray bits
    }
}

TEST(LiquidSurface, UnknownKindsDrawTheSphere) {
    // Returns the whole framebuffer, so the checks below compare the pictures pixel for pixel.
    auto draw = [](std::int32_t kind) {
        GfxState g = blank_canvas(320, 240);
        g.proj_cx = 160.0f, g.proj_cy = 120.0f, g.proj_focal = 240.0f;
        Cells cells;
        liquid_draw_surface(g, {kind, {0.2f, -0.1f, 3.0f}, 1.0f, 1.5f}, 10, 8, cells.colour());
        return g.framebuffer;
    };
    const std::vector<std::uint32_t> sphere = draw(1);
    // Without this check the equalities below would also hold if nothing were drawn at all.
    EXPECT_NE(sphere, blank_canvas(320, 240).framebuffer);
    EXPECT_EQ(draw(7), sphere);
    EXPECT_EQ(draw(-1), sphere);
    // A known kind must give another picture, which shows that the comparison can tell surfaces
    // apart.
    EXPECT_NE(draw(4), sphere);
}

}  // namespace
}  // namespace zunt::raster
