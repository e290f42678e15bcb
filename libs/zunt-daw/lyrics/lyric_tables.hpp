#pragma once
// The constant data of the lyric converters and the sung-line reader: letter maps, kana, jamo,
// pinyin and Thai tables, and the word lists, kept in lyric_tables.cpp one row per line so they
// read against their sources. Internal to the lyrics area.

#include <cstdint>
#include <span>
#include <string_view>

namespace zunt::daw::lyrics {

// A letter sequence of the Latin letter map that sounds the same wherever it stands.
struct LatinRow {
    std::u32string_view letters;
    std::string_view ipa;
};
// Three-letter rows first, then two-letter, then one-letter: the first match wins.
extern const std::span<const LatinRow> kLatinRows;

// Hiragana U+3041..U+3094 to its sound ("" for no sound of its own).
struct KanaRow {
    char32_t kana;
    std::string_view ipa;
};
extern const std::span<const KanaRow> kKanaRows;
// The small kana that join the kana before them into one mora.
inline constexpr std::u32string_view kSmallKana = U"ゃゅょャュョぁぃぅぇぉァィゥェォ";

// Hangul by the standard decomposition of a syllable block.
extern const std::span<const std::string_view> kHangulInitials;  // 19
extern const std::span<const std::string_view> kHangulVowels;    // 21
extern const std::span<const std::string_view> kHangulFinals;    // 28

// Pinyin: initials longest first, whole-syllable y and w forms, finals (v for ü).
struct PinyinRow {
    std::string_view pinyin;
    std::string_view ipa;
};
extern const std::span<const PinyinRow> kPinyinInitials;
extern const std::span<const PinyinRow> kPinyinYwForms;  // ipa holds the rewritten syllable
extern const std::span<const PinyinRow> kPinyinFinals;

// Thai consonants: the initial and final sound of each ("" for none).
struct ThaiRow {
    char32_t letter;
    std::string_view initial;
    std::string_view final;
};
extern const std::span<const ThaiRow> kThaiConsonants;

// Latin whole-syllable exceptions: the lower-cased syllable and its respelling.
extern const std::span<const PinyinRow> kLatinSyllableExceptions;
// Latin respelling: replacements of every occurrence, applied in order.
extern const std::span<const PinyinRow> kLatinRespellings;
// Whole words that hold the previous syllable.
extern const std::span<const std::u32string_view> kHoldWords;
// Words whose presence in a parenthesised group marks it as a direction, not sung text.
extern const std::span<const std::string_view> kGroupDirectionWords;
// Chord qualities consumed three letters at a time.
extern const std::span<const std::string_view> kChordQualities;

// The Mandarin reading (pinyin, tone number last) of a Han character, "" when it has none.
std::string_view mandarin_reading(char32_t c);

}  // namespace zunt::daw::lyrics
