// Quads, billboards, screen sprites and the field of view.
#include "runtime/game3d/sprites.hpp"

#include <algorithm>
#include <cmath>

#include "runtime/game3d/model_draw.hpp"
#include "runtime/game3d/textured_queue.hpp"
#include "zunt/canvas/worker_pool.hpp"
#include "zunt/raster/textured.hpp"

namespace zunt::game3d {
namespace {

// Turns textured rectangles into two triangles each, split along the diagonal from corner 0 to
// corner 2. World quads and billboards end as commands in the draw list, with alpha and blend
// passed through the list's own paint state, which is set before the pushes and restored after
// them. Screen sprites skip the list and write pixels at once, so they land on whatever the
// framebuffer holds at the time of the call. The focal length helper stands apart from this and
// only does arithmetic.
constexpr std::array<std::array<float, 2>, 4> kCornerUvs = {
    {{0.0f, 0.0f}, {kCornerUv, 0.0f}, {kCornerUv, kCornerUv}, {0.0f, kCornerUv}}};

// Corner k of a w x h rectangle centred at s, turned by (co, si).
std::array<float, 2> turned_corner(float sx, float sy, float hw, float hh, float co, float si,
                                   int k) {
    // Corners run (-,-), (+,-), (+,+), (-,+), the same order as kCornerUvs, so position and
    // texture coordinate share the index k. The extents are half sizes.
    const float a = (k == 0 || k == 3) ? -hw : hw;
    const float b = (k < 2) ? -hh : hh;
    return {sx + (a * co - b * si), sy + (a * si + b * co)};
}

}  // namespace

void draw_quad(raster::GfxState& g, const Texture& tex, const Vec3f& c, const Vec3f& u,
               const Vec3f& v, std::uint32_t color, float alpha, std::uint8_t blend, float bias) {
    std::array<WorldVertex, 4> p;
    for (int k = 0; k < 4; ++k) {
        const float su = (k == 0 || k == 3) ? -1.0f : 1.0f, sv = k < 2 ? -1.0f : 1.0f;
        p[k] = {c[0] + su * u[0] + sv * v[0], c[1] + su * u[1] + sv * v[1],
                c[2] + su * u[2] + sv * v[2], kCornerUvs[k][0], kCornerUvs[k][1]};
    }
    // The target below holds a pointer to this local, so it has to live until both pushes are
    // done. A fog end of 0 or less passes null instead, and the quad then carries no lighting
    // record.
    LightingInputs fog;
    fog.strength = 1.0f;
    fog.fog_start = g.fog_start, fog.fog_end = g.fog_end, fog.fog_color = g.fog_color;
    g.draw_list.alpha = std::clamp(alpha, 0.0f, 1.0f);
    g.draw_list.blend = blend;
    // Remembers where this quad's commands begin, so the bias loop shifts only them, however many
    // the two pushes add. A positive bias lowers the sort depth.
    const std::size_t first = g.draw_list.cmds.size();
    const TexturedTarget target{g.draw_list, raster::camera_of(g), tex, {}, false, 0,
                                g.fog_end > 0.0f ? &fog : nullptr, nullptr};
    push_textured_triangle(target, {p[0], p[1], p[2]}, color);
    push_textured_triangle(target, {p[0], p[2], p[3]}, color);
    if (bias != 0.0f || std::isnan(bias))
        for (std::size_t i = first; i < g.draw_list.cmds.size(); ++i)
            g.draw_list.cmds[i].sort_depth -= bias;
    restore_list_paint(g);
}

void draw_billboard(raster::GfxState& g, const Texture& tex, const Vec3f& p, std::uint32_t color,
                    std::uint8_t blend, float size, float angle, float alpha) {
    const raster::Camera cam = raster::camera_of(g);
    const raster::CameraSpace s = raster::camera_space(cam, p[0], p[1], p[2]);
    const float zw = cam.z_distance + s.depth;
    // Written as a negated comparison so that a NaN depth is rejected along with points at or
    // before the near plane.
    if (!(zw > kNearDepth)) return;
    // Half the side in pixels: size 1 with focal 1080 at distance 10 gives 54. Squares under 0.3
    // or over 4000 pixels by this measure are dropped.
    const float h = size * cam.focal * 0.5f / std::max(zw, 0.001f);
    if (h < 0.3f || h > 4000.0f) return;
    float fog = 0.0f;
    // Fog follows the camera-space depth without z_distance: depth 15 in a 10..20 range gives 0.5.
    // Requiring end > start keeps the divisor positive.
    if (g.fog_end > 0.0f && g.fog_end > g.fog_start)
        fog = std::clamp((s.depth - g.fog_start) / (g.fog_end - g.fog_start), 0.0f, 1.0f);
    std::uint32_t tint = 0;
    for (int shift : {16, 8, 0}) {
        const float ch = static_cast<float>(color >> shift & 0xff);
        const float fc = static_cast<float>(g.fog_color >> shift & 0xff);
        float out = ch;
        // Additive light has to fade to black, since adding the fog colour would brighten the
        // picture; other modes move towards the fog colour. At half fog, 255 becomes 127 when
        // additive.
        if (blend == 1)
            out = std::trunc(ch * (1.0f - fog));
        else if (fog > 0.0f)
            out = std::trunc(ch + (fc - ch) * fog);
        tint |= static_cast<std::uint32_t>(std::clamp(out, 0.0f, 255.0f)) << shift;
    }
    g.draw_list.blend = blend;
    g.draw_list.alpha = std::clamp(alpha, 0.0f, 1.0f);
    const float sx = cam.cx + cam.focal * s.x / zw, sy = cam.cy + cam.focal * s.y / zw;
    const float co = std::cos(angle), si = std::sin(angle);
    // The rasterizer takes u and v already multiplied by q. The square faces the camera, so its
    // four corners share one q.
    const float w = std::max(zw, 0.0001f), q = 1.0f / w;
    std::array<raster::TexVertex, 4> v;
    for (int k = 0; k < 4; ++k) {
        const auto [x, y] = turned_corner(sx, sy, h, h, co, si, k);
        v[k] = {x, y, s.depth, q, kCornerUvs[k][0] / w, kCornerUvs[k][1] / w, 0.0f, 0.0f, 0.0f};
    }
    for (const auto& [a, b, c] : {std::array{0, 1, 2}, std::array{0, 2, 3}}) {
        // Both triangles get the same depth, that of the centre, moved by the shift into the
        // translucent range.
        raster::draw_list_push_textured(
            g.draw_list, raster::TexturedTriangle{0, {v[a], v[b], v[c]}, tint, {}, nullptr, tex},
            s.depth - kTranslucentShift, tint, 1);
    }
    restore_list_paint(g);
}

void draw_sprite(raster::GfxState& g, const raster::GameTexture& tex, float x, float y, float w,
                 float h, float angle, std::uint32_t color, float alpha, std::uint8_t blend,
                 std::size_t bands) {
    const float co = std::cos(angle), si = std::sin(angle);
    std::array<raster::TexVertex, 4> v;
    for (int k = 0; k < 4; ++k) {
        const auto [px, py] = turned_corner(x, y, w / 2.0f, h / 2.0f, co, si, k);
        // With q = 1 the texture coordinates go in undivided, as there is no perspective on
        // screen.
        v[k] = {px, py, 0.0f, 1.0f, kCornerUvs[k][0], kCornerUvs[k][1], 0.0f, 0.0f, 0.0f};
    }
    const std::size_t width = g.width, height = g.height;
    if (width == 0 || g.framebuffer.size() < width * height) return;
    bands = std::clamp<std::size_t>(bands, 1, 16);
    // Rounded up so the bands cover each row: 61 rows in 16 bands give 4 rows per band, and the
    // last band gets 1. Few rows can mean fewer bands than asked for, as 5 rows in 4 bands make 3.
    const std::size_t rows_per = (height + bands - 1) / bands;
    // Zero only for a window of height 0, where the next division would fail.
    if (rows_per == 0) return;
    const std::size_t count = (height + rows_per - 1) / rows_per;
    std::uint32_t* fb = g.framebuffer.data();
    // Bands are disjoint row ranges, so workers write without a lock. Each one rasterizes the
    // whole sprite against its own span, with y0 telling where that span starts.
    canvas::parallel_for_each_index(count, [&](std::size_t b) {
        const std::size_t y0 = b * rows_per, rows = std::min(rows_per, height - y0);
        const std::span<std::uint32_t> band(fb + y0 * width, rows * width);
        for (const auto& [i, j, k] : {std::array{0, 1, 2}, std::array{0, 2, 3}})
            raster::raster_textured_triangle(band, {}, width, rows, static_cast<float>(y0), alpha,
                                             {v[i], v[j], v[k]}, tex, color, raster::TexHole{},
                                             false, blend, nullptr, 0.0f);
    });
}

float fov_focal(double fov_degrees, double width, std::size_t window_height) {
    const float fov = static_cast<float>(fov_degrees);
    // Half the width over the tangent of half the angle: 90 degrees over 800 pixels gives 400.
    // Both limits are excluded, and NaN fails the test too and gets the window height.
    if (fov > 1.0f && fov < 179.0f)
        return (static_cast<float>(width) * 0.5f) / std::tan(fov * 0.017453292f * 0.5f);
    return static_cast<float>(window_height);
}

}  // namespace zunt::game3d
