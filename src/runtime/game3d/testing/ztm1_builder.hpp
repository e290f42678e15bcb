#pragma once
// Builds ZTM1 files in memory for tests, fuzz seeds and benchmarks: groups of vertices and
// triangles written exactly as the reader expects them, and a closed cube.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zunt::game3d::testing {

struct GroupSpec {
    std::string name;
    std::vector<std::array<float, 8>> vertices;  // x y z u v nx ny nz
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

inline void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
inline void put_f32(std::string& out, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    put_u32(out, v);
}

inline std::string ztm1_bytes(const std::vector<GroupSpec>& groups) {
    std::string out = "ZTM1";
    put_u32(out, static_cast<std::uint32_t>(groups.size()));
    for (const GroupSpec& g : groups) {
        out.push_back(static_cast<char>(g.name.size()));
        out += g.name;
        put_u32(out, static_cast<std::uint32_t>(g.vertices.size()));
        put_u32(out, static_cast<std::uint32_t>(g.triangles.size()));
        for (const auto& v : g.vertices)
            for (float f : v) put_f32(out, f);
        for (const auto& t : g.triangles)
            for (std::uint32_t i : t) put_u32(out, i);
    }
    return out;
}

// A closed cube of side 2 around the origin: 8 corners, 12 triangles wound outwards, normals
// pointing away from the centre.
inline GroupSpec cube_group(std::string name) {
    GroupSpec g{std::move(name), {}, {}};
    for (int i = 0; i < 8; ++i) {
        const float x = (i & 1) ? 1.0f : -1.0f, y = (i & 2) ? 1.0f : -1.0f,
                    z = (i & 4) ? 1.0f : -1.0f;
        g.vertices.push_back({x, y, z, (i & 1) ? 1.0f : 0.0f, (i & 2) ? 1.0f : 0.0f, x, y, z});
    }
    g.triangles = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                   {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    return g;
}

}  // namespace zunt::game3d::testing
