// The additive light shapes: fans of shaded 3D triangles whose black rims fade the light out
// under additive blending.
#include "zunt/raster/light_shapes.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/common/numbers.hpp"
#include "zunt/raster/gfx_state.hpp"
#include "zunt/raster/triangle3d_push.hpp"

namespace zunt::raster {

using canvas::clamp01;
using canvas::kBlendAdditive;

namespace {

// The intensity left after the fog at the view depth of (x, y, z).
float fog_faded(const GfxState& g, float x, float y, float z, float intensity) {
    const float span = g.fog_end - g.fog_start;
    if (!(g.fog_end > 0.0f) || !(span > 0.0f)) return intensity;
    const float dz = ((z - g.cam_pos[2]) * g.cam_yaw_cos + (x - g.cam_pos[0]) * g.cam_yaw_sin) *
                         g.cam_pitch_cos +
                     (y - g.cam_pos[1]) * g.cam_pitch_sin;
    const float f = std::max(0.0f, (dz - g.fog_start) / span);
    return intensity * (1.0f - std::min(1.0f, f));
}

ColoredVertex3 vertex(float x, float y, float z, const std::array<float, 3>& c, float scale) {
    return {x, y, z, c[0] * scale, c[1] * scale, c[2] * scale};
}

// Unit vectors of the two angles that bound segment k of n.
struct SegmentDirs {
    float c0, s0, c1, s1;
};

// The frame shared by both lights: fog fade at (x, y, z), the thresholds, the light colour
// min(1, channel * intensity * factor), and `segments` calls of segment(colour, dirs) with the
// list switched to additive, opaque stamping; afterwards the list takes the current blend mode
// and alpha again, so the light adds whatever the script's settings are.
template <typename Segment>
void queue_light(GfxState& g, float x, float y, float z, float radius,
                 const std::array<float, 3>& rgb, float intensity, float factor, int segments,
                 Segment&& segment) {
    intensity = fog_faded(g, x, y, z, intensity);
    if (!(radius > 0.01f) || !(intensity > 0.004f)) return;
    auto ch = [&](float v) { return std::min(1.0f, v * intensity * factor); };
    const std::array<float, 3> c{ch(rgb[0]), ch(rgb[1]), ch(rgb[2])};
    g.draw_list.blend = kBlendAdditive;
    g.draw_list.alpha = 1.0f;
    const auto n = static_cast<float>(segments);
    for (int k = 0; k < segments; ++k) {
        const float a0 = static_cast<float>(k) / n * kTwoPi;
        const float a1 = static_cast<float>(k + 1) / n * kTwoPi;
        segment(c, SegmentDirs{std::cos(a0), std::sin(a0), std::cos(a1), std::sin(a1)});
    }
    g.draw_list.blend = g.blend_mode;
    g.draw_list.alpha = clamp01(g.alpha);
}

}  // namespace

void light_beam(GfxState& gfx, float x, float y, float z, float base, float radius,
                std::array<float, 3> rgb, float intensity) {
    const float ring_y = base - 0.2f;
    const float inner = 0.45f * radius;
    queue_light(gfx, x, y, z, radius, rgb, intensity, 0.85f, 14,
                [&](const std::array<float, 3>& c, const SegmentDirs& d) {
                    const ColoredVertex3 apex = vertex(x, y, z, c, 1.0f);
                    draw_list_push_shaded_triangle3d(
                        gfx, apex, vertex(x + radius * d.c0, ring_y, z + radius * d.s0, c, 0.0f),
                        vertex(x + radius * d.c1, ring_y, z + radius * d.s1, c, 0.0f));
                    draw_list_push_shaded_triangle3d(
                        gfx, apex, vertex(x + inner * d.c0, ring_y, z + inner * d.s0, c, 0.2f),
                        vertex(x + inner * d.c1, ring_y, z + inner * d.s1, c, 0.2f));
                });
}

void light_pool(GfxState& gfx, float x, float y, float z, float radius, std::array<float, 3> rgb,
                float intensity) {
    const float py = y - 0.22f;
    const float inner = 0.5f * radius;
    queue_light(
        gfx, x, y, z, radius, rgb, intensity, 1.0f, 20,
        [&](const std::array<float, 3>& c, const SegmentDirs& d) {
            const ColoredVertex3 in0 = vertex(x + inner * d.c0, py, z + inner * d.s0, c, 0.35f);
            const ColoredVertex3 in1 = vertex(x + inner * d.c1, py, z + inner * d.s1, c, 0.35f);
            const ColoredVertex3 out0 = vertex(x + radius * d.c0, py, z + radius * d.s0, c, 0.0f);
            const ColoredVertex3 out1 = vertex(x + radius * d.c1, py, z + radius * d.s1, c, 0.0f);
            draw_list_push_shaded_triangle3d(gfx, vertex(x, py, z, c, 1.0f), in0, in1);
            draw_list_push_shaded_triangle3d(gfx, in0, out0, out1);
            draw_list_push_shaded_triangle3d(gfx, in0, out1, in1);
        });
}

}  // namespace zunt::raster
