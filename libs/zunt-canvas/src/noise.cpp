// Hashed value noise, its fractal sum and the Voronoi seed points.
#include "zunt/canvas/noise.hpp"

#include "zunt/canvas/convert.hpp"

namespace zunt::canvas {
namespace {

constexpr std::uint32_t kRowStep = 1640531527u;

// Past this many octaves the sum no longer changes: the frequency has overflowed to infinity
// by octave 128 and the amplitude has underflowed to 0 by octave 150, after which every further
// term is NaN and so is the sum. Stopping here keeps a huge octave count from looping for ever
// while giving the same value.
constexpr std::uint32_t kOctavesThatMatter = 256;

}  // namespace

float noise_hash(std::uint32_t v) noexcept {
    const std::uint32_t w = (v ^ (v >> 16)) * 73244475u;
    return static_cast<float>(w ^ (w >> 16)) * 2.3283064e-10f;  // 2^-32
}

float value_noise(float x, float y, std::uint32_t seed) noexcept {
    const std::int32_t ix = floor_sat<std::int32_t>(x), iy = floor_sat<std::int32_t>(y);
    const std::uint32_t r =
        seed + static_cast<std::uint32_t>(ix) - static_cast<std::uint32_t>(iy) * kRowStep;
    const float h00 = noise_hash(r), h10 = noise_hash(r + 1);
    const float h01 = noise_hash(r - kRowStep), h11 = noise_hash(r - (kRowStep - 1));
    const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
    const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
    return (h00 - h10 - h01 + h11) * sx * sy + ((h01 - h00) * sy + ((h10 - h00) * sx + h00));
}

float fbm_noise(float x, float y, std::uint32_t octaves, std::uint32_t seed) noexcept {
    std::uint32_t s = seed * 1234567891u;
    float sum = 0.0f, amplitude = 0.5f, frequency = 1.0f;
    const std::uint32_t n = octaves < kOctavesThatMatter ? octaves : kOctavesThatMatter;
    for (std::uint32_t i = 0; i < n; ++i) {
        sum += amplitude * value_noise(frequency * x, frequency * y, s);
        amplitude *= 0.5f;
        frequency *= 2.0f;
        s += 1197563133u;
    }
    return sum;
}

std::pair<float, float> voronoi_seed_point(std::uint32_t seed, std::uint32_t k) noexcept {
    const std::uint32_t d = seed * 1234567891u;
    return {noise_hash(d + k), noise_hash(d + k - 962822370u)};
}

}  // namespace zunt::canvas
