#pragma once
// Public interface: placing a ready-made shape in the world and queuing it on the frame's draw
// list.
//
// Shapes are drawn in the current colour, lit either per vertex with the toon model of the shape
// settings (smooth normals, so a cube looks rounded) or per face with the stepped mesh light, and
// clipped at the near plane. They get no fog and no texture, and faces turned away from the
// camera are drawn like the others. Nothing is rasterised here.

#include <cstdint>
#include <optional>
#include <string_view>

#include "zunt/raster/gfx_state.hpp"
#include "zunt/shapes/shape_mesh.hpp"

namespace zunt::shapes {

// Draw modes of a shape call; any other value draws nothing.
inline constexpr std::int32_t kShapeDrawFaces = 0;
inline constexpr std::int32_t kShapeDrawEdges = 1;
inline constexpr std::int32_t kShapeDrawFacesAndEdges = 2;

// A private copy of the cached mesh of `canonical`, placed by `t` and given smooth normals that
// point out of the solid (also under a mirroring scale); none for a name that is no canonical
// shape kind.
std::optional<ShapeMesh> shape_build_transformed(std::string_view canonical,
                                                 const ShapeTransform& t, float a, float b,
                                                 float c);

// Queues the faces (mode 0), the edges (1) or the faces and then the edges (2) of a placed mesh.
// With mode 2 the edges sort 0.03 nearer than their mean depth so they land over their faces.
void shape_mesh_draw(raster::GfxState& g, const ShapeMesh& mesh, std::int32_t mode);

}  // namespace zunt::shapes
