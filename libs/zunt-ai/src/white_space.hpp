#pragma once
// Unicode White_Space in UTF-8 text, for the names and descriptions scripts pass to the networks
// and trees: a malformed sequence is never white space.

#include <cstddef>
#include <string_view>

namespace zunt::ai {

// The byte length of the white-space character starting at p, or 0 when none starts there.
std::size_t white_space_at(std::string_view s, std::size_t p);
// The length of the white-space character that ends the text, or 0.
std::size_t white_space_before_end(std::string_view s);
std::string_view trim_white_space(std::string_view s);

}  // namespace zunt::ai
