// Bloom: bright parts of the frame extracted at quarter resolution, blurred twice with a 5-tap
// box in each direction, and added back. Every step writes its own rows of its output and reads
// only the step before, so rows run in parallel with the result of a single thread.
#include <algorithm>

#include "post_sample.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/worker_pool.hpp"
#include "zunt/post/post_process.hpp"

namespace zunt::post {

using canvas::blue_of;
using canvas::green_of;
using canvas::parallel_for_each_index;
using canvas::red_of;

namespace {

// 5-tap box along one row, indices clamped to the row's ends.
void box5_row(const float* __restrict src, float* __restrict dst, std::size_t pw) {
    auto at = [&](std::ptrdiff_t x) {
        return src[std::clamp<std::ptrdiff_t>(x, 0, static_cast<std::ptrdiff_t>(pw) - 1)];
    };
    auto edge = [&](std::size_t x) {
        const auto sx = static_cast<std::ptrdiff_t>(x);
        dst[x] = (at(sx - 2) + at(sx - 1) + at(sx) + at(sx + 1) + at(sx + 2)) * 0.2f;
    };
    for (std::size_t x = 0; x < std::min<std::size_t>(2, pw); ++x) edge(x);
    for (std::size_t x = 2; x + 2 < pw; ++x)
        dst[x] = (src[x - 2] + src[x - 1] + src[x] + src[x + 1] + src[x + 2]) * 0.2f;
    for (std::size_t x = std::max<std::size_t>(2, pw >= 2 ? pw - 2 : 0); x < pw; ++x) edge(x);
}

void box5_rows(const std::vector<float>& in, std::vector<float>& out, std::size_t pw,
               std::size_t ph) {
    parallel_for_each_index(
        ph, [&](std::size_t y) { box5_row(in.data() + y * pw, out.data() + y * pw, pw); });
}

// 5-tap box along each column, row indices clamped to the plane.
void box5_cols(const std::vector<float>& in, std::vector<float>& out, std::size_t pw,
               std::size_t ph) {
    parallel_for_each_index(ph, [&](std::size_t y) {
        const float* rows[5];
        for (int d = -2; d <= 2; ++d) {
            const auto sy = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(y) + d, 0,
                                                       static_cast<std::ptrdiff_t>(ph) - 1);
            rows[d + 2] = in.data() + static_cast<std::size_t>(sy) * pw;
        }
        float* dst = out.data() + y * pw;
        for (std::size_t x = 0; x < pw; ++x)
            dst[x] = (rows[0][x] + rows[1][x] + rows[2][x] + rows[3][x] + rows[4][x]) * 0.2f;
    });
}

// Row values of a quarter-resolution plane at every pixel x: cells x / 4 and the next one
// (clamped) at fraction (x % 4) / 4.
void widen_row(const float* __restrict cells, float* __restrict out, std::size_t w,
               std::size_t pw) {
    for (std::size_t cx = 0; cx < pw; ++cx) {
        const float a = cells[cx], b = cells[std::min(cx + 1, pw - 1)];
        for (std::size_t k = 0; k < 4 && 4 * cx + k < w; ++k)
            out[4 * cx + k] = a + (b - a) * (static_cast<float>(k) * 0.25f);
    }
}

// The glow of one channel from the widened top and bottom rows: anything not reaching 1 adds
// nothing; the cap only keeps the sum from wrapping (it is held to 255 anyway).
inline std::uint32_t glow(float t, float u, float fy, float strength) {
    const float v = (t + (u - t) * fy) * strength;
    const auto capped = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::min(v, 1024.0f)));
    return v >= 1.0f ? capped : 0u;
}

// Adds the glow to one row; a pixel that gets nothing keeps its word (mark included). Branch-free,
// so it vectorises.
[[gnu::target_clones("avx2", "default")]] void bloom_add_row(std::uint32_t* __restrict row,
                                                             const float* const* top,
                                                             const float* const* bottom, float fy,
                                                             float strength, std::size_t w) {
    const float* __restrict tr = top[0], * __restrict tg = top[1], * __restrict tb = top[2];
    const float* __restrict ur = bottom[0], * __restrict ug = bottom[1], * __restrict ub = bottom[2];
    for (std::size_t x = 0; x < w; ++x) {
        const std::uint32_t ar = glow(tr[x], ur[x], fy, strength);
        const std::uint32_t ag = glow(tg[x], ug[x], fy, strength);
        const std::uint32_t ab = glow(tb[x], ub[x], fy, strength);
        const std::uint32_t p = row[x];
        const std::uint32_t lit = std::min<std::uint32_t>(255, ((p >> 16) & 0xff) + ar) << 16 |
                                  std::min<std::uint32_t>(255, ((p >> 8) & 0xff) + ag) << 8 |
                                  std::min<std::uint32_t>(255, (p & 0xff) + ab);
        row[x] = (ar | ag | ab) == 0 ? p : lit;
    }
}

}  // namespace

void post_bloom(canvas::CanvasView frame, float strength, float threshold) {
    const std::span<std::uint32_t> fb = frame.pixels;
    const std::size_t w = frame.width, h = frame.height;
    const float m = std::clamp(threshold, 0.0f, 0.99f);
    const float n = 1.0f / (1.0f - m);
    const std::size_t pw = (w + 3) / 4, ph = (h + 3) / 4;
    std::vector<float>* planes_[3] = {&pass_buffer<float, 0>(pw * ph, 0.0f),
                                      &pass_buffer<float, 1>(pw * ph, 0.0f),
                                      &pass_buffer<float, 2>(pw * ph, 0.0f)};
    auto planes = [&](int c) -> std::vector<float>& { return *planes_[c]; };
    parallel_for_each_index(ph, [&](std::size_t cy) {
        const std::size_t rows[2] = {std::min(h - 1, 4 * cy + 1), std::min(h - 1, 4 * cy + 3)};
        for (std::size_t cx = 0; cx < pw; ++cx) {
            const std::size_t cols[2] = {std::min(w - 1, 4 * cx + 1), std::min(w - 1, 4 * cx + 3)};
            std::uint32_t sr = 0, sg = 0, sb = 0;
            for (std::size_t y : rows)
                for (std::size_t x : cols) {
                    const std::uint32_t p = fb[y * w + x];
                    sr += red_of(p), sg += green_of(p), sb += blue_of(p);
                }
            const float r = static_cast<float>(sr) / 4.0f, g = static_cast<float>(sg) / 4.0f,
                        b = static_cast<float>(sb) / 4.0f;
            const float lum = (0.299f * r + 0.587f * g + 0.114f * b) / 255.0f;
            float k = std::clamp((lum - m) * n, 0.0f, 1.0f);
            k *= k;
            const std::size_t i = cy * pw + cx;
            planes(0)[i] = r * k, planes(1)[i] = g * k, planes(2)[i] = b * k;
        }
    });
    std::vector<float>& work = pass_buffer<float, 3>(pw * ph, 0.0f);
    for (int c = 0; c < 3; ++c)
        for (int pass = 0; pass < 2; ++pass) {
            box5_rows(planes(c), work, pw, ph);
            box5_cols(work, planes(c), pw, ph);
        }
    parallel_for_each_index(h, [&](std::size_t y) {
        const BilinearAxis ay = bilinear_axis(y, 4.0f, ph);
        thread_local std::vector<float> wide;
        wide.resize(6 * w);
        const float* top[3];
        const float* bottom[3];
        for (int c = 0; c < 3; ++c) {
            float* t = wide.data() + (2 * c) * w;
            float* u = wide.data() + (2 * c + 1) * w;
            widen_row(planes(c).data() + ay.c0 * pw, t, w, pw);
            widen_row(planes(c).data() + ay.c1 * pw, u, w, pw);
            top[c] = t, bottom[c] = u;
        }
        bloom_add_row(fb.data() + y * w, top, bottom, ay.f, strength, w);
    });
}

}  // namespace zunt::post
