#include "zunt/body/sdf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

using P = std::array<float, 3>;

void add_triangle(std::vector<float>& soup, P a, P b, P c) {
    for (const P& p : {a, b, c}) soup.insert(soup.end(), p.begin(), p.end());
}

void add_quad(std::vector<float>& soup, P a, P b, P c, P d) {
    add_triangle(soup, a, b, c);
    add_triangle(soup, a, c, d);
}

// A closed sphere of latitude-longitude quads.
std::vector<float> sphere_soup(float r, int stacks, int slices) {
    std::vector<float> soup;
    auto at = [&](int i, int j) {
        const double th = std::numbers::pi * i / stacks, ph = 2 * std::numbers::pi * j / slices;
        return P{float(r * std::sin(th) * std::cos(ph)), float(r * std::cos(th)),
                 float(r * std::sin(th) * std::sin(ph))};
    };
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j)
            add_quad(soup, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    return soup;
}

std::size_t sample_index(const GridSpec& g, std::size_t x, std::size_t y, std::size_t z) {
    return (z * g.ny + y) * g.nx + x;
}

float sample(const std::vector<float>& f, const GridSpec& g, std::size_t x, std::size_t y,
             std::size_t z) {
    return f[(z * g.ny + y) * g.nx + x];
}

TEST(SoupToSdf, SphereOfHalfAMetre) {
    const GridSpec g{71, 71, 71, -0.7f, -0.7f, -0.7f, 0.02f};
    const auto sdf = soup_to_sdf(sphere_soup(0.5f, 48, 96), g, 3);
    ASSERT_TRUE(sdf);
    ASSERT_EQ(sdf->size(), 71u * 71 * 71);
    // Along each axis and each diagonal from the centre: the distance to the sphere, negative
    // inside. The seal grows and shrinks the surface alike in every direction, so the diagonals
    // read nearly as true as the axes; a surface sample stands for the cell above it, so off the
    // axes the field may read up to half a cell's diagonal (0.017) further off. At the centre,
    // the tip of the field's cone, the smoothing lifts the value by about half a sample a pass.
    EXPECT_NEAR(sample(*sdf, g, 35, 35, 35), -0.5f, 0.035f);
    for (std::size_t step : {15, 20, 25, 30, 34}) {
        const float want = 0.02f * static_cast<float>(step) - 0.5f;
        SCOPED_TRACE(step);
        EXPECT_NEAR(sample(*sdf, g, 35 + step, 35, 35), want, 0.02f);
        EXPECT_NEAR(sample(*sdf, g, 35, 35 - step, 35), want, 0.02f);
        EXPECT_NEAR(sample(*sdf, g, 35, 35, 35 + step), want, 0.02f);
    }
    for (std::size_t step : {10, 14, 17, 19}) {
        const float want = 0.02f * std::sqrt(3.0f) * static_cast<float>(step) - 0.5f;
        SCOPED_TRACE(step);
        EXPECT_NEAR(sample(*sdf, g, 35 + step, 35 + step, 35 + step), want, 0.03f);
        EXPECT_NEAR(sample(*sdf, g, 35 - step, 35 + step, 35 - step), want, 0.03f);
    }
    EXPECT_NEAR(sample(*sdf, g, 53, 35, 53), 0.0f, 0.03f);
    EXPECT_GT(sample(*sdf, g, 0, 0, 0), 0.5f);
}

TEST(SoupToSdf, OpenTriangleBecomesAThinSlab) {
    const GridSpec g{51, 51, 51, 0, 0, 0, 0.02f};
    std::vector<float> soup;
    add_triangle(soup, {0.2f, 0.2f, 0.5f}, {0.8f, 0.2f, 0.5f}, {0.5f, 0.8f, 0.5f});
    const auto sdf = soup_to_sdf(soup, g, 3);
    ASSERT_TRUE(sdf);
    for (std::size_t x : {20, 25, 30}) EXPECT_LT(sample(*sdf, g, x, 20, 25), 0.0f) << x;
    // Beside the sheet and away from it the field is outside, growing with the distance.
    EXPECT_GT(sample(*sdf, g, 25, 20, 27), 0.0f);
    EXPECT_NEAR(sample(*sdf, g, 25, 20, 40), 0.3f, 0.03f);
    EXPECT_NEAR(sample(*sdf, g, 25, 20, 10), 0.3f, 0.03f);
}

// A sliver 9 samples long and 0.5 across: 21 rows along its length, two steps across the first
// half of them and one beyond, not the 253 points of a triangle 21 steps on every side.
TEST(SoupSurfaceSamples, SliversCostTheirLengthNotItsSquare) {
    const GridSpec g{10, 10, 10, 0, 0, 0, 1};
    std::vector<float> soup;
    add_triangle(soup, {0, 0, 0}, {9, 0, 0}, {0, 0.5f, 0});
    EXPECT_EQ(soup_surface_samples(soup, g), 54u);
    add_triangle(soup, {0, 0, 0}, {0, 0, 0}, {0, 0, 0});  // a point still takes its three
    EXPECT_EQ(soup_surface_samples(soup, g), 54u + 3);
    // Every sample the sliver passes through is marked, and no other.
    const Mask m = soup_surface_mask(std::span(soup).first(9), g);
    for (std::size_t x = 0; x < 10; ++x) EXPECT_EQ(m[sample_index(g, x, 0, 0)], 1) << x;
    EXPECT_EQ(std::count(m.begin(), m.end(), 1), 10);
}

TEST(SoupToSdf, NoTriangleLeavesEverythingFarOutside) {
    const GridSpec g{6, 5, 4, 0, 0, 0, 0.1f};
    const std::vector<float> incomplete(8, 0.25f);
    const auto sdf = soup_to_sdf(incomplete, g, 1);
    ASSERT_TRUE(sdf);
    ASSERT_EQ(sdf->size(), 120u);
    for (float v : *sdf) EXPECT_GT(v, 1e8f);
}

TEST(SoupToSdf, CornersOutsideTheGridAreDropped) {
    // A large triangle crossing the whole grid and far beyond: only its inside part is drawn.
    const GridSpec g{21, 21, 21, 0, 0, 0, 0.05f};
    std::vector<float> soup;
    add_triangle(soup, {-50, -50, 0.5f}, {50, -50, 0.5f}, {0, 50, 0.5f});
    add_triangle(soup, {NAN, 0, 0}, {1e30f, 0, 0}, {0, -INFINITY, 0});
    const auto sdf = soup_to_sdf(soup, g, 2);
    ASSERT_TRUE(sdf);
    EXPECT_LT(sample(*sdf, g, 10, 10, 10), 0.0f);
    EXPECT_GT(sample(*sdf, g, 10, 10, 0), 0.3f);
    const GridSpec huge{1ull << 40, 1ull << 40, 1ull << 40, 0, 0, 0, 1};
    EXPECT_EQ(soup_to_sdf(soup, huge, 1).error(), "grid is too large");
}

// A closed box from 6.5 to 25.5 samples whose +z face has a slit along y with `gap` clear samples
// between the samples of its two sides (15 and 16 + gap).
std::vector<float> slit_box(float gap) {
    const float lo = 6.5f, hi = 25.5f, a = 15.5f, b = 16.5f + gap;
    std::vector<float> s;
    add_quad(s, {lo, lo, lo}, {hi, lo, lo}, {hi, hi, lo}, {lo, hi, lo});
    add_quad(s, {lo, lo, lo}, {lo, hi, lo}, {lo, hi, hi}, {lo, lo, hi});
    add_quad(s, {hi, lo, lo}, {hi, hi, lo}, {hi, hi, hi}, {hi, lo, hi});
    add_quad(s, {lo, lo, lo}, {hi, lo, lo}, {hi, lo, hi}, {lo, lo, hi});
    add_quad(s, {lo, hi, lo}, {hi, hi, lo}, {hi, hi, hi}, {lo, hi, hi});
    add_quad(s, {lo, lo, hi}, {a, lo, hi}, {a, hi, hi}, {lo, hi, hi});
    add_quad(s, {b, lo, hi}, {hi, lo, hi}, {hi, hi, hi}, {b, hi, hi});
    return s;
}

TEST(SoupToSdf, SealClosesGapsOfTwiceItsCount) {
    const GridSpec g{32, 32, 32, 0, 0, 0, 1};
    for (std::uint64_t s : {1u, 3u})
        for (std::uint64_t gap : {2 * s - 1, 2 * s, 2 * s + 1, 2 * s + 2}) {
            SCOPED_TRACE(testing::Message() << "S " << s << " gap " << gap);
            const auto sdf = soup_to_sdf(slit_box(static_cast<float>(gap)), g, s);
            ASSERT_TRUE(sdf);
            const float centre = sample(*sdf, g, 16, 16, 16);
            // Closed, the box is solid (the surface dents in a little at the slit); open, the
            // fill leaks in and only the walls' slabs stay solid.
            if (gap <= 2 * s)
                EXPECT_LT(centre, -5.0f);
            else
                EXPECT_GT(centre, 5.0f);
        }
}

// The samples reached from the clear samples on the grid's faces through face and edge
// neighbours, one sample at a time.
Mask outside_by_search(const Mask& walls, const GridSpec& g) {
    Mask out(walls.size(), 0);
    std::vector<std::array<std::int64_t, 3>> todo;
    const std::int64_t n[3] = {std::int64_t(g.nx), std::int64_t(g.ny), std::int64_t(g.nz)};
    auto index = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
        return std::size_t((z * n[1] + y) * n[0] + x);
    };
    auto reach = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
        if (x < 0 || y < 0 || z < 0 || x >= n[0] || y >= n[1] || z >= n[2]) return;
        if (walls[index(x, y, z)] || out[index(x, y, z)]) return;
        out[index(x, y, z)] = 1;
        todo.push_back({x, y, z});
    };
    for (std::int64_t z = 0; z < n[2]; ++z)
        for (std::int64_t y = 0; y < n[1]; ++y)
            for (std::int64_t x = 0; x < n[0]; ++x)
                if (x == 0 || y == 0 || z == 0 || x + 1 == n[0] || y + 1 == n[1] || z + 1 == n[2])
                    reach(x, y, z);
    while (!todo.empty()) {
        const auto [x, y, z] = todo.back();
        todo.pop_back();
        for (std::int64_t dz = -1; dz <= 1; ++dz)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dx = -1; dx <= 1; ++dx)
                    if (std::abs(dx) + std::abs(dy) + std::abs(dz) <= 2)
                        reach(x + dx, y + dy, z + dz);
    }
    return out;
}

TEST(MaskOutside, ReachesThroughFacesAndEdgesNotCorners) {
    // Walls enclosing (3, 3, 3) except for one sample: open at a face or an edge of it, the fill
    // gets in; open only at its corner (4, 4, 4), it does not.
    const GridSpec g{7, 7, 7, 0, 0, 0, 1};
    auto box_with_opening = [&](std::size_t x, std::size_t y, std::size_t z) {
        Mask walls(343, 0);
        for (std::size_t k = 0; k < 27; ++k)
            walls[sample_index(g, 2 + k % 3, 2 + k / 3 % 3, 2 + k / 9)] = 1;
        walls[sample_index(g, 3, 3, 3)] = 0;
        walls[sample_index(g, x, y, z)] = 0;
        return mask_outside(walls, g)[sample_index(g, 3, 3, 3)];
    };
    EXPECT_EQ(box_with_opening(4, 3, 3), 1);
    EXPECT_EQ(box_with_opening(4, 4, 3), 1);
    EXPECT_EQ(box_with_opening(3, 4, 4), 1);
    EXPECT_EQ(box_with_opening(4, 4, 4), 0);
    // Random walls on grids of odd shapes, one a single sample wide.
    std::mt19937 rng(99);
    for (const GridSpec& r : {GridSpec{17, 13, 11, 0, 0, 0, 1}, GridSpec{1, 9, 12, 0, 0, 0, 1},
                              GridSpec{20, 1, 7, 0, 0, 0, 1}})
        for (unsigned density : {3u, 2u}) {
            Mask walls(r.nx * r.ny * r.nz);
            for (auto& w : walls) w = rng() % density != 0;
            ASSERT_EQ(mask_outside(walls, r), outside_by_search(walls, r))
                << r.nx << "x" << r.ny << "x" << r.nz << " 1/" << density << " open";
        }
}

TEST(SoupToSdf, SameBitsForAnyWorkerCount) {
    const GridSpec g{45, 41, 37, -0.62f, -0.6f, -0.58f, 0.03f};
    std::vector<float> soup = sphere_soup(0.4f, 12, 24);
    add_triangle(soup, {-0.5f, 0.45f, -0.5f}, {0.5f, 0.5f, -0.4f}, {0, 0.55f, 0.5f});
    std::vector<std::vector<float>> fields;
    for (std::size_t workers : {1, 2, 8}) {
        canvas::set_worker_count(workers);
        fields.push_back(soup_to_sdf(soup, g, 2).value());
    }
    canvas::set_worker_count(0);
    for (std::size_t i = 1; i < fields.size(); ++i) {
        ASSERT_EQ(fields[i].size(), fields[0].size());
        EXPECT_EQ(std::memcmp(fields[i].data(), fields[0].data(), fields[0].size() * 4), 0) << i;
    }
}

}  // namespace
}  // namespace zunt::body
