// Ambient occlusion from the depth buffer: eight samples per half-resolution cell, a 3 x 3 blur,
// then unmarked pixels are darkened by the bilinearly read occlusion.
#include <algorithm>
#include <cmath>
#include <limits>

#include "post_sample.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/worker_pool.hpp"
#include "zunt/post/post_process.hpp"

namespace zunt::post {

using canvas::kMarkBit;
using canvas::parallel_for_each_index;

namespace {

constexpr float kDirs[8][2] = {{1.0f, 0.0f},  {0.707f, 0.707f},   {0.0f, 1.0f},  {-0.707f, 0.707f},
                               {-1.0f, 0.0f}, {-0.707f, -0.707f}, {0.0f, -1.0f}, {0.707f, -0.707f}};

// Beyond this radius every diagonal sample leaves any frame, as it does for all larger radii; the
// cap keeps the sample coordinates small enough to convert directly.
constexpr float kMaxRadius = 1e7f;

struct Sampler {
    std::span<const float> depth;
    std::size_t w, h;
    float offset[8][2];  // direction times radius
    float k, s;

    // The sample coordinate: the position truncated toward zero (NaN gives 0), none when outside.
    static bool coord(float p, std::size_t extent, std::size_t& out) {
        if (p > -1.0f) {
            out = static_cast<std::size_t>(static_cast<std::int64_t>(p));
            return out < extent;
        }
        out = 0;
        return std::isnan(p);
    }

    // The occlusion sum's contribution of the sample at (sx, sy) against centre depth c.
    float term(float c, std::size_t sx, std::size_t sy) const {
        const float j = depth[sy * w + sx];
        if (!std::isfinite(j)) return 0.0f;
        const float diff = c - j;
        return diff > 0.002f * c + 0.35f && diff < k ? 1.0f - diff / k : 0.0f;
    }

    float value(float sum) const { return std::clamp(1.0f - sum * 0.125f * s * 1.6f, 0.0f, 1.0f); }

    // The general path: every sample position computed in floating point.
    float cell(std::size_t x, std::size_t y, float c) const {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        float sum = 0.0f;
        for (const auto& o : offset) {
            std::size_t sx, sy;
            if (coord(fx + o[0], w, sx) && coord(fy + o[1], h, sy)) sum += term(c, sx, sy);
        }
        return value(sum);
    }
};

// Sample offsets as whole pixels, when that gives the positions of the floating-point path for
// every pixel of the frame: x + f truncates to x + floor(f) when f is whole or its fraction is
// farther from a whole number than the rounding of x + f can move it; and for a fractional f a
// sum in (-1, 0) truncates to column 0.
struct IntOffsets {
    std::int64_t d[8][2];
    bool fractional[8][2];
    bool ok = true;
};

IntOffsets int_offsets(const Sampler& smp) {
    IntOffsets io;
    const float largest = static_cast<float>(std::max(smp.w, smp.h));
    for (int i = 0; i < 8; ++i)
        for (int a = 0; a < 2; ++a) {
            const float f = smp.offset[i][a];
            if (!std::isfinite(f) || std::fabs(f) > 1e6f) {
                io.ok = false;
                return io;
            }
            const float fl = std::floor(f), frac = f - fl;
            const float m = largest + std::fabs(f) + 1.0f;
            const float margin = 2.0f * (std::nextafter(m, 2.0f * m) - m);
            if (frac != 0.0f && (frac <= margin || 1.0f - frac <= margin)) io.ok = false;
            io.d[i][a] = static_cast<std::int64_t>(fl);
            io.fractional[i][a] = frac != 0.0f;
        }
    return io;
}

// The sample coordinate p = pixel + whole offset, as the floating-point path truncates it.
bool int_coord(std::int64_t p, bool fractional, std::size_t extent, std::size_t& out) {
    if (p == -1 && fractional) p = 0;
    if (p < 0 || p >= static_cast<std::int64_t>(extent)) return false;
    out = static_cast<std::size_t>(p);
    return true;
}

// One row of cells through whole-pixel offsets. Cells whose samples all lie inside the frame
// (nearly all of them) are computed direction by direction over the whole run, without branches,
// so the loop vectorises; the sums still add each cell's samples in direction order.
[[gnu::target_clones("avx2", "default")]] void occlusion_row(const Sampler& smp,
                                                             const IntOffsets& io, std::size_t cy,
                                                             float* out, std::size_t hw) {
    const std::size_t w = smp.w, h = smp.h;
    const std::size_t y = std::min(h - 1, 2 * cy);
    const float* depth = smp.depth.data();
    // The run of cells whose every sample column is inside the frame without the (-1, 0) rule.
    std::int64_t lo = 0, hi = static_cast<std::int64_t>(hw);
    for (const auto& d : io.d) {
        // 2 cx + d must lie in [0, w).
        while (lo < hi && 2 * lo + d[0] < 0) ++lo;
        while (hi > lo && 2 * (hi - 1) + d[0] >= static_cast<std::int64_t>(w)) --hi;
    }
    auto scalar_cell = [&](std::size_t cx) {
        const std::size_t x = std::min(w - 1, 2 * cx);
        const float c = depth[y * w + x];
        if (!std::isfinite(c)) return 1.0f;
        float sum = 0.0f;
        for (int i = 0; i < 8; ++i) {
            std::size_t sx, sy;
            if (int_coord(static_cast<std::int64_t>(x) + io.d[i][0], io.fractional[i][0], w, sx) &&
                int_coord(static_cast<std::int64_t>(y) + io.d[i][1], io.fractional[i][1], h, sy))
                sum += smp.term(c, sx, sy);
        }
        return smp.value(sum);
    };
    for (std::int64_t cx = 0; cx < lo; ++cx) out[cx] = scalar_cell(static_cast<std::size_t>(cx));
    for (std::int64_t cx = std::max(lo, hi); cx < static_cast<std::int64_t>(hw); ++cx)
        out[cx] = scalar_cell(static_cast<std::size_t>(cx));
    if (lo >= hi) return;

    const float* centre = depth + y * w;
    float* __restrict sum = out;
    for (std::int64_t cx = lo; cx < hi; ++cx) sum[cx] = 0.0f;
    const float k = smp.k;
    for (int i = 0; i < 8; ++i) {
        std::size_t sy;
        if (!int_coord(static_cast<std::int64_t>(y) + io.d[i][1], io.fractional[i][1], h, sy))
            continue;
        const float* __restrict row = depth + sy * w + io.d[i][0];
        for (std::int64_t cx = lo; cx < hi; ++cx) {
            const float c = centre[2 * cx], j = row[2 * cx];
            const float diff = c - j;
            const bool hit = (std::fabs(j) <= std::numeric_limits<float>::max()) &
                             (diff > 0.002f * c + 0.35f) & (diff < k);
            const float term = 1.0f - diff / k;  // computed for every lane, kept where hit
            sum[cx] += hit ? term : 0.0f;
        }
    }
    for (std::int64_t cx = lo; cx < hi; ++cx) {
        const float c = centre[2 * cx];
        const float v = smp.value(sum[cx]);
        sum[cx] = std::fabs(c) <= std::numeric_limits<float>::max() ? v : 1.0f;
    }
}

// Darkens one row of unmarked pixels by the occlusion read bilinearly between two rows of cells:
// pixel x reads cells x / 2 and the next one (clamped) at fraction (x % 2) / 2. Branch-free, so
// it vectorises.
[[gnu::target_clones("avx2", "default")]] void occlusion_apply_row(std::uint32_t* __restrict row,
                                                                   const float* top,
                                                                   const float* bottom, float fy,
                                                                   std::size_t w, std::size_t hw) {
    for (std::size_t x = 0; x < w; ++x) {
        const std::size_t c0 = x >> 1, c1 = std::min(c0 + 1, hw - 1);
        const float fx = static_cast<float>(x & 1) * 0.5f;
        const float t = top[c0] + (top[c1] - top[c0]) * fx;
        const float u = bottom[c0] + (bottom[c1] - bottom[c0]) * fx;
        const float v = t + (u - t) * fy;
        const std::uint32_t p = row[x];
        auto ch = [&](std::uint32_t c) {
            return static_cast<std::uint32_t>(
                static_cast<std::int32_t>(static_cast<float>(static_cast<std::int32_t>(c)) * v));
        };
        const std::uint32_t dark =
            ch((p >> 16) & 0xff) << 16 | ch((p >> 8) & 0xff) << 8 | ch(p & 0xff);
        const bool keep = ((p & kMarkBit) != 0) | !(v < 0.995f);
        row[x] = keep ? p : dark;
    }
}

}  // namespace

void post_ambient_occlusion(canvas::CanvasView frame, std::span<const float> depth, float strength,
                            float radius, float range) {
    const std::span<std::uint32_t> fb = frame.pixels;
    const std::size_t w = frame.width, h = frame.height;
    // A NaN radius stays NaN here and puts every sample at (0, 0), as truncating NaN does.
    float r = std::max(radius, 1.0f);
    if (r > kMaxRadius) r = kMaxRadius;
    const float k = std::max(range, 0.001f);
    Sampler smp{depth, w, h, {}, k, strength};
    for (int i = 0; i < 8; ++i) {
        smp.offset[i][0] = kDirs[i][0] * r;
        smp.offset[i][1] = kDirs[i][1] * r;
    }
    const std::size_t hw = (w + 1) / 2, hh = (h + 1) / 2;
    std::vector<float>& occ = pass_buffer<float, 10>(hw * hh, 1.0f);
    std::vector<float>& blurred = pass_buffer<float, 11>(hw * hh, 1.0f);
    const IntOffsets io = int_offsets(smp);
    parallel_for_each_index(hh, [&](std::size_t cy) {
        if (io.ok) {
            occlusion_row(smp, io, cy, occ.data() + cy * hw, hw);
            return;
        }
        const std::size_t y = std::min(h - 1, 2 * cy);
        for (std::size_t cx = 0; cx < hw; ++cx) {
            const std::size_t x = std::min(w - 1, 2 * cx);
            const float c = depth[y * w + x];
            if (std::isfinite(c)) occ[cy * hw + cx] = smp.cell(x, y, c);  // else stays 1
        }
    });
    parallel_for_each_index(hh, [&](std::size_t cy) {
        const std::size_t y0 = cy > 0 ? cy - 1 : 0, y1 = std::min(hh - 1, cy + 1);
        for (std::size_t cx = 0; cx < hw; ++cx) {
            const std::size_t x0 = cx > 0 ? cx - 1 : 0, x1 = std::min(hw - 1, cx + 1);
            float sum = 0.0f;
            for (std::size_t y = y0; y <= y1; ++y)
                for (std::size_t x = x0; x <= x1; ++x) sum += occ[y * hw + x];
            blurred[cy * hw + cx] = sum / static_cast<float>((y1 - y0 + 1) * (x1 - x0 + 1));
        }
    });
    parallel_for_each_index(h, [&](std::size_t y) {
        const BilinearAxis ay = bilinear_axis(y, 2.0f, hh);
        occlusion_apply_row(fb.data() + y * w, blurred.data() + ay.c0 * hw,
                            blurred.data() + ay.c1 * hw, ay.f, w, hw);
    });
}

}  // namespace zunt::post
