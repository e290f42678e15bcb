// Character classes and text helpers of the lyrics area.

#include "lyrics/lyric_text.hpp"

#include <unicode/uchar.h>

#include "interchange/music_files.hpp"
#include "zunt/common/unicode_text.hpp"

namespace zunt::daw::lyrics {

bool is_letter(char32_t c) {
    if (c < 0x80) return is_ascii_letter(c);
    // U+00AA is the first alphabetic character beyond ASCII. The upper bound keeps values that
    // aren't code points from being cast to the signed UChar32.
    return c >= 0xAA && c <= 0x10FFFF &&
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

std::u32string decode(std::string_view utf8) {
    return utf8_code_points_lossy(utf8);
}

std::string encode(std::u32string_view text) {
    return utf8_from_code_points(text);
}

std::u32string lower(std::u32string_view text) {
    bool ascii = true;
    for (char32_t c : text) ascii = ascii && c < 0x80;
    // Full case mapping can change the number of characters, so this path builds a new text
    // instead of writing in place as the ASCII path does.
    if (!ascii) return decode(unicode_lower(encode(text)));
    std::u32string out(text);
    for (char32_t& c : out)
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    return out;
}

std::string lower_utf8(std::string_view text) {
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) return unicode_lower(text);
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

// The views point into the caller's text, which must outlive them.
std::vector<std::u32string_view> white_words(std::u32string_view text) {
    std::vector<std::u32string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_white(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_white(text[i])) ++i;
        // Trailing white space ends the inner loops with nothing collected; the test keeps an
        // empty word out.
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

std::u32string_view trim_white(std::u32string_view text) {
    std::size_t a = 0, b = text.size();
    while (a < b && is_white(text[a])) ++a;
    while (b > a && is_white(text[b - 1])) --b;
    return text.substr(a, b - a);
}

// The search resumes after the inserted text, so a `to` that contains `from` isn't replaced again.
// An empty `from` would match at each step and never end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = s.find(from, at)) != std::string::npos) {
        s.replace(at, from.size(), to);
        at += to.size();
    }
}

}  // namespace zunt::daw::lyrics
