// Lyric text cut into sung words and written in IPA, the script a text is written in, and the
// scripts by name.
#include <unicode/uchar.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/blank_trim.hpp"
#include "lyrics/lyric_text.hpp"
#include "lyrics/lyrics.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

using lyrics::decode;
using lyrics::encode;

// The values repeat LyricScript's. part_ipa's range check relies on kIpa being the lowest and
// kThai the highest.
constexpr LyricScriptCode kIpa = 1, kLatin = 2, kChinese = 3, kKorean = 4, kJapanese = 5, kThai = 6;

bool white(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

// Characters of the phonetic alphabet and its tie bars.
bool phonetic(char32_t c) {
    // The range runs on to U+02FF, past is_ipa_letter's, so the length mark ː and the stress marks
    // count as phonetic too.
    return (c >= 0x1D00 && c <= 0x1DBF) || (c >= 0x0250 && c <= 0x02FF) || c == 0x035C ||
           c == 0x0361;
}

// Pinyin with a tone number: letters (ü among them) and a final digit 1 to 5.
bool toned_pinyin(std::u32string_view s) {
    while (!s.empty() && white(s.front())) s.remove_prefix(1);
    while (!s.empty() && white(s.back())) s.remove_suffix(1);
    // At least one letter must precede the digit: "n3" passes, "3" doesn't. An inner blank, as in
    // "ni 3", fails the letter test below.
    if (s.size() < 2 || s.back() < U'1' || s.back() > U'5') return false;
    for (char32_t c : s.substr(0, s.size() - 1))
        if (!lyrics::is_ascii_letter(c) && c != 0xFC) return false;
    return true;
}

std::string part_ipa(const std::string& part, LyricScriptCode script) {
    // Script 0, or a code out of range, is settled for each part alone, so one word may mix
    // scripts: "한-かな" goes through the Korean and then the kana converter.
    if (script < kIpa || script > kThai) script = lyric_script_of_text(part);
    switch (script) {
        case kLatin: return latin_to_ipa(part);
        case kChinese: return chinese_to_ipa(part);
        case kKorean: return korean_to_ipa(part);
        case kJapanese: return kana_to_ipa(part);
        case kThai: return thai_to_ipa(part);
        default: return part;  // IPA as written
    }
}

}  // namespace

LyricScriptCode lyric_script_of_text(std::string_view text) {
    const std::u32string s = decode(text);
    bool seen_phonetic = false;
    // The first character that names a script decides, so "東京へ" is Chinese despite its kana.
    // Phonetic letters are only remembered, because a later Hangul character must still win: "ə한"
    // is Korean.
    for (char32_t c : s) {
        if (lyrics::is_hangul(c)) return kKorean;
        if (lyrics::is_kana(c) || (c >= 0xFF66 && c <= 0xFF9F)) return kJapanese;
        if (lyrics::is_han(c)) return kChinese;
        if (lyrics::is_thai(c)) return kThai;
        seen_phonetic = seen_phonetic || phonetic(c);
    }
    if (seen_phonetic) return kIpa;
    return toned_pinyin(s) ? kChinese : kLatin;
}

std::vector<LyricWord> lyric_words(std::string_view text, LyricScriptCode script) {
    const std::u32string s = decode(text);
    std::vector<LyricWord> out;
    bool made = false;       // a word has been made
    bool continues = false;  // the next word continues the last one
    bool line_start = true;  // a line break came since the last word
    // Turns one raw word into an output entry and resets the flags for the next. An entry is added
    // even when nothing in it sounds, so the word keeps its place as "~".
    auto make = [&](std::u32string_view word) {
        LyricWord& w = out.emplace_back();
        for (const std::string& part : lyric_token_pieces(encode(word))) {
            std::string converted = part_ipa(part, script);
            // A silent part is skipped before the hyphen is added, so "la-!!!" gives "la" and not
            // "la-".
            if (converted.empty()) continue;
            if (!w.ipa.empty()) {
                w.ipa += '-';
                w.written += '-';
            }
            w.ipa += converted;
            w.written += part;
        }
        // One "~" serves both cases, so a silent word that also continues the last isn't marked
        // twice.
        if (continues || w.ipa.empty()) w.ipa.insert(0, 1, '~');
        w.line_start = line_start;
        made = true;
        continues = false;
        line_start = false;
    };
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = s[i];
        if (white(c) || c == U']') {
            line_start = line_start || c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029;
            ++i;
            continue;
        }
        if (c == U'[') {
            // Without a closing bracket the word runs to the end of the text; i then passes the
            // size and the loop stops. Inside brackets blanks don't part words: "[x y]" is one.
            std::size_t end = i + 1;
            while (end < s.size() && s[end] != U']') ++end;
            make(std::u32string_view(s).substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        std::size_t end = i;
        while (end < s.size() && !white(s[end]) && s[end] != U'[' && s[end] != U']') ++end;
        std::u32string_view run = std::u32string_view(s).substr(i, end - i);
        i = end;
        if (run == U"-" || run == U"_" || run == U"~") {
            // A lone mark makes no word of its own, it only ties the next one on: "a - b" gives
            // "a", "~b". Before the first word there is nothing to continue, so `made` keeps "- a"
            // as plain "a".
            continues = continues || made;
            continue;
        }
        // Both ends are noted before the hyphens are stripped, because they act on different
        // words: a leading one ties this word to the last, a trailing one ties the next word to
        // this.
        const bool leading = run.front() == U'-', trailing = run.back() == U'-';
        while (!run.empty() && run.front() == U'-') run.remove_prefix(1);
        while (!run.empty() && run.back() == U'-') run.remove_suffix(1);
        continues = continues || (leading && made);
        // The run was hyphens only, such as "--", and acts like a lone "-".
        if (run.empty()) {
            continues = continues || (trailing && made);
            continue;
        }
        make(run);
        // Must follow make, which clears the flag: in "a- b" this is what turns "b" into "~b".
        continues = trailing;
    }
    return out;
}

std::vector<std::string> lyric_ipa_words(std::string_view text, LyricScriptCode script) {
    std::vector<std::string> out;
    for (LyricWord& w : lyric_words(text, script)) out.push_back(std::move(w.ipa));
    return out;
}

LyricScript lyric_script_from_name(std::string_view name) {
    // Keys are lower case and matched whole against the trimmed, lower-cased name, so "ja pan"
    // isn't "ja". The empty key gives the same None as an unknown word.
    static constexpr std::array<std::pair<std::string_view, LyricScript>, 18> kWords = {{
        {"ipa", LyricScript::Ipa},
        {"latin", LyricScript::Latin},
        {"romaji", LyricScript::Latin},
        {"solfege", LyricScript::Latin},
        {"phonetic", LyricScript::Latin},
        {"zh", LyricScript::Chinese},
        {"chinese", LyricScript::Chinese},
        {"pinyin", LyricScript::Chinese},
        {"mandarin", LyricScript::Chinese},
        {"ko", LyricScript::Korean},
        {"korean", LyricScript::Korean},
        {"hangul", LyricScript::Korean},
        {"ja", LyricScript::Japanese},
        {"kana", LyricScript::Japanese},
        {"japanese", LyricScript::Japanese},
        {"th", LyricScript::Thai},
        {"thai", LyricScript::Thai},
        {"", LyricScript::None},
    }};
    const std::string word = ascii_lower(blank_trimmed(name));
    for (const auto& [w, script] : kWords)
        if (w == word) return script;
    return LyricScript::None;
}

}  // namespace zunt::daw
