#include "zunt/canvas/circle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "zunt/canvas/blend_word.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt::canvas {
namespace {

TEST(Circle, SegmentCounts) {
    struct {
        float start, end, r;
        std::uint32_t want;
    } arcs[] = {
        {0, 6.2831855f, 10, 63},     {0, 3.14159f, 2, 8},  // 7 is raised to 8
        {0, 6.2831855f, 1000, 1024}, {0, NAN, 10, 8},     {3, 1, 10, 20},
    };
    for (const auto& c : arcs) EXPECT_EQ(arc_default_segments(c.start, c.end, c.r), c.want);
    struct {
        std::int32_t r;
        std::uint32_t want;
    } circles[] = {{3, 24},  {0, 24},    {-5, 24},
                   {10, 40}, {200, 512}, {std::numeric_limits<std::int32_t>::max(), 512}};
    for (const auto& c : circles) EXPECT_EQ(circle_aa_segments(c.r), c.want) << c.r;
}

struct CircleCanvas {
    std::size_t w = 9, h = 9;
    std::vector<std::uint32_t> px = std::vector<std::uint32_t>(81, 0);
    std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
    int count() const {
        int n = 0;
        for (std::uint32_t p : px) n += p != 0;
        return n;
    }
};

TEST(Circle, DiscOfRadiusOneIsAPlus) {
    CircleCanvas c;
    fb_fill_disc(c.px, c.w, c.h, 0x0a0b0c, false, 4, 4, 1);
    EXPECT_EQ(c.count(), 5);
    for (auto [x, y] : {std::pair{4, 3}, {3, 4}, {4, 4}, {5, 4}, {4, 5}})
        EXPECT_EQ(c.at(x, y), 0x0a0b0cu);  // plain word, no mark
    fb_fill_disc(c.px, c.w, c.h, 0xf0f0f0, true, 4, 4, 1);
    EXPECT_EQ(c.at(4, 4), 0xfafbfcu);
}

TEST(Circle, DiscClipsToTheCanvas) {
    CircleCanvas c;
    fb_fill_disc(c.px, c.w, c.h, 1, false, 4, 4, 0);
    fb_fill_disc(c.px, c.w, c.h, 1, false, 4, 4, -3);
    EXPECT_EQ(c.count(), 0);
    // A radius of two billion costs the canvas, not the radius.
    fb_fill_disc(c.px, c.w, c.h, 1, false, 4, 4, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(c.count(), 81);
}

// The disc written span by span against the pixel-by-pixel rule: every pixel within the row's
// half width is set to the colour or has it added, on random discs over a random background.
TEST(Circle, DiscSpansMatchThePerPixelRule) {
    std::mt19937 rng(5);
    constexpr std::int64_t w = 61, h = 37;
    for (int k = 0; k < 400; ++k) {
        std::vector<std::uint32_t> got(w * h), want;
        for (auto& p : got) p = static_cast<std::uint32_t>(rng());
        want = got;
        const auto cx = static_cast<std::int32_t>(rng() % 100) - 20;
        const auto cy = static_cast<std::int32_t>(rng() % 80) - 20;
        const auto r = static_cast<std::int32_t>(rng() % 50) - 2;
        const auto color = static_cast<std::uint32_t>(rng());
        const bool additive = rng() % 2;
        fb_fill_disc(got, w, h, color, additive, cx, cy, r);
        for (std::int64_t y = 0; y < h; ++y)
            for (std::int64_t x = 0; x < w; ++x) {
                const std::int64_t dy = y - cy, rr = r;
                if (r < 1 || dy < -rr || dy > rr) continue;
                const auto half = static_cast<std::int64_t>(
                    std::sqrt(static_cast<double>((rr - dy) * (rr + dy))));
                if (x < cx - half || x > cx + half) continue;
                std::uint32_t& p = want[static_cast<std::size_t>(y * w + x)];
                p = additive ? add_word(p, color) : color;
            }
        ASSERT_EQ(got, want) << cx << "," << cy << " r " << r << " add " << additive;
    }
}

TEST(Circle, OutlinePlotsEveryOctantPoint) {
    CircleCanvas c;
    fb_circle_outline(c.px, c.w, c.h, 0x010101, true, 4, 4, 1);
    EXPECT_EQ(c.count(), 4);
    // Each of the four points belongs to two octants and is added twice.
    EXPECT_EQ(c.at(4, 3), 0x020202u);
    EXPECT_EQ(c.at(5, 4), 0x020202u);
    CircleCanvas d;
    fb_circle_outline(d.px, d.w, d.h, 0x010101, false, 4, 4, 3);
    EXPECT_EQ(d.at(4, 1), 0x010101u);
    EXPECT_EQ(d.at(7, 4), 0x010101u);
    EXPECT_EQ(d.at(4, 4), 0u);
}

TEST(Circle, ArcChords) {
    CircleCanvas c;
    // Half a circle of radius 3 as 2 chords: (7.5, 4.5) -> (4.5, 7.5) -> (1.5, 4.5).
    fb_draw_circle(c.px, c.w, c.h, 0x123456, {}, 4.5f, 4.5f, 3, 0, 3.1415927f, 2);
    EXPECT_EQ(c.at(7, 4), 0x123456u | kMarkBit);
    EXPECT_EQ(c.at(4, 7), 0x123456u | kMarkBit);
    EXPECT_EQ(c.at(1, 4), 0x123456u | kMarkBit);
    EXPECT_EQ(c.at(4, 1), 0u);
    // A script's count of four billion chords is capped; non-finite or non-positive radii draw
    // nothing.
    CircleCanvas d;
    fb_draw_circle(d.px, d.w, d.h, 1, {true, 0}, 4, 4, 3, 0, 6.2831855f, 4294967295u);
    EXPECT_GT(d.count(), 0);
    CircleCanvas e;
    fb_draw_circle(e.px, e.w, e.h, 1, {}, 4, 4, 0, 0, 1, 8);
    fb_draw_circle(e.px, e.w, e.h, 1, {}, 4, 4, NAN, 0, 1, 8);
    fb_draw_circle(e.px, e.w, e.h, 1, {}, 4, 4, 3, 0, INFINITY, 8);
    EXPECT_EQ(e.count(), 0);
}

}  // namespace
}  // namespace zunt::canvas
