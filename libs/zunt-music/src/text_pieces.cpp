// White space over UTF-8 and the decimal readers of the music texts.
#include "text_pieces.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace zunt::music {

namespace {

// Unicode's White_Space property.
bool is_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The bytes after the first in a UTF-8 sequence have 10 as their top two bits.
bool is_continuation(unsigned char b) noexcept {
    return (b & 0xC0) == 0x80;
}

// The code point of a well-formed sequence of `n` bytes at `p`, or none.
std::optional<char32_t> decode(const unsigned char* p, std::size_t n) noexcept {
    if (n == 1) return p[0] < 0x80 ? std::optional<char32_t>(p[0]) : std::nullopt;
    char32_t c = 0;
    // 0xC0 and 0xC1 are left out because they could only begin an overlong form of an ASCII
    // character.
    if (n == 2 && p[0] >= 0xC2 && p[0] < 0xE0) c = p[0] & 0x1F;
    else if (n == 3 && (p[0] & 0xF0) == 0xE0) c = p[0] & 0x0F;
    else return std::nullopt;  // no white space lies beyond three bytes
    for (std::size_t i = 1; i < n; ++i) {
        if (!is_continuation(p[i])) return std::nullopt;
        // Each further byte adds six bits: E3 80 80 starts as 3 and becomes 0x3000, the
        // ideographic space.
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Anything below 0x800 fits in two bytes, so three bytes for it are an overlong form and not
    // well formed.
    if (n == 3 && c < 0x800) return std::nullopt;
    return c;
}

// The length of the white space character that starts `s`, or 0.
std::size_t space_at_start(std::string_view s) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
        // The first byte fits one length only, so the first length that decodes settles the
        // answer. Malformed bytes decode at none and count as no space.
        if (auto c = decode(p, n)) return is_space(*c) ? n : 0;
    }
    return 0;
}

// The length of the white space character that ends `s`, or 0.
std::size_t space_at_end(std::string_view s) noexcept {
    const auto* end = reinterpret_cast<const unsigned char*>(s.data()) + s.size();
    for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
        // Steps back over continuation bytes to the one that starts the character. At three bytes
        // the search stops, and decode refuses the sequence if it still begins with a continuation
        // byte.
        if (n < 3 && is_continuation(end[-static_cast<std::ptrdiff_t>(n)])) continue;
        auto c = decode(end - n, n);
        return c && is_space(*c) ? n : 0;
    }
    return 0;
}

template <class F>
std::optional<F> parse_float(std::string_view s) noexcept {
    // from_chars takes no leading plus, so one is removed here. It stays before a second sign,
    // which makes "+-1" and "++1" fail instead of reading as a number.
    if (s.size() >= 2 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    F value{};
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, value);
    // The whole text has to be used up: "0.5x" is no number, not 0.5.
    if (ptr != end) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // The exponent decides between an infinity and a zero.
        const std::string text(s);
        // from_chars leaves `value` unset when the number is out of range, whereas strtof gives an
        // infinity for "1e999" and 0 for "1e-999". It needs a terminated string, hence the copy.
        if constexpr (sizeof(F) == sizeof(float)) return std::strtof(text.c_str(), nullptr);
        else return std::strtod(text.c_str(), nullptr);
    }
    if (ec != std::errc()) return std::nullopt;
    return value;
}

}  // namespace

std::string_view trim_start_space(std::string_view s) noexcept {
    while (std::size_t n = space_at_start(s)) s.remove_prefix(n);
    return s;
}

std::string_view trim_end_space(std::string_view s) noexcept {
    while (std::size_t n = space_at_end(s)) s.remove_suffix(n);
    return s;
}

// The pieces are views into the caller's text, which must outlive them. Runs of white space give
// no empty pieces, and blank text gives an empty list.
std::vector<std::string_view> split_space(std::string_view s) {
    std::vector<std::string_view> out;
    s = trim_start_space(s);
    while (!s.empty()) {
        // `s` never starts with white space here, so the piece takes at least one byte and the
        // loop moves on. Going byte by byte is fine, since no white space character is recognised
        // from its middle.
        std::size_t i = 0;
        while (i < s.size() && space_at_start(s.substr(i)) == 0) ++i;
        out.push_back(s.substr(0, i));
        s = trim_start_space(s.substr(i));
    }
    return out;
}

std::optional<float> parse_f32(std::string_view s) noexcept {
    return parse_float<float>(s);
}

std::optional<double> parse_f64(std::string_view s) noexcept {
    return parse_float<double>(s);
}

// Takes one optional plus and then digits only. A value over 64 bits gives none rather than the
// largest number.
std::optional<std::uint64_t> parse_u64(std::string_view s) noexcept {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty() || s[0] == '-' || s[0] == '+') return std::nullopt;
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Digits followed by anything else are refused, so "4.5" does not read as 4.
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<std::int32_t> parse_i32(std::string_view s) noexcept {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty() || s[0] == '+' || (s[0] == '-' && (s.size() == 1 || s[1] == '-' || s[1] == '+')))
        return std::nullopt;
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A value outside the 32-bit range is refused, not clamped: "2147483648" gives none.
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

}  // namespace zunt::music
