/*
 * Recognises white space by decoding one UTF-8 character at a time, and trims a view with it. The
 * search from the end tries each possible start and reuses the forward decoder.
 */
#include "white_space.hpp"

namespace zunt::ai {

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

// Needs p < s.size(), since the lead byte is read unchecked. For E3 80 80 the lead gives 3, and
// two six-bit steps make 0x3000, so the result is 3.
std::size_t white_space_at(std::string_view s, std::size_t p) {
    const unsigned char lead = static_cast<unsigned char>(s[p]);
    if (lead < 0x80) return is_white_space(lead) ? 1 : 0;
    // Every white-space character past ASCII takes two or three bytes.
    const std::size_t len = lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC0 && lead < 0xE0 ? 2 : 0;
    if (len == 0 || s.size() - p < len) return 0;
    char32_t c = lead & (len == 2 ? 0x1F : 0x0F);
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char b = static_cast<unsigned char>(s[p + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    return is_white_space(c) ? len : 0;
}

std::size_t white_space_before_end(std::string_view s) {
    // The match must reach exactly to the end; a lone continuation byte gives 0, so the search
    // moves further back.
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len)
        if (white_space_at(s, s.size() - len) == len) return len;
    return 0;
}

std::string_view trim_white_space(std::string_view s) {
    while (!s.empty())
        if (std::size_t n = white_space_at(s, 0)) s.remove_prefix(n);
        else break;
    while (std::size_t n = white_space_before_end(s)) s.remove_suffix(n);
    return s;
}

}  // namespace zunt::ai
