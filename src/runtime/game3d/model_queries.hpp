#pragma once
// Questions a script asks of a loaded model's own (unplaced) geometry: its bounding box, its open
// edges and spots on its steep faces.
//
// An open edge is one that a single triangle uses. Edges are matched by their end points rounded
// to 1/20 of a unit, so triangles that each carry their own copies of shared corners still close
// the surface between them; the edges come back in the order they were first met. Wall spots sit
// a fixed distance below the top of each wall-like triangle tall enough for it, facing the way the
// model's vertex normals do, at most one within a spacing of another.

#include <array>
#include <optional>
#include <vector>

#include "runtime/game3d/model.hpp"

namespace zunt::game3d {

// none: every group; a group beyond the model selects nothing.
using GroupChoice = std::optional<std::size_t>;

// [min x, min y, min z, max x, max y, max z] over every vertex; +inf then -inf when empty.
std::array<float, 6> model_bounds(const MeshModel& m, GroupChoice group);

// Up to `limit` open edges, six coordinates each.
std::vector<float> model_open_edges(const MeshModel& m, GroupChoice group, std::size_t limit);

// Spots on faces whose unit normal has |y| <= 0.3 and whose height is at least 1.2 x offset:
// x, y, z and the normal, six numbers each.
std::vector<float> model_wall_spots(const MeshModel& m, GroupChoice group, float spacing,
                                    float offset);

}  // namespace zunt::game3d
