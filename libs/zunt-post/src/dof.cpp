// Depth of field at half resolution and the sine screen warp.

#include "zunt/post/dof.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/worker_pool.hpp"

namespace zunt::post {

using canvas::parallel_ranges;
using canvas::trunc_sat;
using raster::GfxState;

namespace {

// Runs fn(row) for rows [0, n) on the worker pool, a few rows per task. Every caller writes only
// its own row and reads buffers that no row of the same step writes, so the rows may run in any
// order.
template <typename Fn>
void for_each_row(std::size_t n, Fn&& fn) {
    // The passes rely on this call returning only after the last row is done: box_blur reads its
    // row results in the column pass, and fn and the buffers it captures are locals of the caller.
    parallel_ranges(n, 8, [&fn](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r) fn(r);
    });
}

// One colour plane at half resolution, values 0..255.
struct Plane {
    std::size_t w = 0, h = 0;
    // Row-major, w * h values: cell (x, y) sits at y * w + x.
    std::vector<float> v;
    float at(std::size_t x, std::size_t y) const { return v[y * w + x]; }
};

// The sign is tested before the cast, because a negative index cast to size_t becomes huge and
// would land on the last cell instead of the first. n must be at least 1, or n - 1 wraps.
inline std::size_t clamp_index(std::ptrdiff_t i, std::size_t n) {
    if (i < 0) return 0;
    const auto u = static_cast<std::size_t>(i);
    return u >= n ? n - 1 : u;
}

// Separable box blur of radius r (in cells): a running sum along rows, a plain sum along columns;
// indices beyond the plane read its edge cells.
void box_blur(Plane& p, std::size_t r) {
    const float k = 1.0f / static_cast<float>(2 * r + 1);
    const auto ri = static_cast<std::ptrdiff_t>(r);
    // Holds the row pass's result, so the column pass can overwrite p.v while its neighbours still
    // read unblurred columns.
    std::vector<float> tmp(p.v.size());
    for_each_row(p.h, [&](std::size_t y) {
        const float* src = &p.v[y * p.w];
        float* dst = &tmp[y * p.w];
        float sum = 0.0f;
        // The window around cell 0, with cells left of the row read as cell 0: for r = 2 that is
        // src[0] three times, then src[1] and src[2].
        for (std::ptrdiff_t i = -ri; i <= ri; ++i) sum += src[clamp_index(i, p.w)];
        dst[0] = k * sum;
        for (std::size_t x = 1; x < p.w; ++x) {
            const auto xi = static_cast<std::ptrdiff_t>(x);
            // Sliding the window one cell adds the entering cell and drops the leaving one: for r
            // = 2 and x = 3 it covers 1..5, so cell 5 comes in and cell 0 goes out. Both indices
            // are clamped like the first sum's, so edge copies leave as often as they entered.
            // depth_of_field's cells are multiples of 0.25, which float adds exactly while the sum
            // stays below 2^22, so no rounding error builds up along a row.
            sum += src[clamp_index(xi + ri, p.w)];
            sum -= src[clamp_index(xi - ri - 1, p.w)];
            dst[x] = k * sum;
        }
    });
    for_each_row(p.h, [&](std::size_t y) {
        const auto yi = static_cast<std::ptrdiff_t>(y);
        float* dst = &p.v[y * p.w];
        for (std::size_t x = 0; x < p.w; ++x) {
            float sum = 0.0f;
            // Costs 2r + 1 reads per cell, so this pass, unlike the row pass, grows with the
            // radius.
            for (std::ptrdiff_t i = yi - ri; i <= yi + ri; ++i)
                sum += tmp[clamp_index(i, p.h) * p.w + x];
            dst[x] = k * sum;
        }
    });
}

// Bilinear sample of a plane at fractional cell coordinates already clamped to the plane.
inline float bilinear(const Plane& p, float hx, float hy) {
    // Truncation equals floor here only because the coordinates are never negative. On the last
    // cell x1 falls back to x0, so nothing past the plane is read.
    const auto x0 = static_cast<std::size_t>(hx), y0 = static_cast<std::size_t>(hy);
    const std::size_t x1 = std::min(x0 + 1, p.w - 1), y1 = std::min(y0 + 1, p.h - 1);
    const float fx = hx - static_cast<float>(x0), fy = hy - static_cast<float>(y0);
    return (p.at(x0, y0) * (1.0f - fx) + p.at(x1, y0) * fx) * (1.0f - fy) +
           (p.at(x0, y1) * (1.0f - fx) + p.at(x1, y1) * fx) * fy;
}

inline float clamp_cell(float v, std::size_t n) {
    const float hi = static_cast<float>(n - 1);
    return v < 0.0f ? 0.0f : (v > hi ? hi : v);
}

inline std::uint32_t round_channel(float v) {
    const float r = std::round(v);
    // Written as !(r > 0) so that NaN also gives 0; casting NaN or a negative float to unsigned is
    // undefined.
    return !(r > 0.0f) ? 0 : (r >= 255.0f ? 255 : static_cast<std::uint32_t>(r));
}

// v mod n in 0..n-1 for any v.
inline std::size_t wrap(std::int64_t v, std::size_t n) {
    const auto m = static_cast<std::int64_t>(n);
    // C++ % takes the sign of the dividend: -3 % 16 is -3, which becomes 13.
    const std::int64_t r = v % m;
    return static_cast<std::size_t>(r < 0 ? r + m : r);
}

}  // namespace

void depth_of_field(canvas::CanvasView frame, std::span<const float> depth, const DofParams& p) {
    const std::span<std::uint32_t> framebuffer = frame.pixels;
    const std::size_t w = frame.width, h = frame.height;
    if (framebuffer.size() != w * h || depth.size() != w * h || w < 4 || h < 4 || p.radius < 1)
        return;
    // Rounded up so an odd last column or row gets its own cell: w = 5 gives 3 cells.
    const std::size_t hw = (w + 1) / 2, hh = (h + 1) / 2;
    // Half the radius, rounded up: 1 and 2 give one cell, 3 gives two.
    const std::size_t r = std::max<std::size_t>(1, p.radius / 2 + p.radius % 2);
    // Keeps the division by range below from dividing by zero.
    const float range = std::max(p.range, 0.001f);
    const float fringe = p.fringe > 0.0f ? std::min(p.fringe, 1.0f) : 0.0f;

    std::array<Plane, 3> planes;
    for (Plane& pl : planes) pl = Plane{hw, hh, std::vector<float>(hw * hh)};
    for_each_row(hh, [&](std::size_t cy) {
        // With an odd height the last cell reads the last row twice: h = 5, cy = 2 gives ya = yb =
        // 4.
        const std::size_t ya = std::min(h - 1, 2 * cy), yb = std::min(h - 1, 2 * cy + 1);
        for (std::size_t cx = 0; cx < hw; ++cx) {
            const std::size_t xa = std::min(w - 1, 2 * cx), xb = std::min(w - 1, 2 * cx + 1);
            const std::uint32_t px[4] = {framebuffer[ya * w + xa], framebuffer[ya * w + xb],
                                         framebuffer[yb * w + xa], framebuffer[yb * w + xb]};
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                float sum = 0.0f;
                for (std::uint32_t word : px) sum += static_cast<float>((word >> shift) & 0xff);
                planes[c].v[cy * hw + cx] = sum / 4.0f;
            }
        }
    });
    for (Plane& pl : planes) box_blur(pl, r);

    // Writing in place works because each pixel reads only its own word from the framebuffer;
    // neighbours come from the finished planes.
    for_each_row(h, [&](std::size_t y) {
        // For h = 6 the last row gives 2.5, past the last cell, and is held to 2.
        const float hy = clamp_cell(static_cast<float>(y) / 2.0f, hh);
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            const float d = depth[i];
            // Share of blur, 0..1: with focus 30 and range 60, depth 60 gives 0.5. Infinite or NaN
            // depth gets the full blur.
            const float coc = std::isfinite(d)
                                  ? std::min(1.0f, std::max(0.0f, std::fabs(d - p.focus) / range))
                                  : 1.0f;
            if (coc <= 0.003f) continue;
            const float fx = static_cast<float>(x);
            float hx[3];
            hx[1] = clamp_cell(fx / 2.0f, hw);
            if (fringe > 0.0f) {
                // Red is sampled up to 3 full-resolution pixels to the left and blue as far to the
                // right, growing with the blur; green stays centred.
                const float s = 3.0f * fringe * coc;
                hx[0] = clamp_cell((fx - s) / 2.0f, hw);
                hx[2] = clamp_cell((fx + s) / 2.0f, hw);
            } else {
                hx[0] = hx[2] = hx[1];
            }
            const std::uint32_t word = framebuffer[i];
            float m[3];
            for (int c = 0; c < 3; ++c) {
                const float ch = static_cast<float>((word >> (16 - 8 * c)) & 0xff);
                m[c] = ch * (1.0f - coc) + coc * bilinear(planes[c], hx[c], hy);
            }
            if (fringe > 0.0f) {
                // A little of each channel turns into the next: red into green, green into blue,
                // blue into red.
                const float q = 0.22f * fringe * coc;
                // All three are computed before any is stored, since each needs another channel's
                // old value. The weights sum to 1, so the range is kept.
                const float r2 = (1.0f - q) * m[0] + q * m[2];
                const float g2 = (1.0f - q) * m[1] + q * m[0];
                const float b2 = (1.0f - q) * m[2] + q * m[1];
                m[0] = r2, m[1] = g2, m[2] = b2;
            }
            framebuffer[i] = (word & 0xff000000u) | round_channel(m[0]) << 16 |
                             round_channel(m[1]) << 8 | round_channel(m[2]);
        }
    });
}

void screen_warp(GfxState& g, std::size_t block, float amplitude, float time) {
    const std::size_t w = g.width, h = g.height;
    // Also rejects a NaN amplitude. Returning before the swap leaves both buffers as they were.
    if (!(amplitude > 0.0f) || w < 2 || h < 2 || g.framebuffer.size() != w * h) return;
    // Scratch becomes the framebuffer, so it needs the full size first; its old contents don't
    // matter, as every pixel is written below.
    if (g.scratch.size() != w * h) g.scratch.assign(w * h, 0);
    // No pixels are copied: a view or pointer taken from the framebuffer earlier now refers to
    // scratch.
    std::swap(g.framebuffer, g.scratch);
    const std::vector<std::uint32_t>& src = g.scratch;
    std::vector<std::uint32_t>& dst = g.framebuffer;

    const float a = amplitude, t = time;
    // Offsets already reduced modulo the frame, so any amplitude reads inside it.
    std::vector<std::size_t> row_dx(h), row_dy(h), col_dx(w), col_dy(w);
    for (std::size_t y = 0; y < h; ++y) {
        const float fy = static_cast<float>(y);
        const float rx =
            a * std::sin(0.018f * fy + 0.8f * t) + 0.6f * a * std::sin(0.005f * fy - 0.5f * t);
        const float ry = 0.4f * a * std::sin(0.04f * fy + 1.1f * t);
        // A plain cast would be undefined for values such as 1e30, hence the saturating
        // conversion. An offset of -3.7 truncates to -3 and wraps to 13 in a frame 16 wide.
        row_dx[y] = wrap(trunc_sat<std::int64_t>(rx), w);
        row_dy[y] = wrap(trunc_sat<std::int64_t>(ry), h);
    }
    for (std::size_t x = 0; x < w; ++x) {
        const float fx = static_cast<float>(x);
        const float cy =
            a * std::sin(0.02f * fx + 0.7f * t) + 0.6f * a * std::sin(0.006f * fx + 0.45f * t);
        const float cx = 0.4f * a * std::sin(0.05f * fx + 0.9f * t);
        col_dx[x] = wrap(trunc_sat<std::int64_t>(cx), w);
        col_dy[x] = wrap(trunc_sat<std::int64_t>(cy), h);
    }
    auto source = [&](std::size_t x, std::size_t y) {
        // Each term is below w, so one modulo is enough: with w = 16, 15 + 13 + 4 = 32 reads
        // column 0.
        const std::size_t sx = (x + row_dx[y] + col_dx[x]) % w;
        const std::size_t sy = (y + col_dy[x] + row_dy[y]) % h;
        return src[sy * w + sx];
    };
    // Block 0 must be caught here too, since the loops below would never advance.
    if (block <= 1) {
        for_each_row(h, [&](std::size_t y) {
            for (std::size_t x = 0; x < w; ++x) dst[y * w + x] = source(x, y);
        });
        return;
    }
    for (std::size_t by = 0; by < h; by += block) {
        // Cuts the last block at the frame's edge: h = 10 with block 4 gives heights 4, 4 and 2.
        const std::size_t y_end = by + std::min(block, h - by);
        for (std::size_t bx = 0; bx < w; bx += block) {
            const std::uint32_t word = source(bx, by);
            const std::size_t x_end = bx + std::min(block, w - bx);
            for (std::size_t y = by; y < y_end; ++y)
                std::fill(dst.begin() + static_cast<std::ptrdiff_t>(y * w + bx),
                          dst.begin() + static_cast<std::ptrdiff_t>(y * w + x_end), word);
        }
    }
}

}  // namespace zunt::post
