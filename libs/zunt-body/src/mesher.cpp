// The iso-surface mesher: marching tetrahedra with a shared edge map, Taubin smoothing and
// vertex-clustering decimation; the normals and texture coordinates come from mesh.cpp.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "lookup_table.hpp"
#include "zunt/body/mesher.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt::body {
namespace {

using V3 = std::array<float, 3>;

V3 sub(const V3& a, const V3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// The six tetrahedra of a cell, all around the diagonal from corner 0 to corner 7; corner c is
// node (x + bx, y + by, z + bz) with c = bx + 2·by + 4·bz.
constexpr int kTets[6][4] = {{0, 1, 3, 7}, {0, 1, 5, 7}, {0, 2, 3, 7},
                             {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 4, 6, 7}};

struct EdgeHash {
    std::size_t operator()(std::uint64_t k) const { return lookup_mix(k); }
};

// Builds the triangles of one field: positions and indices grow as crossed edges are met.
class Extractor {
  public:
    // Keeps references to the grid and the output mesh, so both must outlive the object.
    Extractor(const GridSpec& g, std::span<const float> field, float iso, BodyMesh& out)
        : g_(g), field_(field), iso_(iso), out_(out) {}

    // Visits the cells with x running fastest, as the field is stored, loads the eight corners
    // into the scratch members and hands the six tetrahedra of each crossed cell to tetrahedron.
    void run() {
        const std::uint64_t nx = g_.nx, ny = g_.ny, nz = g_.nz;
        const std::uint64_t slab = nx * ny;
        // Written as z + 1 < nz because nz - 1 would wrap round for an unsigned 0.
        for (std::uint64_t z = 0; z + 1 < nz; ++z)
            for (std::uint64_t y = 0; y + 1 < ny; ++y)
                for (std::uint64_t x = 0; x + 1 < nx; ++x) {
                    const std::uint64_t base = x + nx * (y + ny * z);
                    // In the order of the corner bits: corner 5 has bx = 1 and bz = 1, hence slab
                    // + 1.
                    const std::uint64_t offs[8] = {0,      1,         nx,            nx + 1,
                                                   slab,   slab + 1,  slab + nx,     slab + nx + 1};
                    float lo = INFINITY, hi = -INFINITY;
                    for (int c = 0; c < 8; ++c) {
                        node_[c] = base + offs[c];
                        s_[c] = corner_value(node_[c]);
                        if (s_[c] < lo) lo = s_[c];  // NaN compares false: skipped
                        if (s_[c] > hi) hi = s_[c];
                    }
                    // Goes on only with a corner on each side of the surface. When all corners are
                    // NaN, lo is still infinite and the cell is skipped too.
                    if (!(lo < 0) || !(hi >= 0)) continue;
                    // Left until after the test above, so cells the surface misses cost no
                    // position work.
                    for (int c = 0; c < 8; ++c)
                        pos_[c] = {g_.ox + g_.h * static_cast<float>(x + (c & 1)),
                                   g_.oy + g_.h * static_cast<float>(y + ((c >> 1) & 1)),
                                   g_.oz + g_.h * static_cast<float>(z + ((c >> 2) & 1))};
                    for (const auto& tet : kTets) tetrahedron(tet);
                }
    }

  private:
    // f − iso, moved off zero so that no corner lies exactly on the surface; NaN stays NaN.
    float corner_value(std::uint64_t node) const {
        // Values within 1e-7 of the level, on either side, become +1e-7 and count as outside. That
        // keeps the denominator in edge away from zero when the two corners lie on opposite sides.
        const float s = field_[node] - iso_;
        return std::fabs(s) < 1e-7f ? 1e-7f : s;
    }

    // Sorts the four corners into inside and outside and emits one triangle for a 1–3 split or two
    // for a 2–2 split. A NaN corner joins neither list, so the counts fit no case and the
    // tetrahedron yields nothing.
    void tetrahedron(const int (&tet)[4]) {
        int in[4], outc[4];
        int na = 0, nb = 0;
        for (const int c : tet) {
            if (s_[c] < 0) in[na++] = c;
            else if (s_[c] >= 0) outc[nb++] = c;
        }
        if (na == 1 && nb == 3) {
            const std::uint32_t e0 = edge(in[0], outc[0]), e1 = edge(in[0], outc[1]),
                                e2 = edge(in[0], outc[2]);
            // Points from the inside corner to the middle of the outside ones; triangle uses it to
            // turn the winding outward.
            const V3 d = sub(mean3(outc), pos_[in[0]]);
            triangle(e0, e1, e2, d);
        } else if (na == 3 && nb == 1) {
            const std::uint32_t e0 = edge(outc[0], in[0]), e1 = edge(outc[0], in[1]),
                                e2 = edge(outc[0], in[2]);
            const V3 d = sub(pos_[outc[0]], mean3(in));
            triangle(e0, e1, e2, d);
        } else if (na == 2 && nb == 2) {
            // Neighbouring edges in this ring share a corner: e0 and e1 share in[0], e1 and e2
            // share outc[1]. The four points thus go round the quad, and the diagonal e0–e2 splits
            // it; another order could cross itself.
            const std::uint32_t e0 = edge(in[0], outc[0]), e1 = edge(in[0], outc[1]),
                                e2 = edge(in[1], outc[1]), e3 = edge(in[1], outc[0]);
            const V3 d = sub(mid2(outc), mid2(in));
            triangle(e0, e1, e2, d);
            triangle(e0, e2, e3, d);
        }
    }

    V3 mean3(const int* c) const {
        const V3 &a = pos_[c[0]], &b = pos_[c[1]], &d = pos_[c[2]];
        return {(a[0] + b[0] + d[0]) / 3.0f, (a[1] + b[1] + d[1]) / 3.0f,
                (a[2] + b[2] + d[2]) / 3.0f};
    }
    V3 mid2(const int* c) const {
        const V3 &a = pos_[c[0]], &b = pos_[c[1]];
        return {(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f, (a[2] + b[2]) * 0.5f};
    }

    // The vertex on the edge between corners p and q: found in the edge map, or interpolated at
    // the zero crossing and recorded.
    std::uint32_t edge(int p, int q) {
        const std::uint64_t np = node_[p], nq = node_[q];
        const auto key32 = [](std::uint64_t n) {
            return static_cast<std::uint64_t>(static_cast<std::uint32_t>(n));
        };
        // The smaller node goes into the high half, so cells that meet the edge from either end
        // build the same key: nodes 9 and 4 give 4 << 32 | 9 both ways. Each half holds 32 bits,
        // so node numbers must stay below 2^32 to be told apart.
        const std::uint64_t key = key32(std::min(np, nq)) << 32 | key32(std::max(np, nq));
        // The index a new vertex would get. It holds only if exactly one vertex is appended
        // whenever the key was added.
        const auto next = static_cast<std::uint32_t>(out_.positions.size() / 3);
        const auto [index, added] = edges_.find_or_insert(key, next);
        if (!added) return index;
        // The corners have opposite signs, so the divisor is not zero and t lies between 0 and 1:
        // values -1 at p and 3 at q give -1 / -4 = 0.25, a quarter of the way to q.
        const float t = s_[p] / (s_[p] - s_[q]);
        const V3 &P = pos_[p], &Q = pos_[q];
        for (int a = 0; a < 3; ++a) out_.positions.push_back(P[a] + t * (Q[a] - P[a]));
        return index;
    }

    // Appends (a, b, c) when its normal does not point against `d`, else (a, c, b).
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, const V3& d) {
        // Taken only after the caller has made all its edges, since a further push_back could move
        // the array.
        const float* p = out_.positions.data();
        const V3 pa{p[3 * a], p[3 * a + 1], p[3 * a + 2]};
        const V3 u = sub({p[3 * b], p[3 * b + 1], p[3 * b + 2]}, pa);
        const V3 v = sub({p[3 * c], p[3 * c + 1], p[3 * c + 2]}, pa);
        const V3 n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        // A triangle of zero area has a zero normal and keeps its order. Swapping b and c reverses
        // the normal.
        const bool keep = n[0] * d[0] + n[1] * d[1] + n[2] * d[2] >= 0;
        out_.indices.insert(out_.indices.end(), {a, keep ? b : c, keep ? c : b});
    }

    const GridSpec& g_;
    std::span<const float> field_;
    float iso_;
    BodyMesh& out_;
    LookupTable<std::uint64_t, EdgeHash> edges_{1 << 16};
    // Scratch for the current cell, indexed by corner number: run fills these three arrays before
    // tetrahedron and edge read them.
    std::uint64_t node_[8] = {};
    float s_[8] = {};
    V3 pos_[8] = {};
};

// One smoothing pass: each vertex moves by `factor` toward the mean of its neighbours.
void smooth_pass(const VertexNeighbours& nb, const std::vector<float>& in, std::vector<float>& out,
                 float factor) {
    // The two vectors must be distinct and of equal size, because each mean needs the neighbours'
    // positions from before the pass.
    const std::size_t n = in.size() / 3;
    for (std::size_t v = 0; v < n; ++v) {
        const std::uint64_t b = nb.offsets[v], e = nb.offsets[v + 1];
        // A vertex without neighbours has no mean and would divide by zero, so it is copied.
        if (b == e) {
            for (int a = 0; a < 3; ++a) out[3 * v + a] = in[3 * v + a];
            continue;
        }
        float sum[3] = {0, 0, 0};
        for (std::uint64_t i = b; i < e; ++i) {
            const std::size_t w = nb.neighbours[i];
            for (int a = 0; a < 3; ++a) sum[a] += in[3 * w + a];
        }
        const float inv = 1.0f / static_cast<float>(e - b);
        for (int a = 0; a < 3; ++a) {
            const float old = in[3 * v + a];
            // A positive factor moves toward the mean, a negative one away: from 1 with a mean of
            // 2, 0.5 gives 1.5 and -0.53 gives 0.47.
            out[3 * v + a] = (sum[a] * inv - old) * factor + old;
        }
    }
}

// Taubin smoothing: a shrinking pass (0.5) and an inflating one (−0.53) per iteration.
void smooth(BodyMesh& m, std::int64_t iterations) {
    if (iterations <= 0 || m.indices.size() < 3) return;
    // Built once, since smoothing moves vertices but leaves the triangles alone.
    const VertexNeighbours nb = mesh_vertex_neighbours(m.positions.size() / 3, m.indices);
    std::vector<float> scratch(m.positions.size());
    for (std::int64_t i = 0; i < iterations; ++i) {
        // The first pass writes to scratch and the second back again, so each iteration ends with
        // the result in the mesh.
        smooth_pass(nb, m.positions, scratch, 0.5f);
        smooth_pass(nb, scratch, m.positions, -0.53f);
    }
}

struct Cell {
    std::int32_t x, y, z;
    bool operator==(const Cell&) const = default;
};
struct CellHash {
    std::size_t operator()(const Cell& c) const {
        // Going through uint32 matters for negative coordinates: a sign-extended x would set all
        // the upper bits and drown y.
        return lookup_mix(static_cast<std::uint32_t>(c.x) |
                          static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.y)) << 32) ^
               lookup_mix(static_cast<std::uint32_t>(c.z) + 0x9e3779b97f4a7c15ull);
    }
};
// Three cluster indices as a key. Equality depends on their order, so they are sorted before the
// lookup.
struct Triple {
    std::uint32_t a, b, c;
    bool operator==(const Triple&) const = default;
};
struct TripleHash {
    std::size_t operator()(const Triple& t) const {
        return lookup_mix(t.a | static_cast<std::uint64_t>(t.b) << 32) ^
               lookup_mix(t.c + 0x9e3779b97f4a7c15ull);
    }
};

// Vertex clustering: the vertices of each cube of side `cell` merge at their mean; triangles that
// collapse, or repeat another's three clusters in any winding, are dropped.
void decimate(BodyMesh& m, float cell) {
    // Written as !(cell > 0) so that NaN also turns decimation off.
    if (!(cell > 0) || m.indices.size() < 3) return;
    const std::size_t n = m.positions.size() / 3;
    LookupTable<Cell, CellHash> cells(n / 4);
    // Per cluster the sums of x, y and z and the number of vertices.
    std::vector<std::array<float, 4>> sums;
    std::vector<std::uint32_t> cluster_of(n);
    for (std::size_t v = 0; v < n; ++v) {
        const float* p = &m.positions[3 * v];
        // Rounding down keeps the cubes equal in size around zero: with a side of 1, -0.5 falls in
        // cube -1 and 0.5 in cube 0, where truncation would merge them.
        const Cell key{canvas::floor_sat<std::int32_t>(p[0] / cell),
                       canvas::floor_sat<std::int32_t>(p[1] / cell),
                       canvas::floor_sat<std::int32_t>(p[2] / cell)};
        const auto [c, added] = cells.find_or_insert(key, static_cast<std::uint32_t>(sums.size()));
        // Must follow the lookup at once, as the new cluster was given the index sums.size().
        if (added) sums.push_back({0, 0, 0, 0});
        auto& s = sums[c];
        s[0] += p[0];
        s[1] += p[1];
        s[2] += p[2];
        s[3] += 1.0f;
        cluster_of[v] = c;
    }
    std::vector<float> positions;
    positions.reserve(sums.size() * 3);
    // The count is at least 1, because a cluster is only made for a vertex. Clusters that lose all
    // their triangles below keep their position.
    for (const auto& s : sums)
        positions.insert(positions.end(), {s[0] / s[3], s[1] / s[3], s[2] / s[3]});
    LookupTable<Triple, TripleHash> seen(m.indices.size() / 3);
    std::vector<std::uint32_t> indices;
    for (std::size_t t = 0; t + 3 <= m.indices.size(); t += 3) {
        const std::uint32_t a = cluster_of[m.indices[t]], b = cluster_of[m.indices[t + 1]],
                            c = cluster_of[m.indices[t + 2]];
        if (a == b || b == c || a == c) continue;
        // The sorted copy serves only for the comparison: (2, 5, 3) and (3, 5, 2) both become (2,
        // 3, 5), and the first one met is kept with its own winding.
        std::array<std::uint32_t, 3> k{a, b, c};
        std::sort(k.begin(), k.end());
        if (!seen.find_or_insert({k[0], k[1], k[2]}, 0).second) continue;
        indices.insert(indices.end(), {a, b, c});
    }
    m.positions = std::move(positions);
    m.indices = std::move(indices);
    // Both arrays belonged to the old vertices; mesh_iso_surface computes new ones after this
    // step.
    m.normals.clear();
    m.uvs.clear();
}

}  // namespace

// Extracts the surface, then smooths, decimates and derives the vertex attributes. Smoothing comes
// first because it needs the full connectivity, and the attributes come last because both earlier
// steps change the positions.
BodyMesh mesh_iso_surface(const BodyParams& params, std::span<const float> field,
                          const GridSpec& grid, bool* closed) {
    std::uint64_t nodes = 0;
    // The products are checked for overflow first, since a wrapped node count could look small
    // enough for the field. A field longer than its grid is accepted.
    if (__builtin_mul_overflow(grid.nx, grid.ny, &nodes) ||
        __builtin_mul_overflow(nodes, grid.nz, &nodes) || field.size() < nodes)
        throw std::logic_error("mesher: field shorter than its grid");
    const auto iso = static_cast<float>(body_params_get(params, "iso"));
    const auto iterations = canvas::trunc_sat<std::int64_t>(body_params_get(params, "smooth"));
    const auto cell = static_cast<float>(body_params_get(params, "decimate"));

    BodyMesh mesh;
    if (grid.nx >= 2 && grid.ny >= 2 && grid.nz >= 2) Extractor(grid, field, iso, mesh).run();
    // Tells about the surface as extracted. Smoothing does not touch the indices, but decimation
    // drops triangles afterwards and is not covered by the flag.
    if (closed) *closed = mesh_is_closed(mesh.indices);
    smooth(mesh, iterations);
    decimate(mesh, cell);
    mesh_compute_normals(mesh);
    mesh_compute_uvs(mesh);
    return mesh;
}

}  // namespace zunt::body
