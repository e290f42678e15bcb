#pragma once
// Reading a file whole into memory, for every reader that wants all of a file at once (scripts and
// modules, read_file, meshes, fonts, glyph cache files). One size limit holds for all of them, so
// an endless source (/dev/zero, a pipe that never closes) or a huge file fails instead of
// exhausting the memory; the limit is checked as the bytes arrive, since only a regular file
// knows its size beforehand. The failure is the errno value, so each caller words it its own way.

#include <cstddef>
#include <expected>
#include <string>

namespace zunt {

// 1 GiB: the largest file any reader takes, and the largest text the program builds.
inline constexpr std::size_t kWholeFileLimit = std::size_t{1} << 30;

// The file's bytes, or the errno value of the failure: the open's or the read's own (EISDIR for a
// folder), EFBIG past `limit` bytes, ENOMEM when the bytes do not fit in memory.
std::expected<std::string, int> read_whole_file(const std::string& path,
                                                std::size_t limit = kWholeFileLimit);

// The system's text for an errno value as reports show it, e.g. "Is a directory (os error 21)".
std::string os_error_text(int err);

}  // namespace zunt
