#pragma once
// Small text helpers of the karaoke code: trimming Unicode white space off UTF-8 text without
// touching the bytes between (paths and lyric text pass through unchanged), and character counts.

#include <cstddef>
#include <string>
#include <string_view>

namespace zunt::daw {

// The byte length of the white-space character `s` begins with (Unicode's White_Space set), or 0.
constexpr std::size_t karaoke_white_prefix(std::string_view s) {
    if (s.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if ((b(0) >= 0x09 && b(0) <= 0x0D) || b(0) == 0x20) return 1;
    if (s.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (s.size() < 3) return 0;
    if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;
    if (b(0) == 0xE2 && b(1) == 0x80 &&
        ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
        return 3;
    if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;
    if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;
    return 0;
}

constexpr std::string_view karaoke_trim(std::string_view s) {
    while (const std::size_t n = karaoke_white_prefix(s)) s.remove_prefix(n);
    for (bool cut = true; cut && !s.empty();) {
        cut = false;
        for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
            if (karaoke_white_prefix(s.substr(s.size() - n)) == n) {
                s.remove_suffix(n);
                cut = true;
                break;
            }
        }
    }
    return s;
}

constexpr bool karaoke_blank(std::string_view s) {
    return karaoke_trim(s).empty();
}

// Characters of UTF-8 text: every byte that does not continue a sequence.
constexpr std::size_t karaoke_char_count(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// A text as one header line of a subtitle file: carriage returns and line feeds become spaces.
inline std::string karaoke_one_line(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

}  // namespace zunt::daw
