#pragma once
// UTF-8 decoding and encoding for the front end. Ill-formed input never stops the lexer: each byte
// that does not start a well-formed sequence decodes as U+FFFD on its own, so every step moves on.

#include <string>

namespace zunt {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the character at `p` (`p < end`) and sets `len` to the bytes it takes (1 to 4).
inline char32_t decode_utf8(const unsigned char* p, const unsigned char* end, int& len) {
    unsigned b0 = p[0];
    len = 1;
    if (b0 < 0x80) return b0;
    auto cont = [&](int i, unsigned lo = 0x80, unsigned hi = 0xBF) {
        return end - p > i && p[i] >= lo && p[i] <= hi;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (cont(1)) {
            len = 2;
            return (b0 & 0x1F) << 6 | (p[1] & 0x3F);
        }
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        // E0 would be overlong below A0; ED above 9F would be a surrogate.
        unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
        if (cont(1, lo, hi) && cont(2)) {
            len = 3;
            return (b0 & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        // F0 would be overlong below 90; F4 above 8F would pass U+10FFFF.
        unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (cont(1, lo, hi) && cont(2) && cont(3)) {
            len = 4;
            return (b0 & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
        }
    }
    return kReplacementChar;
}

inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace zunt
