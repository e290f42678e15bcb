// The regular solids from their fixed tables, and the icosphere subdivided from the icosahedron.
// The tables of the tetrahedron, octahedron, icosahedron and dodecahedron run anticlockwise seen
// from outside, the cube's clockwise like every other shape's: those four (and the icosphere) are
// turned round once their edges are listed, so the edges keep the tables' order.
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

#include "zunt/shapes/shapes.hpp"

namespace zunt::shapes {
namespace {

#include "polyhedra_table.inc"

template <std::size_t V, std::size_t F, std::size_t N>
ShapeMesh polygons_mesh(const Vec3f (&vertices)[V], const std::array<std::uint32_t, N> (&faces)[F],
                        float scale = 1.0f) {
    ShapeMesh mesh;
    for (const Vec3f& v : vertices)
        mesh.positions.push_back({v[0] * scale, v[1] * scale, v[2] * scale});
    for (const auto& f : faces) mesh_add_polygon(mesh, f);
    return mesh;
}

// Triangle solids list each edge once: the outline edges that the faces added are replaced.
template <std::size_t V, std::size_t F>
ShapeMesh triangle_solid(const Vec3f (&vertices)[V],
                         const std::array<std::uint32_t, 3> (&faces)[F]) {
    ShapeMesh mesh = polygons_mesh(vertices, faces);
    mesh.edges.clear();
    mesh_edges_from_triangles(mesh);
    mesh_flip_winding(mesh);
    return mesh;
}

// The midpoints of one subdivision level, shared by the two triangles on each edge.
class Midpoints {
  public:
    explicit Midpoints(ShapeMesh& mesh) : mesh_(mesh) {}

    std::uint32_t get(std::uint32_t i, std::uint32_t j) {
        const auto key = i < j ? std::pair{i, j} : std::pair{j, i};
        if (auto it = made_.find(key); it != made_.end()) return it->second;
        const auto& p = mesh_.positions;
        if (i >= p.size() || j >= p.size()) throw std::out_of_range("icosphere vertex index");
        const Vec3f m{(p[i][0] + p[j][0]) * 0.5f, (p[i][1] + p[j][1]) * 0.5f,
                      (p[i][2] + p[j][2]) * 0.5f};
        const float len = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        mesh_.positions.push_back({m[0] / len, m[1] / len, m[2] / len});
        const auto index = static_cast<std::uint32_t>(p.size() - 1);
        made_.emplace(key, index);
        return index;
    }

  private:
    ShapeMesh& mesh_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> made_;
};

}  // namespace

ShapeMesh shape_cube() {
    return polygons_mesh(kCubeVertices, kCubeQuads);
}

ShapeMesh shape_tetrahedron() {
    return triangle_solid(kTetrahedronVertices, kTetrahedronFaces);
}

ShapeMesh shape_octahedron() {
    return triangle_solid(kOctahedronVertices, kOctahedronFaces);
}

ShapeMesh shape_icosahedron_base() {
    ShapeMesh mesh;
    mesh.positions.assign(std::begin(kIcosahedronVertices), std::end(kIcosahedronVertices));
    mesh.triangles.assign(std::begin(kIcosahedronFaces), std::end(kIcosahedronFaces));
    return mesh;
}

ShapeMesh shape_icosahedron() {
    ShapeMesh mesh = shape_icosahedron_base();
    mesh_edges_from_triangles(mesh);
    mesh_flip_winding(mesh);
    return mesh;
}

ShapeMesh shape_dodecahedron() {
    ShapeMesh mesh = polygons_mesh(kDodecahedronVertices, kDodecahedronFaces, 0.57735026f);
    mesh_flip_winding(mesh);
    return mesh;
}

ShapeMesh shape_icosphere(std::uint32_t levels) {
    ShapeMesh mesh = shape_icosahedron_base();
    for (std::uint32_t level = 0; level < levels; ++level) {
        ShapeMesh next;
        next.positions = mesh.positions;
        next.triangles.reserve(mesh.triangles.size() * 4);
        Midpoints mid(next);
        for (const auto& [a, b, c] : mesh.triangles) {
            const std::uint32_t m1 = mid.get(a, b);
            const std::uint32_t m2 = mid.get(b, c);
            const std::uint32_t m3 = mid.get(c, a);
            next.triangles.push_back({a, m1, m3});
            next.triangles.push_back({b, m2, m1});
            next.triangles.push_back({c, m3, m2});
            next.triangles.push_back({m1, m2, m3});
        }
        mesh = std::move(next);
    }
    mesh_edges_from_triangles(mesh);
    mesh_flip_winding(mesh);
    return mesh;
}

}  // namespace zunt::shapes
