/*
 * Derives per-vertex data from flat arrays, three floats a vertex and three indices a triangle,
 * and samples fields stored on a grid. The functions share no state and do not call each other.
 * Leftover indices that do not fill a triangle are ignored, and a triangle with an index out of
 * range is skipped whole. Normals and neighbour lists are gathered by walking the triangles and
 * then finished vertex by vertex.
 */
#include "surface_kit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zunt/canvas/convert.hpp"

namespace zunt::body {

std::vector<float> surface_normals(std::span<const float> positions,
                                   std::span<const std::uint32_t> indices) {
    const std::size_t verts = positions.size() / 3;
    std::vector<float> n(verts * 3, 0.0f);
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        // Must come before the pointers are formed, since they index the positions without a
        // check.
        if (a >= verts || b >= verts || c >= verts) continue;
        const float* pa = &positions[a * 3];
        const float* pb = &positions[b * 3];
        const float* pc = &positions[c * 3];
        const float e1[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
        const float e2[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
        const float f[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        // The cross product is as long as twice the triangle's area, so adding it unscaled gives
        // the area weighting: a triangle of area 3 counts three times as much as one of area 1.
        for (const std::uint32_t v : {a, b, c})
            for (int k = 0; k < 3; ++k) n[v * 3 + k] += f[k];
    }
    for (std::size_t v = 0; v < verts; ++v) {
        float* p = &n[v * 3];
        const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // A NaN length fails this comparison as well, so a vertex touched by NaN positions also
        // gets the up vector.
        if (len > 1e-20f && indices.size() >= 3) {
            for (int k = 0; k < 3; ++k) p[k] /= len;
        } else {
            p[0] = 0.0f, p[1] = 1.0f, p[2] = 0.0f;
        }
    }
    return n;
}

std::vector<float> surface_uvs(std::span<const float> positions) {
    const std::size_t verts = positions.size() / 3;
    float lo[2] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    // Starting from an inverted range lets the first number set both ends. If every coordinate is
    // NaN the range stays inverted, and the floor below still gives a positive divisor.
    float hi[2] = {-lo[0], -lo[1]};
    for (std::size_t v = 0; v < verts; ++v)
        for (int k = 0; k < 2; ++k) {
            const float c = positions[v * 3 + k];
            if (std::isnan(c)) continue;
            lo[k] = std::min(lo[k], c);
            hi[k] = std::max(hi[k], c);
        }
    const float ex = std::max(hi[0] - lo[0], 1e-6f), ey = std::max(hi[1] - lo[1], 1e-6f);
    std::vector<float> uv(verts * 2);
    for (std::size_t v = 0; v < verts; ++v) {
        // A mesh spanning x from -1 to 3 puts x = 0 at u = 0.25. A NaN coordinate stays NaN here;
        // it is only kept out of the extent.
        uv[v * 2] = (positions[v * 3] - lo[0]) / ex;
        uv[v * 2 + 1] = (positions[v * 3 + 1] - lo[1]) / ey;
    }
    return uv;
}

VertexNeighbours surface_neighbours(std::size_t vertex_count,
                                    std::span<const std::uint32_t> indices) {
    // Every corner of a triangle names its two other corners: bucket those by vertex (a counting
    // pass, then a filling pass), then sort each vertex's short list and drop repeats.
    const auto valid = [&](std::size_t t) {
        return indices[t] < vertex_count && indices[t + 1] < vertex_count &&
               indices[t + 2] < vertex_count;
    };
    // Counts go one slot late, so that the running sum turns them into start positions. A single
    // triangle 0, 1, 2 counts as 0, 2, 2, 2 and sums to 0, 2, 4, 6: two entries for each vertex.
    std::vector<std::uint32_t> start(vertex_count + 1, 0);
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
        if (valid(t))
            for (int k = 0; k < 3; ++k) start[indices[t + k] + 1] += 2;
    for (std::size_t v = 0; v < vertex_count; ++v) start[v + 1] += start[v];
    std::vector<std::uint32_t> raw(start[vertex_count]);
    // A separate write cursor per vertex, because start must keep the bucket bounds for the
    // sorting pass.
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    // Must skip exactly the triangles the counting pass skipped, or the cursors would run into the
    // next bucket or leave gaps.
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        if (!valid(t)) continue;
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = indices[t + k];
            raw[fill[v]++] = indices[t + (k + 1) % 3];
            raw[fill[v]++] = indices[t + (k + 2) % 3];
        }
    }
    VertexNeighbours out;
    out.offsets.assign(vertex_count + 1, 0);
    out.neighbours.reserve(raw.size());
    for (std::size_t v = 0; v < vertex_count; ++v) {
        const auto first = raw.begin() + start[v], last = raw.begin() + start[v + 1];
        std::sort(first, last);
        // Two triangles sharing an edge name its ends to each other twice, so repeats are common;
        // unique needs the sort above to bring them together.
        out.neighbours.insert(out.neighbours.end(), first, std::unique(first, last));
        out.offsets[v + 1] = static_cast<std::uint32_t>(out.neighbours.size());
    }
    return out;
}

float surface_grid_sample(const GridSpec& g, std::span<const float> values, float gx, float gy,
                          float gz) {
    if (g.nx == 0 || g.ny == 0 || g.nz == 0) return 0.0f;
    // Dividing the length avoids the product of three 64-bit counts, which could wrap round and
    // let a short field pass.
    if (values.size() / g.nx / g.ny < g.nz) return 0.0f;
    std::uint64_t i0[3], i1[3];
    float f[3];
    const float coords[3] = {gx, gy, gz};
    const std::uint64_t n[3] = {g.nx, g.ny, g.nz};
    for (int k = 0; k < 3; ++k) {
        const float top = static_cast<float>(n[k] - 1);
        const float c = coords[k] > 0.0f ? std::min(coords[k], top) : 0.0f;  // NaN gives 0
        i0[k] = canvas::trunc_sat<std::uint64_t>(c);
        // On the last node both indices are equal and the fraction is 0. For four nodes, 2.25
        // gives nodes 2 and 3 with fraction 0.25, while 7 is clamped to 3 and gives 3, 3 and 0.
        i1[k] = std::min(i0[k] + 1, n[k] - 1);
        f[k] = c - static_cast<float>(i0[k]);
    }
    const auto at = [&](std::uint64_t x, std::uint64_t y, std::uint64_t z) {
        return values[(z * g.ny + y) * g.nx + x];
    };
    const auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    // Blends four edges along x, then two along y and one along z; x varies fastest in the array,
    // then y.
    const float c00 = lerp(at(i0[0], i0[1], i0[2]), at(i1[0], i0[1], i0[2]), f[0]);
    const float c10 = lerp(at(i0[0], i1[1], i0[2]), at(i1[0], i1[1], i0[2]), f[0]);
    const float c01 = lerp(at(i0[0], i0[1], i1[2]), at(i1[0], i0[1], i1[2]), f[0]);
    const float c11 = lerp(at(i0[0], i1[1], i1[2]), at(i1[0], i1[1], i1[2]), f[0]);
    return lerp(lerp(c00, c10, f[1]), lerp(c01, c11, f[1]), f[2]);
}

}  // namespace zunt::body
