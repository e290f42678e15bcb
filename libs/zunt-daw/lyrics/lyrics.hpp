#pragma once
// Lyric text as the workstation sings it: phonemes by script (Latin letters and romanised text,
// kana, Hangul, Han characters and pinyin, Thai), the sung syllables of a lyric text, and the sung
// lines of lyric text pasted from a song sheet. Lyric fitting, karaoke, song generation and the
// lyric builtins all go through these functions.
//
// Every function is pure: it reads only its arguments, keeps no state and never fails. Text is
// UTF-8; bytes that are not valid UTF-8 read as U+FFFD. Converters return an empty text when
// nothing in their input is pronounceable. Work is linear in the text, and the Mandarin reading of
// a Han character is one read of a committed index table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::daw {

// One sung syllable: `text` as written ("~" for a hold, "ー" for a Japanese long-vowel mark) and
// `ipa`, its phonemes, empty only for those two.
struct LyricSyllable {
    std::string text;
    std::string ipa;
    bool operator==(const LyricSyllable&) const = default;
};

// Script codes of a lyric: 0 none (detected per word), 1 ipa, 2 latin, 3 chinese, 4 korean,
// 5 japanese, 6 thai.
using LyricScriptCode = std::uint8_t;
enum class LyricScript : LyricScriptCode {
    None = 0,
    Ipa = 1,
    Latin = 2,
    Chinese = 3,
    Korean = 4,
    Japanese = 5,
    Thai = 6
};
// "pinyin", "Hangul", "romaji", ... (blanks around dropped, case ignored); a word it does not
// know gives None.
LyricScript lyric_script_from_name(std::string_view name);

std::string latin_to_ipa(std::string_view text);
std::string kana_to_ipa(std::string_view text);     // morae joined with "-"
std::string korean_to_ipa(std::string_view text);   // syllable blocks joined with "-"
std::string chinese_to_ipa(std::string_view text);  // syllables joined with "-"
std::string pinyin_to_ipa(std::string_view syllable);
std::string thai_to_ipa(std::string_view text);  // syllables joined with "-"
// A lyric token split at "-", each piece trimmed of white space, empty pieces dropped.
std::vector<std::string> lyric_token_pieces(std::string_view token);

// The syllables of a whole lyric text in reading order; an empty or blank text gives none.
std::vector<LyricSyllable> split_syllables(std::string_view text, LyricScriptCode script);
// The syllables of one Latin word, as written.
std::vector<std::string> latin_word_syllables(std::string_view word);
// "ph" to "f", "ck" to "k", "gh" removed, a leading "kn"/"wr" loses its first letter, "wh" to "w".
std::string respell_consonants(std::string_view text);

// The script a text is written in, 1 to 6 (never 0): Hangul, kana, Han or Thai characters name
// it at once; else phonetic letters give ipa, a pinyin syllable with a tone number chinese, and
// anything else latin.
LyricScriptCode lyric_script_of_text(std::string_view text);
// The sung words of a lyric text, one IPA text each: words part at white space, "[...]" is one
// word with its blanks, "-" inside a word parts its syllables, and a word that continues the one
// before ("a- b", "a -b", "a - b") or has nothing to sing begins with "~". Script 0 detects the
// script of every part.
std::vector<std::string> lyric_ipa_words(std::string_view text, LyricScriptCode script);
// The same words with what is written of each: the pieces that sound, joined with "-", and
// whether the word is the text's first or follows a line break.
struct LyricWord {
    std::string ipa;
    std::string written;
    bool line_start = false;
    bool operator==(const LyricWord&) const = default;
};
std::vector<LyricWord> lyric_words(std::string_view text, LyricScriptCode script);

// Lyric text as pasted from a song sheet reduced to the lines that are sung: labels, chord lines,
// repeat marks and punctuation removed, words separated by single spaces.
std::vector<std::string> lyric_sung_lines(std::string_view text);

}  // namespace zunt::daw
