// A world-space triangle with per-vertex colours: camera transform, near-plane clip, projection
// and a fan of shaded draw commands.

#include "gfx/triangle3d_push.hpp"

#include "gfx/blend.hpp"
#include "gfx/convert.hpp"
#include "gfx/gfx_state.hpp"

namespace zunt {

namespace {

// An offset from the camera in world axes (dx, dy, dz), plus the two partial results of turning
// it: fwd after yaw alone and depth after yaw and pitch. The intermediate values are kept because
// the projection needs them again.
struct CamSpace {
    float dx, dy, dz, fwd, depth;
};

CamSpace to_camera(const GfxState& g, float x, float y, float z) {
    CamSpace c;
    c.dx = x - g.cam_pos[0], c.dy = y - g.cam_pos[1], c.dz = z - g.cam_pos[2];
    c.fwd = g.cam_yaw_cos * c.dz + g.cam_yaw_sin * c.dx;
    c.depth = g.cam_pitch_cos * c.fwd + g.cam_pitch_sin * c.dy;
    return c;
}

std::uint32_t unit_rgb(float r, float g, float b) {
    return pack_rgb_f(clamp01(r) * 255.0f, clamp01(g) * 255.0f, clamp01(b) * 255.0f);
}

}  // namespace

void draw_list_push_shaded_triangle3d(GfxState& gfx, const ColoredVertex3& a,
                                      const ColoredVertex3& b, const ColoredVertex3& c) {
    const float Z = gfx.z_distance;
    // The projection divides by Z + depth, so keeping depth at or beyond this plane keeps the
    // divisor at 0.05 or more. With Z = 5 the plane lies at depth -4.95, where the divisor is
    // exactly 0.05.
    const float near = 0.05f - Z;
    auto clip_vertex = [&](const ColoredVertex3& v) {
        return ClipVertex{{v.x, v.y, v.z, v.r, v.g, v.b}, to_camera(gfx, v.x, v.y, v.z).depth};
    };
    const ClipVertex ca = clip_vertex(a), cb = clip_vertex(b), cc = clip_vertex(c);
    if (ca.depth <= near && cb.depth <= near && cc.depth <= near) return;
    // Each clip vertex carries world position and colour as six values, so new corners on the
    // plane are still in world space and must go through to_camera again below.
    const ClipPolygon poly = triangle_clip_near(ca, cb, cc, near);
    if (poly.n < 3) return;

    // Cutting a triangle with one plane leaves at most four corners.
    std::array<ShadedVertex, 4> sv;
    for (std::size_t i = 0; i < poly.n; ++i) {
        const auto& p = poly.v[i];
        const CamSpace cs = to_camera(gfx, p[0], p[1], p[2]);
        const float cam_x = gfx.cam_yaw_cos * cs.dx - gfx.cam_yaw_sin * cs.dz;
        const float cam_y = gfx.cam_pitch_cos * cs.dy - gfx.cam_pitch_sin * cs.fwd;
        sv[i] = ShadedVertex{gfx.proj_cx + gfx.proj_focal * cam_x / (Z + cs.depth),
                             gfx.proj_cy + gfx.proj_focal * cam_y / (Z + cs.depth), cs.depth,
                             unit_rgb(p[3], p[4], p[5])};
    }
    // Four corners give the triangles (0, 1, 2) and (0, 2, 3), each with its own mean depth for
    // sorting.
    for (std::size_t i = 1; i + 1 < poly.n; ++i) {
        DrawCmd cmd;
        cmd.shape = ShadedTriangle{{sv[0], sv[i], sv[i + 1]}, 0, 0.0f};
        cmd.sort_depth = (sv[0].z + sv[i].z + sv[i + 1].z) / 3.0f;
        cmd.color = sv[0].color;
        draw_list_push(gfx.draw_list, std::move(cmd));
    }
}

}  // namespace zunt
