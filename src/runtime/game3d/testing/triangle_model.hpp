#pragma once
// Builds in-memory models for tests: one group holding each given triangle with its own three
// vertices, all carrying the same vertex normal.

#include <array>
#include <vector>

#include "runtime/game3d/model.hpp"

namespace zunt::game3d::testing {

using Point = std::array<float, 3>;
using Triangle = std::array<Point, 3>;

inline MeshModel model_of(const std::vector<Triangle>& tris, Point normal = {0, 1, 0}) {
    MeshGroup g;
    for (const Triangle& t : tris) {
        const auto base = static_cast<std::uint32_t>(g.positions.size());
        for (const Point& p : t) {
            g.positions.push_back(p);
            g.uvs.push_back({0, 0});
            g.normals.push_back(normal);
        }
        g.triangles.push_back({base, base + 1, base + 2});
    }
    MeshModel m;
    m.groups.push_back(std::move(g));
    return m;
}

}  // namespace zunt::game3d::testing
