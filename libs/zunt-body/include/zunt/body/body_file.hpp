#pragma once
// The one writer of body files (projects, mesh and crease exports, body sound files): the bytes
// replace the file whole through a part file renamed over it, so a failed write leaves the former
// file as it was. Failures read "{path}: {system error text}".

#include <string>
#include <string_view>

#include "zunt/common/result.hpp"

namespace zunt::body {

enum class MakeFolders { no, yes };

// Writes `bytes` to `path`; with MakeFolders::yes the missing parent folders are made first (they
// stay when the write then fails).
Result<void> write_file_with_context(const std::string& path, std::string_view bytes,
                                     MakeFolders folders = MakeFolders::no);

}  // namespace zunt::body
