#pragma once
// Little-endian integers and floats in byte lists, for the body's file formats (RIFF chunks, the
// mesh chunk header). Readers take a position the caller has checked against the length.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zunt::body {

inline void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline void put_f32(std::vector<std::uint8_t>& out, float v) {
    put_u32(out, std::bit_cast<std::uint32_t>(v));
}

inline std::uint32_t get_u32(std::span<const std::uint8_t> in, std::size_t at) {
    return std::uint32_t{in[at]} | std::uint32_t{in[at + 1]} << 8 |
           std::uint32_t{in[at + 2]} << 16 | std::uint32_t{in[at + 3]} << 24;
}

inline float get_f32(std::span<const std::uint8_t> in, std::size_t at) {
    return std::bit_cast<float>(get_u32(in, at));
}

}  // namespace zunt::body
