/*
 * Cuts, trims and lower-cases text from outside the program, one code point at a time where
 * Unicode white space matters. Trimming and splitting share a single forward decoder and a single
 * white-space test, so they agree on what a blank is. Both return views into the caller's text,
 * which must outlive them, while lower-casing, quoted reading and number printing return new
 * strings.
 */
#include "theory/theory_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>

#include "zunt/common/unicode_text.hpp"

namespace zunt::daw {
namespace {

// The code point that begins at `at` and the byte after it; a byte that begins no valid UTF-8
// sequence reads as a negative code point of one byte.
UChar32 theory_next_char(std::string_view s, std::size_t& at) {
    // Needs `at < s.size()`, because the macro reads the first byte before it checks the length.
    auto i = static_cast<std::int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(s.data(), i, static_cast<std::int32_t>(s.size()), c);
    at = static_cast<std::size_t>(i);
    return c;
}

bool theory_space(UChar32 c) {
    // Malformed bytes arrive negative and count as content, so trimming and splitting keep them.
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

}  // namespace

std::string_view theory_trim(std::string_view text) {
    // One forward walk (the program binds ICU's backward UTF-8 reader nowhere else).
    std::size_t begin = text.size();
    // `begin` settles on the first non-blank and `end` moves past each later one: " a b " gives 1
    // and 4, hence "a b". With blanks only, `begin` stays at the size and `end` at 0, which yields
    // the empty view.
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t here = at;
        if (theory_space(theory_next_char(text, at))) continue;
        begin = std::min(begin, here);
        end = at;
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

std::string theory_lower(std::string_view text) {
    return unicode_lower(text);
}

std::string theory_word(std::string_view text) {
    return unicode_lower(theory_trim(text));
}

std::string_view strip_chars(std::string_view text, std::string_view chars) {
    const std::size_t begin = text.find_first_not_of(chars);
    if (begin == std::string_view::npos) return {};
    // Cannot fail here, as the first search already found a byte to keep.
    const std::size_t end = text.find_last_not_of(chars);
    return text.substr(begin, end - begin + 1);
}

std::vector<std::string_view> split_words(std::string_view text, std::string_view ascii,
                                          bool en_dash) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t here = at;
        const UChar32 c = theory_next_char(text, at);
        // The 0x80 bound must precede the narrowing to `char`: U+012D would otherwise shrink to
        // 0x2D and match "-".
        const bool separator =
            (c >= 0 && c < 0x80 && ascii.find(static_cast<char>(c)) != std::string_view::npos) ||
            (en_dash && c == 0x2013) || theory_space(c);
        if (!separator) continue;
        // In "C->G" the ">" begins right where the last cut ended, so no empty piece is stored.
        if (here > start) words.push_back(text.substr(start, here - start));
        start = at;
    }
    if (text.size() > start) words.push_back(text.substr(start));
    return words;
}

std::vector<std::string_view> description_words(std::string_view text) {
    return split_words(text, "->|", true);
}

std::string quoted_text_read(std::string_view text, std::size_t& position) {
    std::string out;
    std::size_t i = position + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            position = i + 1;
            return out;
        }
        if (c == '\\' && i + 1 < text.size()) {
            out.push_back(text[i + 1]);
            i += 2;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    position = text.size();
    return out;
}

std::string whole_text(std::uint64_t n) {
    // The largest 64-bit value has 20 digits, so the conversion always fits; it writes no
    // terminator, hence the end pointer below.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

}  // namespace zunt::daw
