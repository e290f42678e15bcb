// What every producer and reader of a body mesh shares: normals, texture coordinates, vertex
// neighbours, bounds, the closed test, and the preview that meshes the rest body.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "zunt/body/mesher.hpp"
#include "zunt/body/rest_body.hpp"

namespace zunt::body {

// Adds each triangle's cross product to its three corners without normalising it first. Its length
// is twice the triangle's area, so large triangles weigh more. The direction follows the winding
// a, b, c. A bad index throws before mesh.normals is touched.
void mesh_compute_normals(BodyMesh& mesh) {
    const std::vector<float>& p = mesh.positions;
    std::vector<float> n(p.size(), 0.0f);
    const std::size_t count = p.size() / 3;
    for (std::size_t t = 0; t + 3 <= mesh.indices.size(); t += 3) {
        const std::uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
        if (a >= count || b >= count || c >= count)
            throw std::logic_error("mesh: index beyond the vertices");
        const float ux = p[3 * b] - p[3 * a], uy = p[3 * b + 1] - p[3 * a + 1],
                    uz = p[3 * b + 2] - p[3 * a + 2];
        const float vx = p[3 * c] - p[3 * a], vy = p[3 * c + 1] - p[3 * a + 1],
                    vz = p[3 * c + 2] - p[3 * a + 2];
        const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        for (const std::uint32_t v : {a, b, c}) {
            n[3 * v] += nx;
            n[3 * v + 1] += ny;
            n[3 * v + 2] += nz;
        }
    }
    for (std::size_t v = 0; v < count; ++v) {
        float* q = &n[3 * v];
        const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        // A vertex in no triangle, or whose sums cancel, has no direction and gets +y. A NaN
        // length fails the comparison and ends up there too.
        if (len > 1e-20f) {
            q[0] /= len;
            q[1] /= len;
            q[2] /= len;
        } else {
            q[0] = 0;
            q[1] = 1;
            q[2] = 0;
        }
    }
    mesh.normals = std::move(n);
}

// Projects the mesh flat along z onto its bounding box, so vertices that differ only in z share
// coordinates. With x in 0..1 and y in 0..1.5, the vertex (1, 1.5, z) gets (1, 1).
void mesh_compute_uvs(BodyMesh& mesh) {
    const std::array<float, 6> b = mesh_position_bounds(mesh.positions);
    // The floor keeps a mesh with no width or height from dividing by 0; its coordinates on that
    // axis become 0.
    const float ex = std::max(b[3] - b[0], 1e-6f), ey = std::max(b[4] - b[1], 1e-6f);
    const std::size_t count = mesh.positions.size() / 3;
    std::vector<float> uv(count * 2);
    for (std::size_t v = 0; v < count; ++v) {
        uv[2 * v] = (mesh.positions[3 * v] - b[0]) / ex;
        uv[2 * v + 1] = (mesh.positions[3 * v + 1] - b[1]) / ey;
    }
    mesh.uvs = std::move(uv);
}

// Buckets the directed edge pairs by their first vertex, then sorts and de-duplicates each bucket:
// the same lists as sorting all pairs at once, in linear time plus small sorts.
VertexNeighbours mesh_vertex_neighbours(std::size_t vertex_count,
                                        std::span<const std::uint32_t> indices) {
    // One or two indices left over after the last whole triangle are ignored.
    const std::size_t whole = indices.size() / 3 * 3;
    std::vector<std::uint64_t> start(vertex_count + 1, 0);
    for (std::size_t i = 0; i < whole; ++i) {
        if (indices[i] >= vertex_count) throw std::logic_error("mesh: index beyond the vertices");
        // Each corner pairs with the two others of its triangle. Counting one slot ahead lets the
        // running sum below turn counts into bucket starts: triangles 0 1 2 and 0 2 3 give starts
        // 0, 4, 6, 10, 12.
        start[indices[i] + 1] += 2;
    }
    for (std::size_t v = 0; v < vertex_count; ++v) start[v + 1] += start[v];
    std::vector<std::uint32_t> pairs(start[vertex_count]);
    // A write cursor for each bucket; start itself must stay intact for the sorting below.
    std::vector<std::uint64_t> fill(start.begin(), start.end() - 1);
    for (std::size_t t = 0; t < whole; t += 3) {
        const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        pairs[fill[a]++] = b;
        pairs[fill[a]++] = c;
        pairs[fill[b]++] = a;
        pairs[fill[b]++] = c;
        pairs[fill[c]++] = a;
        pairs[fill[c]++] = b;
    }
    VertexNeighbours out;
    out.offsets.assign(vertex_count + 1, 0);
    std::size_t kept = 0;
    // Compacts in place: kept never runs ahead of the entry being read, so no unread pair is
    // overwritten. In the example vertex 0 holds 1, 2, 2, 3 and keeps 1, 2, 3. The test on
    // offsets[v] stops a vertex from taking the previous vertex's last neighbour for its own
    // duplicate.
    for (std::size_t v = 0; v < vertex_count; ++v) {
        const auto first = pairs.begin() + static_cast<std::ptrdiff_t>(start[v]);
        const auto last = pairs.begin() + static_cast<std::ptrdiff_t>(start[v + 1]);
        std::sort(first, last);
        for (auto it = first; it != last; ++it) {
            // A degenerate triangle would pair a vertex with itself: never its own neighbour.
            if (*it == v || (kept > out.offsets[v] && pairs[kept - 1] == *it)) continue;
            pairs[kept++] = *it;
        }
        // Vertex v's neighbours are the entries from offsets[v] up to, not including, offsets[v +
        // 1]; a vertex without triangles gets an empty range.
        out.offsets[v + 1] = kept;
    }
    pairs.resize(kept);
    out.neighbours = std::move(pairs);
    return out;
}

std::array<float, 6> mesh_position_bounds(std::span<const float> positions) {
    // With no usable coordinate on an axis the minimum stays +infinity and the maximum -infinity,
    // so callers can meet a box whose minimum exceeds its maximum.
    std::array<float, 6> b = {INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY};
    for (std::size_t i = 0; i + 3 <= positions.size(); i += 3)
        for (int a = 0; a < 3; ++a) {
            const float x = positions[i + a];
            if (std::isnan(x)) continue;
            b[a] = std::min(b[a], x);
            b[3 + a] = std::max(b[3 + a], x);
        }
    return b;
}

std::optional<std::array<float, 6>> mesh_bounds(const BodyState& st) {
    // Empty only when there is no mesh; a mesh without vertices still returns the inverted
    // infinite box.
    if (!st.mesh) return std::nullopt;
    return mesh_position_bounds(st.mesh->positions);
}

// Closed means that each undirected edge occurs exactly twice. A border edge occurs once, and an
// edge where more than two triangles meet also fails. Winding is not looked at, because the key
// drops the edge's direction.
bool mesh_is_closed(std::span<const std::uint32_t> indices) {
    const std::size_t whole = indices.size() / 3 * 3;
    if (whole == 0) return false;
    std::vector<std::uint64_t> edges;
    edges.reserve(whole);
    const auto key = [](std::uint32_t a, std::uint32_t b) {
        // The smaller index goes in the high 32 bits, so both directions of an edge give one key
        // and sorting puts equal edges side by side.
        return static_cast<std::uint64_t>(std::min(a, b)) << 32 | std::max(a, b);
    };
    for (std::size_t t = 0; t < whole; t += 3) {
        edges.push_back(key(indices[t], indices[t + 1]));
        edges.push_back(key(indices[t + 1], indices[t + 2]));
        edges.push_back(key(indices[t], indices[t + 2]));
    }
    std::sort(edges.begin(), edges.end());
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i;
        while (j < edges.size() && edges[j] == edges[i]) ++j;
        if (j - i != 2) return false;
        i = j;
    }
    return true;
}

BodyMesh body_mesh_clone(const BodyMesh& mesh) {
    return mesh;
}

// Builds the new mesh in a local and checks it before st.mesh is replaced, so a failed preview
// keeps the mesh that was there.
Result<void> body_preview_mesh(BodyState& st) {
    if (auto r = rest_body_ensure(st); !r) return r;
    if (!st.rest) return fail("rest body missing");
    bool closed = false;
    BodyMesh mesh = mesh_iso_surface(st.recipe.params, st.rest->sdf, st.rest->grid, &closed);
    // A rest field always has an inside and a margin of outside around it: no surface, or one
    // with open edges, is a fault of the field, not a shape to show.
    if (mesh.indices.empty()) return fail("the rest shape has no surface");
    if (!closed) return fail("the rest shape's surface is not closed");
    st.mesh = std::move(mesh);
    // These fields are reset in the same step as the mesh, so nothing kept beside the old one is
    // paired with the new vertices.
    st.displacement.clear();
    st.creases.clear();
    st.detail_base.reset();
    st.mesh_from_file = false;
    return {};
}

}  // namespace zunt::body
