// US keyboard layout for typed text.
#include "zunt/fonts/text_input.hpp"

#include <string_view>

#include "platform/window/window.hpp"

namespace zunt::fonts {
namespace {

namespace key = platform::key;

// Characters of the keys Apostrophe .. Slash, plain and shifted.
constexpr std::string_view kPunctPlain = "'`\\,=[-.];/";
// Indexed like the plain string, by distance from the Apostrophe key, so both need one character
// for each key code up to Slash, in the same order.
constexpr std::string_view kPunctShift = "\"~|<+{_>}:?";
constexpr std::string_view kDigitShift = ")!@#$%^&*(";

// UTF-8 bytes after the first of a character have the form 10xxxxxx.
bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) n += !continuation(c);
    return n;
}

// Drops the trailing continuation bytes and then the lead byte: from 78 C3 A9 it removes A9 and
// C3, leaving "x".
void pop_char(std::string& s) {
    while (!s.empty() && continuation(s.back())) s.pop_back();
    if (!s.empty()) s.pop_back();
}

}  // namespace

std::optional<char> key_to_char(int k, bool shift) {
    if (k >= key::kDigit0 && k < key::kDigit0 + 10)
        return shift ? kDigitShift[k - key::kDigit0] : static_cast<char>('0' + k - key::kDigit0);
    if (k >= key::kA && k < key::kA + 26)
        return static_cast<char>((shift ? 'A' : 'a') + k - key::kA);
    if (k >= key::kApostrophe && k <= key::kSlash)
        return (shift ? kPunctShift : kPunctPlain)[k - key::kApostrophe];
    if (k == key::kSpace) return ' ';
    return std::nullopt;
}

void text_input_apply(std::string& text, std::span<const int> keys, bool shift, bool blocked) {
    // The limit counts characters, so a two-byte character uses one place.
    std::size_t count = char_count(text);
    for (int k : keys) {
        // Backspace is handled before the blocked test and the limit test, so it works in a
        // blocked or full text.
        if (k == key::kBackspace) {
            if (!text.empty()) {
                pop_char(text);
                --count;
            }
            continue;
        }
        if (blocked) continue;
        const auto c = key_to_char(k, shift);
        // A key without a character, or one that finds the text full, is skipped without ending
        // the loop, so a Backspace later in the same batch can still make room.
        if (!c || count >= kTextInputLimit) continue;
        text.push_back(*c);
        ++count;
    }
}

}  // namespace zunt::fonts
