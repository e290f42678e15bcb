#pragma once
// The model file of the glTF benchmarks: a wavy grid of 126 x 201 vertices (positions, normals,
// texture coordinates) and 50,000 triangles with 32-bit indices in one ".glb" with one scene,
// written once per process into the benchmark's temporary folder, so ours and the peer read the
// same bytes.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "temp_folder.hpp"
#include "zunt/physics/testing/gltf_fixture.hpp"

namespace zunt::bench {

// Two triangles per cell of a grid of nx x ny vertices stored row by row.
inline std::vector<std::uint32_t> grid_triangles(std::uint32_t nx, std::uint32_t ny) {
    std::vector<std::uint32_t> idx;
    for (std::uint32_t j = 0; j + 1 < ny; ++j)
        for (std::uint32_t i = 0; i + 1 < nx; ++i) {
            const std::uint32_t a = j * nx + i, b = a + 1, c = a + nx, d = c + 1;
            idx.insert(idx.end(), {a, b, c, b, d, c});
        }
    return idx;
}

inline const std::string& gltf_grid_file() {
    static const std::string path = [] {
        constexpr std::uint32_t nx = 126, ny = 201;
        std::vector<float> pos, normal, uv;
        for (std::uint32_t j = 0; j < ny; ++j)
            for (std::uint32_t i = 0; i < nx; ++i) {
                const float x = static_cast<float>(i) * 0.01f, y = static_cast<float>(j) * 0.01f;
                pos.insert(pos.end(), {x, y, 0.05f * std::sin(x * 9.0f + y * 5.0f)});
                normal.insert(normal.end(), {0.0f, 0.0f, 1.0f});
                uv.insert(uv.end(), {x, y});
            }
        const std::vector<std::uint32_t> idx = grid_triangles(nx, ny);
        physics::testing::GltfDoc doc;
        // A scene with one node showing the mesh: Assimp imports nothing without one.
        doc.rest = R"("scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)";
        const int p = doc.positions(pos);
        const int n = doc.floats(normal, "VEC3", 3);
        const int t = doc.floats(uv, "VEC2", 2);
        const int v = doc.view(idx);
        const int i = doc.accessor(fmt::format(
            R"("bufferView":{},"componentType":5125,"count":{},"type":"SCALAR")", v, idx.size()));
        doc.mesh(
            {fmt::format(
                R"({{"attributes":{{"POSITION":{},"NORMAL":{},"TEXCOORD_0":{}}},"indices":{}}})", p,
                n, t, i)},
            "Grid");
        const std::string file = (temp_folder("zunt-gltf-bench") / "grid.glb").string();
        std::ofstream(file, std::ios::binary) << doc.glb();
        return file;
    }();
    return path;
}

}  // namespace zunt::bench
