// tm_draw's work: ripples, lights, hole, shading and the queue of every triangle.
#include "runtime/game3d/model_draw.hpp"

#include <algorithm>
#include <cmath>

#include "zunt/canvas/convert.hpp"

namespace zunt::game3d {
namespace {

// Unit length (the squares sum to 1), so its dot product with a unit normal stays within -1..1.
constexpr std::array<float, 3> kShadeDir = {0.3562906f, -0.81437856f, -0.45808792f};

// Model files hold any floats: a vector with a coordinate that is not finite has no direction.
bool all_finite(const std::array<float, 3>& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// `v` (finite, not zero) at unit length, given its squared length; one whose squared length is
// too large for a float is scaled down by its largest coordinate first.
std::array<float, 3> unit(std::array<float, 3> v, float len2) {
    // Coordinates near 2e19 already overflow when squared. {3e19, 4e19, 0} is first divided by
    // 4e19 to {0.75, 1, 0}, whose length is 1.25, and comes out as {0.6, 0.8, 0}.
    if (std::isinf(len2)) {
        const float m = std::max({std::abs(v[0]), std::abs(v[1]), std::abs(v[2])});
        v = {v[0] / m, v[1] / m, v[2] / m};
        len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    }
    const float len = std::sqrt(len2);
    return {v[0] / len, v[1] / len, v[2] / len};
}

}  // namespace

std::vector<raster::SceneRipple> ripple_waves(Game3dState& s,
                                              std::chrono::steady_clock::time_point now) {
    std::vector<raster::SceneRipple> waves;
    if (!s.ripple_animation) return waves;
    const auto age_of = [now](const Ripple& r) {
        // A birth time later than `now` counts as age 0, so no age is negative.
        return now > r.born ? std::chrono::duration<float>(now - r.born).count() : 0.0f;
    };
    // Must run before the loop: it also removes lives of zero or less, which the division by
    // `life` could not take.
    std::erase_if(s.ripples, [&](const Ripple& r) { return age_of(r) >= r.life; });
    for (const Ripple& r : s.ripples) {
        const float age = age_of(r);
        const float fade = 1.0f - age / r.life;
        const float wavelength = (age * 0.6f + 1.0f) * r.wavelength;
        // With speed 10, age 1, life 2, amplitude 2 and wavelength 4, the wave has travelled 10,
        // its amplitude is 2 * 0.25 / 1.3 = 0.38, its wavelength 6.4 and its last value 1.2 + 3.6
        // = 4.8.
        waves.push_back({r.x, r.z, r.speed * age,
                         r.amplitude * (fade * fade) / (r.speed * age * 0.03f + 1.0f), wavelength,
                         r.speed * age * 0.12f + r.wavelength * 0.9f});
    }
    return waves;
}

raster::TexHole screen_hole(const raster::Camera& cam, const std::array<float, 4>& hole) {
    const float r = hole[3];
    // Written as a negation so that a NaN radius also means no hole.
    if (!(r > 0.0f)) return {};
    const raster::CameraSpace s = raster::camera_space(cam, hole[0], hole[1], hole[2]);
    const float w = cam.z_distance + s.depth;
    return {cam.cx + cam.focal * s.x / w, cam.cy + cam.focal * s.y / w,
            r * cam.focal / std::max(w, 0.1f), s.depth - 0.2f * r};
}

std::uint32_t shade_color(std::uint32_t color, float shade, const std::array<float, 3>& normal,
                          const WorldVertex& a, const WorldVertex& b, const WorldVertex& c) {
    std::array<float, 3> n = normal;
    float len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // A stored normal counts only when longer than 0.5; a shorter or non-finite one gives way to
    // the face normal, the cross product of two edges.
    if (len2 > 0.25f && all_finite(n)) {
        n = unit(n, len2);
    } else {
        const float e1x = b.x - a.x, e1y = b.y - a.y, e1z = b.z - a.z;
        const float e2x = c.x - a.x, e2y = c.y - a.y, e2z = c.z - a.z;
        n = {e1y * e2z - e1z * e2y, e1z * e2x - e1x * e2z, e1x * e2y - e1y * e2x};
        len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        // A triangle with next to no area has no usable face normal either and takes a fixed one
        // along -y.
        n = std::sqrt(len2) > 1e-9f && all_finite(n) ? unit(n, len2)
                                                     : std::array<float, 3>{0.0f, -1.0f, 0.0f};
    }
    const float dot = n[0] * kShadeDir[0] + n[1] * kShadeDir[1] + n[2] * kShadeDir[2];
    // The absolute value makes both sides of a face equally bright, so winding does not matter;
    // the result runs from 0.35 to 1.
    const float brightness = std::abs(dot) * 0.65f + 0.35f;
    // Shade mixes between the plain colour and full shading: brightness 0.5 at shade 0.5 gives
    // 0.75, turning a channel of 200 into 150.
    const float factor = 1.0f - (1.0f - brightness) * shade;
    // An infinite shade can still make the factor NaN (0 times infinity): that channel is 0.
    const auto ch = [factor](std::uint32_t c) {
        return std::min(canvas::trunc_sat<std::uint32_t>(static_cast<float>(c) * factor), 255u);
    };
    return ch(color >> 16 & 0xff) << 16 | ch(color >> 8 & 0xff) << 8 | ch(color & 0xff);
}

void restore_list_paint(raster::GfxState& g) {
    g.draw_list.alpha = std::clamp(g.alpha, 0.0f, 1.0f);
    g.draw_list.blend = g.blend_mode;
}

std::size_t draw_model(raster::GfxState& g, Game3dState& s, const MeshModel& m,
                       const Texture& texture, const ModelDraw& p,
                       std::chrono::steady_clock::time_point now) {
    LightingInputs in;
    in.waves = ripple_waves(s, now);
    if (p.light >= 0.0f) {
        in.lights = g.lights;
        // A range that is zero, negative or NaN becomes so large that the light is in effect
        // unlimited.
        for (raster::Light& l : in.lights)
            if (!(l.range > 0.0f)) l.range = 1000000.0f;
    }
    // Fog or live ripples need the lighting inputs even with lights off; strength is then 0 and
    // `lights_on` false.
    const bool lit = p.light >= 0.0f || g.fog_end > 0.0f || !in.waves.empty();
    in.strength = std::max(p.light, 0.0f);
    in.fog_start = g.fog_start, in.fog_end = g.fog_end, in.fog_color = g.fog_color;
    in.lights_on = p.light >= 0.0f;
    const raster::Camera cam = raster::camera_of(g);
    LightingShare share;
    // The target keeps pointers to `in` and `share`, so both must outlive the last push.
    TexturedTarget target{g.draw_list, cam, texture, screen_hole(cam, s.hole),
                          p.alpha > 0.97f && p.blend == 0, p.cull, lit ? &in : nullptr, &share};
    g.draw_list.alpha = std::clamp(p.alpha, 0.0f, 1.0f);
    g.draw_list.blend = p.blend;
    std::size_t queued = 0;
    // Shared by all groups to reuse its memory; each group overwrites every entry it uses.
    std::vector<WorldVertex> placed;
    const auto draw_group = [&](const MeshGroup& grp) {
        placed.resize(grp.positions.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const auto& q = grp.positions[i];
            const auto r = rotate(p.rotation, q[0], q[1], q[2]);
            // Rotation comes first, then scale, then position: a rotated x of 1.5 at scale 2 and
            // position 5 lands at 8.
            placed[i] = {p.scale * r[0] + p.x, p.scale * r[1] + p.y, p.scale * r[2] + p.z,
                         grp.uvs[i][0] * p.u_scale + p.u_offset,
                         grp.uvs[i][1] * p.v_scale + p.v_offset};
        }
        // The indices are not checked here; this relies on `ztm1_parse` having dropped triangles
        // that are out of range.
        for (const auto& t : grp.triangles) {
            const std::array<WorldVertex, 3> tri = {placed[t[0]], placed[t[1]], placed[t[2]]};
            std::uint32_t color = p.color;
            if (p.shade > 0.0f) {
                const auto& nv = grp.normals[t[0]];
                color = shade_color(p.color, p.shade, rotate(p.rotation, nv[0], nv[1], nv[2]),
                                    tri[0], tri[1], tri[2]);
            }
            queued += static_cast<std::size_t>(push_textured_triangle(target, tri, color));
        }
    };
    if (!p.group) {
        for (const MeshGroup& grp : m.groups) draw_group(grp);
    } else if (*p.group < m.groups.size()) {
        // A group index past the end draws nothing and the count stays 0.
        draw_group(m.groups[*p.group]);
    }
    // Every path after the paint was changed passes through here, so later drawing does not
    // inherit this model's alpha and blend.
    restore_list_paint(g);
    return queued;
}

}  // namespace zunt::game3d
