#pragma once
// The server's host key seed file: 32 bytes as 64 hex digits. The file holds the secret the host
// key is made from, and its path comes from a script, so it is handled carefully. A missing file
// gets a new random seed, written to a temporary file created exclusively with mode 0600 inside
// folders made with mode 0700 and then linked into place (never replacing a file that appeared
// meanwhile). A file that exists is only read: when it is not a regular file, cannot be read or
// does not hold exactly 64 hex digits (white space around them allowed), the server does not
// start and the file stays as it was.

#include <array>
#include <cstdint>
#include <string>

#include "zunt/common/result.hpp"

namespace zunt::zunttp {

// The largest seed file read; a valid one has 64 bytes and a line end or two.
inline constexpr std::size_t kSeedFileLimit = 4096;

Result<std::array<std::uint8_t, 32>> load_or_create_seed(const std::string& path);

}  // namespace zunt::zunttp
