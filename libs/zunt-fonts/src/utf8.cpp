// UTF-8 through ICU's macros, which follow the Unicode definition of well-formed sequences.
#include "utf8.hpp"

#include <unicode/utf8.h>

#include <cstdint>

namespace zunt::fonts {

std::u32string utf8_decode(std::string_view text) {
    std::u32string out;
    // Each decoded character uses up at least one byte, so the byte count is enough room.
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    // ICU's macros index with signed 32-bit integers, so the length must fit in one.
    const auto n = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT_OR_FFFD(s, i, n, c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

char32_t utf8_first(std::string_view text, char32_t empty) {
    // The macro reads the first byte without comparing i with n, so an empty text must leave
    // before it.
    if (text.empty()) return empty;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    UChar32 c;
    U8_NEXT_OR_FFFD(s, i, n, c);
    return static_cast<char32_t>(c);
}

bool utf8_valid(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < n) {
        UChar32 c;
        // This macro gives a negative value for an ill-formed sequence. The U+FFFD variant would
        // not do, since a text may properly contain that character.
        U8_NEXT(s, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

void utf8_append(std::string& out, char32_t c) {
    std::uint8_t buf[U8_MAX_LENGTH];
    std::int32_t len = 0;
    UBool error = false;
    U8_APPEND(buf, len, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
    // Surrogates and values above 0x10FFFF have no UTF-8 form; U+FFFD is appended in their place.
    if (error) {
        out += "\xEF\xBF\xBD";
        return;
    }
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
}

}  // namespace zunt::fonts
