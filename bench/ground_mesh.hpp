#pragma once
// The ground of the collision benchmarks: a rolling grid of 316 x 316 quads (199,712 triangles)
// over 2,000 x 2,000 units, and the origins of the rays that probe it; the same for our collision
// set and for the Bullet peer.

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace zunt::bench {

struct GroundMesh {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

inline GroundMesh ground_mesh() {
    GroundMesh g;
    constexpr int kSide = 317;
    constexpr float kStep = 2000.0f / (kSide - 1);
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j) {
            const float x = static_cast<float>(i) * kStep - 1000.0f;
            const float z = static_cast<float>(j) * kStep - 1000.0f;
            g.positions.push_back({x, 5.0f * std::sin(x * 0.01f) * std::cos(z * 0.013f), z});
        }
    for (std::uint32_t i = 0; i + 1 < kSide; ++i)
        for (std::uint32_t j = 0; j + 1 < kSide; ++j) {
            const std::uint32_t a = i * kSide + j, b = a + 1, c = a + kSide, d = c + 1;
            g.triangles.push_back({a, b, d});
            g.triangles.push_back({a, d, c});
        }
    return g;
}

// 1,024 ray origins at height `y` over the middle of the ground.
inline std::vector<std::array<float, 3>> ray_origins(float y) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> at(-900.0f, 900.0f);
    std::vector<std::array<float, 3>> origins(1024);
    for (auto& o : origins) o = {at(rng), y, at(rng)};
    return origins;
}

// The rays of both benchmarks: direction (not normalised) and length.
struct RayKind {
    std::array<float, 3> dir;
    float length;
    float origin_y;
};
inline constexpr RayKind kVertical50{{0, -1, 0}, 50, 25};
inline constexpr RayKind kHorizontal20{{1, 0, 0.3f}, 20, 2};
inline constexpr RayKind kLongDiagonal{{1, -0.05f, 1}, 1500, 2};

}  // namespace zunt::bench
