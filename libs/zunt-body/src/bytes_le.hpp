#pragma once
// Little-endian byte appends for the binary mesh files, whatever the machine's own order.

#include <bit>
#include <cstdint>
#include <string>

namespace zunt::body {

inline void put_u32(std::string& out, std::uint32_t v) {
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    out.append(b, 4);
}

inline void put_f32(std::string& out, float f) {
    put_u32(out, std::bit_cast<std::uint32_t>(f));
}

}  // namespace zunt::body
