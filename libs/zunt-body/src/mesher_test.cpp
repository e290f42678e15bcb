// The mesher against fields whose surface is known: a sphere, planes and constant fields; and the
// shared mesh operations on small hand-made meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "zunt/body/mesher.hpp"

namespace zunt::body {
namespace {

BodyParams params(double iso, double smooth, double decimate) {
    BodyParams p = body_params_default();
    p["iso"] = iso;  // set directly: the mesher must also cope with values outside the table
    p["smooth"] = smooth;
    p["decimate"] = decimate;
    return p;
}

// A grid with one value per node, x running fastest, then y, then z, as the mesher reads it.
struct Field {
    GridSpec grid;
    std::vector<float> values;
};

// Distance to (0, 0, 0) minus `radius`, on a cube of nodes from -extent to +extent.
Field sphere(float radius, float h, float extent) {
    Field f;
    // Rounded because the float quotient may fall just short of a whole number: an extent of 0.48
    // with step 0.04 gives 24 steps and so 25 nodes.
    const auto n = static_cast<std::uint64_t>(std::lround(2 * extent / h)) + 1;
    f.grid = {n, n, n, -extent, -extent, -extent, h};
    for (std::uint64_t z = 0; z < n; ++z)
        for (std::uint64_t y = 0; y < n; ++y)
            for (std::uint64_t x = 0; x < n; ++x) {
                const float px = -extent + h * static_cast<float>(x),
                            py = -extent + h * static_cast<float>(y),
                            pz = -extent + h * static_cast<float>(z);
                // Negative inside the sphere, which is the side the mesher takes as solid.
                f.values.push_back(std::sqrt(px * px + py * py + pz * pz) - radius);
            }
    return f;
}

std::array<float, 3> vertex(const BodyMesh& m, std::uint32_t i) {
    return {m.positions[3 * i], m.positions[3 * i + 1], m.positions[3 * i + 2]};
}

float radius_of(const BodyMesh& m, std::uint32_t i) {
    const auto p = vertex(m, i);
    return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
}

// The distinct node pairs that are an edge of a crossed tetrahedron, counted by brute force.
std::size_t crossed_tet_edges(const Field& f) {
    // Walks all tetrahedra without the mesher's edge map. Edges shared by several tetrahedra or
    // cells meet in the set and count once, so the result is the number of vertices the mesher
    // should make.
    const GridSpec& g = f.grid;
    // Has to repeat the mesher's split of a cell, because another choice of diagonals would cross
    // other edges.
    const int tets[6][4] = {{0, 1, 3, 7}, {0, 1, 5, 7}, {0, 2, 3, 7},
                            {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 4, 6, 7}};
    std::set<std::pair<std::uint64_t, std::uint64_t>> edges;
    for (std::uint64_t z = 0; z + 1 < g.nz; ++z)
        for (std::uint64_t y = 0; y + 1 < g.ny; ++y)
            for (std::uint64_t x = 0; x + 1 < g.nx; ++x)
                for (const auto& t : tets) {
                    std::uint64_t node[4];
                    for (int k = 0; k < 4; ++k) {
                        const int c = t[k];
                        // The corner's bits are added to the cell's position: corner 6 has bits 0,
                        // 1, 1 and so means (x, y + 1, z + 1).
                        node[k] = (x + (c & 1)) + g.nx * ((y + (c >> 1 & 1)) + g.ny * (z + (c >> 2)));
                    }
                    for (int i = 0; i < 4; ++i)
                        for (int j = i + 1; j < 4; ++j)
                            if ((f.values[node[i]] < 0) != (f.values[node[j]] < 0))
                                edges.insert(std::minmax(node[i], node[j]));
                }
    return edges.size();
}

TEST(Mesher, SphereIsClosedOutwardAndSharesEdgeVertices) {
    const Field f = sphere(0.3f, 0.04f, 0.48f);
    const BodyMesh m = mesh_iso_surface(params(0, 0, 0), f.values, f.grid);
    // Guards the loops below, which would pass on an empty mesh without checking anything.
    ASSERT_GT(m.indices.size(), 300u);
    EXPECT_TRUE(mesh_is_closed(m.indices));
    // Equality rules out both a vertex made twice for one edge and a crossing left out.
    EXPECT_EQ(m.positions.size() / 3, crossed_tet_edges(f));
    EXPECT_EQ(m.normals.size(), m.positions.size());
    EXPECT_EQ(m.uvs.size(), m.positions.size() / 3 * 2);
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        const auto a = vertex(m, m.indices[t]), b = vertex(m, m.indices[t + 1]),
                   c = vertex(m, m.indices[t + 2]);
        const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
        const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
        const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        // The sphere is centred on the origin, so the sum of the corners points outward and an
        // outward normal has a positive product with it.
        const float out = nx * (a[0] + b[0] + c[0]) + ny * (a[1] + b[1] + c[1]) +
                          nz * (a[2] + b[2] + c[2]);
        ASSERT_GT(out, 0) << "triangle " << t / 3 << " faces inward";
    }
    for (std::uint32_t v = 0; v < m.positions.size() / 3; ++v) {
        const auto p = vertex(m, v);
        const float dot = p[0] * m.normals[3 * v] + p[1] * m.normals[3 * v + 1] +
                          p[2] * m.normals[3 * v + 2];
        // For a unit normal the product is the radius times the cosine of its angle to the radial
        // direction, so 0.9 allows about 26 degrees.
        ASSERT_GT(dot, 0.9f * radius_of(m, v)) << "vertex " << v;
    }
}

TEST(Mesher, IsoLevelMovesTheSurface) {
    const Field f = sphere(0.3f, 0.02f, 0.44f);
    const struct {
        double iso;
        float radius;
    } cases[] = {{0.0, 0.3f}, {0.05, 0.35f}, {-0.05, 0.25f}};
    // The field is a distance, so the level adds to the radius: 0.3 with iso 0.05 must give 0.35.
    // The tolerance is a tenth of the grid step.
    for (const auto& c : cases) {
        const BodyMesh m = mesh_iso_surface(params(c.iso, 0, 0), f.values, f.grid);
        ASSERT_FALSE(m.positions.empty());
        for (std::uint32_t v = 0; v < m.positions.size() / 3; ++v)
            ASSERT_NEAR(radius_of(m, v), c.radius, 0.002f) << "iso " << c.iso;
    }
}

TEST(Mesher, NodesOnTheLevelCountAsOutside) {
    // Planes z = const: layer 2 holds exactly the iso level, so the surface runs a hair below it.
    Field f;
    // Four by four nodes in each of five layers, hence 16 equal values per layer below.
    f.grid = {4, 4, 5, 0, 0, 0, 0.1f};
    for (int z = 0; z < 5; ++z)
        for (int i = 0; i < 16; ++i) f.values.push_back(static_cast<float>(z - 2) * 0.1f + 0.25f);
    const BodyMesh m = mesh_iso_surface(params(0.25, 0, 0), f.values, f.grid);
    ASSERT_FALSE(m.positions.empty());
    // Starts at 2 and steps by 3 to look at the z coordinates alone. Layer 2 lies at 2 · 0.1 =
    // 0.2, and the crossing falls just under it.
    for (std::size_t i = 2; i < m.positions.size(); i += 3) EXPECT_NEAR(m.positions[i], 0.2f, 1e-5f);
}

TEST(Mesher, SmoothingIterationsAreTruncated) {
    const Field f = sphere(0.3f, 0.05f, 0.45f);
    const auto run = [&](double s) { return mesh_iso_surface(params(0, s, 0), f.values, f.grid); };
    const BodyMesh raw = run(0), two = run(2), three = run(3);
    // 2.9 must behave as 2 iterations, and a negative count as none.
    EXPECT_EQ(run(2.9).positions, two.positions);
    EXPECT_EQ(run(-4).positions, raw.positions);
    EXPECT_NE(two.positions, raw.positions);
    EXPECT_NE(two.positions, three.positions);
    // Smoothing may move vertices but must leave the triangles as they were.
    EXPECT_EQ(two.indices, raw.indices);
    // Taubin's inflating pass keeps the sphere's size: the mean radius moves by well under a cell.
    double sum = 0;
    for (std::uint32_t v = 0; v < three.positions.size() / 3; ++v) sum += radius_of(three, v);
    // The allowance of 0.01 is a fifth of the 0.05 grid step.
    EXPECT_NEAR(sum / static_cast<double>(three.positions.size() / 3), 0.3, 0.01);
}

TEST(Mesher, DecimationLeavesNoRepeatedOrDegenerateTriangle) {
    const Field f = sphere(0.3f, 0.01f, 0.34f);
    // Same field and smoothing as the next mesh, so only the decimation differs.
    const BodyMesh full = mesh_iso_surface(params(0, 3, 0), f.values, f.grid);
    const BodyMesh m = mesh_iso_surface(params(0, 3, 0.05), f.values, f.grid);
    ASSERT_GT(m.indices.size(), 30u);
    // Cubes of side 0.05 over a grid of step 0.01 gather many vertices each; fewer than one in
    // twenty may remain.
    EXPECT_LT(m.positions.size() * 20, full.positions.size());
    std::set<std::array<std::uint32_t, 3>> seen;
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        std::array<std::uint32_t, 3> k{m.indices[t], m.indices[t + 1], m.indices[t + 2]};
        EXPECT_TRUE(k[0] != k[1] && k[1] != k[2] && k[0] != k[2]);
        // Sorted, so that the same three corners count as a repeat in any winding.
        std::sort(k.begin(), k.end());
        EXPECT_TRUE(seen.insert(k).second) << "triangle " << t / 3 << " repeats";
    }
    // Decimation discards the old normals and texture coordinates, so these sizes show that new
    // ones were made for the remaining vertices.
    EXPECT_EQ(m.normals.size(), m.positions.size());
    EXPECT_EQ(m.uvs.size(), m.positions.size() / 3 * 2);
}

TEST(Mesher, FieldsWithoutCrossingGiveAnEmptyMesh) {
    const GridSpec g{3, 3, 3, 0, 0, 0, 0.1f};
    // All inside, all outside, no usable value, and exactly on the level, which counts as outside.
    // None of them has corners on both sides.
    for (const float v : {-1.0f, 1.0f, NAN, 0.0f}) {
        const std::vector<float> field(27, v);
        // Smoothing and decimation are switched on, so they too must cope with an empty mesh.
        const BodyMesh m = mesh_iso_surface(params(0, 3, 0.05), field, g);
        EXPECT_TRUE(m.positions.empty() && m.normals.empty() && m.uvs.empty() && m.indices.empty())
            << v;
    }
    // A grid one node thick has no cells.
    const std::vector<float> field = {-1, 1, -1, 1};
    EXPECT_TRUE(mesh_iso_surface(params(0, 0, 0), field, {4, 1, 1, 0, 0, 0, 1}).indices.empty());
    // Two nodes along each axis need 8 values and the field has 4, which must throw rather than
    // read past its end.
    EXPECT_THROW(mesh_iso_surface(params(0, 0, 0), field, {2, 2, 2, 0, 0, 0, 1}),
                 std::logic_error);
}

TEST(Mesher, NaNCornersSilenceOnlyTheirTetrahedra) {
    Field f = sphere(0.3f, 0.05f, 0.45f);
    const std::size_t before = mesh_iso_surface(params(0, 0, 0), f.values, f.grid).indices.size();
    // Every seventh node loses its value, which leaves holes spread over the whole grid.
    for (std::size_t i = 0; i < f.values.size(); i += 7) f.values[i] = NAN;
    // Smoothing is on because it averages neighbours: a single NaN vertex would spread to those
    // around it and show up in the check for finite positions.
    const BodyMesh m = mesh_iso_surface(params(0, 3, 0), f.values, f.grid);
    EXPECT_GT(m.indices.size(), 0u);
    EXPECT_LT(m.indices.size(), before);
    for (const float x : m.positions) ASSERT_TRUE(std::isfinite(x));
}

TEST(MeshOps, NormalsWeighByAreaAndDefaultUp) {
    BodyMesh m;
    // Vertex 3 is isolated; triangle (0, 1, 4) has zero area.
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5, 2, 0, 0};
    // The last index, 7, is a leftover that forms no whole triangle. It names no vertex either, so
    // reading it would go out of range.
    m.indices = {0, 1, 2, 0, 1, 4, 7};
    mesh_compute_normals(m);
    // Vertices 0 to 2 take the +z normal of the first triangle, to which the zero-area one adds
    // nothing. Vertices 3 and 4 get no direction from any triangle and fall back to +y.
    const std::vector<float> want = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0};
    EXPECT_EQ(m.normals, want);
    BodyMesh empty;
    mesh_compute_normals(empty);
    mesh_compute_uvs(empty);
    EXPECT_TRUE(empty.normals.empty() && empty.uvs.empty());
}

TEST(MeshOps, PlanarTextureCoordinates) {
    BodyMesh m;
    // All x are equal, so u is 0 instead of a division by zero; y runs from 2 to 4, so 3 maps to
    // 0.5. The NaN must stay out of that range yet appear in its own vertex's v, and z plays no
    // part.
    m.positions = {1, 2, 9, 1, 4, -9, 1, 3, 0, 1, NAN, 0};
    mesh_compute_uvs(m);
    ASSERT_EQ(m.uvs.size(), 8u);
    const float want[] = {0, 0, 0, 1, 0, 0.5f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.uvs[i], want[i]) << i;
    EXPECT_TRUE(std::isnan(m.uvs[7]));
}

TEST(MeshOps, VertexNeighbours) {
    const std::vector<std::uint32_t> idx = {0, 1, 2, 2, 1, 3, 3, 3, 1};
    const VertexNeighbours n = mesh_vertex_neighbours(5, idx);
    // The neighbours of vertex v lie from offsets[v] up to offsets[v + 1]: vertex 1 has entries 2
    // to 4, which are 0, 2 and 3. Vertex 4 is unused and has an empty range.
    EXPECT_EQ(n.offsets, (std::vector<std::uint64_t>{0, 2, 5, 8, 10, 10}));
    // Each list is ascending without repeats, and the triangle (3, 3, 1) does not make 3 its own
    // neighbour.
    EXPECT_EQ(n.neighbours, (std::vector<std::uint32_t>{1, 2, 0, 2, 3, 0, 1, 3, 1, 2}));
    // Index 3 does not exist among three vertices.
    EXPECT_THROW(mesh_vertex_neighbours(3, idx), std::logic_error);
}

TEST(MeshOps, ClosedAndBounds) {
    // Each edge occurs once in each direction, as 0→1 in the first triangle and 1→0 in the second.
    const std::vector<std::uint32_t> tetra = {0, 1, 2, 0, 3, 1, 1, 3, 2, 2, 3, 0};
    EXPECT_TRUE(mesh_is_closed(tetra));
    // Without the last triangle three edges have only one side left.
    EXPECT_FALSE(mesh_is_closed(std::span(tetra).first(9)));
    EXPECT_FALSE(mesh_is_closed({}));
    std::vector<std::uint32_t> doubled = tetra;
    // Repeating a triangle uses its edges a third time, which also counts as not closed.
    doubled.insert(doubled.end(), tetra.begin(), tetra.begin() + 3);
    EXPECT_FALSE(mesh_is_closed(doubled));

    const std::vector<float> p = {1, NAN, -2, -3, 5, NAN, 2, 0, 7};
    // NaN is passed over by coordinate, not by vertex: the first point still gives its x and z
    // although its y is missing.
    EXPECT_EQ(mesh_position_bounds(p), (std::array<float, 6>{-3, 0, -2, 2, 5, 7}));
    const auto empty = mesh_position_bounds({});
    // No points leave the minimum at +infinity and the maximum at -infinity, so callers must treat
    // an empty mesh separately.
    EXPECT_EQ(empty[0], INFINITY);
    EXPECT_EQ(empty[5], -INFINITY);
    BodyState st;
    EXPECT_FALSE(mesh_bounds(st));
}

TEST(MeshPreview, MeshesTheRestFieldAndDropsWhatBelongedToTheOldMesh) {
    BodyState st;
    RestBodyCache rest;
    rest.figure = humanoid_build(1.7f, 1, 1, 1);
    // In y the nodes reach from -0.05 to -0.05 + 62 · 0.03 = 1.81, which leaves room around a
    // figure 1.7 tall.
    rest.grid = {67, 63, 19, -0.99f, -0.05f, -0.27f, 0.03f};
    rest.sdf = humanoid_sdf_fill(rest.figure, rest.grid).value();
    st.rest = std::move(rest);
    // An old mesh and its companions are put in place first, so that the checks below can see them
    // replaced or cleared.
    st.mesh = BodyMesh{{0, 0, 0}, {0, 1, 0}, {0, 0}, {}};
    st.displacement = {1};
    st.creases.push_back({});
    st.detail_base = DetailBase{};
    st.mesh_from_file = true;
    ASSERT_TRUE(body_preview_mesh(st));
    ASSERT_TRUE(st.mesh);
    // The old mesh had no indices at all, so a large count shows that it was replaced.
    EXPECT_GT(st.mesh->indices.size(), 3000u);
    EXPECT_TRUE(mesh_is_closed(st.mesh->indices));
    EXPECT_TRUE(st.displacement.empty() && st.creases.empty());
    EXPECT_FALSE(st.detail_base || st.mesh_from_file);
    const auto b = mesh_bounds(st).value();
    // Entries 1 and 4 are the lowest and highest y, so this is the figure's height, allowed to
    // differ by two grid steps.
    EXPECT_NEAR(b[4] - b[1], 1.7f, 0.06f);
}

}  // namespace
}  // namespace zunt::body
