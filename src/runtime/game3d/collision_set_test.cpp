// Collision sets: building, box queries, rays and sphere pushes.
#include "runtime/game3d/collision_set.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "runtime/game3d/testing/triangle_model.hpp"

namespace zunt::game3d {
namespace {

using Tri = std::array<Vec3, 3>;
using testing::model_of;

// A refused grid is recorded as a failure but still yields an empty set, so the calling test goes
// on instead of reading a missing value. Apart from the cell size the placement is the default
// one, which leaves the coordinates as given.
CollisionSet set_of(const std::vector<Tri>& tris, float cell = 8.0f) {
    Placement p;
    p.cell = cell;
    auto s = build_collision_set(model_of(tris), p);
    EXPECT_TRUE(s.has_value());
    return s.value_or(CollisionSet{});
}

// Large triangles covering the origin's neighbourhood of the planes y = h, x = h and z = h, with
// normals +y, +x and +z; `flip` reverses the winding.
Tri floor_at(float h, bool flip = false) {
    // The edges from the first corner are (0, 0, 150) and (150, 0, 0), whose cross product is (0,
    // 22500, 0), hence +y. The triangle covers x and z from -50 up to the line x + z = 50, so a
    // point such as x = 200 lies beside it.
    Tri t = {Vec3{-50, h, -50}, Vec3{-50, h, 100}, Vec3{100, h, -50}};
    if (flip) std::swap(t[1], t[2]);
    return t;
}
Tri wall_x(float h, bool flip = false) {
    Tri t = {Vec3{h, -50, -50}, Vec3{h, 100, -50}, Vec3{h, -50, 100}};
    if (flip) std::swap(t[1], t[2]);
    return t;
}
Tri wall_z(float h) {
    return {Vec3{-50, -50, h}, Vec3{100, -50, h}, Vec3{-50, 100, h}};
}

TEST(CollisionSets, BuildPlacesTrianglesAndDropsDegenerateOnes) {
    // The first triangle's corners lie on one line and the second's coincide. Both give a zero
    // cross product, below the 1e-12 limit on its squared length, and dividing by that length
    // would make a NaN normal.
    const MeshModel m = model_of({{Vec3{0, 0, 0}, Vec3{1, 1, 1}, Vec3{2, 2, 2}},
                                  {Vec3{0, 0, 0}, Vec3{0, 0, 0}, Vec3{0, 0, 0}}});
    auto none = build_collision_set(m, {});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->triangles.empty());
    // With no occupied cells the grid walk returns at once, so a ray cast in an empty set is a
    // plain miss.
    EXPECT_FALSE(collision_ray(*none, {0, 5, 0}, {0, -1, 0}, 1000));

    Placement p;
    p.offset = {10, 0, 0};
    p.scale = 2;
    p.rotation = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // a quarter turn about y
    // Below the smallest cell size, so the build raises it to 0.5.
    p.cell = 0.1f;
    auto s = build_collision_set(model_of({{Vec3{0, 0, 0}, Vec3{0, 0, 1}, Vec3{1, 0, 0}}}), p);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->triangles.size(), 1u);
    EXPECT_EQ(s->cell, 0.5f);
    EXPECT_EQ(s->triangles[0][1], (Vec3{12, 0, 0}));  // (0, 0, 1) turned, doubled, moved
    // The third corner (1, 0, 0) turns to (0, 0, -1) and lands on (10, 0, -2). The edges (2, 0, 0)
    // and (0, 0, -2) cross to (0, 4, 0), which shows that the normal is taken after placing.
    EXPECT_EQ(s->normals[0], (Vec3{0, 1, 0}));
}

TEST(CollisionSets, BuildTakesTheChosenGroupWithSharedCorners) {
    // Two groups of one quad each over four shared corners; the second lies at y = 3.
    MeshModel m;
    // Triangle indices count within their own group, so both groups use 0 to 3; a build that mixed
    // up the groups' positions would put the second quad at the wrong height.
    for (float y : {0.0f, 3.0f}) {
        MeshGroup g;
        g.positions = {{0, y, 0}, {0, y, 1}, {1, y, 1}, {1, y, 0}};
        g.triangles = {{0, 1, 2}, {0, 2, 3}};
        m.groups.push_back(g);
    }
    Placement p;
    p.offset = {0, 1, 0};
    const struct {
        std::optional<std::size_t> group;
        std::vector<Tri> want;
    } cases[] = {
        {std::nullopt,
         {{Vec3{0, 1, 0}, Vec3{0, 1, 1}, Vec3{1, 1, 1}},
          {Vec3{0, 1, 0}, Vec3{1, 1, 1}, Vec3{1, 1, 0}},
          {Vec3{0, 4, 0}, Vec3{0, 4, 1}, Vec3{1, 4, 1}},
          {Vec3{0, 4, 0}, Vec3{1, 4, 1}, Vec3{1, 4, 0}}}},
        {1,
         {{Vec3{0, 4, 0}, Vec3{0, 4, 1}, Vec3{1, 4, 1}},
          {Vec3{0, 4, 0}, Vec3{1, 4, 1}, Vec3{1, 4, 0}}}},
        {2, {}},
    };
    for (const auto& c : cases) {
        // Group 2 is past the last one. It matches nothing and gives an empty set, not an error.
        p.group = c.group;
        const auto s = build_collision_set(m, p);
        ASSERT_TRUE(s);
        // Exact comparison works because these small whole numbers are exact in float. It also
        // fixes the order: group by group, each group's triangles as listed.
        EXPECT_EQ(s->triangles, c.want);
    }
}

// The grid as first built: a list per cell, filled with the triangles in order.
std::map<Cell, std::vector<std::uint32_t>> reference_grid(const CollisionSet& s) {
    // std::map sorts its array keys lexicographically, which is the (i, j, k) order that
    // `occupied` must have.
    std::map<Cell, std::vector<std::uint32_t>> grid;
    // Taking the triangles in increasing order makes each cell's list increasing without a sort.
    for (std::uint32_t t = 0; t < s.triangles.size(); ++t) {
        Vec3 lo = s.triangles[t][0], hi = lo;
        for (const Vec3& v : s.triangles[t])
            for (int a = 0; a < 3; ++a)
                lo[a] = std::min(lo[a], v[a]), hi[a] = std::max(hi[a], v[a]);
        const Cell c0 = cell_of(lo, s.cell), c1 = cell_of(hi, s.cell);
        // The counters are 64-bit so that stepping past a bound saturated at the largest 32-bit
        // cell does not overflow.
        for (std::int64_t i = c0[0]; i <= c1[0]; ++i)
            for (std::int64_t j = c0[1]; j <= c1[1]; ++j)
                for (std::int64_t k = c0[2]; k <= c1[2]; ++k)
                    grid[{static_cast<std::int32_t>(i), static_cast<std::int32_t>(j),
                          static_cast<std::int32_t>(k)}]
                        .push_back(t);
    }
    return grid;
}

TEST(CollisionSets, CellListsAndDenseTableMatchAListPerCell) {
    // The fixed seed repeats the same triangles from run to run with a given standard library, so
    // a failure can be reproduced.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Spans at most 1 on x and y and 0.5 on z, so a corner placed 1 past a cell's edge keeps the
    // whole triangle in that one 8-unit cell.
    const auto small_at = [&](float x, float y, float z) {
        return Tri{Vec3{x, y, z}, Vec3{x + unit(rng), y, z}, Vec3{x, y + unit(rng), z + 0.5f}};
    };
    std::vector<Tri> ground, stacked, spread, lattice;
    for (int i = 0; i < 3000; ++i) {  // overlapping triangles of every size in a compact block
        const float r = i % 50 == 0 ? 40.0f : 6.0f;
        Tri t;
        for (auto& v : t) v = {200 * unit(rng), 20 * unit(rng), 200 * unit(rng)};
        // Redraws the second and third corners within r / 2 of the first on each axis; the first
        // loop's values for them are discarded.
        for (int v = 1; v < 3; ++v)
            for (int a = 0; a < 3; ++a) t[v][a] = t[0][a] + r * (unit(rng) - 0.5f);
        ground.push_back(t);
    }
    for (int i = 0; i < 3000; ++i) {  // two crowded cells far apart on x
        stacked.push_back(small_at(1, 1, 1));
        stacked.push_back(small_at(9000 * 8 + 1, 1, 1));
    }
    spread = ground;  // far-off triangles leave the block mostly empty
    spread.push_back(small_at(1e5f, 0, 1e5f));
    spread.push_back(small_at(-1e5f, 0, -1e5f));
    for (int a = 0; a < 20; ++a)  // one triangle in every other cell of a 39-cell cube
        for (int b = 0; b < 20; ++b)
            for (int c = 0; c < 20; ++c)
                lattice.push_back(small_at(16.0f * a + 1, 16.0f * b + 1, 16.0f * c + 1));
    // Together these reach both ways of filling the grid, each with and without a final dense
    // table. The compact block is small enough to count over and to keep. The two crowded cells
    // span 9001 cells: under 2 * 6000 + 4096 = 16096, so entries are counted, but over 8 * 2 +
    // 4096 = 4112, so the table is dropped. The spread set is far over both limits. The lattice's
    // 39 * 39 * 39 = 59319 cells exceed 2 * 8000 + 4096 = 20096, so it is sorted, yet fit 8 * 8000
    // + 4096 = 68096, so a table is built afterwards.
    const struct {
        const char* what;
        const std::vector<Tri>* tris;
        bool dense;
    } cases[] = {
        {"compact", &ground, true},       {"crowded cells far apart", &stacked, false},
        {"spread out", &spread, false},   {"a lattice of lone triangles", &lattice, true},
        {"no triangles", nullptr, false},
    };
    for (const auto& c : cases) {
        const CollisionSet s = set_of(c.tris ? *c.tris : std::vector<Tri>{});
        const auto want = reference_grid(s);
        ASSERT_EQ(s.occupied.size(), want.size()) << c.what;
        // The extra start closes the last list; an empty set still has the single start 0.
        ASSERT_EQ(s.starts.size(), want.size() + 1) << c.what;
        EXPECT_EQ(s.starts.front(), 0u) << c.what;
        EXPECT_EQ(s.starts.back(), s.entries.size()) << c.what;
        std::uint32_t o = 0;
        // The map is walked in key order beside the occupied index, so a right cell in the wrong
        // position fails too.
        for (const auto& [cell, list] : want) {
            ASSERT_EQ(s.occupied[o], cell) << c.what << " " << o;
            ASSERT_EQ(std::vector<std::uint32_t>(s.entries.begin() + s.starts[o],
                                                 s.entries.begin() + s.starts[o + 1]),
                      list)
                << c.what << " " << o;
            ++o;
        }
        ASSERT_EQ(s.dense.empty(), !c.dense) << c.what;
        if (!c.dense) continue;
        // `idx` advances with k fastest, then j, then i, which must be the layout that dense_index
        // computes.
        std::size_t idx = 0, marked = 0;
        for (std::int32_t i = 0; i < s.dense_size[0]; ++i)
            for (std::int32_t j = 0; j < s.dense_size[1]; ++j)
                for (std::int32_t k = 0; k < s.dense_size[2]; ++k, ++idx) {
                    if (s.dense[idx] == 0) continue;
                    ++marked;
                    const Cell cell = {s.dense_lo[0] + i, s.dense_lo[1] + j, s.dense_lo[2] + k};
                    // Entries are stored one too high so that 0 can mean an empty cell.
                    ASSERT_EQ(s.occupied[s.dense[idx] - 1], cell) << c.what;
                }
        EXPECT_EQ(idx, s.dense.size()) << c.what;
        // Each marked entry was matched to its own cell above, so equal counts mean that no
        // occupied cell is absent from the table.
        EXPECT_EQ(marked, s.occupied.size()) << c.what;
    }
}

TEST(CollisionSets, AGridNeedingTooManyEntriesIsRefused) {
    Placement p;
    p.cell = 0.5f;
    // At 0.5 a cell, x and z each run from cell -200000 to 200000, which is 400001 cells, and y
    // takes one: 400001 * 400001 = 160000800001 entries. The build adds this up in a double and
    // refuses before it allocates any list.
    const auto s = build_collision_set(
        model_of({{Vec3{-1e5f, 0, -1e5f}, Vec3{-1e5f, 0, 1e5f}, Vec3{1e5f, 0, -1e5f}}}), p);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "grid too large (160000800001 cell entries); use a larger cell size");
}

TEST(CollisionSets, QueriesReportEachTriangleOnceInIncreasingCells) {
    // Triangle 0 spans cells 0..2 on x; 1 sits in cell 20; 2 in cell -1.
    CollisionSet s = set_of({{Vec3{1, 1, 1}, Vec3{20, 1, 1}, Vec3{1, 2, 1}},
                             {Vec3{161, 1, 1}, Vec3{162, 1, 1}, Vec3{161, 2, 1}},
                             {Vec3{-3, 1, 1}, Vec3{-2, 1, 1}, Vec3{-3, 2, 1}}});
    // The switch to every triangle depends on the product of the index differences, not of the
    // cell counts. From -8 to 127 the cells run from -1 to 15, and 16 * 16 * 16 = 4096 stays under
    // the limit of 4097; reaching 128 adds a cell and gives 17 * 17 * 17 = 4913. A box flat on one
    // axis has a product of 0 however long it is. The order of the answer tells the paths apart:
    // cell order puts triangle 2 first, the full list is in index order.
    struct Case {
        Vec3 lo, hi;
        std::vector<std::uint32_t> want;
    } cases[] = {
        {{0, 0, 0}, {23, 7, 7}, {0}},
        {{-8, 0, 0}, {200, 7, 7}, {2, 0, 1}},        // flat box: the grid, in cell order
        {{-8, -8, -8}, {127, 127, 127}, {2, 0}},     // 17 cells a side: still the grid
        {{-8, -8, -8}, {128, 128, 128}, {0, 1, 2}},  // 18: every triangle
        {{10, 0, 0}, {0, 7, 7}, {}},                 // inverted
        {{-1e9f, 0, 0}, {1e9f, 7, 7}, {2, 0, 1}},    // more cells than occupied ones
    };
    // All cases share one set, so stamps left by earlier queries must not hide a triangle from
    // later ones.
    for (const Case& c : cases) EXPECT_EQ(spatial_query(s, c.lo, c.hi), c.want);
    // The next query steps the counter to 0, which next_stamp replaces with 1 after clearing the
    // stamps. Were 0 used as a stamp, the zeros filled in below would make every triangle look
    // already reported and the answer would be empty.
    s.stamp = 0xffffffffu;  // the counter wraps without losing triangles
    std::fill(s.stamps.begin(), s.stamps.end(), 0u);
    EXPECT_EQ(spatial_query(s, {-8, 0, 0}, {200, 7, 7}), (std::vector<std::uint32_t>{2, 0, 1}));
}

TEST(CollisionSets, Rays) {
    // The lower floor is wound the other way, so a hit's normal tells which of the two was met.
    CollisionSet s = set_of({floor_at(0), floor_at(-5, true)});
    // Distances are in world units whatever the direction's length, as (0, -3, 0) shows. The ray
    // that starts on the upper floor meets it at distance 0, which is not past 0.0001, so it goes
    // on to the lower one 5 below. Normals are those of the faces and are not turned towards the
    // ray.
    struct Case {
        const char* what;
        Vec3 o, d;
        float max;
        std::optional<RayHit> want;
    } cases[] = {
        {"down onto the floor", {0, 10, 0}, {0, -3, 0}, 1000, RayHit{10, {0, 1, 0}}},
        {"from below: the same normal", {0, -1, 0}, {0, 1, 0}, 1000, RayHit{1, {0, 1, 0}}},
        {"starting on the surface", {0, 0, 0}, {0, -1, 0}, 1000, RayHit{5, {0, -1, 0}}},
        {"no direction points down", {0, 2, 0}, {0, 0, 0}, 1000, RayHit{2, {0, 1, 0}}},
        {"too short", {0, 10, 0}, {0, -1, 0}, 9, std::nullopt},
        {"beside the floor", {200, 10, 0}, {0, -1, 0}, 1000, std::nullopt},
        {"parallel", {0, 1, 0}, {1, 0, 0}, 1000, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = collision_ray(s, c.o, c.d, c.max);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
        if (!got) continue;
        EXPECT_NEAR(got->distance, c.want->distance, 1e-5f) << c.what;
        EXPECT_EQ(got->normal, c.want->normal) << c.what;
    }
}

TEST(CollisionSets, LongFlatRaysHitWhatEveryTriangleWouldGive) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> far(-2e4f, 2e4f), near(-20.0f, 20.0f);
    std::vector<Tri> tris;
    for (int i = 0; i < 3000; ++i) {
        const Vec3 c = {far(rng), near(rng) * 0.1f, far(rng)};
        tris.push_back({Vec3{c[0] + near(rng), c[1] + near(rng), c[2] + near(rng)},
                        Vec3{c[0] + near(rng), c[1] + near(rng), c[2] + near(rng)},
                        Vec3{c[0] + near(rng), c[1] + near(rng), c[2] + near(rng)}});
    }
    // The second set serves as the reference. With cells of 1e7, coordinates of about 20000 floor
    // to -1 or 0 on each axis, so at most eight cells hold everything and the lists barely narrow
    // the search.
    CollisionSet fine = set_of(tris, 8.0f), whole = set_of(tris, 1e7f);
    ASSERT_LE(whole.occupied.size(), 8u);  // the cells around the origin
    int hits = 0;
    for (int i = 0; i < 200; ++i) {
        // 200 steps of 0.0314159 make one full turn, so the rays point all round the horizon.
        const float a = static_cast<float>(i) * 0.0314159f;
        // With no y component the ray's box is one cell thick. Its index product is 0, which keeps
        // even a ray of length 1e6 on the grid path.
        const Vec3 o = {far(rng), 0.5f, far(rng)}, d = {std::cos(a), 0, std::sin(a)};
        const auto got = collision_ray(fine, o, d, 1e6f), want = collision_ray(whole, o, d, 1e6f);
        ASSERT_EQ(got.has_value(), want.has_value()) << i;
        if (!got) continue;
        ++hits;
        // Exact equality is fair, since both sets run the same arithmetic on the same triangle.
        EXPECT_EQ(got->distance, want->distance);
        EXPECT_EQ(got->normal, want->normal);
    }
    // Guards against the test passing because nearly every ray missed.
    EXPECT_GT(hits, 20);
}

// The Moller-Trumbore distance along the unit direction d to the triangle, if it is met.
std::optional<float> triangle_distance(const Tri& tri, const Vec3& o, const Vec3& d) {
    // The builder's own vector helpers sit in an unnamed namespace and cannot be called from here.
    // The ray tests compare distances exactly, so these must keep the same order of operations.
    const auto sub = [](const Vec3& x, const Vec3& y) {
        return Vec3{x[0] - y[0], x[1] - y[1], x[2] - y[2]};
    };
    const auto dot = [](const Vec3& x, const Vec3& y) {
        return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
    };
    const auto cross = [](const Vec3& x, const Vec3& y) {
        return Vec3{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2],
                    x[0] * y[1] - x[1] * y[0]};
    };
    const auto& [a, b, c] = tri;
    const Vec3 e1 = sub(b, a), e2 = sub(c, a), p = cross(d, e2);
    const float det = dot(e1, p);
    // A determinant near 0 means the ray runs almost parallel to the triangle's plane, or the
    // triangle has almost no area; dividing by it would be meaningless.
    if (std::abs(det) < 1e-9f) return std::nullopt;
    const Vec3 sv = sub(o, a);
    const float u = dot(sv, p) / det;
    // Written as a negated range so that a NaN counts as a miss; `u < 0 || u > 1` would let it
    // through.
    if (!(u >= 0.0f && u <= 1.0f)) return std::nullopt;
    const Vec3 q = cross(sv, e1);
    const float v = dot(d, q) / det;
    if (!(v >= 0.0f && u + v <= 1.0f)) return std::nullopt;
    // Negative for a triangle behind the origin; the callers drop it with their 0.0001 limit.
    return dot(e2, q) / det;
}

// Follows collision_ray's rule, threshold included, so a zero direction does not divide by zero
// and both sides cast the same ray.
Vec3 unit_or_down(const Vec3& dir) {
    const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    return len <= 1e-9f ? Vec3{0, -1, 0} : Vec3{dir[0] / len, dir[1] / len, dir[2] / len};
}

// The ray as first described: every candidate of the box query, in its order; the first of
// the nearest wins.
std::optional<RayHit> reference_ray(CollisionSet& s, const Vec3& o, const Vec3& dir, float max) {
    const Vec3 d = unit_or_down(dir);
    Vec3 lo, hi;
    for (int a = 0; a < 3; ++a) {
        const float e = o[a] + d[a] * max;
        lo[a] = std::min(o[a], e), hi[a] = std::max(o[a], e);
    }
    // Starting from the limit makes one comparison serve both rules: a hit must lie nearer than
    // max and nearer than the best so far.
    float best = max;
    std::optional<std::uint32_t> hit;
    for (std::uint32_t t : spatial_query(s, lo, hi)) {
        const auto dist = triangle_distance(s.triangles[t], o, d);
        // The strict comparison keeps the first of several triangles at one distance.
        // collision_ray must choose the same one, or the normals would differ.
        if (dist && *dist > 0.0001f && *dist < best) best = *dist, hit = t;
    }
    if (!hit) return std::nullopt;
    return RayHit{best, s.normals[*hit]};
}

// The nearest hit over every triangle, ignoring the grid: the distance any ray must report.
std::optional<float> nearest_of_all(const CollisionSet& s, const Vec3& o, const Vec3& dir,
                                    float max) {
    const Vec3 d = unit_or_down(dir);
    std::optional<float> best;
    for (const Tri& t : s.triangles) {
        const auto dist = triangle_distance(t, o, d);
        // Gives a distance without a normal: this loop runs in index order, so among equal
        // distances it could settle on a different triangle from the cell-order walk.
        if (dist && *dist > 0.0001f && *dist < max && (!best || *dist < *best)) best = dist;
    }
    return best;
}

TEST(CollisionSets, RaysAnswerAsTheQueryInOrderWould) {
    // A bumpy ground of shared vertices (vertical rays through a vertex meet up to six triangles
    // at one distance with different normals) with boxes of loose triangles over it.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), pos(-60.0f, 60.0f);
    std::vector<Tri> tris;
    constexpr int kSide = 24;
    std::vector<float> h(kSide * kSide);
    for (float& y : h) y = 3.0f * unit(rng);
    // Grid steps of 5 starting at -60 put the vertices from -60 to 55 on x and z; heights are
    // stored with j running fastest.
    const auto vert = [&](int i, int j) {
        return Vec3{static_cast<float>(i * 5 - 60), h[i * kSide + j],
                    static_cast<float>(j * 5 - 60)};
    };
    for (int i = 0; i + 1 < kSide; ++i)
        for (int j = 0; j + 1 < kSide; ++j) {
            // Both triangles of a square share the diagonal from (i, j) to (i + 1, j + 1), so an
            // inner vertex belongs to six triangles.
            tris.push_back({vert(i, j), vert(i, j + 1), vert(i + 1, j + 1)});
            tris.push_back({vert(i, j), vert(i + 1, j + 1), vert(i + 1, j)});
        }
    for (int i = 0; i < 400; ++i) {
        const Vec3 c = {pos(rng), pos(rng) * 0.3f, pos(rng)};
        const float r = i % 10 == 0 ? 30.0f : 3.0f;
        Tri t;
        for (auto& v : t) v = {c[0] + r * unit(rng), c[1] + r * unit(rng), c[2] + r * unit(rng)};
        tris.push_back(t);
    }
    // Far-off triangles make the second set too spread out for the dense table.
    std::vector<Tri> spread = tris;
    spread.push_back({Vec3{1e5f, 0, 1e5f}, Vec3{1e5f + 1, 0, 1e5f}, Vec3{1e5f, 0, 1e5f + 1}});
    spread.push_back({Vec3{-1e5f, 0, -1e5f}, Vec3{-1e5f + 1, 0, -1e5f}, Vec3{-1e5f, 1, -1e5f}});
    struct Grid {
        std::vector<Tri>* tris;
        float cell;
        bool dense;
    } grids[] = {{&tris, 8.0f, true}, {&tris, 2.0f, true}, {&spread, 8.0f, false}};
    for (const Grid& g : grids) {
        CollisionSet s = set_of(*g.tris, g.cell);
        // Makes sure that each grid really takes the lookup it was chosen for, the dense table or
        // the search of `occupied`.
        ASSERT_EQ(s.dense.empty(), !g.dense) << g.cell;
        int hits = 0, through_vertex = 0;
        for (int i = 0; i < 4000; ++i) {
            Vec3 o = {pos(rng), 10.0f * unit(rng), pos(rng)}, d = {unit(rng), unit(rng), unit(rng)};
            // Every seventh ray gets a reach of 400, the others between 2 and 82, so that short
            // and long boxes are both covered.
            float max = i % 7 == 0 ? 400.0f : 2.0f + 40.0f * (unit(rng) + 1.0f);
            switch (i % 5) {
                case 0:  // straight down through a vertex
                    // Both coordinates fall on grid vertices: i = 35 gives (35 / 5) * 5 - 60 = -25
                    // and (35 / 7) * 5 - 60 = -35. The start at 8 is above the ground, whose
                    // heights stay within 3 of zero.
                    o = {static_cast<float>((i / 5) % kSide * 5 - 60), 8.0f,
                         static_cast<float>((i / 7) % kSide * 5 - 60)};
                    d = {0, -1, 0};
                    break;
                case 1: d[1] = 0; break;       // flat
                case 2: d = {0, 0, 0}; break;  // no direction: down
                default: break;
            }
            const auto got = collision_ray(s, o, d, max), want = reference_ray(s, o, d, max);
            const auto nearest = nearest_of_all(s, o, d, max);
            ASSERT_EQ(got.has_value(), want.has_value()) << i;
            ASSERT_EQ(got.has_value(), nearest.has_value()) << i;
            if (!got) continue;
            ++hits;
            through_vertex += i % 5 == 0;
            ASSERT_EQ(got->distance, want->distance) << i;
            ASSERT_EQ(got->distance, *nearest) << i;
            // This is the check that catches a change in visiting order, since tied triangles
            // agree on the distance but not on the normal.
            ASSERT_EQ(got->normal, want->normal) << i;
        }
        EXPECT_GT(hits, 1000) << g.cell;
        // Ties are the delicate case, so enough rays through vertices must actually have hit
        // something.
        EXPECT_GT(through_vertex, 300) << g.cell;
    }
}

TEST(CollisionSets, ClosestPointRegions) {
    // A right triangle in the plane z = 0. The cases cover the three corners, the three edges and
    // the inside: (3, 3, 0) lies beyond the long edge x + y = 4 and lands halfway along it at (2,
    // 2, 0), while (1, 1, 5) simply loses its height.
    const Vec3 a = {0, 0, 0}, b = {4, 0, 0}, c = {0, 4, 0};
    const struct {
        Vec3 p, want;
    } cases[] = {
        {{-1, -1, 3}, a},        {{6, -1, 0}, b},         {{-1, 6, 1}, c},
        {{2, -3, 1}, {2, 0, 0}}, {{-2, 2, 0}, {0, 2, 0}}, {{3, 3, 0}, {2, 2, 0}},
        {{1, 1, 5}, {1, 1, 0}},
    };
    for (const auto& k : cases) {
        const Vec3 q = closest_point_on_triangle(k.p, a, b, c);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(q[i], k.want[i], 1e-6f);
    }
}

TEST(CollisionSets, SpheresArePushedOut) {
    struct Case {
        const char* what;
        std::vector<Tri> tris;
        Vec3 centre;
        Vec3 want_centre, want_normal;
        std::uint32_t hits;
        float depth;
    } cases[] = {
        {"half into a floor", {floor_at(0)}, {0, 0.5f, 0}, {0, 1, 0}, {0, 1, 0}, 1, 0.5f},
        {"clear of everything", {floor_at(0)}, {0, 3, 0}, {0, 3, 0}, {0, 0, 0}, 0, 0},
        {"two perpendicular walls in one pass",
         {wall_x(0), wall_z(0)},
         {0.5f, 0, 0.5f},
         {1, 0, 1},
         {0.70710677f, 0, 0.70710677f},
         2,
         0.5f},
        // Facing walls 1 apart throw a sphere of radius 1 back and forth: four passes.
        {"stuck between walls",
         {wall_x(0), wall_x(1, true)},
         {0.25f, 0, 0},
         {0, 0, 0},
         {-1, 0, 0},
         8,
         1},
    };
    for (const Case& c : cases) {
        CollisionSet s = set_of(c.tris);
        // Triangles are handled one after another, each seeing the centre the last one left.
        // Between the facing walls the first push moves x from 0.25 to 1. That is exactly on the
        // second wall, where there is no direction to push along, so its face normal sends the
        // sphere back to 0 with a push of 1. Later passes repeat this, with two hits in each of
        // four passes. The pushes add up to 0.75 - 1 = -0.25 on x, hence the normal (-1, 0, 0).
        const SpherePush got = collision_sphere(s, c.centre, 1.0f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(got.centre[i], c.want_centre[i], 1e-4f) << c.what;
            EXPECT_NEAR(got.normal[i], c.want_normal[i], 1e-4f) << c.what;
        }
        EXPECT_EQ(got.hits, c.hits) << c.what;
        // Depth is the largest single push, not the sum: the two perpendicular walls push 0.5 each
        // and report 0.5.
        EXPECT_NEAR(got.depth, c.depth, 1e-4f) << c.what;
    }
}

}  // namespace
}  // namespace zunt::game3d
