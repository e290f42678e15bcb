#pragma once
// The game layer's part of a run: textures, models, collision sets, particles, ripples, the
// see-through hole and the particle generator, all in append-only lists addressed by index.
//
// A script holds each object by its index, and lists never shrink (the particles and ripples
// aside, which come and go), so a handle stays valid for the whole run and one out of range is
// simply nothing. Textures are shared with the draw commands that use them: a queued command
// keeps its texture alive until the frame is drawn, whatever the script does meanwhile.

#include <array>
#include <chrono>
#include <deque>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "runtime/game3d/collision_set.hpp"
#include "runtime/game3d/model.hpp"
#include "runtime/game3d/particle.hpp"
#include "runtime/game3d/terrain.hpp"
#include "runtime/interp.hpp"
#include "zunt/raster/draw_cmd.hpp"

namespace zunt::game3d {

using Texture = std::shared_ptr<const raster::GameTexture>;

// A ripple on the water plane, aged from its creation on the monotonic clock.
struct Ripple {
    std::chrono::steady_clock::time_point born;
    float x, z;
    float amplitude, speed, wavelength, life;
};

inline constexpr std::size_t kMaxRipples = 12;

struct Game3dState : ComponentRecord {
    static constexpr Component kSlot = Component::Game3d;
    std::vector<Texture> textures;          // id = index
    std::vector<MeshModel> models;          // id = index
    std::vector<CollisionSet> collisions;   // id = index
    std::deque<Particle> particles;         // oldest first
    std::vector<Ripple> ripples;            // oldest first, at most kMaxRipples
    std::array<float, 4> hole{};            // centre x, y, z and radius; radius 0 is no hole
    Texture glow;                           // made on first use and kept
    std::uint64_t random_state = 0x9E3779B97F4A7C15ull;  // the particles' generator
    std::size_t particle_limit = 6000;
    std::shared_ptr<TerrainJobs> terrain = std::make_shared<TerrainJobs>();  // shared with workers
    bool ripple_animation = false;  // ripples age and reach the renderer only while set
};

inline Game3dState& game3d_of(Interp& st) {
    return record_of<Game3dState>(st);
}

}  // namespace zunt::game3d
