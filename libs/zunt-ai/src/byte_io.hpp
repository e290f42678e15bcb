#pragma once
// Little-endian 32-bit fields and f32 vectors for the network and model files.

#include <bit>
#include <cstdint>
#include <vector>

namespace zunt::ai {

inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

inline std::uint32_t get_u32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline void put_floats(std::vector<std::uint8_t>& out, const std::vector<float>& values) {
    for (float v : values) put_u32(out, std::bit_cast<std::uint32_t>(v));
}

// Fills `values` from 4 x values.size() bytes at p.
inline void get_floats(const std::uint8_t* p, std::vector<float>& values) {
    for (float& v : values) {
        v = std::bit_cast<float>(get_u32(p));
        p += 4;
    }
}

}  // namespace zunt::ai
