#pragma once
// The scene of the game layer's benchmarks: a wavy grid of 100,352 textured triangles filling
// most of a 1920x1080 view 5 to 6 units ahead of the camera, and a 256x256 checker texture; the
// same mesh for our renderer and for the OpenGL peer.

#include <cmath>
#include <cstdint>
#include <vector>

namespace zunt::bench {

inline constexpr int kGridSide = 225;  // vertices per side: 224 * 224 * 2 triangles
inline constexpr int kWidth = 1920, kHeight = 1080;

struct GridMesh {
    std::vector<float> xyz, uv, normal;  // 3, 2 and 3 floats per vertex
    std::vector<std::uint32_t> indices;  // 3 per triangle
};

inline GridMesh grid_mesh() {
    GridMesh m;
    for (int j = 0; j < kGridSide; ++j)
        for (int i = 0; i < kGridSide; ++i) {
            const float s = static_cast<float>(i) / (kGridSide - 1);
            const float t = static_cast<float>(j) / (kGridSide - 1);
            const float x = -8.0f + 16.0f * s, y = -4.5f + 9.0f * t;
            m.xyz.insert(m.xyz.end(), {x, y, 5.5f + 0.3f * std::sin(x) * std::cos(y)});
            m.uv.insert(m.uv.end(), {s * 8.0f, t * 8.0f});
            m.normal.insert(m.normal.end(), {0.0f, 0.0f, -1.0f});
        }
    for (int j = 0; j + 1 < kGridSide; ++j)
        for (int i = 0; i + 1 < kGridSide; ++i) {
            const std::uint32_t a = j * kGridSide + i, b = a + 1, c = a + kGridSide, d = c + 1;
            m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
        }
    return m;
}

// 0xAARRGGBB texels of an opaque 256x256 checker of 32-texel squares.
inline std::vector<std::uint32_t> checker_texels() {
    std::vector<std::uint32_t> t(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            t[y * 256 + x] = ((x / 32 + y / 32) % 2) ? 0xffe0c040u : 0xff3060a0u;
    return t;
}

}  // namespace zunt::bench
