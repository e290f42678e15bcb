// Surface detail: subdivision with projection onto the body surface, the crease cell map, value
// noise and the per-vertex displacement pass; applying, resetting and clearing detail.
#include "zunt/body/detail.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "zunt/body/curves.hpp"
#include "zunt/body/mesher.hpp"
#include "zunt/body/voxel_grid.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

// A pass runs only while the mesh has at most 400,000 triangles.
constexpr std::size_t kSubdivideIndexLimit = 1'200'003;

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// The three axis hashes are combined by XOR and then scrambled by shifts and multiplies, so a
// corner's value depends on nothing but its integer coordinates. Scaling by 2^-32 and mapping to
// 2u - 1 gives a result from -1 to 1.
float lattice_value(std::uint32_t ha, std::uint32_t hb, std::uint32_t hc) {
    std::uint32_t h = ha ^ hb ^ hc;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return 2.0f * (static_cast<float>(h) * 0x1p-32f) - 1.0f;
}

// Blends the values at the eight corners of the cell holding the point, along x, then y, then z.
// Neighbouring cells hash a shared corner identically, which keeps the noise continuous across
// cell faces.
float noise_octave(float x, float y, float z) {
    const float p[3] = {x, y, z};
    std::uint32_t h0[3], h1[3];
    float s[3];
    constexpr std::uint32_t kMul[3] = {0x9E3779B1u, 0x85EBCA6Bu, 0xC2B2AE35u};
    for (int k = 0; k < 3; ++k) {
        const float fl = std::floor(p[k]);
        // The product wraps modulo 2^32, so adding the multiplier once gives the hash of the next
        // cell even across zero: cell -1 hashes to -kMul, and h1 becomes 0, the hash of cell 0.
        h0[k] = static_cast<std::uint32_t>(canvas::trunc_sat<std::int32_t>(fl)) * kMul[k];
        h1[k] = h0[k] + kMul[k];
        const float f = p[k] - fl;
        // Smoothstep weight with zero slope at 0 and 1, which hides creases at cell borders; f =
        // 0.25 gives 0.0625 * 2.5 = 0.15625.
        s[k] = f * f * (3.0f - 2.0f * f);
    }
    const float c00 = lerp(lattice_value(h0[0], h0[1], h0[2]), lattice_value(h1[0], h0[1], h0[2]), s[0]);
    const float c10 = lerp(lattice_value(h0[0], h1[1], h0[2]), lattice_value(h1[0], h1[1], h0[2]), s[0]);
    const float c01 = lerp(lattice_value(h0[0], h0[1], h1[2]), lattice_value(h1[0], h0[1], h1[2]), s[0]);
    const float c11 = lerp(lattice_value(h0[0], h1[1], h1[2]), lattice_value(h1[0], h1[1], h1[2]), s[0]);
    return lerp(lerp(c00, c10, s[1]), lerp(c01, c11, s[1]), s[2]);
}

// Up to three Newton steps towards the zero level of `phi`; a flat or distant field stops them.
void project_onto_surface(float p[3], std::span<const float> phi, const GridSpec& g) {
    const float h = g.h;
    const auto field = [&](float x, float y, float z) {
        return grid_sample(g, phi, {(x - g.ox) / h, (y - g.oy) / h, (z - g.oz) / h});
    };
    for (int step = 0; step < 3; ++step) {
        const float f = field(p[0], p[1], p[2]);
        // Central differences half a cell to each side, so the two samples lie h apart and the
        // difference is divided by h.
        const float e = 0.5f * h;
        const float gr[3] = {
            (field(p[0] + e, p[1], p[2]) - field(p[0] - e, p[1], p[2])) / h,
            (field(p[0], p[1] + e, p[2]) - field(p[0], p[1] - e, p[2])) / h,
            (field(p[0], p[1], p[2] + e) - field(p[0], p[1], p[2] - e)) / h,
        };
        const float g2 = gr[0] * gr[0] + gr[1] * gr[1] + gr[2] * gr[2];
        // A near-zero gradient would blow up the division below. Beyond four cells the point stays
        // where it is, which on the first step means the plain midpoint.
        if (g2 < 0.000001f || std::abs(f) > 4.0f * h) return;
        for (int k = 0; k < 3; ++k) p[k] -= f * gr[k] / g2;
    }
}

// Signed offset from the nearest crease sample: negative in the groove, positive on its shoulder,
// zero away from creases. Searching the 27 cells around the point covers at least one cell edge in
// each direction.
float groove(const CreaseCellMap& map, float x, float y, float z, const DetailSettings& s) {
    if (map.cells.empty()) return 0.0f;
    const CellKey key = crease_cell_of(x, y, z, map.cell);
    const CreaseSample* best = nullptr;
    float best_d = 0.0f;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz) {
                // Cell coordinates can sit at the int32 limits after saturation, so the neighbour
                // offset is added unsigned to avoid signed overflow.
                const auto wrap = [](std::int32_t a, int d) {
                    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) +
                                                     static_cast<std::uint32_t>(d));
                };
                const auto it = map.cells.find({wrap(key.x, dx), wrap(key.y, dy), wrap(key.z, dz)});
                if (it == map.cells.end()) continue;
                for (const CreaseSample& c : it->second) {
                    const float ex = c.x - x, ey = c.y - y, ez = c.z - z;
                    const float d = std::sqrt(ex * ex + ey * ey + ez * ez);
                    // The strict comparison keeps the first sample found on a tie, and the fixed
                    // loop order makes that choice repeatable.
                    if (!best || d < best_d) best = &c, best_d = d;
                }
            }
    const float w = s.width;
    // The negated test also returns here for a zero width or a NaN distance, before the divisions
    // by w.
    if (!best || !(best_d < 3.5f * w)) return 0.0f;
    // A Gaussian dip minus a smaller one centred 2.2 widths out. On the crease the sum is about
    // -0.999 of weight times depth; at 2.2 widths it is about +0.342, the raised rim.
    const float q = best_d / w, r = (best_d - 2.2f * w) / (0.9f * w);
    return -(std::exp(-q * q) - 0.35f * std::exp(-r * r)) * best->weight * s.depth;
}

}  // namespace

// Going through uint32 stops a negative coordinate from sign-extending over the upper half. The
// final shift folds high bits into the low ones, which matter most when a table picks its bucket.
std::size_t CellKeyHash::operator()(const CellKey& k) const noexcept {
    std::uint64_t h = static_cast<std::uint32_t>(k.x);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(k.y);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(k.z);
    return static_cast<std::size_t>(h ^ (h >> 29));
}

// Depth, width and noise amplitude are stored in thousandths of the mesh unit, so a parameter of 4
// becomes 0.004. A negative detail level is raised to 0 before the unsigned cast, where it would
// otherwise become a huge pass count.
DetailSettings detail_settings_of(const BodyParams& params) {
    DetailSettings s;
    s.passes = static_cast<std::uint64_t>(
        std::max<std::int64_t>(canvas::round_sat<std::int64_t>(body_params_get(params, "detail_level")), 0));
    s.depth = static_cast<float>(body_params_get(params, "crease_depth") / 1000);
    s.width = static_cast<float>(body_params_get(params, "crease_width") / 1000);
    s.noise_amp = static_cast<float>(body_params_get(params, "noise_amp") / 1000);
    s.noise_freq = static_cast<float>(body_params_get(params, "noise_freq"));
    return s;
}

// Rounds down rather than towards zero, so -0.5 cells falls in cell -1 and the cells around the
// origin keep equal size.
CellKey crease_cell_of(float x, float y, float z, float cell) {
    return {canvas::floor_sat<std::int32_t>(x / cell), canvas::floor_sat<std::int32_t>(y / cell),
            canvas::floor_sat<std::int32_t>(z / cell)};
}

CreaseCellMap crease_cell_map(std::span<const BodyCrease> creases, float width) {
    CreaseCellMap map;
    // The lower bound keeps the cell edge above zero when the width is 0, since cell lookups
    // divide by it.
    map.cell = std::max(3.0f * width, 0.0001f);
    for (const BodyCrease& c : creases) {
        // Twelve floats make one segment of four 3D control points.
        const std::size_t n = c.controls.size() / 12;
        // The crease length is shared evenly between segments and measured in widths, aiming at
        // one sample per width. One segment of length 2 at width 0.005 asks for about 400.
        const float per = c.length / static_cast<float>(std::max<std::size_t>(n, 1)) / (map.cell / 3.0f);
        const float k = std::ceil(per);
        // Between 2 and 400 samples a segment; the negated comparison sends NaN to 2 as well.
        const auto count = static_cast<std::uint64_t>(!(k >= 2.0f) ? 2.0f : std::min(k, 400.0f));
        const std::vector<float> pts = crease_sample_points(c.controls, count);
        for (std::size_t i = 0; i + 2 < pts.size(); i += 3)
            map.cells[crease_cell_of(pts[i], pts[i + 1], pts[i + 2], map.cell)].push_back(
                {pts[i], pts[i + 1], pts[i + 2], c.weight});
    }
    return map;
}

// Three octaves, each at double the frequency and half the amplitude of the one before. Dividing
// by 1 + 0.5 + 0.25 = 1.75 brings the sum back to -1 to 1. The shift of 17 along x keeps the
// octaves from reading the same lattice corner at the origin.
float detail_noise(float x, float y, float z) {
    float sum = 0.0f;
    float period = 1.0f, amp = 1.0f;
    for (int j = 0; j < 3; ++j, period *= 2.0f, amp *= 0.5f)
        sum += amp * noise_octave(17.0f * static_cast<float>(j) + x * period, y * period, z * period);
    return sum / 1.75f;
}

// Returns one signed offset per vertex, which detail_apply moves along the normal. Each index
// writes its own slot, so the result does not depend on how the range is split among workers.
std::vector<float> detail_displace_vertices(std::span<const float> positions,
                                            std::span<const float> values,
                                            const DetailSettings& s, const CreaseCellMap& map) {
    const std::size_t n = std::min(positions.size() / 3, values.size());
    std::vector<float> out(n);
    canvas::parallel_ranges(n, 4096, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const float x = positions[i * 3], y = positions[i * 3 + 1], z = positions[i * 3 + 2];
            const float v = std::abs(values[i]);
            const float noise = detail_noise(x * s.noise_freq, y * s.noise_freq, z * s.noise_freq);
            // The field value fades the noise but not the groove: a magnitude of 0 gives none, 0.5
            // gives 1 / 1.5 = 0.667, and 1 or more gives full strength.
            out[i] = groove(map, x, y, z, s) + noise * s.noise_amp * std::min(2.0f * v / (v + 1.0f), 1.0f);
        }
    });
    return out;
}

// Splits each triangle into four at its edge midpoints. Existing vertices keep their index and
// position; new ones are appended with the mean value of their edge's ends.
void detail_subdivide(BodyMesh& mesh, std::vector<float>& values, std::span<const float> phi,
                      const GridSpec& grid) {
    const std::size_t verts = mesh.positions.size() / 3;
    values.resize(verts, 0.0f);
    std::unordered_map<std::uint64_t, std::uint32_t> midpoints;
    midpoints.reserve(mesh.indices.size());
    std::vector<std::uint32_t> out;
    out.reserve(mesh.indices.size() * 4);
    const auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
        // Ordering the ends gives both triangles on an edge the same key, so they share one
        // midpoint and no crack opens between them.
        const std::uint64_t key = (std::uint64_t{std::min(a, b)} << 32) | std::max(a, b);
        const auto [it, fresh] = midpoints.try_emplace(key, 0);
        if (!fresh) return it->second;
        float p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = (mesh.positions[a * 3 + k] + mesh.positions[b * 3 + k]) * 0.5f;
        project_onto_surface(p, phi, grid);
        mesh.positions.insert(mesh.positions.end(), p, p + 3);
        values.push_back((values[a] + values[b]) * 0.5f);
        it->second = static_cast<std::uint32_t>(mesh.positions.size() / 3 - 1);
        return it->second;
    };
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const std::uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
        // Triangles that refer to a vertex absent at the start of the pass are dropped.
        if (i0 >= verts || i1 >= verts || i2 >= verts) continue;
        const std::uint32_t m0 = midpoint(i0, i1), m1 = midpoint(i1, i2), m2 = midpoint(i2, i0);
        // Three corner triangles and the centre one, all wound like the parent so that normals
        // keep their side.
        out.insert(out.end(), {i0, m0, m2, m0, i1, m1, m2, m1, i2, m0, m1, m2});
    }
    mesh.indices = std::move(out);
    // The old normals and texture coordinates no longer match the vertex count; the caller
    // computes them again.
    mesh.normals.clear();
    mesh.uvs.clear();
}

// Works on copies of the base, so repeated calls do not pile detail upon detail and a changed
// setting starts from the smooth mesh.
Result<std::string> detail_apply(BodyState& st) {
    if (!st.detail_base) return std::unexpected("find creases first");
    const DetailBase& base = *st.detail_base;
    const DetailSettings s = detail_settings_of(st.recipe.params);
    BodyMesh mesh = base.mesh;
    std::vector<float> values = base.values;
    for (std::uint64_t pass = 0; pass < s.passes && mesh.indices.size() < kSubdivideIndexLimit; ++pass)
        detail_subdivide(mesh, values, base.phi, base.grid);
    // Displacement moves vertices along these normals, so they must exist first; they are computed
    // again afterwards because the surface has changed.
    mesh_compute_normals(mesh);

    const CreaseCellMap map = crease_cell_map(st.creases, s.width);
    const std::vector<float> shift = detail_displace_vertices(mesh.positions, values, s, map);
    const std::size_t moved = std::min(shift.size(), mesh.normals.size() / 3);
    for (std::size_t i = 0; i < moved; ++i)
        for (int k = 0; k < 3; ++k) mesh.positions[i * 3 + k] += mesh.normals[i * 3 + k] * shift[i];
    mesh_compute_normals(mesh);
    mesh_compute_uvs(mesh);

    const std::size_t triangles = mesh.indices.size() / 3;
    st.mesh = std::move(mesh);
    st.displacement.clear();
    st.mesh_from_file = false;
    return fmt::format("detail added: {} triangles", triangles);
}

// Copies the base instead of moving it, so detail can be applied again afterwards.
Result<std::string> detail_reset(BodyState& st) {
    if (!st.detail_base) return std::unexpected("no detail to remove");
    st.mesh = st.detail_base->mesh;
    st.displacement.clear();
    return std::string("smooth mesh restored");
}

void crease_clear(BodyState& st) {
    // The smooth mesh must be restored before the base is dropped, as the reset reads it from
    // there. Without a base the current mesh is left alone.
    if (st.detail_base) (void)detail_reset(st);
    st.creases.clear();
    st.detail_base.reset();
}

}  // namespace zunt::body
