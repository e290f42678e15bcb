// Shape drawing: transform and smooth normals, then faces (smooth toon-lit or flat-lit) and
// wireframe edges through the 3D pipeline's clipping, projection and draw-list pushes.
//
// A vertex's depth and lit colour depend on the vertex alone, so both are computed once per
// vertex rather than once per triangle corner (each torus vertex is a corner of six triangles).
#include "zunt/shapes/shape_draw.hpp"

#include <stdexcept>
#include <vector>

#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/raster/camera.hpp"
#include "zunt/raster/lights.hpp"
#include "zunt/raster/pipeline3d.hpp"
#include "zunt/shapes/shape_cache.hpp"

namespace zunt::shapes {

using canvas::blue_of;
using canvas::clamp01;
using canvas::ClipPolygon;
using canvas::ClipVertex;
using canvas::green_of;
using canvas::red_of;
using canvas::trunc_sat;
using raster::Camera;
using raster::camera_depth;
using raster::DrawCmd;
using raster::GfxState;
using raster::ShadedTriangle;
using raster::ShadedVertex;
using raster::ShapeLight;
using raster::Vec3;
using raster::ViewPoint;

namespace {

using Tri = std::array<std::uint32_t, 3>;

void check_indices(const ShapeMesh& mesh, const Tri& t) {
    const std::size_t n = mesh.positions.size();
    if (t[0] >= n || t[1] >= n || t[2] >= n)
        throw std::out_of_range("shape triangle index past the vertices");
}

std::vector<float> vertex_depths(const Camera& cam, const ShapeMesh& mesh) {
    std::vector<float> d;
    d.reserve(mesh.positions.size());
    for (const Vec3f& p : mesh.positions) d.push_back(camera_depth(cam, p[0], p[1], p[2]));
    return d;
}

std::uint32_t unit_channel(float v) {
    return trunc_sat<std::uint32_t>(clamp01(v) * 255.0f);
}

// The colour word of lit channels 0..1: r * 65536 + g * 256 + b.
std::uint32_t pack_unit(float r, float g, float b) {
    return unit_channel(r) << 16 | unit_channel(g) << 8 | unit_channel(b);
}

// The shape-light record for one call: `ambient_mix` follows the ambient setting, and the softer
// shading mode 1 turns the fill light off and weakens the rim.
ShapeLight call_shape_light(const GfxState& g) {
    ShapeLight s = g.shape_light;
    s.ambient_mix = g.ambient;
    if (g.shade_mode == 1) {
        s.fill = false;
        s.rim_strength *= 0.4f;
    }
    return s;
}

void draw_faces_smooth(GfxState& g, const ShapeMesh& mesh, const Camera& cam) {
    const float near = camera_near(cam);
    const Vec3 base{static_cast<float>(red_of(g.color)) / 255.0f,
                    static_cast<float>(green_of(g.color)) / 255.0f,
                    static_cast<float>(blue_of(g.color)) / 255.0f};
    const ShapeLight light = call_shape_light(g);
    const std::vector<float> depth = vertex_depths(cam, mesh);
    // The rim is seen from where the picture is projected from, not from the camera position,
    // which lies z_distance in front of it (at the origin, among the shapes, unless moved).
    const Vec3 eye = camera_eye(cam);
    std::vector<Vec3> lit;
    lit.reserve(mesh.positions.size());
    for (std::size_t i = 0; i < mesh.positions.size(); ++i)
        lit.push_back(
            shape_light_term(base, mesh.normals[i], mesh.positions[i], eye, g.lights, light));
    for (const Tri& t : mesh.triangles) {
        check_indices(mesh, t);
        if (depth[t[0]] <= near && depth[t[1]] <= near && depth[t[2]] <= near) continue;
        ClipVertex cv[3];
        for (int k = 0; k < 3; ++k) {
            const Vec3f& p = mesh.positions[t[k]];
            const Vec3& c = lit[t[k]];
            cv[k] = ClipVertex{{p[0], p[1], p[2], c[0], c[1], c[2]}, depth[t[k]]};
        }
        const ClipPolygon poly = triangle_clip_near(cv[0], cv[1], cv[2], near);
        if (poly.n < 3) continue;
        std::array<ShadedVertex, 4> sv;
        for (std::size_t k = 0; k < poly.n; ++k) {
            const auto& v = poly.v[k];
            const ViewPoint vp = camera_world_to_view(cam, v[0], v[1], v[2]);
            sv[k] = ShadedVertex{vp.sx, vp.sy, vp.depth, pack_unit(v[3], v[4], v[5])};
        }
        for (std::size_t k = 1; k + 1 < poly.n; ++k) {
            DrawCmd cmd;
            cmd.shape = ShadedTriangle{{sv[0], sv[k], sv[k + 1]}, g.cel_bands, 0.0f};
            cmd.sort_depth = (sv[0].z + sv[k].z + sv[k + 1].z) / 3.0f;
            cmd.color = sv[0].color;
            draw_list_push(g.draw_list, std::move(cmd));
        }
    }
}

void draw_faces_flat(GfxState& g, const ShapeMesh& mesh, const Camera& cam) {
    const float near = camera_near(cam);
    const std::vector<float> depth = vertex_depths(cam, mesh);
    for (const Tri& t : mesh.triangles) {
        check_indices(mesh, t);
        const Vec3f& a = mesh.positions[t[0]];
        const Vec3f& b = mesh.positions[t[1]];
        const Vec3f& c = mesh.positions[t[2]];
        std::uint32_t color = g.color;
        if (!g.flat_shade) {
            const Vec3 n = shape_face_normal(a, b, c);
            const Vec3 centre{(a[0] + b[0] + c[0]) / 3.0f, (a[1] + b[1] + c[1]) / 3.0f,
                              (a[2] + b[2] + c[2]) / 3.0f};
            color = light_shade_point(g.color, n, centre, g.lights, g.ambient);
        }
        if (depth[t[0]] <= near && depth[t[1]] <= near && depth[t[2]] <= near) continue;
        const ClipVertex cv[3] = {{{a[0], a[1], a[2], 0, 0, 0}, depth[t[0]]},
                                  {{b[0], b[1], b[2], 0, 0, 0}, depth[t[1]]},
                                  {{c[0], c[1], c[2], 0, 0, 0}, depth[t[2]]}};
        const ClipPolygon poly = triangle_clip_near(cv[0], cv[1], cv[2], near);
        if (poly.n < 3) continue;
        std::array<ViewPoint, 4> vp;
        for (std::size_t k = 0; k < poly.n; ++k)
            vp[k] = camera_world_to_view(cam, poly.v[k][0], poly.v[k][1], poly.v[k][2]);
        for (std::size_t k = 1; k + 1 < poly.n; ++k)
            draw_list_push_triangle(g.draw_list, color, vp[0].sx, vp[0].sy, vp[0].depth, vp[k].sx,
                                    vp[k].sy, vp[k].depth, vp[k + 1].sx, vp[k + 1].sy,
                                    vp[k + 1].depth);
    }
}

void draw_edges(GfxState& g, const ShapeMesh& mesh, const Camera& cam, float bias) {
    const std::size_t n = mesh.positions.size();
    for (const auto& [i, j] : mesh.edges) {
        if (i >= n || j >= n) throw std::out_of_range("shape edge index past the vertices");
        Vec3 a = mesh.positions[i], b = mesh.positions[j];
        if (!segment_clip_near(cam, a, b)) continue;
        draw_list_push_clipped_line(g.draw_list, cam, g.color, a, b, -bias);
    }
}

}  // namespace

std::optional<ShapeMesh> shape_build_transformed(std::string_view canonical,
                                                 const ShapeTransform& t, float a, float b,
                                                 float c) {
    std::optional<ShapeMesh> mesh = shape_mesh_cached(canonical, a, b, c);
    if (!mesh) return std::nullopt;
    mesh_transform(*mesh, t);
    // A mirroring scale turns the solid inside out: turned round, its faces face outwards again.
    if (((t.scale[0] < 0.0f) + (t.scale[1] < 0.0f) + (t.scale[2] < 0.0f)) % 2 == 1)
        mesh_flip_winding(*mesh);
    shape_smooth_normals(*mesh);
    return mesh;
}

void shape_mesh_draw(GfxState& g, const ShapeMesh& mesh, std::int32_t mode) {
    if (mode != kShapeDrawFaces && mode != kShapeDrawEdges && mode != kShapeDrawFacesAndEdges)
        return;
    const Camera cam = camera_of(g);
    if (mode != kShapeDrawEdges) {
        if (g.shade_mode != 0 && mesh.normals.size() == mesh.positions.size())
            draw_faces_smooth(g, mesh, cam);
        else
            draw_faces_flat(g, mesh, cam);
    }
    if (mode != kShapeDrawFaces)
        draw_edges(g, mesh, cam, mode == kShapeDrawFacesAndEdges ? 0.03f : 0.0f);
}

}  // namespace zunt::shapes
