#pragma once
// Internal to the rasteriser: the triangle coverage walk shared by the opaque fill, the flat and
// shaded draw commands and the textured shader.
//
// Edge functions are evaluated in f32 at pixel centres, recomputed at the start of every row and
// stepped by one subtraction per pixel; a pixel is covered when all three are >= 0 or all <= 0
// (both windings, edges inclusive), and a row ends at the first uncovered pixel after its covered
// span. The stepped values, not exact ones, decide coverage, so every user must walk the same way.
//
// Coordinates are frame coordinates even when the buffer is one band of rows: the band only
// clips the rows that are walked, so a triangle drawn band by band gets exactly the edge values,
// and so the pixels, of the triangle drawn once over the whole frame.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/simd.hpp"
#include "zunt/canvas/tri_exact.hpp"

// Vectors stay inside the always-inlined walk, so their ABI notes do not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zunt::canvas::raster_detail {

struct TriEdges {
    float x0, y0, x1, y1, x2, y2;
    std::int32_t x_lo, x_hi, y_lo, y_hi;  // inclusive; frame rows, clipped to the buffer
    float ex01, ex12, ex20;               // x1 - x0, x2 - x1, x0 - x2
    float ey01, ey12, ey20;               // y1 - y0, y2 - y1, y0 - y2: the per-pixel steps
    std::int32_t row0 = 0;                // frame row of the buffer's first row
    std::int32_t y_top = 0;               // first row of the box over the whole frame

    // Edge functions at pixel centre (px, py).
    float e01(float px, float py) const { return (py - y0) * ex01 - (px - x0) * ey01; }
    float e12(float px, float py) const { return (py - y1) * ex12 - (px - x1) * ey12; }
    float e20(float px, float py) const { return (py - y2) * ex20 - (px - x2) * ey20; }
};

inline bool all_finite(float a, float b, float c, float d, float e, float f) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
           std::isfinite(e) && std::isfinite(f);
}

// False when nothing can be drawn: empty buffer, a non-finite coordinate or an empty box. The
// buffer holds the frame rows [row0, row0 + rows).
inline bool tri_setup(float x0, float y0, float x1, float y1, float x2, float y2, std::size_t width,
                      std::size_t rows, TriEdges& t, std::int32_t row0 = 0) {
    if (width == 0 || rows == 0 || !all_finite(x0, y0, x1, y1, x2, y2)) return false;
    t = TriEdges{x0, y0, x1,      y1,      x2,      y2,      0,       0,
                 0,  0,  x1 - x0, x2 - x1, x0 - x2, y1 - y0, y2 - y1, y0 - y2};
    t.row0 = row0;
    t.x_lo = trunc_sat<std::int32_t>(std::max(0.0f, std::min({x0, x1, x2})));
    t.x_hi =
        trunc_sat<std::int32_t>(std::min(std::max({x0, x1, x2}), static_cast<float>(width) - 1.0f));
    t.y_top = trunc_sat<std::int32_t>(std::max(0.0f, std::min({y0, y1, y2})));
    t.y_lo = std::max(t.y_top, row0);
    const float last_row =
        static_cast<float>(static_cast<std::int64_t>(row0) + static_cast<std::int64_t>(rows)) -
        1.0f;
    t.y_hi = trunc_sat<std::int32_t>(std::min(std::max({y0, y1, y2}), last_row));
    return t.x_hi >= t.x_lo && t.y_hi >= t.y_lo;
}

inline bool covered(float a, float b, float c) {
    return (a >= 0.0f && b >= 0.0f && c >= 0.0f) || (a <= 0.0f && b <= 0.0f && c <= 0.0f);
}

// The covered run [begin, end) of one row and the stepped edge values at `begin`.
struct RowSpan {
    std::int32_t begin, end;
    float e01, e12, e20;
};

// The runs of `lanes` rows starting at frame row r0, whose values at x_lo are in a, b and c,
// passed to row_fn; false (and nothing passed) unless every one of them is found exactly.
template <int kRows, typename VF, typename RowFn>
inline bool exact_rows(const TriEdges& t, const VF& a, const VF& b, const VF& c, int lanes,
                       std::int32_t r0, RowFn& row_fn) {
    const std::int64_t n = std::int64_t{t.x_hi} - t.x_lo + 1;
    const float d[3] = {t.ey01, t.ey12, t.ey20};
    std::int64_t begin[kRows], end[kRows];
    float at[kRows][3];
    for (int l = 0; l < lanes; ++l) {
        const float v[3] = {a[l], b[l], c[l]};
        if (!exact_run(v, d, n, begin[l], end[l], at[l])) return false;
    }
    for (int l = 0; l < lanes; ++l)
        if (begin[l] < n)
            row_fn(r0 + l - t.row0, RowSpan{static_cast<std::int32_t>(t.x_lo + begin[l]),
                                            static_cast<std::int32_t>(t.x_lo + end[l]), at[l][0],
                                            at[l][1], at[l][2]});
    return true;
}

// The edge values at the box's left pixel centre of kRows rows at a time, by the operations of
// e01, e12 and e20, and their steps.
template <int kRows>
struct RowStarts {
    using VF = typename simd::Lanes<kRows>::F;
    using VI = typename simd::Lanes<kRows>::I;
    VF da, db, dc;  // the steps
    VF y0, y1, y2, ex01, ex12, ex20, dx01, dx12, dx20;
    VI lane;

    explicit RowStarts(const TriEdges& t) : lane(simd::lane_index<VI>()) {
        const float px = static_cast<float>(t.x_lo) + 0.5f;
        simd::broadcast(da, t.ey01), simd::broadcast(db, t.ey12), simd::broadcast(dc, t.ey20);
        simd::broadcast(y0, t.y0), simd::broadcast(y1, t.y1), simd::broadcast(y2, t.y2);
        simd::broadcast(ex01, t.ex01), simd::broadcast(ex12, t.ex12);
        simd::broadcast(ex20, t.ex20);
        simd::broadcast(dx01, (px - t.x0) * t.ey01), simd::broadcast(dx12, (px - t.x1) * t.ey12);
        simd::broadcast(dx20, (px - t.x2) * t.ey20);
    }

    // The values of rows r0, r0 + 1, ... in the lanes.
    ZUNT_VEC void at(std::int32_t r0, VF& a, VF& b, VF& c) const {
        VI first_row;
        simd::broadcast(first_row, r0);
        const VF py = __builtin_convertvector(first_row + lane, VF) + 0.5f;
        a = (py - y0) * ex01 - dx01, b = (py - y1) * ex12 - dx12, c = (py - y2) * ex20 - dx20;
    }
    ZUNT_VEC void step(VF& a, VF& b, VF& c) const { a -= da, b -= db, c -= dc; }
};

// The runs of kRows rows met pixel by pixel: where each began and ended, and the values at its
// beginning.
template <int kRows>
struct RunState {
    using VF = typename simd::Lanes<kRows>::F;
    using VI = typename simd::Lanes<kRows>::I;
    VI begin, end;
    VI seen = {}, ended;  // a covered pixel was met; the run is over (or the lane has no row)
    VF a0 = {}, b0 = {}, c0 = {};
    VI xv;  // the current pixel's x

    ZUNT_VEC RunState(const TriEdges& t, const VI& lane, int lanes) {
        VI none, lane_count;
        simd::broadcast(none, t.x_hi + 1), simd::broadcast(lane_count, lanes);
        begin = end = none;
        ended = ~(lane < lane_count);
        simd::broadcast(xv, t.x_lo);
    }

    // Meets the pixel at xv whose values are a, b and c.
    ZUNT_VEC void pixel(const VF& a, const VF& b, const VF& c) {
        const VF zero = {};
        const VI cov =
            ((a >= zero) & (b >= zero) & (c >= zero)) | ((a <= zero) & (b <= zero) & (c <= zero));
        const VI start = cov & ~seen;
        const VI stop = seen & ~cov & ~ended;
        begin = start ? xv : begin;
        end = stop ? xv : end;
        a0 = start ? a : a0;
        b0 = start ? b : b0;
        c0 = start ? c : c0;
        seen |= cov;
        ended |= stop;
    }

    template <typename RowFn>
    void emit(const TriEdges& t, std::int32_t r0, int lanes, RowFn& row_fn) const {
        for (int l = 0; l < lanes; ++l)
            if (begin[l] <= t.x_hi)
                row_fn(r0 + l - t.row0, RowSpan{begin[l], end[l], a0[l], b0[l], c0[l]});
    }
};

template <int kRows>
inline int lanes_from(const TriEdges& t, std::int32_t r0) {
    return static_cast<int>(std::min<std::int64_t>(kRows, std::int64_t{t.y_hi} - r0 + 1));
}

// The walk of narrow triangles, pixel by pixel: their rows are too short for stretches. Each
// vector lane steps one row's edge values by exactly the scalar subtractions, so the values and
// decisions are those of a row-by-row walk, while independent chains hide the latency of the
// subtraction.
template <int kRows, typename RowFn>
inline void tri_rows_narrow(const TriEdges& t, RowFn& row_fn) {
    using VF = typename simd::Lanes<kRows>::F;
    const RowStarts<kRows> rs(t);
    for (std::int32_t r0 = t.y_lo; r0 <= t.y_hi; r0 += kRows) {
        const int lanes = lanes_from<kRows>(t, r0);
        VF a, b, c;
        rs.at(r0, a, b, c);
        RunState<kRows> run(t, rs.lane, lanes);
        for (std::int32_t x = t.x_lo; x <= t.x_hi; ++x, run.xv += 1) {
            run.pixel(a, b, c);
            if (!simd::any_lane(~run.ended)) break;
            rs.step(a, b, c);
        }
        run.emit(t, r0, lanes, row_fn);
    }
}

// The walk of wide triangles. Rows that cannot round are found by integer division (tri_exact.hpp).
// Elsewhere most pixels decide nothing: a row's run begins and ends where an edge value changes
// sign. Each stepped value moves one way only (subtracting a fixed step never turns back), so
// when every edge value of every live row has the same sign (negative, zero or positive; NaN
// stays NaN) at the two ends of a stretch of kStretch pixels, it has that sign at every pixel
// between, coverage is unchanged and the stretch is crossed with bare subtractions. A stretch
// whose signs differ is walked pixel by pixel. Two groups of rows go side by side, so that the
// subtractions of one wait less on each other's results.
template <int kRows, typename RowFn>
ZUNT_VEC void walk_pair(const TriEdges& t, const RowStarts<kRows>& rs, const std::int32_t (&r0)[2],
                        const int (&lanes)[2], RowFn& row_fn) {
    using VF = typename simd::Lanes<kRows>::F;
    using VI = typename simd::Lanes<kRows>::I;
    using simd::signs;
    constexpr std::int32_t kStretch = 8;
    VF a[2], b[2], c[2];
    RunState<kRows> run[2] = {{t, rs.lane, lanes[0]}, {t, rs.lane, lanes[1]}};
    for (int h = 0; h < 2; ++h) rs.at(r0[h], a[h], b[h], c[h]);
    int walk = 0;  // pixels left to walk one by one
    for (std::int32_t x = t.x_lo;;) {
        run[0].pixel(a[0], b[0], c[0]), run[1].pixel(a[1], b[1], c[1]);
        if (!simd::any_lane(~run[0].ended | ~run[1].ended) || x == t.x_hi) break;
        if (walk == 0 && t.x_hi - x >= kStretch) {
            VF an[2] = {a[0], a[1]}, bn[2] = {b[0], b[1]}, cn[2] = {c[0], c[1]};
            for (int k = 0; k < kStretch; ++k)
                rs.step(an[0], bn[0], cn[0]), rs.step(an[1], bn[1], cn[1]);
            // NaN shares 0 with zero, but only an infinity turns into a NaN.
            VI moved[2];
            for (int h = 0; h < 2; ++h)
                moved[h] = ((signs<kRows>(a[h]) ^ signs<kRows>(an[h])) |
                            (signs<kRows>(b[h]) ^ signs<kRows>(bn[h])) |
                            (signs<kRows>(c[h]) ^ signs<kRows>(cn[h]))) &
                           ~run[h].ended;
            if (!simd::any_lane(moved[0] | moved[1])) {
                for (int h = 0; h < 2; ++h) a[h] = an[h], b[h] = bn[h], c[h] = cn[h];
                x += kStretch, run[0].xv += kStretch, run[1].xv += kStretch;
                continue;
            }
            walk = kStretch;
        }
        if (walk > 0) --walk;
        rs.step(a[0], b[0], c[0]), rs.step(a[1], b[1], c[1]);
        ++x, run[0].xv += 1, run[1].xv += 1;
    }
    run[0].emit(t, r0[0], lanes[0], row_fn), run[1].emit(t, r0[1], lanes[1], row_fn);
}

template <int kRows, typename RowFn>
inline void tri_rows_wide(const TriEdges& t, RowFn& row_fn) {
    using VF = typename simd::Lanes<kRows>::F;
    const RowStarts<kRows> rs(t);
    bool try_exact = true;  // until a group of rows is not exact; rows stay in order
    for (std::int32_t r = t.y_lo; r <= t.y_hi;) {
        std::int32_t r0[2] = {r, r};
        int lanes[2] = {0, 0};  // a missing second group has no rows
        for (int h = 0; h < 2 && r <= t.y_hi; r += kRows) {
            const int n = lanes_from<kRows>(t, r);
            if (try_exact) {
                VF a, b, c;
                rs.at(r, a, b, c);
                if (exact_rows<kRows>(t, a, b, c, n, r, row_fn)) continue;
                try_exact = false;
            }
            r0[h] = r, lanes[h] = n, ++h;
        }
        if (lanes[0] > 0) walk_pair<kRows>(t, rs, r0, lanes, row_fn);
    }
}

// Finds the covered run of every row, kRows rows at a time (four suit the baseline instruction
// set; callers compiled for AVX2 ask for eight), and passes it to row_fn(buffer row, run). Both
// walks give exactly the runs and values of the row-by-row rule.
template <int kRows = 4, typename RowFn>
inline void tri_rows(const TriEdges& t, RowFn&& row_fn) {
    if (t.x_hi - t.x_lo < 128)
        tri_rows_narrow<kRows>(t, row_fn);
    else
        tri_rows_wide<kRows>(t, row_fn);
}

// Calls pixel(x, r, e01, e12, e20) for every covered pixel, row by row; r is the buffer's row.
template <typename Pixel>
inline void tri_walk(const TriEdges& t, Pixel&& pixel) {
    tri_rows(t, [&](std::int32_t r, const RowSpan& s) {
        float a = s.e01, b = s.e12, c = s.e20;
        for (std::int32_t x = s.begin; x < s.end; ++x) {
            pixel(x, r, a, b, c);
            a -= t.ey01, b -= t.ey12, c -= t.ey20;
        }
    });
}

// Calls span(r, x_begin, x_end) with each row's covered run [x_begin, x_end).
template <int kRows = 4, typename Span>
inline void tri_spans(const TriEdges& t, Span&& span) {
    tri_rows<kRows>(t, [&](std::int32_t r, const RowSpan& s) { span(r, s.begin, s.end); });
}

}  // namespace zunt::canvas::raster_detail

#pragma GCC diagnostic pop
