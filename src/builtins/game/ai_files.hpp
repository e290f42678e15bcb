#pragma once
// The whole-file writes and reads of the AI builtins' network, model and dialogue files: a write
// replaces the file and answers whether every byte reached it; a read takes only a regular file
// (never a device, a pipe or a folder: read_regular_file) and gives the bytes or nothing.

#include <cstdint>

#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zunt/common/whole_file.hpp"

namespace zunt {

// The largest network or model file read: far past any network whose layers keep within their
// size limit, and a bound on what /dev/zero or a huge file can make the reader hold.
inline constexpr std::size_t kAiFileLimit = std::size_t{256} << 20;

inline bool write_file_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// Calls parse with the file's bytes; nothing when the file cannot be read whole.
template <typename Parse>
auto parse_file_bytes(const std::string& path, Parse parse, std::size_t limit = kAiFileLimit)
    -> std::optional<decltype(parse(std::span<const std::uint8_t>()))> {
    auto bytes = read_regular_file(path, limit);
    if (!bytes) return std::nullopt;
    return parse(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

}  // namespace zunt
