#pragma once
// UTF-8 decoding for the font code: texts are walked by Unicode scalar value, and glyph cache
// files that are not well-formed UTF-8 count as absent.

#include <string>
#include <string_view>

namespace zunt::fonts {

// The scalar values of the text; an ill-formed sequence gives U+FFFD.
std::u32string utf8_decode(std::string_view text);

// The first scalar value of the text, or `empty` for an empty text.
char32_t utf8_first(std::string_view text, char32_t empty);

bool utf8_valid(std::string_view text);

void utf8_append(std::string& out, char32_t c);

}  // namespace zunt::fonts
