#include "zunt/canvas/polygon_fill.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "zunt/canvas/convert.hpp"

namespace zunt::canvas {
namespace {

constexpr std::uint32_t kWhite = 0xffffff;

// A small black canvas.
struct Canvas {
    std::size_t w, h;
    std::vector<std::uint32_t> px;
    Canvas(std::size_t w_, std::size_t h_) : w(w_), h(h_), px(w_ * h_, 0) {}
    std::uint32_t at(std::size_t x, std::size_t y) const { return px[y * w + x]; }
    void fill_aa(std::vector<Contour> cs, std::uint32_t color = kWhite, bool add = false) {
        fb_fill_polygon_aa(px, w, h, color, add, cs);
    }
    void fill(std::vector<Contour> cs, std::uint32_t color = kWhite, bool add = false) {
        fb_fill_polygon(px, w, h, color, add, cs);
    }
};

Contour rect(float x0, float y0, float x1, float y1, bool clockwise = true) {
    if (clockwise) return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}

// Expected channel of white blended onto black by coverage c.
std::uint32_t grey(float c) {
    const std::uint32_t v = static_cast<std::uint32_t>(255.0f * c);
    return c > 0.0f ? (v << 16 | v << 8 | v | kMarkBit) : 0;
}

struct RectCase {
    float x0, y0, x1, y1;
    std::vector<float> cover;  // coverage of the 5x5 canvas, row by row
};

TEST(PolygonFillAa, RectangleCoverage) {
    const RectCase cases[] = {
        {1, 1, 3, 3, {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {1.5f, 1, 3, 3, {0, 0, 0, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0.5f, 1,
                         0, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0}},
        // Half a row high and a quarter pixel into the next column on both sides.
        {0.75f, 2, 3.25f, 2.5f, {0,      0, 0, 0, 0, 0, 0, 0, 0, 0, 0.125f, 0.5f, 0.5f,
                                 0.125f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,      0}},
        // Beyond the canvas on every side: everything covered, nothing written out of bounds.
        {-10, -10, 20, 20, std::vector<float>(25, 1.0f)},
    };
    for (const RectCase& c : cases) {
        for (bool cw : {true, false}) {
            Canvas cv(5, 5);
            cv.fill_aa({rect(c.x0, c.y0, c.x1, c.y1, cw)});
            for (std::size_t i = 0; i < 25; ++i)
                EXPECT_EQ(cv.px[i], grey(c.cover[i]))
                    << c.x0 << "," << c.y0 << " pixel " << i << (cw ? " cw" : " ccw");
        }
    }
}

TEST(PolygonFillAa, NonZeroWinding) {
    // Two overlapping squares of one orientation fill their union once, additively.
    Canvas a(8, 8);
    a.fill_aa({rect(0, 0, 4, 4), rect(2, 2, 6, 6)}, 0x101010, true);
    EXPECT_EQ(a.at(3, 3), 0x101010u | kMarkBit);
    EXPECT_EQ(a.at(1, 1), 0x101010u | kMarkBit);
    EXPECT_EQ(a.at(6, 6), 0u);
    // An inner square of opposite orientation is a hole.
    Canvas b(8, 8);
    b.fill_aa({rect(0, 0, 6, 6), rect(2, 2, 4, 4, false)});
    EXPECT_EQ(b.at(3, 3), 0u);
    EXPECT_EQ(b.at(1, 1), kWhite | kMarkBit);
}

TEST(PolygonFillAa, NoClosingEdgeIsAdded) {
    Canvas c(6, 6);
    c.fill_aa({{{1, 1}, {4, 1}, {4, 4}, {1, 4}}});  // open: only one edge crosses the rows
    for (std::uint32_t p : c.px) EXPECT_EQ(p, 0u);
}

TEST(PolygonFillAa, DegenerateInputDrawsNothing) {
    Canvas c(4, 4);
    c.fill_aa({{{1, 1}}, {{0, 2}, {4, 2}}, {{1, 1}, {NAN, 3}, {1, 1}}});
    fb_fill_polygon_aa(c.px, 0, 0, kWhite, false, std::vector<Contour>{rect(0, 0, 4, 4)});
    for (std::uint32_t p : c.px) EXPECT_EQ(p, 0u);
}

// A comb of many teeth needs more than 20 crossings per row (the merge-sort path); it must fill
// exactly what its teeth and spine drawn one by one fill.
TEST(PolygonFillAa, ManyCrossingsMatchSeparateShapes) {
    Contour comb;
    std::vector<Contour> parts{rect(0, 9, 40, 10)};
    for (int k = 0; k < 15; ++k) {
        const float x0 = 2.0f * static_cast<float>(k) + 0.3f, x1 = x0 + 1.1f;
        comb.insert(comb.end(), {{x0, 9}, {x0, 0.5f}, {x1, 0.5f}, {x1, 9}});
        parts.push_back(rect(x0, 0.5f, x1, 9));
    }
    comb.insert(comb.end(), {{40, 9}, {40, 10}, {0, 10}, {0, 9}, comb.front()});
    Canvas a(32, 12), b(32, 12);
    a.fill_aa({comb});
    for (const Contour& c : parts) b.fill_aa({c});
    for (std::size_t y = 0; y < 12; ++y)
        for (std::size_t x = 0; x < 32; ++x) EXPECT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
    EXPECT_EQ(a.at(0, 5), grey(0.7f));
}

TEST(PolygonFill, PlainRoundsSpanEnds) {
    Canvas c(6, 4);
    c.fill({rect(0.6f, 1, 2.4f, 3)}, 0x123456);
    EXPECT_EQ(c.at(1, 1), 0x123456u | kMarkBit);
    EXPECT_EQ(c.at(1, 2), 0x123456u | kMarkBit);
    EXPECT_EQ(c.at(0, 1), 0u);
    EXPECT_EQ(c.at(2, 1), 0u);
    EXPECT_EQ(c.at(1, 0), 0u);
    EXPECT_EQ(c.at(1, 3), 0u);
    // Additive: channels saturate at 255.
    c.fill({rect(0, 0, 6, 4)}, 0xf0f0f0, true);
    EXPECT_EQ(c.at(1, 1), 0xffffffu | kMarkBit);
    EXPECT_EQ(c.at(0, 0), 0xf0f0f0u | kMarkBit);
}

}  // namespace
}  // namespace zunt::canvas
