// Edge smoothing: interior pixels that differ strongly in luma from a neighbour are blended toward
// the average of their four neighbours, all read from the frame as it was before the pass.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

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

std::uint8_t absdiff(std::uint8_t a, std::uint8_t b) {
    return a > b ? static_cast<std::uint8_t>(a - b) : static_cast<std::uint8_t>(b - a);
}

void copy_and_luma(const std::uint32_t* __restrict in, std::uint32_t* __restrict copy,
                   std::uint8_t* __restrict l, std::size_t w) {
    for (std::size_t x = 0; x < w; ++x) {
        const std::uint32_t p = in[x];
        copy[x] = p;
        l[x] = static_cast<std::uint8_t>(
            (77 * ((p >> 16) & 0xff) + 150 * ((p >> 8) & 0xff) + 29 * (p & 0xff)) >> 8);
    }
}

// The largest luma difference of each interior pixel of a row against its four neighbours.
void row_contrast(const std::uint8_t* __restrict c, const std::uint8_t* __restrict up,
                  const std::uint8_t* __restrict down, std::uint8_t* __restrict out,
                  std::size_t w) {
    for (std::size_t x = 1; x + 1 < w; ++x)
        out[x] = std::max(std::max(absdiff(c[x], up[x]), absdiff(c[x], down[x])),
                          std::max(absdiff(c[x], c[x - 1]), absdiff(c[x], c[x + 1])));
}

}  // namespace

void post_edge_smooth(canvas::CanvasView frame) {
    const std::span<std::uint32_t> fb = frame.pixels;
    const std::size_t w = frame.width, h = frame.height;
    std::vector<std::uint32_t>& src = pass_buffer<std::uint32_t, 0>(fb.size(), 0);
    std::vector<std::uint8_t>& lum = pass_buffer<std::uint8_t, 0>(fb.size(), 0);
    parallel_for_each_index(h, [&](std::size_t y) {
        copy_and_luma(fb.data() + y * w, src.data() + y * w, lum.data() + y * w, w);
    });
    // The blend weight depends on the contrast alone: one entry per contrast from 24 up.
    std::uint32_t strength[256] = {};
    for (int c = 24; c < 256; ++c) {
        const float amount =
            std::min(0.45f, std::min(1.0f, static_cast<float>(c - 24) / 90.0f) * 0.2f + 0.25f);
        strength[c] = static_cast<std::uint32_t>(amount * 256.0f);
    }
    parallel_for_each_index(h - 2, [&](std::size_t row) {
        const std::size_t y = row + 1;
        // The row's contrasts first, in one pass the compiler can vectorise; most pixels stop
        // there.
        std::vector<std::uint8_t> contrast(w, 0);
        const std::uint8_t* c = lum.data() + y * w;
        row_contrast(c, c - w, c + w, contrast.data(), w);
        for (std::size_t x = 1; x + 1 < w; ++x) {
            if (contrast[x] < 24) continue;
            const std::size_t i = y * w + x;
            const std::uint32_t c = src[i], up = src[i - w], down = src[i + w], left = src[i - 1],
                                right = src[i + 1];
            const std::uint32_t s = strength[contrast[x]];
            auto blend = [&](std::uint32_t (*ch)(std::uint32_t) noexcept) {
                const std::uint32_t avg = (ch(up) + ch(down) + ch(left) + ch(right)) >> 2;
                return (ch(c) * (256 - s) + s * avg) >> 8;
            };
            fb[i] = blend(red_of) << 16 | blend(green_of) << 8 | blend(blue_of);
        }
    });
}

}  // namespace zunt::post
