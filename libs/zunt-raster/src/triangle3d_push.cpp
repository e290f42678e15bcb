// A world-space triangle with per-vertex colours: camera transform, near-plane clip, projection
// and a fan of shaded draw commands.

#include "zunt/raster/triangle3d_push.hpp"

#include "zunt/raster/gfx_state.hpp"
#include "zunt/raster/pipeline3d.hpp"

namespace zunt::raster {

using canvas::ClipVertex;
using canvas::triangle_clip_near;

void draw_list_push_shaded_triangle3d(GfxState& gfx, const ColoredVertex3& a,
                                      const ColoredVertex3& b, const ColoredVertex3& c) {
    const Camera cam = camera_of(gfx);
    const float near = camera_near(cam);
    auto clip_vertex = [&](const ColoredVertex3& v) {
        return ClipVertex{{v.x, v.y, v.z, v.r, v.g, v.b}, camera_depth(cam, v.x, v.y, v.z)};
    };
    const ClipVertex ca = clip_vertex(a), cb = clip_vertex(b), cc = clip_vertex(c);
    if (ca.depth <= near && cb.depth <= near && cc.depth <= near) return;
    FanStyle style;
    style.channel_scale = 255.0f;  // channels come as 0..1
    draw_list_push_clipped_fan(gfx, cam, triangle_clip_near(ca, cb, cc, near), style);
}

}  // namespace zunt::raster
