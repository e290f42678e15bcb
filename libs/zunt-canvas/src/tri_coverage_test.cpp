#include "zunt/canvas/tri_coverage.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "zunt/canvas/span.hpp"

// The walk is instantiated here with every lane count, outside the builds that choose them.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zunt::canvas::raster_detail {
namespace {

struct RowRun {
    std::int32_t row, begin, end;
    std::uint32_t e01, e12, e20;  // bits, so that the sign of a zero counts
    bool operator==(const RowRun&) const = default;
};

std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// The rule itself, one row and one pixel at a time: the values at the box's left pixel centre,
// one subtraction per pixel, the run from the first covered pixel to the first uncovered one.
std::vector<RowRun> reference_runs(const TriEdges& t) {
    std::vector<RowRun> out;
    const float px = static_cast<float>(t.x_lo) + 0.5f;
    const float dx01 = (px - t.x0) * t.ey01, dx12 = (px - t.x1) * t.ey12,
                dx20 = (px - t.x2) * t.ey20;
    for (std::int32_t r = t.y_lo; r <= t.y_hi; ++r) {
        const float py = static_cast<float>(r) + 0.5f;
        float a = (py - t.y0) * t.ex01 - dx01, b = (py - t.y1) * t.ex12 - dx12,
              c = (py - t.y2) * t.ex20 - dx20;
        std::int32_t begin = t.x_hi + 1, end = t.x_hi + 1;
        float a0 = 0, b0 = 0, c0 = 0;
        for (std::int32_t x = t.x_lo; x <= t.x_hi; ++x) {
            const bool cov = covered(a, b, c);
            if (cov && begin > t.x_hi) begin = x, a0 = a, b0 = b, c0 = c;
            if (!cov && begin <= t.x_hi) {
                end = x;
                break;
            }
            a -= t.ey01, b -= t.ey12, c -= t.ey20;
        }
        if (begin <= t.x_hi) out.push_back({r - t.row0, begin, end, bits(a0), bits(b0), bits(c0)});
    }
    return out;
}

template <int kRows>
std::vector<RowRun> walked_runs(const TriEdges& t) {
    std::vector<RowRun> out;
    tri_rows<kRows>(t, [&](std::int32_t r, const RowSpan& s) {
        out.push_back({r, s.begin, s.end, bits(s.e01), bits(s.e12), bits(s.e20)});
    });
    return out;
}

// Corners on whole, half and quarter pixels (rows the walk finds without stepping), anywhere in
// f32, huge, or on shared lines and points; buffers of a few sizes, as bands of a taller frame.
TEST(TriangleWalk, RunsAndValuesMatchTheRowByRowRule) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> u(0, 1);
    const float kMax = std::numeric_limits<float>::max();
    int exact_shapes = 0;
    for (int n = 0; n < 6000; ++n) {
        const int kind = static_cast<int>(rng() % 6);
        const float size = std::array{3.0f, 20.0f, 90.0f, 400.0f}[rng() % 4];
        const float cx = u(rng) * 140 - 20, cy = u(rng) * 100 - 20;
        float v[6];
        for (int i = 0; i < 6; ++i) {
            float x = (i % 2 ? cy : cx) + (u(rng) - 0.5f) * size;
            if (kind == 0) x = std::round(x);
            if (kind == 1) x = std::round(x * 2) / 2;
            if (kind == 2) x = std::round(x * 4) / 4;
            if (kind == 4) x = (u(rng) - 0.5f) * (rng() % 2 ? 1e7f : kMax);
            v[i] = x;
        }
        if (kind == 5) {  // two corners shared, or a corner on the line of the other two
            const int p = static_cast<int>(rng() % 3), q = (p + 1) % 3;
            if (rng() % 2)
                v[2 * p] = v[2 * q], v[2 * p + 1] = v[2 * q + 1];
            else
                v[2 * p] = std::round(v[2 * q]), v[2 * p + 1] = -0.0f;
        }
        const std::size_t width = std::array{1, 7, 61, 160}[rng() % 4];
        const std::size_t rows = std::array{1, 9, 57, 130}[rng() % 4];
        const auto row0 = static_cast<std::int32_t>(rng() % 3 == 0 ? rng() % 40 : 0);
        TriEdges t;
        if (!tri_setup(v[0], v[1], v[2], v[3], v[4], v[5], width, rows, t, row0)) continue;
        const std::vector<RowRun> want = reference_runs(t);
        exact_shapes += kind <= 2;
        ASSERT_EQ(walked_runs<4>(t), want) << "shape " << n;
        ASSERT_EQ(walked_runs<8>(t), want) << "shape " << n;
    }
    EXPECT_GT(exact_shapes, 500);
}

// Triangles written span by span (opaque, added, blended in every mode and both spaces) against
// the rule's runs written pixel by pixel with the one-pixel routines.
TEST(TriangleWalk, SpanInksMatchThePerPixelWrites) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> u(0, 1);
    constexpr std::size_t w = 97, h = 61;
    for (int n = 0; n < 800; ++n) {
        float v[6];
        const bool whole = rng() % 2;
        for (int i = 0; i < 6; ++i) {
            v[i] = (u(rng) * 1.4f - 0.2f) * static_cast<float>(i % 2 ? h : w);
            if (whole) v[i] = std::round(v[i]);
        }
        const auto color = static_cast<std::uint32_t>(rng());
        const int kind = static_cast<int>(rng() % 3);
        const BlendSource src = blend_source(color, std::array{1.0f, 0.5f, 0.13f}[rng() % 3],
                                             static_cast<std::uint8_t>(rng() % 7), rng() % 2);
        const std::uint32_t bits_set = rng() % 2 ? kMarkBit : 0;
        const SpanInk ink = kind == 0   ? word_ink(color)
                            : kind == 1 ? add_ink(color, bits_set)
                                        : blend_ink(src);
        const auto row0 = static_cast<std::int32_t>(rng() % 4 == 0 ? rng() % 30 : 0);
        std::vector<std::uint32_t> got(w * h);
        for (auto& p : got) p = static_cast<std::uint32_t>(rng());
        std::vector<std::uint32_t> want = got;
        triangle_spans(got, w, h, ink, v[0], v[1], v[2], v[3], v[4], v[5], row0);
        TriEdges t;
        if (tri_setup(v[0], v[1], v[2], v[3], v[4], v[5], w, h, t, row0))
            for (const RowRun& r : reference_runs(t))
                for (std::int32_t x = r.begin; x < r.end; ++x) {
                    std::uint32_t& p = want[static_cast<std::size_t>(r.row) * w + x];
                    p = kind == 0   ? color
                        : kind == 1 ? add_word(p, color) | bits_set
                                    : blend_with(src, p);
                }
        ASSERT_EQ(got, want) << "triangle " << n << " ink " << kind;
    }
}

// The sign of a zero at a run's start is the walk's: a chain of zeros stays -0 only while +0 is
// subtracted, and d - d is +0.
TEST(TriangleWalk, ExactRunsKeepTheSignOfZero) {
    struct Case {
        float a, d;
        std::int64_t begin;
        float want;
    };
    const Case cases[] = {
        {-0.0f, 0.0f, 3, -0.0f}, {-0.0f, -0.0f, 3, 0.0f}, {0.0f, 0.0f, 2, 0.0f},
        {3.0f, 1.0f, 3, 0.0f},   {-0.0f, 0.0f, 0, -0.0f},
    };
    for (const Case& c : cases) {
        // Edge 0 carries the case; the others keep every pixel covered from `begin` on.
        const float a[3] = {c.a, c.begin == 0 ? 1.0f : -1.0f, 1.0f};
        const float d[3] = {c.d, c.begin == 0 ? 0.0f : -1.0f, 0.0f};
        std::int64_t begin = 0, end = 0;
        float at[3];
        ASSERT_TRUE(exact_run(a, d, 10, begin, end, at));
        if (c.begin > 0) {
            EXPECT_EQ(begin, 1) << c.a;  // edge 1 reaches 0 at pixel 1
        }
        float v = c.a;
        for (std::int64_t k = 0; k < begin; ++k) v -= c.d;
        EXPECT_EQ(bits(at[0]), bits(v)) << c.a << " " << c.d;
    }
}

}  // namespace
}  // namespace zunt::canvas::raster_detail
