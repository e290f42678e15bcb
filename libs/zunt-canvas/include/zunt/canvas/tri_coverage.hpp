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

// Finds the covered run of every row, kRows rows at a time: each vector lane steps one row's edge
// values by exactly the scalar subtractions, so the values and decisions are those of a
// row-by-row walk, while independent chains hide the latency of the subtraction. Four rows suit
// the baseline instruction set; callers compiled for wider vectors may ask for eight.
template <int kRows = 4, typename RowFn>
inline void tri_rows(const TriEdges& t, RowFn&& row_fn) {
    using VF = typename simd::Lanes<kRows>::F;
    using VI = typename simd::Lanes<kRows>::I;
    const VF zero = {};
    VF da, db, dc;  // the steps
    simd::broadcast(da, t.ey01), simd::broadcast(db, t.ey12), simd::broadcast(dc, t.ey20);
    const float px = static_cast<float>(t.x_lo) + 0.5f;
    // The edge functions at (px, py) of each lane's row, by the operations of e01, e12 and e20.
    VF y0, y1, y2, ex01, ex12, ex20, dx01, dx12, dx20;
    simd::broadcast(y0, t.y0), simd::broadcast(y1, t.y1), simd::broadcast(y2, t.y2);
    simd::broadcast(ex01, t.ex01), simd::broadcast(ex12, t.ex12), simd::broadcast(ex20, t.ex20);
    simd::broadcast(dx01, (px - t.x0) * t.ey01), simd::broadcast(dx12, (px - t.x1) * t.ey12);
    simd::broadcast(dx20, (px - t.x2) * t.ey20);
    VI lane;
    for (int l = 0; l < kRows; ++l) lane[l] = l;
    for (std::int32_t r0 = t.y_lo; r0 <= t.y_hi; r0 += kRows) {
        const int lanes =
            static_cast<int>(std::min<std::int64_t>(kRows, std::int64_t{t.y_hi} - r0 + 1));
        VI first_row, lane_count;
        simd::broadcast(first_row, r0), simd::broadcast(lane_count, lanes);
        const VI has_row = lane < lane_count;
        const VF py = __builtin_convertvector(first_row + lane, VF) + 0.5f;
        VF a = (py - y0) * ex01 - dx01, b = (py - y1) * ex12 - dx12, c = (py - y2) * ex20 - dx20;
        VI none;
        simd::broadcast(none, t.x_hi + 1);
        VI begin = none, end = none;
        // seen: a covered pixel was met; ended: the run is over (or the lane has no row).
        VI seen = {}, ended = ~has_row;
        VF a0 = zero, b0 = zero, c0 = zero;
        VI xv;
        simd::broadcast(xv, t.x_lo);
        for (std::int32_t x = t.x_lo; x <= t.x_hi; ++x, xv += 1) {
            const VI cov = ((a >= zero) & (b >= zero) & (c >= zero)) |
                           ((a <= zero) & (b <= zero) & (c <= zero));
            const VI start = cov & ~seen;
            const VI stop = seen & ~cov & ~ended;
            begin = start ? xv : begin;
            end = stop ? xv : end;
            a0 = start ? a : a0;
            b0 = start ? b : b0;
            c0 = start ? c : c0;
            seen |= cov;
            ended |= stop;
            if (!simd::any_lane(~ended)) break;
            a -= da, b -= db, c -= dc;
        }
        for (int l = 0; l < lanes; ++l)
            if (begin[l] <= t.x_hi)
                row_fn(r0 + l - t.row0, RowSpan{begin[l], end[l], a0[l], b0[l], c0[l]});
    }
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
template <typename Span>
inline void tri_spans(const TriEdges& t, Span&& span) {
    tri_rows(t, [&](std::int32_t r, const RowSpan& s) { span(r, s.begin, s.end); });
}

}  // namespace zunt::canvas::raster_detail
