#pragma once
// One particle of the game layer's effects: where it is, how it moves, how long it lives and how
// its size and colour change from birth to death. The list of them and their generator live in
// `Game3dState`; particles.hpp emits, steps and draws them.

#include <array>
#include <cstdint>

namespace zunt::game3d {

enum class ParticleKind : std::uint8_t { Glow = 0, Spark = 1, Sprite = 2 };

struct Particle {
    std::array<float, 3> pos{}, vel{};
    float life = 0.0f;      // seconds left
    float max_life = 0.001f;  // the life at birth, at least 0.001
    float start_size = 0.0f, end_size = 0.0f;
    std::uint32_t start_color = 0xffffff, end_color = 0xffffff;
    std::uint32_t texture = 0;  // sprites only
    float gravity_scale = 1.0f;
    float spin = 0.0f;  // radians per second, sprites only
    float alpha = 1.0f;
    std::uint8_t kind = 0;  // a ParticleKind; other values draw as glow
};

}  // namespace zunt::game3d
