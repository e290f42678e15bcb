#pragma once
// Character classes and small text helpers the lyric functions share. Text is worked on as code
// points; case mapping is Unicode's full mapping (a character may become several).

#include <string>
#include <string_view>
#include <vector>

namespace zunt::daw::lyrics {

// The white space lyric words are split at: Unicode's White_Space set.
constexpr bool is_white(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}
constexpr bool is_ascii_letter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// ASCII letters and every character from U+00AA up with the Alphabetic property.
bool is_letter(char32_t c);

constexpr bool is_hangul(char32_t c) {
    return (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x3130 && c <= 0x318F) ||
           (c >= 0x1100 && c <= 0x11FF);
}
constexpr bool is_kana(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF);
}
constexpr bool is_han(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF);
}
constexpr bool is_thai(char32_t c) {
    return c >= 0x0E00 && c <= 0x0E7F;
}
constexpr bool is_ipa_letter(char32_t c) {
    return (c >= 0x0250 && c <= 0x02AF) || (c >= 0x1D00 && c <= 0x1DBF);
}

std::u32string decode(std::string_view utf8);  // invalid bytes read as U+FFFD
std::string encode(std::u32string_view text);
std::u32string lower(std::u32string_view text);  // full Unicode lower case
std::string lower_utf8(std::string_view text);
// The non-empty runs between white space.
std::vector<std::u32string_view> white_words(std::u32string_view text);
std::u32string_view trim_white(std::u32string_view text);
// Every occurrence of `from` (not empty) replaced, left to right.
void replace_all(std::string& s, std::string_view from, std::string_view to);

}  // namespace zunt::daw::lyrics
