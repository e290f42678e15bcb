#pragma once
// The one writer of body files (projects, mesh and crease exports, body sound files): the bytes
// replace the file whole through a part file renamed over it, so a failed write leaves the former
// file as it was. Every writer makes the missing folders of its path first, so a script can write
// a mesh, a sound file or a project into "out/" alike. Failures read "{path}: {system error
// text}".

#include <string>
#include <string_view>

#include "zunt/common/result.hpp"

namespace zunt::body {

// Writes `bytes` to `path` after making its missing parent folders (they stay when the write
// then fails).
Result<void> write_file_with_context(const std::string& path, std::string_view bytes);

}  // namespace zunt::body
