// Loaded meshes drawn posed and hue-turned in their own colours.
#include <algorithm>
#include <cmath>

#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/raster/camera.hpp"
#include "zunt/raster/mesh.hpp"

namespace zunt::raster {

using canvas::ClipPolygon;
using canvas::ClipVertex;
using canvas::pack_rgb;
using canvas::pack_rgb_f;

namespace {

inline float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Turns the colour about the grey axis and scales it; identity at the defaults.
struct HueTurn {
    // False at a shift of 0 and a mix of 1, when the file's bytes are packed as they are, without
    // a trip through float.
    bool active;
    float m0, m1, m2;
    std::uint32_t apply(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
        if (!active) return pack_rgb(r, g, b);
        const float R = r, G = g, B = b;
        return pack_rgb_f(m0 * R + m1 * G + m2 * B, m2 * R + m0 * G + m1 * B,
                          m1 * R + m2 * G + m0 * B);
    }
};

HueTurn hue_turn(const GfxState& g) {
    const float a = g.mesh_hue_shift, mix = g.mesh_hue_mix;
    // These are the terms of a rotation about the (1, 1, 1) axis; 0.5773503 is one over the square
    // root of 3. The three weights add up to mix, so greys keep their hue and are only scaled:
    // grey 100 at mix 0.5 becomes 50.
    const float k = (1.0f - std::cos(a)) / 3.0f, q = std::sin(a) * 0.5773503f;
    return {a != 0.0f || mix != 1.0f, (std::cos(a) + k) * mix, (k - q) * mix, (k + q) * mix};
}

Vec3 posed(const std::array<float, 3>& v, const MeshPose& pose, float s, float c, float sn) {
    const float x = v[0], y = v[1], z = v[2];
    const float side = x < 0.0f ? -1.0f : 1.0f;
    const float ay = std::fabs(y), ax = std::fabs(x);
    // The weights depend on the unposed position in units of s, so one pose suits meshes of
    // different heights. w0 fades from 1 at y = 0 to 0 at |y| = 0.45 s, while w1 rises from 0 at
    // 0.4 s to 1 at 0.85 s.
    const float w0 = clamp01(1.0f - ay / (0.45f * s));
    const float w1 = clamp01((ay / s - 0.4f) / 0.45f);
    const float w2 = clamp01((ax - 0.29f * s) / (0.28f * s));
    const float w3 = clamp01((ax - 0.13f * s) / (0.4f * s));
    const float band = clamp01(1.0f - std::fabs(y + 0.68f * s) / (0.3f * s));
    const float wa = w3 * band, wb = w2 * band;
    const auto& p = pose.p;
    // `side` gives the two halves of the mesh opposite signs, so p[1] moves them in opposite
    // directions along z.
    const float dz = p[1] * side * (wa + 0.7f * wb) + (-0.6f * p[2] * wa + p[2] * w1 * w1) * s;
    const float lift = p[3] * side * w0 * (1.0f - wa);
    const float push = p[4] * w0 * (1.0f - wa);
    float dy = -0.22f * s * push;
    if (lift > 0.0f) dy -= 0.45f * s * lift * (1.0f - wa) * clamp01(1.0f - ay / (0.16f * s));
    const float xp = x + p[0] * ay, yp = y + dy, zp = z + dz + lift + 0.16f * s * push;
    // The bent point is turned about the vertical axis first, then scaled, then moved, so the
    // pose's position is affected by neither yaw nor scale.
    return {(xp * c + zp * sn) * pose.scale + pose.x, yp * pose.scale + pose.y,
            (zp * c - xp * sn) * pose.scale + pose.z};
}

}  // namespace

void mesh_colored_draw(GfxState& g, const LoadedMesh& mesh, const MeshPose& pose) {
    // The weights in posed divide by s, so a height of zero or less is raised to a small positive
    // one.
    const float s = std::max(mesh.h, 1e-4f);
    const float c = std::cos(pose.yaw), sn = std::sin(pose.yaw);
    const HueTurn hue = hue_turn(g);
    const Camera cam = camera_of(g);
    const float near = camera_near(cam);
    // Triangles are counted by their colours, so positions must hold three corners for each three
    // colour bytes.
    const std::size_t tris = mesh.colors.size() / 3;
    for (std::size_t t = 0; t < tris; ++t) {
        std::array<ClipVertex, 3> cv;
        for (std::size_t k = 0; k < 3; ++k) {
            const Vec3 w = posed(mesh.positions[3 * t + k], pose, s, c, sn);
            cv[k] = ClipVertex{{w[0], w[1], w[2], 0.0f, 0.0f, 0.0f},
                               camera_depth(cam, w[0], w[1], w[2])};
        }
        if (cv[0].depth <= near && cv[1].depth <= near && cv[2].depth <= near) continue;
        const ClipPolygon poly = triangle_clip_near(cv[0], cv[1], cv[2], near);
        if (poly.n < 3) continue;
        // Cutting a triangle with one plane leaves at most four corners.
        std::array<ViewPoint, 4> q;
        float depth = 0.0f;
        for (std::size_t i = 0; i < poly.n; ++i) {
            q[i] = camera_world_to_view(cam, poly.v[i][0], poly.v[i][1], poly.v[i][2]);
            depth += q[i].depth;
        }
        // All pieces of one triangle share the mean depth, so cutting it does not give its parts
        // different depths.
        depth /= static_cast<float>(poly.n);
        const std::uint32_t color =
            hue.apply(mesh.colors[3 * t], mesh.colors[3 * t + 1], mesh.colors[3 * t + 2]);
        // A fan from corner 0: four corners give the triangles 0, 1, 2 and 0, 2, 3.
        for (std::size_t i = 1; i + 1 < poly.n; ++i)
            draw_list_push_triangle(g.draw_list, color, q[0].sx, q[0].sy, depth, q[i].sx, q[i].sy,
                                    depth, q[i + 1].sx, q[i + 1].sy, depth);
    }
}

}  // namespace zunt::raster
