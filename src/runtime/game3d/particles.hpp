#pragma once
// The particle list: adding one particle, spherical bursts and rain scattered over a box, one
// step of motion under gravity, drag and a floor, and queueing them as billboards and streaks.
//
// The list is bounded by the state's limit: adding to a full list drops the oldest particle.
// Every random number comes from the state's xorshift64* generator in a fixed order per
// particle, so the same calls give the same particles in every run.

#include <cstdint>

#include "runtime/game3d/state.hpp"
#include "zunt/raster/gfx_state.hpp"

namespace zunt::game3d {

inline constexpr std::size_t kMinParticleLimit = 16, kMaxParticleLimit = 100000;

// One draw of the xorshift64* generator: a number in [0, 1) with 24 bits.
float particle_random(std::uint64_t& state);

// Appends `p`, first removing the oldest particle when the list holds the limit or more.
void particle_push(Game3dState& s, const Particle& p);

// The limit clamped to 16..100000; the list is not trimmed now.
void set_particle_limit(Game3dState& s, double limit);

struct Burst {
    std::array<float, 3> pos{}, base_vel{};
    std::uint32_t count = 16;
    float speed = 5.0f, life = 1.0f;
    Particle look;  // sizes, colours, kind and gravity scale
};
// `count` particles in uniform directions at speeds 0.55..1 x `speed` and lives 0.6..1 x `life`.
void particle_burst(Game3dState& s, const Burst& b);

struct Rain {
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0, y = 0, y_spread = 0;
    std::uint32_t count = 1;
    float fall_speed = 90.0f, life = 3.0f;
    std::uint32_t first_texture = 0, frames = 1;
    Particle look;  // sizes, colour and alpha
};
// `count` spinning sprites over the box, each with one of `frames` textures from the first.
void particle_rain(Game3dState& s, const Rain& r);

struct StepParams {
    float dt = 1.0f / 60.0f, gravity = 9.8f, drag = 0.0f, floor = 1.0e9f, bounce = 0.4f;
};
// Ages, moves and bounces every particle; those whose life runs out are removed.
void particles_step(Game3dState& s, const StepParams& p);

// Queues every particle: glows and sparks additively, sprites with their texture.
void particles_draw(Game3dState& s, raster::GfxState& g);

}  // namespace zunt::game3d
