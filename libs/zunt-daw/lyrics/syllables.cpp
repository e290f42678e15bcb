// Syllable splitting: words by script class, Latin words by vowel groups and onset clusters,
// kana by morae, Hangul and Han one character a syllable, a Thai word one syllable.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "lyrics/lyric_tables.hpp"
#include "lyrics/lyric_text.hpp"
#include "lyrics/lyrics.hpp"

namespace zunt::daw {

namespace {

using lyrics::decode;
using lyrics::encode;

// Chosen once per word and used by split_syllables to pick a branch. Latin is also the fallback
// for letters of no other class and for words without letters.
enum class WordClass { Latin, Hangul, Kana, Han, Thai, Ipa };

// Code 0 is compared directly in split_syllables, where a single IPA letter anywhere makes the
// whole word IPA.
constexpr LyricScriptCode kScriptIpa = 1, kScriptLatin = 2;

// Knows only plain lower-case letters, so callers lower the text first; an accented letter does
// not count as a vowel.
constexpr bool is_aeiou(char32_t c) {
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}
constexpr bool is_aeiouy(char32_t c) {
    return is_aeiou(c) || c == 'y';
}

// ASCII letters and Letters from U+00AA up.
bool is_word_letter(char32_t c) {
    return lyrics::is_ascii_letter(c) || (c >= 0xAA && lyrics::is_letter(c));
}

// The first letter decides for the whole word and leading punctuation is passed over. A mixed word
// thus follows its first letter, and the Hangul and Han branches then skip characters of other
// classes.
WordClass word_class(std::u32string_view word) {
    for (char32_t c : word) {
        if (!lyrics::is_letter(c)) continue;
        if (lyrics::is_hangul(c)) return WordClass::Hangul;
        if (lyrics::is_kana(c)) return WordClass::Kana;
        if (lyrics::is_han(c)) return WordClass::Han;
        if (lyrics::is_thai(c)) return WordClass::Thai;
        if (lyrics::is_ipa_letter(c)) return WordClass::Ipa;
        return WordClass::Latin;
    }
    return WordClass::Latin;
}

// A syllable without a pronunciation is dropped. Entries that are meant to have none, the holds
// and the kana length mark, are therefore pushed directly by their callers.
void add_syllable(std::vector<LyricSyllable>& out, std::u32string_view text, std::string ipa) {
    if (!ipa.empty()) out.push_back({encode(text), std::move(ipa)});
}

// The default stands for u: the caller has already checked that the letter is one of the five
// vowels.
std::string_view long_vowel(char32_t v) {
    switch (v) {
        case 'a': return "ei";
        case 'e': return "i";
        case 'i': return "ai";
        case 'o': return "ou";
        default: return "ju";
    }
}

// The spelling of a lower-cased syllable rewritten towards its sound.
std::string latin_respell(std::u32string_view s) {
    const std::size_t n = s.size();
    // Handles a silent final e: the vowel before it takes its long sound and the e goes. "make"
    // has v = 1, so "m" + "ei" + "k" gives "meik".
    if (n >= 3 && s[n - 1] == 'e' && !is_aeiouy(s[n - 2])) {
        std::size_t v = n - 2;
        bool found = false;
        while (v > 0) {
            --v;
            if (is_aeiouy(s[v])) {
                found = true;
                break;
            }
        }
        // Requires a single vowel letter with exactly one consonant between it and the e. "dance"
        // fails on v + 3 == n, "raise" on its two vowels and "type" on the y; these go to the
        // respelling table instead.
        if (found && (v == 0 || !is_aeiouy(s[v - 1])) && v + 3 == n && is_aeiou(s[v])) {
            std::string out = encode(s.substr(0, v));
            out += long_vowel(s[v]);
            out += encode(s.substr(n - 2, 1));
            return respell_consonants(out);
        }
    }
    std::string out = encode(s);
    // Each row works on the result of the rows before it, so the table's order matters. The row's
    // pinyin field is the spelling searched for and ipa its replacement.
    for (const lyrics::PinyinRow& row : lyrics::kLatinRespellings)
        lyrics::replace_all(out, row.pinyin, row.ipa);
    return respell_consonants(out);
}

// Under the Latin script, pieces of up to three letters skip both the exceptions and the
// respelling. For others an exception must match the whole lower-cased piece and takes precedence
// over the rules; its replacement still passes through latin_to_ipa.
std::string latin_piece_ipa(std::u32string_view piece, LyricScriptCode script) {
    const std::u32string low = lyrics::lower(piece);
    if (script == kScriptLatin && low.size() <= 3) return latin_to_ipa(encode(low));
    const std::string low8 = encode(low);
    for (const lyrics::PinyinRow& row : lyrics::kLatinSyllableExceptions)
        if (row.pinyin == low8) return latin_to_ipa(row.ipa);
    return latin_to_ipa(latin_respell(low));
}

void latin_branch(std::vector<LyricSyllable>& out, std::u32string_view word,
                  LyricScriptCode script) {
    std::u32string clean;
    for (char32_t c : word)
        if (c == '-' || is_word_letter(c)) clean.push_back(c);
    std::vector<std::u32string> pieces;
    // Hyphens written in the word decide the cuts alone, and the vowel-group rules are used only
    // without them. Doubled or outer hyphens give no empty pieces.
    if (clean.find(U'-') != std::u32string::npos) {
        std::size_t start = 0;
        for (std::size_t i = 0; i <= clean.size(); ++i) {
            if (i < clean.size() && clean[i] != '-') continue;
            if (i > start) pieces.push_back(clean.substr(start, i - start));
            start = i + 1;
        }
    } else {
        for (const std::string& p : latin_word_syllables(encode(clean)))
            pieces.push_back(decode(p));
    }
    for (const std::u32string& piece : pieces)
        add_syllable(out, piece, latin_piece_ipa(piece, script));
}

void kana_branch(std::vector<LyricSyllable>& out, std::u32string_view word) {
    for (std::size_t i = 0; i < word.size();) {
        const char32_t c = word[i];
        // A small tsu gives no syllable of its own, while the length mark becomes an entry with an
        // empty pronunciation.
        if (c == U'っ' || c == U'ッ') {
            ++i;
            continue;
        }
        if (c == U'ー') {
            out.push_back({"ー", ""});
            ++i;
            continue;
        }
        // Starts after the current character, so even a small kana at the front forms a mora and
        // the loop always advances.
        std::size_t end = i + 1;
        while (end < word.size() && lyrics::kSmallKana.find(word[end]) != std::u32string_view::npos)
            ++end;
        const std::u32string_view mora = word.substr(i, end - i);
        add_syllable(out, mora, kana_to_ipa(encode(mora)));
        i = end;
    }
}

bool is_hold_word(std::u32string_view word) {
    return std::ranges::find(lyrics::kHoldWords, word) != lyrics::kHoldWords.end();
}

}  // namespace

// Expects lower-case text. The replacements apply anywhere, the last rules only at the start, and
// each sees the result of those before: "knight" loses gh to become "knit", then its k, leaving
// "nit".
std::string respell_consonants(std::string_view text) {
    std::string s(text);
    lyrics::replace_all(s, "ph", "f");
    lyrics::replace_all(s, "ck", "k");
    lyrics::replace_all(s, "gh", "");
    if (s.size() >= 2 && (s.starts_with("kn") || s.starts_with("wr"))) s.erase(0, 1);
    if (s.starts_with("wh")) s.erase(1, 1);
    return s;
}

std::vector<std::string> latin_word_syllables(std::string_view word) {
    const std::u32string written = decode(word);
    const std::u32string lowered = lyrics::lower(written);
    std::u32string w, a;
    for (char32_t c : lowered)
        if (is_word_letter(c)) w.push_back(c);
    for (char32_t c : written)
        if (is_word_letter(c)) a.push_back(c);
    // The cuts are computed on the lower-cased letters but applied to the written ones to keep
    // their case. If lowering changed the number of letters the positions would not match, so the
    // lower-cased text is cut instead.
    const std::u32string& letters = a.size() == w.size() ? a : w;
    const std::size_t n = w.size();
    if (n == 0) return {};
    if (n < 3) return {encode(letters)};

    std::vector<bool> vowel(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = w[i];
        const char32_t next = i + 1 < n ? w[i + 1] : 0;
        const bool last = i + 1 == n;
        // At the start of a word y and w are consonants, as in "yes".
        if (i == 0) {
            vowel[i] = is_aeiou(c);
        } else if (is_aeiou(c)) {
            vowel[i] = true;
        } else if (c == 'w') {
            // After a, e or o, a w belongs to the vowel unless another vowel follows: it does in
            // "down" but not in "power", which splits into "po" and "wer".
            const char32_t p = w[i - 1];
            vowel[i] = (p == 'a' || p == 'e' || p == 'o') && (last || !is_aeiouy(next));
        } else if (c == 'y') {
            // After a consonant y is a vowel, as in "happy". After i it is not, and after another
            // vowel only at the end or before a consonant: "day" stays one group while "player"
            // gives "pla" and "yer".
            const char32_t p = w[i - 1];
            if (p < 'a' || p > 'u')
                vowel[i] = true;
            else if (p == 'i')
                vowel[i] = false;
            else if (is_aeiou(p))
                vowel[i] = last || !is_aeiouy(next);
            else
                vowel[i] = true;
        }
    }
    // Each unbroken run of vowels is the core of one syllable. Computed afresh on each call,
    // because the flags change between the two uses.
    auto runs = [&] {
        std::vector<std::pair<std::size_t, std::size_t>> r;  // [start, end)
        for (std::size_t i = 0; i < n;) {
            if (!vowel[i]) {
                ++i;
                continue;
            }
            const std::size_t s = i;
            while (i < n && vowel[i]) ++i;
            r.emplace_back(s, i);
        }
        return r;
    };
    // Silent endings are considered only when another vowel group exists, so "the" keeps its only
    // vowel.
    if (runs().size() > 1) {
        const char32_t b1 = w[n - 2];
        const char32_t b2 = n >= 3 ? w[n - 3] : 0;
        auto in = [](char32_t c, std::u32string_view set) {
            return set.find(c) != std::u32string_view::npos;
        };
        // A final e is silent after a consonant, as in "make", but after l only if a vowel
        // precedes the l: "smile" loses it, "table" keeps it and gives "ta" and "ble".
        if (w[n - 1] == 'e' && (b1 < 'a' || b1 > 'y' || (!vowel[n - 2] && b1 != 'l') ||
                                (b1 == 'l' && is_aeiouy(b2)))) {
            vowel[n - 1] = false;
        } else if (w[n - 1] == 's' && w[n - 2] == 'e' && !in(b2, U"aceghijosuxyz")) {
            // The e of a final "es" is silent in "times" but sounds in "roses", where the letter
            // before it is in the set.
            vowel[n - 2] = false;
        } else if (w[n - 1] == 'd' && w[n - 2] == 'e' && !in(b2, U"adeiotuy") &&
                   (n == 3 || b2 != 'r' || (n >= 4 && is_aeiouy(w[n - 4])))) {
            // The e of a final "ed" is silent in "loved" and sounds in "wanted". After r it is
            // silent only if a vowel precedes the r: "scared" against "hundred".
            vowel[n - 2] = false;
        }
    }
    const auto groups = runs();
    if (groups.size() < 2) return {encode(letters)};
    std::vector<std::size_t> cuts;
    for (std::size_t g = 0; g + 1 < groups.size(); ++g) {
        const std::size_t from = groups[g].second, p = groups[g + 1].first;
        const std::u32string_view cluster = std::u32string_view(w).substr(from, p - from);
        static constexpr std::u32string_view kOnsets[] = {
            U"bl", U"br", U"cl", U"cr", U"dr", U"fl", U"fr", U"gl", U"gr", U"pl",
            U"pr", U"tr", U"tw", U"th", U"sh", U"ch", U"ph", U"wh", U"kn", U"wr"};
        // The next syllable takes the longest known onset of the consonants between two vowel
        // groups, otherwise just the last consonant: "instruct" is cut before "str", "hundred"
        // before "dr", "monster" before "t". The three-letter test comes first because "str" also
        // ends in the listed "tr".
        if (cluster.size() >= 3 && (cluster.ends_with(U"thr") || cluster.ends_with(U"str")))
            cuts.push_back(p - 3);
        else if (cluster.size() >= 2 &&
                 std::ranges::find(kOnsets, cluster.substr(cluster.size() - 2)) !=
                     std::end(kOnsets))
            cuts.push_back(p - 2);
        else
            cuts.push_back(p - 1);
    }
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The word's end serves as the last cut, so the remainder becomes a piece and the pieces
    // joined give back all the letters.
    cuts.push_back(n);
    for (std::size_t cut : cuts) {
        if (cut > start)
            pieces.push_back(encode(std::u32string_view(letters).substr(start, cut - start)));
        start = std::max(start, cut);
    }
    return pieces;
}

// Words come out in text order, with no mark of where one ends. The script code matters only to
// IPA and Latin words; the other classes are handled the same under every code but the IPA one.
std::vector<LyricSyllable> split_syllables(std::string_view text, LyricScriptCode script) {
    const std::u32string s = decode(text);
    std::vector<LyricSyllable> out;
    for (std::u32string_view word : lyrics::white_words(s)) {
        // Checked before classification, since a hold is not spoken text; it has an empty
        // pronunciation.
        if (is_hold_word(word)) {
            out.push_back({"~", ""});
            continue;
        }
        const WordClass cls = word_class(word);
        WordClass branch = cls;
        if (script == kScriptIpa) {
            branch = WordClass::Ipa;
        } else if (script == 0) {
            if (std::ranges::any_of(word, lyrics::is_ipa_letter)) branch = WordClass::Ipa;
        } else if (cls == WordClass::Ipa) {
            // With a script set to anything but IPA or 0, a word led by an IPA letter is read as
            // ordinary Latin spelling.
            branch = WordClass::Latin;
        }
        switch (branch) {
            case WordClass::Ipa: {
                // IPA text is already a pronunciation, so a piece serves as both text and sound;
                // only hyphens divide it.
                std::size_t start = 0;
                for (std::size_t i = 0; i <= word.size(); ++i) {
                    if (i < word.size() && word[i] != '-') continue;
                    if (i > start) {
                        const std::string piece = encode(word.substr(start, i - start));
                        out.push_back({piece, piece});
                    }
                    start = i + 1;
                }
                break;
            }
            case WordClass::Hangul:
                // Each character is converted alone, so its neighbours have no influence on its
                // pronunciation.
                for (std::size_t i = 0; i < word.size(); ++i)
                    if (lyrics::is_hangul(word[i]))
                        add_syllable(out, word.substr(i, 1),
                                     korean_to_ipa(encode(word.substr(i, 1))));
                break;
            case WordClass::Han:
                for (std::size_t i = 0; i < word.size(); ++i)
                    if (lyrics::is_han(word[i]))
                        add_syllable(out, word.substr(i, 1),
                                     chinese_to_ipa(encode(word.substr(i, 1))));
                break;
            case WordClass::Kana: kana_branch(out, word); break;
            case WordClass::Thai: add_syllable(out, word, thai_to_ipa(encode(word))); break;
            case WordClass::Latin: latin_branch(out, word, script); break;
        }
    }
    return out;
}

}  // namespace zunt::daw
