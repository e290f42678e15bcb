#pragma once
// Unicode full case mapping of UTF-8 text, in the root locale (no Turkish dotless i and the like),
// so that a character may map to several ("ß" upper-cases to "SS").

#include <string>
#include <string_view>

namespace zunt {

std::string unicode_upper(std::string_view text);
std::string unicode_lower(std::string_view text);

}  // namespace zunt
