// Hex and Base64 readers and writers.
#include "zunt/crypto/encoding.hpp"

#include <array>

namespace zunt::crypto {
namespace {

// Gives 0 to 15 for a digit of either case and -1 for anything else, so callers must test the sign
// before combining digits.
int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length in bytes of the Unicode white-space character that starts `s`, or 0.
std::size_t white_space_prefix(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
    if (s.size() >= 2 && c == 0xc2) {
        // In UTF-8, C2 85 is U+0085 and C2 A0 is the no-break space U+00A0.
        const auto d = static_cast<unsigned char>(s[1]);
        return d == 0x85 || d == 0xa0 ? 2 : 0;
    }
    if (s.size() < 3) return 0;
    const auto d = static_cast<unsigned char>(s[1]);
    const auto e = static_cast<unsigned char>(s[2]);
    if (c == 0xe1 && d == 0x9a && e == 0x80) return 3;  // U+1680
    // Covers U+2000 to U+200A, the separators U+2028 and U+2029, and U+202F.
    if (c == 0xe2 && d == 0x80 && (e <= 0x8a || e == 0xa8 || e == 0xa9 || e == 0xaf)) return 3;
    if (c == 0xe2 && d == 0x81 && e == 0x9f) return 3;  // U+205F
    if (c == 0xe3 && d == 0x80 && e == 0x80) return 3;  // U+3000
    return 0;
}

// The same at the end of `s`: the last character is found by skipping continuation bytes.
std::size_t white_space_suffix(std::string_view s) {
    // Steps back at most three bytes, the longest white-space form known above. The character
    // counts only if it fills the whole tail, and an empty string gives 0, which ends the callers'
    // trimming loops.
    std::size_t start = s.size();
    while (start > 0 && s.size() - start < 3) {
        --start;
        if ((static_cast<unsigned char>(s[start]) & 0xc0) != 0x80) break;
    }
    const std::string_view last = s.substr(start);
    return white_space_prefix(last) == last.size() ? last.size() : 0;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Reverse of the alphabet, built at compile time. Any byte outside it, "=" included, maps to -1,
// so a stray padding sign fails in decode_symbols.
constexpr std::array<std::int8_t, 256> kSymbolValue = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}();

// Decodes the symbols of `text` (no "=" in it); a final group of one symbol, or nonzero unused
// bits in the last symbol, fail.
std::optional<std::vector<std::uint8_t>> decode_symbols(std::string_view text) {
    // One leftover symbol carries 6 bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char ch : text) {
        const int v = kSymbolValue[static_cast<unsigned char>(ch)];
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        // At most 6 bits are left over from earlier symbols, so acc never holds more than 12. The
        // mask drops the bits just written, leaving only unused ones for the final check. "QQ"
        // gives 12 bits, writes 0x41 and leaves four zeros, whereas "QR" leaves 0001 and is
        // refused.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
            acc &= (1U << bits) - 1;
        }
    }
    if (acc != 0) return std::nullopt;
    return out;
}

}  // namespace

// A lenient reader that never reports failure: after trimming, it takes characters two at a time,
// skips pairs it can't read and ignores an odd last character. "4g41" gives the single byte 0x41.
// Callers that must reject bad input need hex_key32.
std::vector<std::uint8_t> hex_decode(std::string_view text) {
    while (const std::size_t n = white_space_prefix(text)) text.remove_prefix(n);
    while (const std::size_t n = white_space_suffix(text)) text.remove_suffix(n);
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = hex_digit(static_cast<unsigned char>(text[i]));
        const int lo = hex_digit(static_cast<unsigned char>(text[i + 1]));
        if (lo < 0) continue;
        if (hi >= 0) {
            out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        } else if (text[i] == '+') {
            out.push_back(static_cast<std::uint8_t>(lo));
        }
    }
    return out;
}

// Unlike hex_decode, this refuses the whole text if the trimmed length is not 64 or any character
// is not a hex digit, a plus sign included.
std::optional<std::array<std::uint8_t, 32>> hex_key32(std::string_view text) {
    while (const std::size_t n = white_space_prefix(text)) text.remove_prefix(n);
    while (const std::size_t n = white_space_suffix(text)) text.remove_suffix(n);
    if (text.size() != 64) return std::nullopt;
    std::array<std::uint8_t, 32> key;
    for (std::size_t i = 0; i < 32; ++i) {
        const int hi = hex_digit(static_cast<unsigned char>(text[2 * i]));
        const int lo = hex_digit(static_cast<unsigned char>(text[2 * i + 1]));
        if (hi < 0 || lo < 0) return std::nullopt;
        key[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return key;
}

std::string base64_encode(std::span<const std::uint8_t> bytes, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 63];
    }
    // One remaining byte gives two symbols and two of padding; two bytes give three symbols and
    // one. The byte 0x41 becomes v = 0x410000, whose top two groups are both 16, so the result is
    // "QQ==" or, unpadded, "QQ".
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) return out;
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    if (rest == 2) out += kAlphabet[(v >> 6) & 63];
    if (pad) out.append(3 - rest, '=');
    return out;
}

// The length must be a multiple of four with padding counted. At most two "=" are taken off the
// end, so a third stays in the text and fails as an unknown symbol. Empty text decodes to an empty
// vector, not to a failure.
std::optional<std::vector<std::uint8_t>> base64_decode_strict(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    return decode_symbols(text.substr(0, text.size() - padding));
}

// Padding is not optional here but refused, since "=" has no symbol value.
std::optional<std::vector<std::uint8_t>> base64_decode_unpadded(std::string_view text) {
    return decode_symbols(text);
}

}  // namespace zunt::crypto
