#pragma once
// Public interface: the two orb effects of 3D scenes, queued as line commands. A wireframe shell
// of spiral curves and a breathing ball of point particles; both turn with their yaw and pitch,
// and the half turned towards +z is drawn darker so the ball reads as round.

#include <cstdint>

#include "zunt/raster/gfx_state.hpp"
#include "zunt/raster/lights.hpp"

namespace zunt::raster {

// Channels of the effect colour, each already held to 0..255.
struct OrbColor {
    float r, g, b;
};

// 2k spirals (k held to 1..48) of 96 segments each, six turns from pole to pole, one set turning
// each way.
void orb_shell_draw(GfxState& g, const Vec3& centre, float radius, float yaw, float pitch,
                    std::int32_t k, OrbColor color);

// `count` particles (held to 1..4000) spread evenly through the ball. A particle's place depends
// only on its index, the radius, the time and the camera, so every frame shows the same orb.
void orb_particles_draw(GfxState& g, const Vec3& centre, float radius, std::int32_t count,
                        float time, OrbColor color);

}  // namespace zunt::raster
