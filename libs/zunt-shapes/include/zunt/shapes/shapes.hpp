#pragma once
// Public interface: the generators of the 24 ready-made shapes.
//
// Each returns a new mesh with positions, triangles and edges and no normals. The counts and
// sizes arrive already defaulted and clamped to each kind's range (shape_cache.hpp), so the
// generators assume sane inputs: at least 3 segments, sizes inside their ranges.

#include <cstdint>

#include "zunt/shapes/shape_mesh.hpp"

namespace zunt::shapes {

// Curved shapes.
ShapeMesh shape_torus(std::uint32_t around, std::uint32_t tube_segments, float tube_radius);
ShapeMesh shape_sphere(std::uint32_t segments, std::uint32_t bands);
ShapeMesh shape_dome(std::uint32_t segments, std::uint32_t bands);
ShapeMesh shape_capsule(std::uint32_t segments, std::uint32_t bands_per_hemisphere);
ShapeMesh shape_arch(std::uint32_t segments, float tube_radius);
// Serves both `helix` and `spring`, which differ only in their defaults.
ShapeMesh shape_helix_tube(std::uint32_t turns, float tube_radius, std::uint32_t sides);
ShapeMesh shape_mobius(std::uint32_t segments, float width);

// Regular solids, of radius 1 (the cube spans -1..1).
ShapeMesh shape_cube();
ShapeMesh shape_tetrahedron();
ShapeMesh shape_octahedron();
ShapeMesh shape_icosahedron();
ShapeMesh shape_dodecahedron();
// The icosahedron's vertices and triangles without edges, the start of the icosphere.
ShapeMesh shape_icosahedron_base();
ShapeMesh shape_icosphere(std::uint32_t levels);

// Extruded outlines between y = -1 and y = 1, the cone and the pyramid.
ShapeMesh shape_cylinder(std::uint32_t segments);
ShapeMesh shape_prism(std::uint32_t sides);
ShapeMesh shape_frustum(std::uint32_t segments, float top_fraction);
ShapeMesh shape_star_prism(std::uint32_t points, float inner_radius);
ShapeMesh shape_gear(std::uint32_t teeth, float tooth_depth);
ShapeMesh shape_cone(std::uint32_t segments);
ShapeMesh shape_pyramid(std::uint32_t sides);

// Shapes assembled from smaller meshes.
ShapeMesh shape_stairs(std::uint32_t steps);
ShapeMesh shape_gyro(std::uint32_t hoops);
ShapeMesh shape_capsule_chain(std::uint32_t links);

}  // namespace zunt::shapes
