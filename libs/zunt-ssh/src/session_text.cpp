#include "zunt/ssh/session_text.hpp"

#include <unicode/utf8.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "zunt/common/lossy_utf8.hpp"

namespace zunt::ssh {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_control(UChar32 c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Calls `out(code point, bytes)` for each character of the bytes; an invalid sequence comes as
// U+FFFD with the replacement's own bytes.
template <class Out>
void each_char(std::string_view bytes, Out out) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            out(UChar32{0xFFFD}, kReplacement);
        else
            out(c, bytes.substr(static_cast<std::size_t>(start),
                                static_cast<std::size_t>(i - start)));
    }
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) { return zunt::lossy_utf8(bytes); }

bool valid_utf8(std::string_view bytes) {
    // ICU's indices are 32-bit; no caller comes close (lines and outputs are capped far lower).
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t i = 0;
    while (i < length) {
        // Command output is mostly ASCII and may be large: eight bytes at a time.
        while (i + 8 <= length) {
            std::uint64_t word = 0;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080u) != 0) break;
            i += 8;
        }
        if (i >= length) break;
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::optional<std::string> channel_data_entry(std::string_view bytes) {
    std::string text = lossy_utf8(bytes);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    if (text.empty()) return std::nullopt;
    return text;
}

std::string event_user_name(std::string_view bytes) {
    // Only the start can reach the event: it holds at most kMaxEventUserBytes characters, and a
    // character is read from at most four bytes.
    bytes = bytes.substr(0, kMaxEventUserBytes * 4);
    std::string out;
    bool full = false;
    each_char(bytes, [&](UChar32 c, std::string_view piece) {
        if (full) return;
        if (is_control(c)) piece = kReplacement;
        if (out.size() + piece.size() > kMaxEventUserBytes) {
            full = true;
            return;
        }
        out += piece;
    });
    return out;
}

}  // namespace zunt::ssh
