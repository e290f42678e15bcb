// A loaded model meshes as its own shape: closed models come back as one closed part of their
// volume and area, parts farther apart than the seal closes stay apart, and a body meshed, loaded
// back and meshed again keeps its volume and limb thickness.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <unordered_set>

#include "zunt/body/mesher.hpp"
#include "zunt/body/rest_body.hpp"
#include "zunt/body/sdf.hpp"

namespace zunt::body {
namespace {

// A closed latitude-longitude sphere: `slices` x `stacks` segments, the poles fanned.
std::vector<float> uv_sphere(std::array<float, 3> c, float r, int slices, int stacks) {
    std::vector<float> soup;
    auto at = [&](int i, int j) {
        const double th = std::numbers::pi * i / stacks, ph = 2 * std::numbers::pi * j / slices;
        return std::array<float, 3>{c[0] + float(r * std::sin(th) * std::cos(ph)),
                                    c[1] + float(r * std::cos(th)),
                                    c[2] + float(r * std::sin(th) * std::sin(ph))};
    };
    auto push = [&](std::array<float, 3> p) { soup.insert(soup.end(), p.begin(), p.end()); };
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const auto a = at(i, j), b = at(i + 1, j), d = at(i + 1, j + 1), e = at(i, j + 1);
            if (i > 0) push(a), push(d), push(e);
            if (i + 1 < stacks) push(a), push(b), push(d);
        }
    return soup;
}

struct MeshFigures {
    std::size_t parts = 0;
    long euler = 0;  // vertices - edges + faces over the vertices the triangles use
    double volume = 0, area = 0;
};

MeshFigures figures_of(const BodyMesh& m) {
    MeshFigures f;
    const std::size_t nv = m.positions.size() / 3;
    std::vector<std::uint32_t> root(nv);
    std::iota(root.begin(), root.end(), 0u);
    auto find = [&](std::uint32_t v) {
        while (root[v] != v) v = root[v] = root[root[v]];
        return v;
    };
    std::unordered_set<std::uint64_t> edges;
    std::vector<bool> used(nv);
    for (std::size_t t = 0; t + 3 <= m.indices.size(); t += 3) {
        const std::uint32_t* ix = &m.indices[t];
        double p[3][3];
        for (int k = 0; k < 3; ++k) {
            used[ix[k]] = true;
            for (int a = 0; a < 3; ++a) p[k][a] = m.positions[3 * ix[k] + a];
            const std::uint32_t u = ix[k], v = ix[(k + 1) % 3];
            edges.insert(std::uint64_t{std::min(u, v)} << 32 | std::max(u, v));
            root[find(u)] = find(v);
        }
        const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        f.area += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
        f.volume += (p[0][0] * n[0] + p[0][1] * n[1] + p[0][2] * n[2]) / 6;
    }
    long vertices = 0;
    for (std::uint32_t v = 0; v < nv; ++v)
        if (used[v]) {
            ++vertices;
            f.parts += find(v) == v;
        }
    f.euler = vertices - static_cast<long>(edges.size()) + static_cast<long>(m.indices.size() / 3);
    return f;
}

BodyState with_soup(std::vector<float> soup) {
    BodyState st;
    st.models.push_back({"m.obj", {{"obj", std::move(soup), true}}, {}});
    st.active_model = 0;
    return st;
}

MeshFigures preview(BodyState& st) {
    const auto r = body_preview_mesh(st);
    EXPECT_TRUE(r) << r.error();
    return st.mesh ? figures_of(*st.mesh) : MeshFigures{};
}

struct SphereCase {
    double sr, seal;
    double height = 1.7;
};

class ClosedSphere : public testing::TestWithParam<SphereCase> {};

// A sphere of radius 1 scaled to the height (radius 0.85 m at the default height: 57 samples at
// 22050 Hz; at 64000 Hz a height of 1 gives 97 samples and keeps the grid small). Before the seal
// grew alike in every direction the surface sank along the diagonals, leaving pits, tunnels
// (Euler numbers -2 and -30) and, at seal 8, hundreds of loose fragments.
TEST_P(ClosedSphere, MeshesAsOneClosedPartOfItsSize) {
    const SphereCase c = GetParam();
    BodyState st = with_soup(uv_sphere({0, 0, 0}, 1, 128, 64));
    for (const auto& [name, value] :
         {std::pair{"sr", c.sr}, {"seal", c.seal}, {"height", c.height}, {"margin", 2.0}})
        ASSERT_TRUE(body_state_param_set(st, name, value)) << name;
    const MeshFigures f = preview(st);
    ASSERT_TRUE(mesh_is_closed(st.mesh->indices));
    const double r = c.height / 2, volume = 4 / 3.0 * std::numbers::pi * r * r * r,
                 area = 4 * std::numbers::pi * r * r;
    EXPECT_EQ(f.parts, 1u);
    EXPECT_EQ(f.euler, 2);
    EXPECT_NEAR(f.volume / volume, 1, 0.03);
    EXPECT_NEAR(f.area / area, 1, 0.03);
}

INSTANTIATE_TEST_SUITE_P(RatesAndSeals, ClosedSphere,
                         testing::Values(SphereCase{22050, 1}, SphereCase{22050, 3},
                                         SphereCase{64000, 3, 1.0}, SphereCase{22050, 8}));

// Two spheres of 30 samples' radius, `gap` samples apart, at seal 3 (which closes up to 6 clear
// samples, a gap of 7): a gap the seal closes joins them, a wider one leaves two closed parts,
// along a diagonal as along an axis.
TEST(SealedSpheres, PartsApartStayApart) {
    const struct {
        float gap;
        bool diagonal;
        std::size_t parts;
    } cases[] = {{3, false, 1}, {7, false, 1}, {8, false, 2}, {12, false, 2},
                 {3, true, 1},  {7, true, 1},  {8, true, 2},  {12, true, 2}};
    const float r = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << c.gap << (c.diagonal ? " diagonal" : ""));
        const float d = (2 * r + c.gap) / (c.diagonal ? std::sqrt(3.0f) : 1.0f);
        const std::array<float, 3> at{0.37f + d, c.diagonal ? 0.21f + d : 0.21f,
                                      c.diagonal ? 0.83f + d : 0.83f};
        std::vector<float> soup = uv_sphere({0.37f, 0.21f, 0.83f}, r, 128, 64);
        const std::vector<float> other = uv_sphere(at, r, 128, 64);
        soup.insert(soup.end(), other.begin(), other.end());
        // Eight samples of margin: the seal's three and the surface's way back.
        const float lo = -r - 8;
        const auto n = static_cast<std::uint64_t>(2 * r + 17 + d);
        const auto across = c.diagonal ? n : static_cast<std::uint64_t>(2 * r + 17);
        const GridSpec g{n, across, across, lo, lo, lo, 1};
        const auto field = soup_to_sdf(soup, g, 3);
        ASSERT_TRUE(field);
        const BodyMesh mesh = mesh_iso_surface(body_params_default(), *field, g);
        const MeshFigures f = figures_of(mesh);
        EXPECT_TRUE(mesh_is_closed(mesh.indices));
        EXPECT_EQ(f.parts, c.parts);
        EXPECT_EQ(f.euler, 2 * static_cast<long>(c.parts));
    }
}

// The vertical extent of the mesh's vertices within 1 cm of x = `x` and above y = `above`: the
// thickness of a horizontal limb there.
float thickness_at(const BodyMesh& m, float x, float above) {
    float lo = INFINITY, hi = -INFINITY;
    for (std::size_t v = 0; v + 3 <= m.positions.size(); v += 3)
        if (std::abs(m.positions[v] - x) < 0.01f && m.positions[v + 1] > above) {
            lo = std::min(lo, m.positions[v + 1]);
            hi = std::max(hi, m.positions[v + 1]);
        }
    return hi - lo;
}

// The humanoid meshed, loaded back as a model and meshed again keeps its volume and the
// thickness of its upper arms (15 mm samples). Before, surface samples the seal's interior did
// not reach became slabs outside the surface: +16 % volume and arms 23 mm thicker.
TEST(LoadedBack, HumanoidKeepsItsVolumeAndLimbs) {
    BodyState first;
    const MeshFigures before = preview(first);
    const BodyMesh& m = *first.mesh;
    std::vector<float> soup;
    for (std::uint32_t i : m.indices)
        soup.insert(soup.end(), m.positions.begin() + 3 * i, m.positions.begin() + 3 * i + 3);
    // The model is scaled to the height and centred as the rest body places it.
    const SoupBounds b = soup_bounds(soup);
    const float s = 1.7f / (b.hi[1] - b.lo[1]);
    // Half-way along the left upper arm (shoulder at x 0.1955, elbow at 0.476).
    const float x = 0.336f;
    const float arm = thickness_at(m, x, 1.2f);
    // At seals 2 and 3 the gap between the knees (4 to 6 clear samples) is closed as the seal
    // promises, adding volume; the limbs keep their thickness at every seal.
    const struct { double seal, volume_tolerance; } cases[] = {{1, 0.07}, {2, 0.07}, {3, 0.10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seal " << c.seal);
        BodyState second = with_soup(soup);
        ASSERT_TRUE(body_state_param_set(second, "seal", c.seal));
        const MeshFigures after = preview(second);
        const double volume = after.volume / (double(s) * s * s);
        const float arm_back =
            thickness_at(*second.mesh, (x - (b.lo[0] + b.hi[0]) / 2) * s, (1.2f - b.lo[1]) * s) / s;
        EXPECT_EQ(after.parts, 1u);
        EXPECT_NEAR(volume / before.volume, 1, c.volume_tolerance);
        EXPECT_NEAR(arm_back, arm, 0.004f);
    }
}

}  // namespace
}  // namespace zunt::body

namespace zunt::body {
namespace {

// Fixtures of their own: other tests of this binary define their own boxes and quads.
namespace thin {

using P3 = std::array<float, 3>;

void add_quad(std::vector<float>& soup, P3 a, P3 b, P3 c, P3 d) {
    for (const P3& p : {a, b, c, a, c, d}) soup.insert(soup.end(), p.begin(), p.end());
}

// Turns the soup about the y axis by `degrees`.
void turn_about_y(std::vector<float>& soup, double degrees) {
    const double t = degrees * std::numbers::pi / 180, c = std::cos(t), s = std::sin(t);
    for (std::size_t i = 0; i + 3 <= soup.size(); i += 3) {
        const double x = soup[i], z = soup[i + 2];
        soup[i] = static_cast<float>(c * x + s * z);
        soup[i + 2] = static_cast<float>(-s * x + c * z);
    }
}

// A closed box; with `hole` > 0 its top face has a square hole of that side in the middle.
std::vector<float> box_soup(P3 lo, P3 hi, float hole = 0) {
    std::vector<float> s;
    const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
    add_quad(s, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
    add_quad(s, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0});
    add_quad(s, {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1});
    add_quad(s, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0});
    add_quad(s, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1});
    if (hole <= 0) {
        add_quad(s, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0});
        return s;
    }
    const float cx = (x0 + x1) / 2, cz = (z0 + z1) / 2, a0 = cx - hole / 2, a1 = cx + hole / 2,
                b0 = cz - hole / 2, b1 = cz + hole / 2;
    add_quad(s, {x0, y1, z0}, {x0, y1, z1}, {a0, y1, z1}, {a0, y1, z0});
    add_quad(s, {a1, y1, z0}, {a1, y1, z1}, {x1, y1, z1}, {x1, y1, z0});
    add_quad(s, {a0, y1, z0}, {a0, y1, b0}, {a1, y1, b0}, {a1, y1, z0});
    add_quad(s, {a0, y1, b1}, {a0, y1, z1}, {a1, y1, z1}, {a1, y1, b1});
    return s;
}

// An open cup: a cylinder wall of `slices` quads and its bottom, no top.
std::vector<float> cup_soup(float r, float height, int slices) {
    std::vector<float> s;
    auto at = [&](int j, float y) {
        const double ph = 2 * std::numbers::pi * j / slices;
        return P3{float(r * std::cos(ph)), y, float(r * std::sin(ph))};
    };
    for (int j = 0; j < slices; ++j) {
        add_quad(s, at(j, 0), at(j, height), at(j + 1, height), at(j + 1, 0));
        const P3 c{0, 0, 0}, a = at(j, 0), b = at(j + 1, 0);
        for (const P3& p : {c, a, b}) s.insert(s.end(), p.begin(), p.end());
    }
    return s;
}

// A closed cylinder of `segments` around the y axis: each side quad and each cap triangle is a
// long sliver when the segments are many.
std::vector<float> cylinder_soup(float r, float height, int segments) {
    std::vector<float> s;
    auto at = [&](int j, float y) {
        const double ph = 2 * std::numbers::pi * j / segments;
        return P3{float(r * std::cos(ph)), y, float(r * std::sin(ph))};
    };
    for (int j = 0; j < segments; ++j) {
        add_quad(s, at(j, 0), at(j, height), at(j + 1, height), at(j + 1, 0));
        for (const P3& p : {P3{0, 0, 0}, at(j, 0), at(j + 1, 0), P3{0, height, 0},
                            at(j + 1, height), at(j, height)})
            s.insert(s.end(), p.begin(), p.end());
    }
    return s;
}

constexpr float kCell = 0.0149683f;  // the rest grid's spacing at the default parameters

BodyState preview_state(const std::vector<float>& soup, double seal) {
    BodyState st = with_soup(soup);
    EXPECT_TRUE(body_state_param_set(st, "seal", seal));
    EXPECT_TRUE(body_state_param_set(st, "margin", 8));  // a smaller grid, same cells
    return st;
}

void expect_one_closed_part(const std::vector<float>& soup, double seal) {
    BodyState st = preview_state(soup, seal);
    const auto r = body_preview_mesh(st);
    ASSERT_TRUE(r) << r.error();
    EXPECT_NEAR(st.rest->grid.h, kCell, 1e-7);
    const MeshFigures f = figures_of(*st.mesh);
    EXPECT_TRUE(mesh_is_closed(st.mesh->indices));
    EXPECT_EQ(f.parts, 1u);
    EXPECT_EQ(f.euler, 2);
}

// Closed plates 1 m by 1.7 m, a cell or two thick, standing on an axis or turned about y. A
// plate 1 to 2 cells thick came back as one row of samples a little inside, which the smoothing
// removed: no triangles, or a part full of holes when turned. Each is now one closed part.
TEST(ThinParts, PlatesMeshAsOneClosedPart) {
    const struct {
        float cells;
        double degrees, seal;
    } cases[] = {{1, 0, 1},    {1, 0, 3},      {1, 0, 8},     {1.25f, 0, 3},
                 {1.5f, 0, 3}, {1.9f, 0, 3},   {0.5f, 0, 3},  {2, 0, 3},
                 {1, 30, 3},   {0.75f, 30, 1}, {1, 30, 1},    {1.9f, 30, 1},
                 {2, 30, 1},   {1.9f, 30, 3},  {1.5f, 30, 8}, {1.5f, 45, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.cells << " cells turned " << c.degrees << " seal " << c.seal);
        std::vector<float> soup = box_soup({-0.5f, 0, 0}, {0.5f, 1.7f, c.cells * kCell});
        turn_about_y(soup, c.degrees);
        expect_one_closed_part(soup, c.seal);
    }
}

// Open sheets: a cup of 6.12 m2 of wall without a top, and a 1.7 m box with a hole of 9 cells
// in its top (wider than seals 1 and 3 close). Their walls become one closed slab each, where
// before they broke into dozens of parts or holes.
TEST(ThinParts, OpenSheetsMeshAsOneClosedPart) {
    for (double seal : {1.0, 3.0, 8.0}) {
        SCOPED_TRACE(testing::Message() << "cup, seal " << seal);
        expect_one_closed_part(cup_soup(0.5f, 1.7f, 64), seal);
    }
    for (double seal : {1.0, 3.0}) {
        SCOPED_TRACE(testing::Message() << "box with a hole, seal " << seal);
        expect_one_closed_part(box_soup({-0.85f, 0, -0.85f}, {0.85f, 1.7f, 0.85f}, 9 * kCell),
                               seal);
    }
}

// A cylinder of 4,096 segments is 16,384 slivers as long as the model; sampled by their area and
// edges they need a few points per step of their length, not its square (274 M before, past the
// limit).
TEST(ThinParts, SliverCylinderLoads) {
    expect_one_closed_part(cylinder_soup(0.3f, 1.7f, 4096), 3);
}

// A preview whose field gives no surface (here the mesh level below a thin plate's deepest
// value) fails with a message and keeps the mesh it had.
TEST(ThinParts, PreviewWithoutASurfaceFails) {
    BodyState st = preview_state(box_soup({-0.5f, 0, 0}, {0.5f, 1.7f, kCell}), 3);
    ASSERT_TRUE(body_state_param_set(st, "iso", -0.05));
    const auto r = body_preview_mesh(st);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the rest shape has no surface");
    EXPECT_FALSE(st.mesh);
}

}  // namespace thin
}  // namespace
}  // namespace zunt::body
