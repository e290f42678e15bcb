#pragma once
// The check of a font file's sfnt header and table directory that runs before FreeType sees the
// bytes. Its error kinds are the texts users see, so they stay fixed whatever parser runs after it.

#include <string_view>

#include "zunt/common/result.hpp"

namespace zunt::fonts {

// Face 0 of the bytes: "UnknownMagic" for a file that is no sfnt font or collection,
// "FaceIndexOutOfBounds" for an empty collection, "NoHeadTable", "NoHheaTable", "NoMaxpTable" for
// a missing, truncated or unusable required table, "MalformedFont" for a truncated header or
// directory.
Result<void> sfnt_check(std::string_view data);

}  // namespace zunt::fonts
