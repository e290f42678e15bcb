// Depth-edge outlines: every interior pixel whose depth jumps against a neighbour stamps a disc of
// the outline colour, anti-aliased at its rim, and stamped pixels are marked, so the first disc
// that reaches a pixel (in raster order of the disc centres) decides it and pixels marked before
// the pass are left alone.
//
// Stamping disc after disc depends on order, so instead each pixel looks for that first disc
// among the edge pixels around it. The answer is the same, and rows become independent: edges
// are found in parallel, then every pixel resolves its own value in parallel.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "post_sample.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/worker_pool.hpp"
#include "zunt/post/post_process.hpp"

namespace zunt::post {

using canvas::blue_of;
using canvas::green_of;
using canvas::kMarkBit;
using canvas::parallel_for_each_index;
using canvas::red_of;

namespace {

// Marks the edges among pixels [x0, x1) of row y: finite depth, and the largest depth difference
// against the four neighbours (NaN differences do not count) not below the threshold. Written
// without branches so the row vectorises.
void find_edges(const float* depth, std::uint8_t* edge, std::size_t y, std::size_t x0,
                std::size_t x1, std::size_t w, float threshold) {
    const float* row = depth + y * w;
    const float* up = row - w;
    const float* down = row + w;
    for (std::size_t x = x0; x < x1; ++x) {
        const float d = row[x];
        float m = 0.0f;
        const float diffs[4] = {std::fabs(d - up[x]), std::fabs(d - down[x]),
                                std::fabs(d - row[x - 1]), std::fabs(d - row[x + 1])};
        for (float diff : diffs) m = diff > m ? diff : m;
        const bool finite = std::fabs(d) <= std::numeric_limits<float>::max();
        edge[y * w + x] = static_cast<std::uint8_t>(finite & !(m < threshold));
    }
}

// out[x] = any of e[x - r .. x + r] inside the row: shifted copies ORed together.
void or_across(const std::uint8_t* __restrict e, std::uint8_t* __restrict out, std::size_t w,
               std::size_t r) {
    for (std::size_t d = 0; d <= r; ++d) {
        for (std::size_t x = d; x < w; ++x) out[x] |= e[x - d];
        for (std::size_t x = 0; x + d < w; ++x) out[x] |= e[x + d];
    }
}

void or_into(std::uint8_t* __restrict out, const std::uint8_t* __restrict in, std::size_t w) {
    for (std::size_t x = 0; x < w; ++x) out[x] |= in[x];
}

// One offset of the disc: target = centre + (dx, dy), with the coverage it receives.
struct DiscCell {
    std::int64_t dx, dy;
    float a;
};

}  // namespace

void post_outlines(canvas::CanvasView frame, std::span<const float> depth, float width,
                   float threshold, std::uint32_t color) {
    const std::span<std::uint32_t> fb = frame.pixels;
    const std::size_t w = frame.width, h = frame.height;
    const float e = std::clamp(width, 0.5f, 6.0f);
    const auto r = static_cast<std::int64_t>(std::ceil(e));
    const auto ur = static_cast<std::size_t>(r);
    if (w <= 2 * ur || h <= 2 * ur) return;
    const float e2 = e * e, norm = std::max(e, 1.0f);

    // Disc cells in the order a target meets the centres that reach it: centres in raster order,
    // that is target offsets from the centre with dy, then dx, decreasing.
    std::vector<DiscCell> disc;
    for (std::int64_t dy = r; dy >= -r; --dy)
        for (std::int64_t dx = r; dx >= -r; --dx) {
            const auto q = static_cast<float>(dx * dx + dy * dy);
            if (q > e2) continue;
            disc.push_back({dx, dy, std::min(1.0f, std::sqrt(e2 - q) / norm)});
        }

    std::vector<std::uint8_t>& edge = pass_buffer<std::uint8_t, 10>(w * h, 0);
    parallel_for_each_index(h - 2 * ur, [&](std::size_t row) {
        const std::size_t y = row + ur;
        find_edges(depth.data(), edge.data(), y, ur, w - ur, w, threshold);
    });
    // near: some edge within the disc's bounding box, so most pixels are passed over at once.
    std::vector<std::uint8_t>& across = pass_buffer<std::uint8_t, 11>(w * h, 0);
    std::vector<std::uint8_t>& near = pass_buffer<std::uint8_t, 12>(w * h, 0);
    parallel_for_each_index(
        h, [&](std::size_t y) { or_across(edge.data() + y * w, across.data() + y * w, w, ur); });
    parallel_for_each_index(h, [&](std::size_t y) {
        const std::size_t y0 = y >= ur ? y - ur : 0, y1 = std::min(h - 1, y + ur);
        for (std::size_t k = y0; k <= y1; ++k)
            or_into(near.data() + y * w, across.data() + k * w, w);
    });

    const float orr = static_cast<float>(red_of(color)), org = static_cast<float>(green_of(color)),
                orb = static_cast<float>(blue_of(color));
    auto stamp = [&](std::uint32_t& px, float a) {
        if (a >= 0.999f) {
            px = color | kMarkBit;
            return;
        }
        auto mix = [&](std::uint32_t ch, float o) {
            return static_cast<std::uint32_t>(static_cast<float>(ch) * (1.0f - a) + a * o);
        };
        px = mix(red_of(px), orr) << 16 | mix(green_of(px), org) << 8 | mix(blue_of(px), orb) |
             kMarkBit;
    };
    // Away from the border every centre lies inside the frame: one offset per disc cell.
    std::vector<std::ptrdiff_t> offsets;
    for (const DiscCell& c : disc)
        offsets.push_back(static_cast<std::ptrdiff_t>(c.dy) * static_cast<std::ptrdiff_t>(w) +
                          static_cast<std::ptrdiff_t>(c.dx));
    parallel_for_each_index(h, [&](std::size_t y) {
        const bool inner_row = y >= ur && y + ur < h;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            std::uint32_t& px = fb[i];
            if (!near[i] || (px & kMarkBit)) continue;
            if (inner_row && x >= ur && x + ur < w) {
                const std::uint8_t* e = edge.data() + i;
                for (std::size_t k = 0; k < offsets.size(); ++k)
                    if (e[-offsets[k]]) {
                        stamp(px, disc[k].a);
                        break;
                    }
                continue;
            }
            for (const DiscCell& c : disc) {
                // The centre that would stamp this pixel through this cell.
                const std::int64_t cx = static_cast<std::int64_t>(x) - c.dx;
                const std::int64_t cy = static_cast<std::int64_t>(y) - c.dy;
                if (cx < 0 || cy < 0 || cx >= static_cast<std::int64_t>(w) ||
                    cy >= static_cast<std::int64_t>(h) ||
                    !edge[static_cast<std::size_t>(cy) * w + static_cast<std::size_t>(cx)])
                    continue;
                stamp(px, c.a);
                break;
            }
        }
    });
}

}  // namespace zunt::post
