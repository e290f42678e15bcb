#pragma once
// Test fixtures for the crease, detail and listening tests and benchmarks: a flat square mesh in
// the x-z plane, grid fields around it, and seeded noise.

#include <cmath>
#include <functional>
#include <random>

#include "zunt/body/state.hpp"

namespace zunt::body::fixture {

// n × n vertices `spacing` apart on y = 0, centred on the origin, two triangles a cell, facing +y.
inline BodyMesh plane_mesh(std::uint32_t n, float spacing) {
    BodyMesh m;
    const float half = spacing * static_cast<float>(n - 1) / 2;
    for (std::uint32_t j = 0; j < n; ++j)
        for (std::uint32_t i = 0; i < n; ++i)
            m.positions.insert(m.positions.end(), {static_cast<float>(i) * spacing - half, 0.0f,
                                                   static_cast<float>(j) * spacing - half});
    for (std::uint32_t j = 0; j + 1 < n; ++j)
        for (std::uint32_t i = 0; i + 1 < n; ++i) {
            const std::uint32_t a = j * n + i, b = a + n, c = a + 1, d = b + 1;
            m.indices.insert(m.indices.end(), {a, b, c, c, b, d});
        }
    return m;
}

// A cube grid of `n` nodes a side, `h` apart, centred on the origin, with f at every node.
struct GridField {
    GridSpec grid;
    std::vector<float> values;
};
inline GridField grid_field(std::uint64_t n, float h,
                            const std::function<float(float, float, float)>& f) {
    GridField g;
    const float o = -h * static_cast<float>(n - 1) / 2;
    g.grid = {n, n, n, o, o, o, h};
    for (std::uint64_t z = 0; z < n; ++z)
        for (std::uint64_t y = 0; y < n; ++y)
            for (std::uint64_t x = 0; x < n; ++x)
                g.values.push_back(f(o + h * static_cast<float>(x), o + h * static_cast<float>(y),
                                     o + h * static_cast<float>(z)));
    return g;
}

// `n` samples of uniform noise in -1..1 from a seeded generator.
inline std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> v(n);
    for (float& x : v) x = d(gen);
    return v;
}

}  // namespace zunt::body::fixture
