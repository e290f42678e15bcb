// The 3D triangle pipeline: per-vertex lighting, near-plane clipping, projection, fog and the
// pushing of shaded-triangle and line commands.

#include "zunt/raster/pipeline3d.hpp"

#include <algorithm>
#include <cmath>

#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/raster/line_dedup.hpp"

namespace zunt::raster {

using canvas::blue_of;
using canvas::channel_u8;
using canvas::ClipPolygon;
using canvas::ClipVertex;
using canvas::green_of;
using canvas::pack_rgb_f;
using canvas::red_of;
using canvas::triangle_clip_near;

namespace {

// Not normalised: the length is twice the triangle's area and the sign follows the winding.
// Corners (-1, -1, 0), (1, -1, 0), (1, 1, 0) give (0, 0, 4); corners on one line give the zero
// vector.
inline Vec3 face_normal(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    return vec_cross(vec_sub(p1, p0), vec_sub(p2, p0));
}

// The view vector of the material model: from the corner toward the projection centre, taken
// as a point (proj_cx, proj_cy, z_distance).
inline Vec3 view_vector(const GfxState& g, const Vec3& p) {
    return {g.proj_cx - p[0], g.proj_cy - p[1], g.z_distance - p[2]};
}

void push_shaded(GfxState& g, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                 std::uint32_t cel_bands, std::uint8_t mark) {
    draw_list_push_shaded(
        g.draw_list,
        {ShadedVertex{a.sx, a.sy, a.z, a.color}, ShadedVertex{b.sx, b.sy, b.z, b.color},
         ShadedVertex{c.sx, c.sy, c.z, c.color}},
        cel_bands, mark);
}

// Fog goes on here, after clipping, so a corner made by the near-plane cut is fogged by its own
// depth.
inline ScreenVertex project_fogged(const GfxState& g, const Camera& cam, float x, float y, float z,
                                   std::uint32_t color) {
    const ViewPoint v = camera_world_to_view(cam, x, y, z);
    return {v.sx, v.sy, v.depth, gfx_fog_factor(g, color, v.depth)};
}

}  // namespace

Camera camera_of(const GfxState& g) {
    // Positional initialisers: their order must follow the member order of Camera, where swapped
    // floats would still compile.
    return Camera{g.cam_yaw_cos, g.cam_yaw_sin, g.cam_pitch_cos, g.cam_pitch_sin, g.proj_cx,
                  g.proj_cy,     g.proj_focal,  g.z_distance,    g.cam_pos};
}

// Also guards the division in gfx_fog_factor, since the range is above zero whenever this holds.
bool gfx_fog_on(const GfxState& g) {
    return g.fog_end > 0.0f && g.fog_end - g.fog_start > 0.0f;
}

// Linear from the start to the end distance. With start 10, end 20 and depth 15, f is 0.5, so red
// 0x20 fogged toward 0xa0 gives 0x60.
std::uint32_t gfx_fog_factor(const GfxState& g, std::uint32_t color, float depth) {
    if (!gfx_fog_on(g)) return color;
    float f = (depth - g.fog_start) / (g.fog_end - g.fog_start);
    f = f > 1.0f ? 1.0f : f;
    // Written as a negation so that a NaN depth also returns the colour unchanged. This return
    // keeps the whole word, while the mix below rebuilds just the low 24 bits.
    if (!(f > 0.0f)) return color;
    auto mix = [f](std::uint32_t c, std::uint32_t fog) {
        const float cf = static_cast<float>(c);
        return channel_u8(cf + (static_cast<float>(fog) - cf) * f);
    };
    return mix(red_of(color), red_of(g.fog_color)) << 16 |
           mix(green_of(color), green_of(g.fog_color)) << 8 |
           mix(blue_of(color), blue_of(g.fog_color));
}

std::array<std::uint32_t, 3> triangle3d_colors(const GfxState& g, const Vec3& p0, const Vec3& p1,
                                               const Vec3& p2, const Vec3* normal) {
    std::array<std::uint32_t, 3> colors;
    // Flat shading is settled first, so neither lights, material nor normals matter to it.
    if (g.flat_shade) {
        colors.fill(g.color);
        return colors;
    }
    const std::array<const Vec3*, 3> p = {&p0, &p1, &p2};
    // The caller's normal wins over the state's override, which wins over the face normal. One
    // normal serves all three corners; their colours still differ because position and view vector
    // do.
    const Vec3 n = normal              ? *normal
                   : g.normal_override ? *g.normal_override
                                       : face_normal(p0, p1, p2);
    if (g.material) {
        // Shades a copy, so the current colour can replace the albedo without changing the
        // material kept in the state.
        Material m = *g.material;
        m.albedo = g.color;
        for (int i = 0; i < 3; ++i)
            colors[i] = light_shade_color(m, n, view_vector(g, *p[i]), *p[i], g.lights, g.ambient);
    } else {
        for (int i = 0; i < 3; ++i)
            colors[i] = light_scale_color(g.color, n, *p[i], g.lights, g.ambient);
    }
    return colors;
}

// Lights the corners before clipping, so a corner made by the cut gets a blend of lit colours and
// is not lit again. Position and colour travel as six floats that the clipper interpolates
// together. Does not look at the bake buffer; triangle3d_draw does that.
void gfx_push_triangle3d(GfxState& g, const Vec3& p0, const Vec3& p1, const Vec3& p2,
                         const Vec3* normal) {
    const std::array<const Vec3*, 3> p = {&p0, &p1, &p2};
    const std::array<std::uint32_t, 3> colors = triangle3d_colors(g, p0, p1, p2, normal);
    const Camera cam = camera_of(g);
    const float near = camera_near(cam);
    std::array<ClipVertex, 3> cv;
    for (int i = 0; i < 3; ++i) {
        const Vec3& q = *p[i];
        cv[i] = ClipVertex{
            {q[0], q[1], q[2], static_cast<float>(red_of(colors[i])),
             static_cast<float>(green_of(colors[i])), static_cast<float>(blue_of(colors[i]))},
            camera_depth(cam, q[0], q[1], q[2])};
    }
    FanStyle style;
    style.fog = true;
    style.cel_bands = 3;
    style.mark = g.flat_shade ? 1 : 0;
    draw_list_push_clipped_fan(g, cam, triangle_clip_near(cv[0], cv[1], cv[2], near), style);
}

// Expects a polygon already cut at the near plane. One plane leaves a triangle with at most four
// corners, which is what sv holds. The result is convex, so a fan from corner 0 covers it: four
// corners make two commands, and fewer than three make none.
void draw_list_push_clipped_fan(GfxState& g, const Camera& cam, const ClipPolygon& poly,
                                const FanStyle& style) {
    if (poly.n < 3) return;
    std::array<ScreenVertex, 4> sv;
    const float k = style.channel_scale;
    for (std::size_t i = 0; i < poly.n; ++i) {
        const auto& v = poly.v[i];
        const ViewPoint p = camera_world_to_view(cam, v[0], v[1], v[2]);
        std::uint32_t c = pack_rgb_f(v[3] * k, v[4] * k, v[5] * k);
        // Uses the projected corner's depth, so fog must wait until the clipped position is known.
        if (style.fog) c = gfx_fog_factor(g, c, p.depth);
        sv[i] = ScreenVertex{p.sx, p.sy, p.depth, c};
    }
    for (std::size_t i = 1; i + 1 < poly.n; ++i)
        push_shaded(g, sv[0], sv[i], sv[i + 1], style.cel_bands, style.mark);
}

void triangle3d_draw(GfxState& g, const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    // While a bake buffer is set, the world-space corners and the unlit current colour are
    // recorded and the draw list is left alone; camera, lights and fog play no part.
    if (g.bake_buffer) {
        g.bake_buffer->push_back(
            BakeTri{{p0[0], p0[1], p0[2], p1[0], p1[1], p1[2], p2[0], p2[1], p2[2]}, g.color});
        return;
    }
    gfx_push_triangle3d(g, p0, p1, p2);
}

// Walks the edges in order, writing each corner in front of the plane and then the crossing point
// of an edge that passes through it. A convex polygon gains at most one corner, so eight become
// nine. Output beyond the array's size is dropped, and an empty input returns 0.
std::size_t polygon3d_clip_near(std::span<const PolyVertex> in,
                                std::array<PolyVertex, kPolygon3dMaxClipped>& out, float near) {
    std::size_t n = 0;
    const std::size_t count = in.size();
    for (std::size_t i = 0; i < count; ++i) {
        const PolyVertex& a = in[i];
        const PolyVertex& b = in[(i + 1) % count];
        // Strict, so a corner exactly on the plane counts as behind, as in segment_clip_near.
        const bool a_in = a.depth > near, b_in = b.depth > near;
        if (a_in && n < out.size()) out[n++] = a;
        if (a_in != b_in && n < out.size()) {
            // The ends lie on different sides, so their depths differ and the divisor is not zero.
            // Depths 1.05 and -10.95 with near -4.95 give t = -6 / -12 = 0.5.
            const float t = (near - a.depth) / (b.depth - a.depth);
            auto lerp = [t](float u, float v) { return u + (v - u) * t; };
            auto channel = [&](std::uint32_t u, std::uint32_t v) {
                return channel_u8(lerp(static_cast<float>(u), static_cast<float>(v)));
            };
            // Depth is set to near itself instead of being interpolated, which keeps rounding out
            // of it.
            out[n++] = PolyVertex{lerp(a.x, b.x), lerp(a.y, b.y), lerp(a.z, b.z), near,
                                  channel(red_of(a.color), red_of(b.color)) << 16 |
                                      channel(green_of(a.color), green_of(b.color)) << 8 |
                                      channel(blue_of(a.color), blue_of(b.color))};
        }
    }
    return n;
}

void polygon3d_push(const std::array<ScreenVertex, kPolygon3dMaxClipped>& v, std::size_t count,
                    GfxState& g, std::uint8_t mark) {
    // Adding 2 to i, rather than subtracting from count, avoids unsigned wrap-around when count is
    // 0 or 1. Nine corners give seven triangles.
    for (std::size_t i = 0; i + 2 < count && i + 2 < v.size(); ++i)
        push_shaded(g, v[0], v[i + 1], v[i + 2], 3, mark);
}

// Meant for flat, convex corner lists: the normal comes from the first three corners and the
// surface is a fan from corner 0. Corners past the maximum are ignored.
void polygon3d_draw(GfxState& g, std::span<const Vec3> corners) {
    if (corners.size() > kPolygon3dMaxCorners) corners = corners.first(kPolygon3dMaxCorners);
    const std::size_t n = corners.size();
    if (n < 3) return;
    if (g.bake_buffer) {
        const Vec3& a = corners[0];
        // The same fan as the drawn path, so n corners record n - 2 triangles.
        for (std::size_t k = 1; k + 1 < n; ++k) {
            const Vec3 &b = corners[k], &c = corners[k + 1];
            g.bake_buffer->push_back(
                BakeTri{{a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]}, g.color});
        }
        return;
    }
    const Vec3 normal = face_normal(corners[0], corners[1], corners[2]);
    const Camera cam = camera_of(g);
    std::array<PolyVertex, kPolygon3dMaxCorners> in;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& p = corners[i];
        std::uint32_t c;
        // Unlike triangle3d_colors, this keeps the material's own albedo, and the normal above
        // ignores the state's override.
        if (g.flat_shade)
            c = g.color;
        else if (g.material)
            c = light_shade_color(*g.material, normal, view_vector(g, p), p, g.lights, g.ambient);
        else
            c = light_scale_color(g.color, normal, p, g.lights, g.ambient);
        in[i] = PolyVertex{p[0], p[1], p[2], camera_depth(cam, p[0], p[1], p[2]), c};
    }
    std::array<PolyVertex, kPolygon3dMaxClipped> clipped;
    const std::size_t count =
        polygon3d_clip_near(std::span(in).first(n), clipped, camera_near(cam));
    if (count < 3) return;
    std::array<ScreenVertex, kPolygon3dMaxClipped> sv;
    for (std::size_t i = 0; i < count; ++i) {
        const PolyVertex& v = clipped[i];
        sv[i] = project_fogged(g, cam, v.x, v.y, v.z, v.color);
    }
    polygon3d_push(sv, count, g, g.flat_shade ? 1 : 0);
}

// Moves the end that lies behind onto the near plane, in place. Returns false, with both ends
// untouched, when nothing is in front.
bool segment_clip_near(const Camera& cam, Vec3& a, Vec3& b) {
    const float near = camera_near(cam);
    const float da = camera_depth(cam, a[0], a[1], a[2]);
    const float db = camera_depth(cam, b[0], b[1], b[2]);
    const bool a_behind = da <= near, b_behind = db <= near;
    if (a_behind && b_behind) return false;
    if (a_behind || b_behind) {
        // Measured from a whichever end is cut. Depths -10 and 5 with near -4.95 give t = 5.05 /
        // 15, about 0.337, which puts the cut at depth -4.95.
        const float t = (near - da) / (db - da);
        const Vec3 cut = {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t,
                          a[2] + (b[2] - a[2]) * t};
        (a_behind ? a : b) = cut;
    }
    return true;
}

// Does no clipping itself, so both ends must already have been through segment_clip_near. The line
// sorts by its mean depth plus bias; a negative bias brings it nearer.
void draw_list_push_clipped_line(DrawList& list, const Camera& cam, std::uint32_t color,
                                 const Vec3& a, const Vec3& b, float bias) {
    const ViewPoint va = camera_world_to_view(cam, a[0], a[1], a[2]);
    const ViewPoint vb = camera_world_to_view(cam, b[0], b[1], b[2]);
    draw_list_push_line(list, color, (va.depth + vb.depth) / 2.0f + bias, va.sx, va.sy, vb.sx,
                        vb.sy);
}

// Takes the ends by value because clipping rewrites them. Colour goes through without fog, and
// repeats are not filtered.
void draw_list_push_segment3d(DrawList& list, const Camera& cam, std::uint32_t color, Vec3 a,
                              Vec3 b) {
    if (!segment_clip_near(cam, a, b)) return;
    // Sorted just in front of the surfaces the segment lies on, so edges drawn over faces win.
    draw_list_push_clipped_line(list, cam, color, a, b, -0.06f);
}

// Points that round to the same 1/64 step share a key: x = 0.007 is 0.448 steps and matches 0,
// while 0.008 is 0.512 steps and does not.
std::uint64_t line3d_dedup_key(const Vec3& p) {
    return line_dedup_point_key(p[0], p[1], p[2]);
}

bool line3d_dedup_insert_keys(LineDedupSet& set, std::uint64_t ka, std::uint64_t kb) {
    // Ordering the two keys makes a segment and its reverse the same entry. The result is true
    // when the entry is new.
    return set.insert(LineDedupKey{std::min(ka, kb), std::max(ka, kb)});
}

bool line3d_dedup_insert(LineDedupSet& set, const Vec3& a, const Vec3& b) {
    return line3d_dedup_insert_keys(set, line3d_dedup_key(a), line3d_dedup_key(b));
}

void line3d_draw(GfxState& g, Vec3 a, Vec3 b) {
    const Camera cam = camera_of(g);
    // Clipping comes before the duplicate check, so a hidden segment leaves no entry and a cut one
    // is keyed by its visible ends.
    if (!segment_clip_near(cam, a, b)) return;
    // The key holds no colour: the same segment in another colour is also dropped until the set is
    // cleared.
    if (!line3d_dedup_insert(g.line_dedup, a, b)) return;
    // The whole line takes one fog amount, from the same mean depth it is sorted by.
    const float depth =
        (camera_depth(cam, a[0], a[1], a[2]) + camera_depth(cam, b[0], b[1], b[2])) * 0.5f;
    draw_list_push_clipped_line(g.draw_list, cam, gfx_fog_factor(g, g.color, depth), a, b, 0.0f);
}

std::array<float, 3> project_3d(const GfxState& g, float x, float y, float z) {
    const Camera cam = camera_of(g);
    const ViewPoint v = camera_world_to_view(cam, x, y, z);
    // At or behind the near plane the screen position is replaced by a far off-screen marker, but
    // the true depth is still returned. With z distance 0.05, the camera's own position has depth
    // 0 and is already on the plane.
    if (v.depth <= camera_near(cam)) return {-99999.0f, -99999.0f, v.depth};
    return {v.sx, v.sy, v.depth};
}

}  // namespace zunt::raster
