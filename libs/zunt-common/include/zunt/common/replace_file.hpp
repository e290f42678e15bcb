#pragma once
// Replacing a file whole, so that a failed write never leaves a truncated file behind: the bytes go
// to "<path>.part" beside the target, are flushed to the disk and renamed over the path. Every
// writer of documents and exports the user keeps uses this.

#include <cstddef>
#include <string>
#include <string_view>

#include "zunt/common/result.hpp"

namespace zunt {

// Writes all of `size` bytes to a descriptor, retrying short writes; false with errno set otherwise.
bool write_all(int fd, const char* data, std::size_t size);

// Fails on an empty path, a folder (the system's text for EISDIR) and an existing file that is not
// regular ("not a regular file"); a missing file or a regular one passes.
Result<void> check_replaceable(const std::string& path);

// Writes `bytes` to "<path>.part" (never through a symbolic link), flushes it to the disk and
// renames it over `path`; on failure the part file is removed and the old file stays. The system's
// error text alone on failure.
Result<void> replace_file_with(const std::string& path, std::string_view bytes);

// The same through the part file `part` (in the target's folder, so the rename stays on one file
// system), for writers that name their part files themselves.
Result<void> replace_file_via(const std::string& path, const std::string& part,
                              std::string_view bytes);

}  // namespace zunt
