#pragma once
// The mesh file's layout ("ZMSH"), shared by the graphics mesh loader and the body's model reader,
// which word their failures each in their own way: a 16-byte header (the magic, a word no reader
// uses, the mesh size as a float, the triangle count) and 39-byte triangle records (three corners
// of three floats, then three colour bytes), all little-endian like the hosts we build for. The
// size check runs in 64 bits, so the largest claimed count cannot wrap it, and it runs before any
// reader allocates for the records.

#include <array>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>

namespace zunt {

enum class ZmshFault { bad_header, truncated };

struct ZmshRecords {
    static constexpr std::size_t kHeaderBytes = 16;
    static constexpr std::size_t kTriangleBytes = 39;

    std::span<const std::uint8_t> bytes;  // the whole file
    std::uint64_t count = 0;              // triangles, every record within `bytes`
    float h = 0;                          // the mesh size the graphics loader poses by

    const std::uint8_t* record(std::uint64_t t) const {
        return bytes.data() + kHeaderBytes + kTriangleBytes * t;
    }
    // Corner `c` (0..2) of triangle `t` as stored.
    std::array<float, 3> corner(std::uint64_t t, int c) const {
        std::array<float, 3> p;
        std::memcpy(p.data(), record(t) + 12 * c, sizeof p);
        return p;
    }
    // The triangle's three colour bytes (red, green, blue).
    const std::uint8_t* color(std::uint64_t t) const { return record(t) + 36; }
};

// The records of a mesh file, or why there are none: a file shorter than the header or without the
// magic, or one shorter than its count of records. Bytes after the last record are ignored.
inline std::expected<ZmshRecords, ZmshFault> zmsh_records(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < ZmshRecords::kHeaderBytes || std::memcmp(bytes.data(), "ZMSH", 4) != 0)
        return std::unexpected(ZmshFault::bad_header);
    ZmshRecords r{bytes, 0, 0};
    std::uint32_t count;
    std::memcpy(&count, bytes.data() + 12, sizeof count);
    std::memcpy(&r.h, bytes.data() + 8, sizeof r.h);
    r.count = count;
    if (static_cast<std::uint64_t>(bytes.size()) <
        ZmshRecords::kHeaderBytes + ZmshRecords::kTriangleBytes * r.count)
        return std::unexpected(ZmshFault::truncated);
    return r;
}

}  // namespace zunt
