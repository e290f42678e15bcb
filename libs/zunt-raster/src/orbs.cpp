// The orb effects.
#include "zunt/raster/orbs.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zunt/canvas/convert.hpp"
#include "zunt/common/numbers.hpp"
#include "zunt/raster/camera.hpp"
#include "zunt/raster/pipeline3d.hpp"

namespace zunt::raster {

using canvas::trunc_sat;

namespace {

constexpr int kShellSegments = 96;

// A turn about the vertical axis, then about the x axis.
struct OrbTurn {
    // Cosine and sine of the yaw, then of the pitch, computed once and used for all points of an
    // orb.
    float cy, sy, cp, sp;
    Vec3 apply(const Vec3& p) const {
        const float x1 = cy * p[0] + sy * p[2], z1 = cy * p[2] - sy * p[0];
        return {x1, cp * p[1] - sp * z1, sp * p[1] + cp * z1};
    }
};

OrbTurn turn(float yaw, float pitch) {
    return {std::cos(yaw), std::sin(yaw), std::cos(pitch), std::sin(pitch)};
}

// A radius near zero gives 0 rather than a huge number, so brightness worked out from it settles
// at 0.5.
float inverse_radius(float r) {
    return std::fabs(r) > 0.00001f ? 1.0f / r : 0.0f;
}

// The channels are not masked after scaling, so a channel times f must stay at 255 or below; more
// would spill into the channel above it.
std::uint32_t shaded(OrbColor c, float f) {
    return trunc_sat<std::uint32_t>(c.r * f) << 16 | trunc_sat<std::uint32_t>(c.g * f) << 8 |
           trunc_sat<std::uint32_t>(c.b * f);
}

// The low 24 bits of PCG's RXS M XS output permutation, as a fraction in [0, 1).
float hash_unit(std::uint32_t v) {
    const std::uint32_t w = ((v >> ((v >> 28) + 4u)) ^ v) * 277803737u;
    // A float holds 24-bit whole numbers exactly, so the largest result is 16777215 / 16777216 and
    // 1 is never reached.
    return static_cast<float>(((w >> 22) ^ w) & 0xffffffu) / 16777216.0f;
}

}  // namespace

void orb_shell_draw(GfxState& g, const Vec3& centre, float radius, float yaw, float pitch,
                    std::int32_t k, OrbColor color) {
    // The lower bound keeps the phase step from dividing by zero. The upper bound limits a shell
    // to 2 * 48 * 96 = 9216 lines.
    k = std::clamp<std::int32_t>(k, 1, 48);
    const float inv = inverse_radius(radius);
    const OrbTurn tr = turn(yaw, pitch);
    const Camera cam = camera_of(g);
    struct Point {
        Vec3 w;
        float bright;
    };
    auto point = [&](float phase, float s, int i) {
        const float t = static_cast<float>(i) / kShellSegments;
        // As t goes from 0 to 1 the point travels from one pole to the other while winding six
        // times round the axis, in the direction given by the sign of s.
        const float u = std::numbers::pi_v<float> * t, v = phase + s * 6.0f * kTwoPi * t;
        const Vec3 q = tr.apply({radius * std::sin(u) * std::cos(v), radius * std::cos(u),
                                 radius * std::sin(u) * std::sin(v)});
        // Brightness follows the turned z offset: 1 at -radius, 0.5 level with the centre and 0 at
        // +radius.
        return Point{{centre[0] + q[0], centre[1] + q[1], centre[2] + q[2]},
                     std::clamp(0.5f - 0.5f * q[2] * inv, 0.0f, 1.0f)};
    };
    for (const float s : {1.0f, -1.0f}) {
        for (std::int32_t j = 0; j < k; ++j) {
            const float phase = static_cast<float>(j) * kTwoPi / static_cast<float>(k);
            Point prev = point(phase, s, 0);
            for (int i = 1; i <= kShellSegments; ++i) {
                const Point next = point(phase, s, i);
                // Clipping works on copies, so `prev` keeps the true end point and the next
                // segment starts where the curve really is.
                Vec3 a = prev.w, b = next.w;
                if (segment_clip_near(cam, a, b)) {
                    const float f =
                        std::clamp(0.12f + 0.88f * (prev.bright + next.bright) / 2.0f, 0.0f, 1.0f);
                    draw_list_push_clipped_line(g.draw_list, cam, shaded(color, f), a, b, 0.0f);
                }
                prev = next;
            }
        }
    }
}

void orb_particles_draw(GfxState& g, const Vec3& centre, float radius, std::int32_t count,
                        float time, OrbColor color) {
    count = std::clamp<std::int32_t>(count, 1, 4000);
    const float inv = inverse_radius(radius);
    const OrbTurn tr = turn(0.5f * time, 0.23f * time);
    const Camera cam = camera_of(g);
    const float near = camera_near(cam);
    // The seeds restart on each call and step by fixed amounts with unsigned wrap-around, so
    // particle i draws the same random values every time. Motion comes from `time` alone, and
    // nothing is stored between calls.
    std::uint32_t a = 0x320db224u, b = 0x8b32a18eu;
    for (std::int32_t i = 0; i < count; ++i, a += 0x85b7671fu, b += 0x380145f3u) {
        const float fi = static_cast<float>(i);
        // The cube root spreads the particles evenly through the volume; without it they would
        // crowd at the centre. The sine then moves each one between 0.7 and 1.0 of that distance,
        // out of step with its neighbours.
        const float rho = radius * std::cbrt(hash_unit(a - 0x5924ef6au)) *
                          (0.85f + 0.15f * std::sin(fi + 1.3f * time));
        // Each particle has a fixed starting angle and its own speed, from 0.3 up to 0.8 radians
        // per unit of time.
        const float phi = kTwoPi * hash_unit(a - 0x2c9277b5u) + (0.3f + 0.5f * hash_unit(b)) * time;
        // Taking acos of an even value in [-1, 1) spreads directions evenly over the sphere, where
        // an even angle would bunch them at the poles.
        const float theta = std::acos(2.0f * hash_unit(a) - 1.0f);
        const Vec3 q = tr.apply({rho * std::sin(theta) * std::cos(phi), rho * std::cos(theta),
                                 rho * std::sin(theta) * std::sin(phi)});
        const Vec3 w = {centre[0] + q[0], centre[1] + q[1], centre[2] + q[2]};
        if (near >= camera_depth(cam, w[0], w[1], w[2])) continue;
        const ViewPoint v = camera_world_to_view(cam, w[0], w[1], w[2]);
        const std::int32_t px = trunc_sat<std::int32_t>(v.sx), py = trunc_sat<std::int32_t>(v.sy);
        // The negative test must come before the casts, since a negative number turned into size_t
        // would be huge.
        if (px < 0 || py < 0 || static_cast<std::size_t>(px) >= g.width ||
            static_cast<std::size_t>(py) >= g.height)
            continue;
        const float f = std::min(1.0f, std::max(0.15f, 0.5f - 0.5f * q[2] * inv));
        // Particles brighter than 0.7 become a line one pixel long; the others start and end at
        // the same point.
        draw_list_push_line(g.draw_list, shaded(color, f), v.depth, v.sx, v.sy,
                            f > 0.7f ? v.sx + 1.0f : v.sx, v.sy);
    }
}

}  // namespace zunt::raster
