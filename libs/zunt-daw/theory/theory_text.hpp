#pragma once
// The text kit of the music theory: Unicode white space (ICU's White_Space property), trimming,
// lower-casing, the separators that cut progressions and descriptions into words, and the reader
// of one quoted text inside a language model's JSON-like answer. The theory reads words that
// users and language models write, so every reader here takes any bytes, invalid UTF-8 included,
// and never fails.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::daw {

// `text` without Unicode white space at either end.
std::string_view theory_trim(std::string_view text);
// `text` with A to Z lower-cased and every other byte as it is.
inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}
// Whether `word` is one of `words`.
inline bool is_any(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::ranges::find(words, word) != words.end();
}
// `text` lower-cased by Unicode's full case mapping in the root locale.
std::string theory_lower(std::string_view text);
// `text` trimmed, then lower-cased.
std::string theory_word(std::string_view text);
// `text` without the characters of `chars` at either end.
std::string_view strip_chars(std::string_view text, std::string_view chars);

// The pieces of `text` between separators, in order, without empty pieces. The separators are
// Unicode white space, the ASCII characters of `ascii`, and, when `en_dash` is set, U+2013.
std::vector<std::string_view> split_words(std::string_view text, std::string_view ascii,
                                          bool en_dash);

// The pieces of a part description between white space, "-", ">", "|" and "–".
std::vector<std::string_view> description_words(std::string_view text);

// The quoted text that opens at `text[position]` (a double quote): a backslash takes the byte
// after it as it is ("\n" gives "n", "\"" a quote that does not end the text) and a backslash at
// the very end stays. Leaves `position` just past the closing quote, or at the end of the text.
std::string quoted_text_read(std::string_view text, std::size_t& position);

// The text of a whole number.
std::string whole_text(std::uint64_t n);

// A float as an unsigned whole number: cut toward zero, negative and NaN read as 0, saturating.
inline std::uint64_t spec_whole(double x) {
    if (!(x > 0)) return 0;
    constexpr double kBeyond = 18446744073709551616.0;
    return x >= kBeyond ? ~std::uint64_t{0} : static_cast<std::uint64_t>(x);
}

// A float rounded to a whole number, halves away from zero, saturating; NaN reads as 0.
inline std::int64_t round_whole(double x) {
    const double r = std::round(x);
    if (!(r == r)) return 0;
    constexpr double kBeyond = 9223372036854775808.0;  // 2^63
    if (r >= kBeyond) return INT64_MAX;
    if (r < -kBeyond) return INT64_MIN;
    return static_cast<std::int64_t>(r);
}

}  // namespace zunt::daw
