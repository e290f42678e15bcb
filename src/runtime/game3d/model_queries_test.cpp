// Bounds, open edges and wall spots of small models.
#include "runtime/game3d/model_queries.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/game3d/testing/triangle_model.hpp"
#include "runtime/game3d/testing/ztm1_builder.hpp"

namespace zunt::game3d {
namespace {

using testing::model_of;
using testing::Triangle;

MeshModel cube() {
    const testing::GroupSpec cube = testing::cube_group("cube");
    MeshGroup g;
    for (const auto& v : cube.vertices) {
        g.positions.push_back({v[0], v[1], v[2]});
        g.uvs.push_back({v[3], v[4]});
        g.normals.push_back({v[5], v[6], v[7]});
    }
    g.triangles = cube.triangles;
    MeshModel m;
    m.groups.push_back(std::move(g));
    return m;
}

TEST(ModelQueries, BoundsCoverEveryVertexOfTheChosenGroups) {
    MeshModel m = model_of({{{{0, 0, 0}, {1, 2, 3}, {-1, 0, 0}}}});
    m.groups.push_back(model_of({{{{5, -5, 0}, {0, 0, 0}, {0, 0, 0}}}}).groups[0]);
    m.groups[1].positions.push_back({0, 0, 9});  // used by no triangle, still counted
    constexpr float inf = INFINITY;
    EXPECT_EQ(model_bounds(m, std::nullopt), (std::array<float, 6>{-1, -5, 0, 5, 2, 9}));
    EXPECT_EQ(model_bounds(m, 0), (std::array<float, 6>{-1, 0, 0, 1, 2, 3}));
    EXPECT_EQ(model_bounds(m, 2), (std::array<float, 6>{inf, inf, inf, -inf, -inf, -inf}));
}

TEST(ModelQueries, OpenEdges) {
    // A unit square of two triangles whose diagonal corners (0, 0, 0) and (1, 0, 1) are copied
    // `gap` apart in the second triangle.
    const auto square = [](float gap) {
        return model_of({{{{0, 0, 0}, {1, 0, 1}, {1, 0, 0}}},
                         {{{gap, 0, 0}, {0, 0, 1}, {1 + gap, 0, 1}}}});
    };
    const struct {
        const char* what;
        MeshModel m;
        std::size_t limit, edges;
    } cases[] = {
        {"one triangle", model_of({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}}), 4000, 3},
        {"closed cube", cube(), 4000, 0},
        {"square", square(0), 4000, 4},
        {"diagonal copies 0.01 apart", square(0.01f), 4000, 4},
        {"diagonal copies 0.1 apart", square(0.1f), 4000, 6},
        {"limit 1", square(0.1f), 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model_open_edges(c.m, std::nullopt, c.limit).size(), 6 * c.edges) << c.what;
    // Each edge keeps the ends and direction of the triangle that first used it.
    EXPECT_EQ(model_open_edges(square(0), std::nullopt, 1),
              (std::vector<float>{1, 0, 1, 1, 0, 0}));
}

TEST(ModelQueries, WallSpots) {
    // A vertical 10 x 20 rectangle in the plane z = 0, facing +z (its vertex normals say so).
    const auto wall = [](float x) {
        return std::vector<Triangle>{{{{x, 0, 0}, {x + 10, 0, 0}, {x + 10, 20, 0}}},
                                     {{{x, 0, 0}, {x + 10, 20, 0}, {x, 20, 0}}}};
    };
    const auto spots = [](const std::vector<Triangle>& tris, float spacing) {
        return model_wall_spots(model_of(tris, {0, 0, 1}), std::nullopt, spacing, 6);
    };
    const std::vector<float> one = spots(wall(0), 30);
    ASSERT_EQ(one.size(), 6u);
    EXPECT_NEAR(one[0], 20.0f / 3.0f, 1e-5f);
    EXPECT_EQ(one[1], 14.0f);
    EXPECT_EQ(one[2], 0.0f);
    EXPECT_EQ((std::vector<float>(one.begin() + 3, one.end())), (std::vector<float>{0, 0, 1}));
    // Turned the other way by its vertex normals.
    const auto back = model_wall_spots(model_of(wall(0), {0, 0, -1}), std::nullopt, 30, 6);
    ASSERT_EQ(back.size(), 6u);
    EXPECT_EQ(back[5], -1.0f);

    std::vector<Triangle> two = wall(0);
    two.push_back(wall(40)[0]);
    EXPECT_EQ(spots(two, 30).size(), 12u);
    EXPECT_EQ(spots(two, 50).size(), 6u);
    EXPECT_TRUE(spots({{{{0, 0, 0}, {0, 0, 10}, {10, 0, 0}}}}, 30).empty());  // a floor
    EXPECT_TRUE(spots({{{{0, 0, 0}, {10, 0, 0}, {10, 7, 0}}}}, 30).empty());  // under 7.2 tall
}

}  // namespace
}  // namespace zunt::game3d
