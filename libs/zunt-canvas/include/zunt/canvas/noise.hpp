#pragma once
// Public interface: the hashed value noise behind `fbm` and the noise and Voronoi textures.
//
// Everything is integer hashing plus f32 arithmetic, with wrap-around 32-bit seeds, so a given
// seed paints the same picture on every machine.

#include <cstdint>
#include <utility>

namespace zunt::canvas {

// A 32-bit integer hash mapped to an f32 in [0, 1].
float noise_hash(std::uint32_t v) noexcept;

// Smoothly interpolated hash values at the integer lattice around (x, y).
float value_noise(float x, float y, std::uint32_t seed) noexcept;

// Fractal sum of value noise: amplitudes 1/2, 1/4, ... at frequencies 1, 2, 4, ...; 0 for
// 0 octaves, otherwise in [0, 1).
float fbm_noise(float x, float y, std::uint32_t octaves, std::uint32_t seed) noexcept;

// Point k of the Voronoi seed set for `seed`, inside the unit square.
std::pair<float, float> voronoi_seed_point(std::uint32_t seed, std::uint32_t k) noexcept;

}  // namespace zunt::canvas
