/*
 * Checks the two polygon fillers by exact pixel words, on small canvases whose answers can be
 * worked out by hand and on random shapes. The anti-aliased tests compare with coverage given in a
 * table, with the same shape drawn in parts, or with a slow filler written here that applies the
 * coverage rule cell by cell. In that filler contour edges become sorted crossings, crossings
 * become spans of non-zero winding, and spans become coverage that is blended into a copy of the
 * canvas. Painted pixels also carry kMarkBit, so a pixel that was never touched differs from one
 * painted black.
 */
#include "zunt/canvas/polygon_fill.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "zunt/canvas/blend_word.hpp"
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
    // Draws over whatever px already holds, so successive calls on one canvas build up.
    void fill_aa(std::vector<Contour> cs, std::uint32_t color = kWhite, bool add = false) {
        fb_fill_polygon_aa(px, w, h, color, add, cs);
    }
    void fill(std::vector<Contour> cs, std::uint32_t color = kWhite, bool add = false) {
        fb_fill_polygon(px, w, h, color, add, cs);
    }
};

// Repeats the first point at the end, because the fillers join only consecutive points. With y
// growing downwards, clockwise runs right along the top edge and then down.
Contour rect(float x0, float y0, float x1, float y1, bool clockwise = true) {
    if (clockwise) return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}

// Expected channel of white blended onto black by coverage c.
std::uint32_t grey(float c) {
    // The product is truncated, not rounded: coverage 0.5 gives 127.5, so each channel is 127.
    // Zero coverage must give a plain 0 without the mark, since such a pixel is not written.
    const std::uint32_t v = static_cast<std::uint32_t>(255.0f * c);
    return c > 0.0f ? (v << 16 | v << 8 | v | kMarkBit) : 0;
}

struct RectCase {
    float x0, y0, x1, y1;
    std::vector<float> cover;  // coverage of the 5x5 canvas, row by row
};

TEST(PolygonFillAa, RectangleCoverage) {
    // Coverage is counted at four heights per row. In the third case, 2.125 and 2.375 lie inside
    // the rectangle while 2.625 and 2.875 do not, so full columns get 0.5 and the quarter-wide end
    // columns get 0.125.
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
        // Reversing the outline only flips the sign of the winding number, which must not change
        // the picture.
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
    // Additive drawing exposes a double fill: if the overlap were painted once per square, this
    // pixel would be 0x202020.
    EXPECT_EQ(a.at(3, 3), 0x101010u | kMarkBit);
    EXPECT_EQ(a.at(1, 1), 0x101010u | kMarkBit);
    EXPECT_EQ(a.at(6, 6), 0u);
    // An inner square of opposite orientation is a hole.
    Canvas b(8, 8);
    // The outer left edge runs up and counts -1, the inner left edge runs down and counts +1, so
    // the winding between the inner edges is 0.
    b.fill_aa({rect(0, 0, 6, 6), rect(2, 2, 4, 4, false)});
    EXPECT_EQ(b.at(3, 3), 0u);
    EXPECT_EQ(b.at(1, 1), kWhite | kMarkBit);
}

TEST(PolygonFillAa, NoClosingEdgeIsAdded) {
    // A lone crossing has no second one to end its span, so the rows stay empty.
    Canvas c(6, 6);
    c.fill_aa({{{1, 1}, {4, 1}, {4, 4}, {1, 4}}});  // open: only one edge crosses the rows
    for (std::uint32_t p : c.px) EXPECT_EQ(p, 0u);
}

TEST(PolygonFillAa, DegenerateInputDrawsNothing) {
    Canvas c(4, 4);
    // A single point has no edge, a horizontal edge crosses no sample height, and both edges
    // touching the NaN point are dropped.
    c.fill_aa({{{1, 1}}, {{0, 2}, {4, 2}}, {{1, 1}, {NAN, 3}, {1, 1}}});
    // A canvas of size zero must leave the buffer alone, even though the buffer has room for 16
    // pixels.
    fb_fill_polygon_aa(c.px, 0, 0, kWhite, false, std::vector<Contour>{rect(0, 0, 4, 4)});
    for (std::uint32_t p : c.px) EXPECT_EQ(p, 0u);
}

// A comb of many teeth needs more than 20 crossings per row (the merge-sort path); it must fill
// exactly what its teeth and spine drawn one by one fill.
TEST(PolygonFillAa, ManyCrossingsMatchSeparateShapes) {
    Contour comb;
    std::vector<Contour> parts{rect(0, 9, 40, 10)};
    for (int k = 0; k < 15; ++k) {
        // A tooth covers 0.7 of column 2k and 0.4 of column 2k + 1. No two teeth share a pixel,
        // and the spine has row 9 to itself, so separate blends cannot pile up and both canvases
        // can match exactly. Fifteen teeth give 30 crossings per row.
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

// The pixel-by-pixel rule of the anti-aliased filler: at each of four sample heights per row,
// the non-zero spans between sorted crossings add a quarter of their horizontal overlap to every
// cell of the polygon's box; each cell with coverage c > 0 is then blended by c (c < 1) or takes
// the colour whole.
std::vector<std::uint32_t> reference_fill_aa(std::vector<std::uint32_t> px, std::size_t w,
                                             std::size_t h, std::uint32_t color, bool additive,
                                             const std::vector<Contour>& cs) {
    // An edge stored from top to bottom, whichever way the contour walks it. The walking direction
    // survives in dir: 1 for down, -1 for up.
    struct E {
        float y_top, y_bottom, x_top, dxdy;
        int dir;
    };
    std::vector<E> edges;
    float min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
    for (const Contour& c : cs)
        for (std::size_t k = 0; k + 1 < c.size(); ++k) {
            const Point2 a = c[k], b = c[k + 1];
            // This test comes before the bounds are updated, so one NaN or infinite point cannot
            // spoil the box.
            if (!std::isfinite(a[0]) || !std::isfinite(a[1]) || !std::isfinite(b[0]) ||
                !std::isfinite(b[1]))
                continue;
            min_x = std::min({min_x, a[0], b[0]}), max_x = std::max({max_x, a[0], b[0]});
            min_y = std::min({min_y, a[1], b[1]}), max_y = std::max({max_y, a[1], b[1]});
            // Edges that are almost level are dropped before the slope division, but they have
            // already widened the box.
            if (!(std::fabs(b[1] - a[1]) >= 1e-9f)) continue;
            if (a[1] < b[1])
                edges.push_back({a[1], b[1], a[0], (b[0] - a[0]) / (b[1] - a[1]), 1});
            else
                edges.push_back({b[1], a[1], b[0], (a[0] - b[0]) / (a[1] - b[1]), -1});
        }
    // Without any finite edge the bounds are still infinite, and converting those to integers
    // below would be undefined.
    if (edges.empty()) return px;
    const auto left = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(min_x)));
    const auto right = std::min(static_cast<std::int64_t>(std::ceil(max_x)), std::int64_t(w));
    const auto top = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(min_y)));
    const auto bottom = std::min(static_cast<std::int64_t>(std::ceil(max_y)), std::int64_t(h));
    for (std::int64_t j = top; j < bottom; ++j) {
        // For a polygon wholly beside the canvas, right can be less than left; the row then has no
        // cells and every span fails the K < W test.
        std::vector<float> cover(static_cast<std::size_t>(std::max<std::int64_t>(right - left, 0)));
        const float nf = static_cast<float>(cover.size()), leftf = static_cast<float>(left);
        for (int k = 0; k < 4; ++k) {
            // The sample heights are j + 0.125, 0.375, 0.625 and 0.875, the middles of four
            // quarter rows.
            const float y = static_cast<float>(j) + (static_cast<float>(k) + 0.5f) * 0.25f;
            std::vector<std::pair<float, int>> xs;
            for (const E& e : edges)
                if (e.y_top <= y && y < e.y_bottom) {
                    const float x = e.x_top + (y - e.y_top) * e.dxdy;
                    // A NaN would break the ordering that the sort relies on.
                    if (!std::isnan(x)) xs.push_back({x, e.dir});
                }
            std::stable_sort(xs.begin(), xs.end(),
                             [](auto& a, auto& b) { return a.first < b.first; });
            int winding = 0;
            for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
                winding += xs[i].second;
                if (winding == 0) continue;
                // Span ends are measured from the left of the box and cut to its cells. Equal
                // crossings give an empty span, which is skipped here.
                const float K = std::max(xs[i].first - leftf, 0.0f);
                const float W = std::min(xs[i + 1].first - leftf, nf);
                if (!(K < W)) continue;
                const auto first = static_cast<std::size_t>(K);
                // Rounding up and stepping back one keeps a span that ends on a cell border out of
                // the next cell: W = 3 gives last = 2. For K = 0.75 and W = 3.25, first is 0 and
                // last is 3; the end cells gain 0.0625 and the two between them 0.25 at this
                // height.
                const auto last = static_cast<std::size_t>(std::min(std::ceil(W), nf)) - 1;
                if (first == last) {
                    cover[first] += (W - K) * 0.25f;
                    continue;
                }
                cover[first] += (static_cast<float>(first) + 1.0f - K) * 0.25f;
                for (std::size_t c = first + 1; c < last; ++c) cover[c] += 0.25f;
                cover[last] += (W - static_cast<float>(last)) * 0.25f;
            }
        }
        for (std::size_t i = 0; i < cover.size(); ++i) {
            std::uint32_t& p =
                px[static_cast<std::size_t>(j) * w + static_cast<std::size_t>(left) + i];
            const float c = cover[i];
            if (!(c > 0.0f)) continue;
            if (c < 1.0f)
                p = coverage_word(p, color, c, additive);
            else
                p = (additive ? add_word(p, color) : color & 0xffffffu) | kMarkBit;
        }
    }
    return px;
}

// Random outlines (convex and self-crossing, one to three contours, whole, half and arbitrary
// coordinates, inside and across the canvas) filled over random pixels.
TEST(PolygonFillAa, InteriorSpansMatchThePerPixelRule) {
    // The fixed seed lets the shape number printed on failure be found again.
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(0, 1);
    constexpr std::size_t w = 70, h = 45;
    for (int n = 0; n < 600; ++n) {
        std::vector<Contour> cs(1 + rng() % 3);
        const int grid = static_cast<int>(rng() % 4);  // 0: any float; 1, 2, 4 steps per pixel
        for (Contour& c : cs) {
            // Centres lie up to 10 pixels outside the canvas and radii reach 51, so many shapes
            // are cut by its edges.
            const float cx = u(rng) * 90 - 10, cy = u(rng) * 65 - 10, r = 1 + u(rng) * 50;
            const int points = 3 + static_cast<int>(rng() % 30);
            // Regular outlines step evenly round the circle, while the others take angles in
            // random order and so tend to cross themselves. A star pulls every odd point in to 0.4
            // of the radius.
            const bool star = rng() % 3 == 0, regular = rng() % 2;
            for (int k = 0; k < points; ++k) {
                const float a =
                    regular ? 6.2831855f * static_cast<float>(k) / static_cast<float>(points)
                            : u(rng) * 6.2831855f;
                const float rk = star && k % 2 ? r * 0.4f : r;
                float x = cx + rk * std::cos(a), y = cy + rk * std::sin(a);
                if (grid > 0) {
                    const float g = static_cast<float>(grid == 3 ? 4 : grid);
                    x = std::round(x * g) / g, y = std::round(y * g) / g;
                }
                c.push_back({x, y});
            }
            // Whole coordinates put every edge on a pixel border, which exercises full coverage.
            // The height is at least 1, since the smallest r * 0.6 still rounds up.
            if (rng() % 4 == 0) {  // an axis-aligned rectangle instead
                const float x0 = std::round(cx), y0 = std::round(cy);
                c = rect(x0, y0, x0 + std::round(r), y0 + std::round(r * 0.6f), rng() % 2);
            }
            // Closes the outline. A rectangle is closed already and only gains an edge of zero
            // length, which is dropped.
            c.push_back(c.front());
        }
        std::vector<std::uint32_t> px(w * h);
        for (auto& p : px) p = static_cast<std::uint32_t>(rng());
        // The top byte is random as well, so the fillers must cope with colour bits above the 24
        // used.
        const auto color = static_cast<std::uint32_t>(rng());
        const bool additive = rng() % 2;
        // Must run before the fill below, which overwrites px; the reference works on its own
        // copy.
        const std::vector<std::uint32_t> want = reference_fill_aa(px, w, h, color, additive, cs);
        fb_fill_polygon_aa(px, w, h, color, additive, cs);
        ASSERT_EQ(px, want) << "shape " << n;
    }
}

TEST(PolygonFill, PlainRoundsSpanEnds) {
    Canvas c(6, 4);
    // The ends 0.6 and 2.4 round to 1 and 2, and the right end is exclusive, so only column 1 is
    // painted, on rows 1 and 2.
    c.fill({rect(0.6f, 1, 2.4f, 3)}, 0x123456);
    EXPECT_EQ(c.at(1, 1), 0x123456u | kMarkBit);
    EXPECT_EQ(c.at(1, 2), 0x123456u | kMarkBit);
    EXPECT_EQ(c.at(0, 1), 0u);
    EXPECT_EQ(c.at(2, 1), 0u);
    EXPECT_EQ(c.at(1, 0), 0u);
    EXPECT_EQ(c.at(1, 3), 0u);
    // Additive: channels saturate at 255.
    c.fill({rect(0, 0, 6, 4)}, 0xf0f0f0, true);
    // Red would be 0x12 + 0xf0 = 0x102, and the other channels overflow too, so all three stop at
    // 0xff. The pixel at (0, 0) was black and simply takes the added colour.
    EXPECT_EQ(c.at(1, 1), 0xffffffu | kMarkBit);
    EXPECT_EQ(c.at(0, 0), 0xf0f0f0u | kMarkBit);
}

}  // namespace
}  // namespace zunt::canvas
