// Phonemes by script: each converter walks code points and writes IPA letters from the tables of
// lyric_tables.cpp. Tones are not represented: tone digits, tone marks and Thai tone marks drop.

#include <array>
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

// Accented vowels and y do not count. The Latin rules use this to choose the sounds of c, y and
// "ny" and to tell doubled consonants from doubled vowels.
constexpr bool is_plain_vowel(char32_t c) {
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

// Empty parts are skipped, so a syllable without sound leaves no leading, trailing or double dash.
std::string join_dash(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += '-';
        out += p;
    }
    return out;
}

// --- Latin --------------------------------------------------------------------------------------

std::string latin_letters_to_ipa(std::u32string_view s) {
    // Expects lower-case input, as latin_to_ipa passes it. Each position tries in turn a doubled
    // consonant, a row of several letters, the rules for "ny", c and y, and last a row of one
    // letter.
    std::string out;
    const std::size_t n = s.size();
    // Reading past the end gives a space, which is neither a vowel nor a letter the rules look
    // for, so lookahead needs no bounds checks.
    auto at = [&](std::size_t i) -> char32_t { return i < n ? s[i] : U' '; };
    std::size_t i = 0;
    while (i < n) {
        const char32_t c = s[i];
        // A doubled consonant sounds once: in "hello" the first l is skipped and the second
        // converted. Doubled vowels stay whole so that a table row can match them.
        if (!is_plain_vowel(c) && at(i + 1) == c) {
            ++i;
            continue;
        }
        std::size_t used = 0;
        // The first matching row wins, so a longer spelling must stand before a shorter one that
        // begins it. substr stops at the end of the text, so a row that is too long just fails to
        // match.
        for (const lyrics::LatinRow& row : lyrics::kLatinRows) {
            if (row.letters.size() > 1 && s.substr(i, row.letters.size()) == row.letters) {
                out += row.ipa;
                used = row.letters.size();
                break;
            }
        }
        // "nya" starts with one sound, while in "any" no vowel follows the y, so n and y are
        // converted separately.
        if (used == 0 && c == 'n' && at(i + 1) == 'y' && is_plain_vowel(at(i + 2))) {
            out += "ɲ";
            used = 2;
        } else if (used == 0 && c == 'c') {
            // c is soft before e, i and y and hard elsewhere, including at the end. Spellings such
            // as a row for several letters have been tried before this.
            const char32_t d = at(i + 1);
            out += (d == 'e' || d == 'i' || d == 'y') ? "s" : "k";
            used = 1;
        } else if (used == 0 && c == 'y') {
            out += is_plain_vowel(at(i + 1)) ? "j" : "i";
            used = 1;
        } else if (used == 0) {
            used = 1;  // a letter without a row sounds nothing
            for (const lyrics::LatinRow& row : lyrics::kLatinRows) {
                if (row.letters.size() == 1 && row.letters[0] == c) {
                    out += row.ipa;
                    break;
                }
            }
        }
        i += used;
    }
    return out;
}

// --- Kana ---------------------------------------------------------------------------------------

constexpr char32_t kFirstKana = 0x3041, kLastKana = 0x3094;

// Built once, on the first call, as a direct index by code point. Every kana row must lie within
// kFirstKana to kLastKana, since the index is not checked. Kana without a row keep an empty view,
// which kana_to_ipa skips.
const std::array<std::string_view, kLastKana - kFirstKana + 1>& kana_sounds() {
    static const auto table = [] {
        std::array<std::string_view, kLastKana - kFirstKana + 1> t{};
        for (const lyrics::KanaRow& row : lyrics::kKanaRows) t[row.kana - kFirstKana] = row.ipa;
        return t;
    }();
    return table;
}

char32_t fold_katakana(char32_t c) {
    // Katakana lie 0x60 above their hiragana, so ア (30A2) becomes あ (3042) and one table serves
    // both. The long mark ー (30FC) is outside the range and stays as it is for kana_to_ipa to
    // find.
    return (c >= 0x30A1 && c <= 0x30F6) ? c - 0x60 : c;
}

std::string_view kana_sound(char32_t c) {
    if (c < kFirstKana || c > kLastKana) return {};
    return kana_sounds()[c - kFirstKana];
}

// --- Hangul -------------------------------------------------------------------------------------

struct HangulBlock {
    // Indices into the Hangul tables: initial 0 to 18, vowel 0 to 20, final 0 to 27, where final 0
    // means none.
    int initial, vowel, final;
};

// The sound of a final consonant when the next block begins with a silent ㅇ and it moves over as
// that block's onset. Stops become voiced and l becomes a flap, and others pass unchanged. The
// result may be the argument's own view, so its text must outlive the call.
std::string_view carried_final(std::string_view f) {
    if (f == "l") return "ɾ";
    if (f == "k̚") return "g";
    if (f == "t̚") return "d";
    if (f == "p̚") return "b";
    return f;
}

// The initials ㄱ, ㄷ, ㅂ and ㅈ as they sound after a vowel. An empty result means that the initial
// has no voiced form and keeps its table sound.
std::string_view voiced_initial(int initial) {
    switch (initial) {
        case 0: return "g";
        case 3: return "d";
        case 7: return "b";
        case 12: return "dʑ";
        default: return {};
    }
}

constexpr int kSilentInitial = 11;  // ㅇ

// --- Pinyin -------------------------------------------------------------------------------------

char32_t fold_tone_vowel(char32_t c) {
    // Strips the tone from a vowel. The forms of ü become v, the ASCII letter pinyin_to_ipa also
    // writes for the u after j, q and x, so both spellings reach the same final.
    switch (c) {
        case U'à':
        case U'á':
        case U'ā':
        case U'ǎ': return 'a';
        case U'è':
        case U'é':
        case U'ē':
        case U'ě': return 'e';
        case U'ì':
        case U'í':
        case U'ī':
        case U'ǐ': return 'i';
        case U'ò':
        case U'ó':
        case U'ō':
        case U'ǒ': return 'o';
        case U'ù':
        case U'ú':
        case U'ū':
        case U'ǔ': return 'u';
        case U'ü':
        case U'ǖ':
        case U'ǘ':
        case U'ǚ':
        case U'ǜ': return 'v';
        default: return c;
    }
}

// Returns a pointer into the given table, or null when no row has exactly this key. The first of
// equal keys wins.
const lyrics::PinyinRow* find_row(std::span<const lyrics::PinyinRow> rows, std::string_view key) {
    for (const lyrics::PinyinRow& row : rows)
        if (row.pinyin == key) return &row;
    return nullptr;
}

// --- Thai ---------------------------------------------------------------------------------------

const lyrics::ThaiRow* thai_consonant(char32_t c) {
    // Null for anything outside the consonant range spares the search and is also how
    // thai_syllable tells vowel letters from consonants.
    if (c < 0x0E01 || c > 0x0E2E) return nullptr;
    for (const lyrics::ThaiRow& row : lyrics::kThaiConsonants)
        if (row.letter == c) return &row;
    return nullptr;
}

// The range starts just above 0E47, which shortens a vowel and so has to survive as a vowel
// letter.
constexpr bool is_thai_mark(char32_t c) {
    return c >= 0x0E48 && c <= 0x0E4D;
}
// These vowels are written before the consonant they sound after, so thai_syllable takes them off
// the front and uses them once the onset is known.
constexpr bool is_lead_vowel(char32_t c) {
    return c >= 0x0E40 && c <= 0x0E44;
}
constexpr bool is_thai_vowel_letter(char32_t c) {
    return (c >= 0x0E30 && c <= 0x0E39) || c == 0x0E47;
}

std::string thai_syllable(std::u32string_view token) {
    // Reads the token as exactly one syllable: onset, vowel, final. Marks go first, because the
    // rules below compare neighbouring letters and a tone mark between them would hide a match.
    std::u32string s;
    for (char32_t c : token)
        if (!is_thai_mark(c)) s.push_back(c);
    if (s.empty()) return {};
    char32_t lead = 0;
    if (is_lead_vowel(s[0])) {
        // A lead vowel with no consonant after it gives an empty sound, which join_dash leaves
        // out.
        lead = s[0];
        s.erase(0, 1);
        if (s.empty()) return {};
    }
    std::string onset;
    std::size_t i = 0;
    if (const lyrics::ThaiRow* first = thai_consonant(s[0])) {
        onset = first->initial;
        i = 1;
        const lyrics::ThaiRow* next = s.size() > 1 ? thai_consonant(s[1]) : nullptr;
        // A leading ห is silent before another consonant, so หมา takes its onset from ม. อ is
        // excluded because after ห it is the vowel, as in หอ.
        if (s[0] == U'ห' && next != nullptr && s[1] != U'อ') {
            onset = next->initial;
            i = 2;
        } else if ((s[0] == U'ก' || s[0] == U'ข' || s[0] == U'ค' || s[0] == U'ต' || s[0] == U'ป' ||
                    s[0] == U'พ') &&
                   s.size() > 1 && (s[1] == U'ร' || s[1] == U'ล' || s[1] == U'ว') &&
                   !(s.size() == 2 && lead == 0)) {
            // The second letter of a cluster joins the onset, as ล does in กลอง. Two bare letters
            // without a lead vowel, such as พล, do not come here, so that the second can be the
            // final.
            onset += s[1] == U'ร' ? "r" : s[1] == U'ล' ? "l" : "w";
            i = 2;
        }
    }
    std::u32string vowels;
    std::string_view final;
    // pos counts letters after the onset, while i indexes the whole token. pos 0 is therefore the
    // letter right after the onset, whether that took no, one or two letters.
    for (std::size_t pos = 0; i < s.size(); ++i, ++pos) {
        const char32_t c = s[i];
        const char32_t before = i > 0 ? s[i - 1] : 0;
        // อ right after the onset is a vowel, not a consonant. ย there after a lead vowel is part
        // of the vowel spelling, so ไทย does not get a second glide.
        if (is_thai_vowel_letter(c) || (pos == 0 && c == U'อ') ||
            (pos == 0 && c == U'ย' && lead != 0)) {
            vowels.push_back(c);
        } else if (lead != 0 && c == U'ย' && before == U'ี') {
            vowels.push_back(c);  // the vowel เ–ีย and its forms after แ, โ, ใ, ไ
        } else if (lead == U'เ' && c == U'อ' && before == U'ื') {
            vowels.push_back(c);  // the vowel เ–ือ
        } else if (c == U'ว') {
            // After ั the letter ว completes the vowel of ตัว. Elsewhere it closes the syllable,
            // as in ขาว.
            if (vowels.find(U'ั') != std::u32string::npos)
                vowels.push_back(c);
            else
                final = "w";
        } else if (const lyrics::ThaiRow* row = thai_consonant(c); row && !row->final.empty()) {
            // A later consonant replaces an earlier one, so the last with a final sound closes the
            // syllable. Those without one are passed over.
            final = row->final;
        }
    }
    std::string_view vowel;
    const char32_t v0 = vowels.empty() ? 0 : vowels[0];
    if (lead == 0) {
        // With no vowel written, a closed syllable such as คน takes "o" and a lone consonant takes
        // "a". The pair ัว is tested before ั alone, which would otherwise claim it as a short
        // "a".
        if (vowels.empty())
            vowel = final.empty() ? "a" : "o";
        else if (vowels.size() > 1 && v0 == U'ั' && vowels[1] == U'ว')
            vowel = "uːa";
        else if (v0 == U'ะ' || v0 == U'ั' || v0 == U'็')
            vowel = "a";
        else if (v0 == U'า')
            vowel = "aː";
        else if (v0 == U'ิ')
            vowel = "i";
        else if (v0 == U'ี')
            vowel = "iː";
        else if (v0 == U'ึ')
            vowel = "ɯ";
        else if (v0 == U'ื')
            vowel = "ɯː";
        else if (v0 == U'ุ')
            vowel = "u";
        else if (v0 == U'ู')
            vowel = "uː";
        else if (v0 == U'ำ')
            vowel = "am";
        else if (v0 == U'อ')
            vowel = "ɔː";
        else
            vowel = "a";
    } else if (lead == U'เ') {
        // The whole spellings of เ–ีย and เ–ือ are compared before single letters. Thus เรือ
        // collects ื and อ and gives "ɯːa", while เรา has only า and gives "aw".
        if (vowels.empty())
            vowel = "eː";
        else if (vowels == U"ีย")
            vowel = "iːa";
        else if (vowels == U"ือ")
            vowel = "ɯːa";
        else if (v0 == U'ะ' || v0 == U'็')
            vowel = "e";
        else if (v0 == U'า')
            vowel = "aw";
        else if (v0 == U'อ' || v0 == U'ิ')
            vowel = "ɤː";
        else
            vowel = "a";
    } else if (lead == U'แ') {
        // ะ or the shortening mark makes the vowel short, and every other spelling leaves it long.
        vowel = (v0 == U'ะ' || v0 == U'็') ? "ɛ" : "ɛː";
    } else if (lead == U'โ') {
        vowel = vowels == U"ะ" ? "o" : "oː";
    } else {
        // Only ใ and ไ are left here, and both sound the same.
        vowel = "aj";
    }
    std::string out = onset;
    out += vowel;
    // "aj" and "aw" already end in a glide, so no final is added after them.
    if (vowel != "aj" && vowel != "aw") out += final;
    return out;
}

}  // namespace

// Digits, punctuation and spaces drop before conversion, so "don't" is read as "dont" and the
// letters on either side of a gap become neighbours. Length marks are kept for the table.
std::string latin_to_ipa(std::string_view text) {
    const std::u32string low = lyrics::lower(decode(text));
    std::u32string kept;
    kept.reserve(low.size());
    for (char32_t c : low)
        if (lyrics::is_letter(c) || c == ':' || c == U'ː') kept.push_back(c);
    return latin_letters_to_ipa(kept);
}

// Writes one dash-separated part per mora. Katakana are folded first so that the comparisons below
// need only hiragana.
std::string kana_to_ipa(std::string_view text) {
    std::u32string s = decode(text);
    for (char32_t& c : s) c = fold_katakana(c);
    std::vector<std::string> morae;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        // っ closes the mora before it and a long mark lengthens it. Neither makes a part of its
        // own, and at the start of the text both are dropped.
        if (c == U'っ') {
            if (!morae.empty()) morae.back() += "ʔ";
            continue;
        }
        if (c == U'ー' || c == U'〜') {
            if (!morae.empty()) morae.back() += "ː";
            continue;
        }
        const std::string_view sound = kana_sound(c);
        if (sound.empty()) continue;
        const char32_t next = i + 1 < s.size() ? s[i + 1] : 0;
        // A small ゃ, ゅ or ょ replaces the vowel of the kana before it: a sound "ki" is cut to "k"
        // and becomes "kja" with ゃ.
        if (next == U'ゃ' || next == U'ゅ' || next == U'ょ') {
            std::string stem(sound);
            for (;;) {
                // ɯ takes more than one byte in UTF-8, so it is cut by its encoded size, where
                // pop_back would leave a broken character.
                if (stem.ends_with("e") || stem.ends_with("i"))
                    stem.pop_back();
                else if (stem.ends_with("ɯ"))
                    stem.resize(stem.size() - std::string_view("ɯ").size());
                else
                    break;
            }
            // These three stems are already palatal and take no j, so "tɕi" with ゃ gives "tɕa".
            if (stem != "tɕ" && stem != "dʑ" && stem != "ɕ") stem += "j";
            stem += next == U'ゃ' ? "a" : next == U'ゅ' ? "ɯ" : "o";
            morae.push_back(std::move(stem));
            // The small kana has been used up here, so the loop must not sound it again.
            ++i;
        } else {
            morae.emplace_back(sound);
        }
    }
    return join_dash(morae);
}

std::string korean_to_ipa(std::string_view text) {
    // Everything but whole Hangul blocks is dropped first, so blocks on both sides of a space
    // count as neighbours in the sound rules below.
    std::vector<HangulBlock> blocks;
    for (char32_t c : decode(text)) {
        if (c < 0xAC00 || c > 0xD7A3) continue;
        const int s = static_cast<int>(c - 0xAC00);
        // Blocks are numbered by initial, then vowel, then final, with 21 * 28 = 588 blocks per
        // initial. 한 is number 10588, which gives initial 18, vowel 0 and final 4.
        blocks.push_back({s / 588, (s % 588) / 28, s % 28});
    }
    std::vector<std::string> sounds;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const HangulBlock& b = blocks[i];
        std::string_view onset =
            b.initial == kSilentInitial ? std::string_view{} : lyrics::kHangulInitials[b.initial];
        if (i > 0) {
            // The two rules exclude each other: voicing needs a block before without a final, and
            // carrying over needs one with a final. So 아기 voices its ㄱ, while a final before 어
            // becomes the onset of 어.
            const HangulBlock& prev = blocks[i - 1];
            if (prev.final == 0 && !voiced_initial(b.initial).empty())
                onset = voiced_initial(b.initial);
            if (b.initial == kSilentInitial && prev.final != 0)
                onset = carried_final(lyrics::kHangulFinals[prev.final]);
        }
        std::string_view coda = lyrics::kHangulFinals[b.final];
        // The counterpart of the carry-over above. Both must apply in the same cases, or the
        // consonant would sound twice or not at all.
        if (i + 1 < blocks.size() && b.final != 0 && blocks[i + 1].initial == kSilentInitial)
            coda = {};
        std::string sound(onset);
        sound += lyrics::kHangulVowels[b.vowel];
        sound += coda;
        sounds.push_back(std::move(sound));
    }
    return join_dash(sounds);
}

std::string pinyin_to_ipa(std::string_view syllable) {
    // Takes one syllable, with tone marks or digits or without, and splits it into initial and
    // final. It first becomes lower case without tones, the form in which the tables are searched.
    std::string s;
    for (char32_t c : decode(syllable)) {
        if (c == '\'' || (c >= '1' && c <= '5')) continue;
        c = fold_tone_vowel(c);
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        s += encode(std::u32string_view(&c, 1));
    }
    if (s.empty()) return {};
    std::string_view initial_ipa;
    std::string initial;
    std::string final;
    // Whole y and w forms are looked up before the spelling rules, which only swap the first
    // letter: "yao" becomes "iao" and "wan" becomes "uan", but "yi" would become "ii".
    if (const lyrics::PinyinRow* yw = find_row(lyrics::kPinyinYwForms, s)) {
        final = yw->ipa;
    } else if (s[0] == 'y') {
        final = "i" + s.substr(1);
    } else if (s[0] == 'w') {
        final = "u" + s.substr(1);
    } else {
        final = s;
        for (const lyrics::PinyinRow& row : lyrics::kPinyinInitials) {
            // The first matching prefix wins, so "zh" must stand before "z" in the table, or
            // "zhang" would split into "z" and "hang". A syllable without an initial, such as
            // "an", stays whole as the final.
            if (s.starts_with(row.pinyin)) {
                initial = row.pinyin;
                initial_ipa = row.ipa;
                final = s.substr(row.pinyin.size());
                break;
            }
        }
        // After j, q and x a written u stands for ü, so "ju" looks up its final as "v".
        if ((initial == "j" || initial == "q" || initial == "x") && final.starts_with("u"))
            final[0] = 'v';
    }
    std::string out(initial_ipa);
    // An initial on its own, such as "m", is returned without a vowel.
    if (final.empty()) return out;
    // After these initials the letter i is not the vowel of "li", so "shi" is caught here before
    // the table of finals is asked. The same holds for the o of "bo" in the next case.
    if (final == "i" && (initial == "z" || initial == "c" || initial == "s" || initial == "r" ||
                         initial == "zh" || initial == "ch" || initial == "sh")) {
        out += "ɨ";
    } else if (final == "o" &&
               (initial == "b" || initial == "p" || initial == "m" || initial == "f")) {
        out += "wo";
    } else if (const lyrics::PinyinRow* row = find_row(lyrics::kPinyinFinals, final)) {
        out += row->ipa;
    } else {
        // A final that is not pinyin, for instance from a foreign word in the lyric, is read by
        // the Latin rules. An initial already split off keeps its pinyin sound.
        out += latin_to_ipa(final);
    }
    return out;
}

std::string chinese_to_ipa(std::string_view text) {
    std::vector<std::string> parts;
    // Text between Han characters gathers here and is read as pinyin words when the next Han
    // character or the end comes.
    std::u32string pending;
    auto flush = [&] {
        std::size_t i = 0;
        while (i < pending.size()) {
            // An apostrophe parts syllables just as a space does, so "xi'an" is read as "xi" and
            // "an".
            auto cut = [&](char32_t c) { return lyrics::is_white(c) || c == '\''; };
            while (i < pending.size() && cut(pending[i])) ++i;
            const std::size_t start = i;
            while (i < pending.size() && !cut(pending[i])) ++i;
            if (i > start)
                parts.push_back(
                    pinyin_to_ipa(encode(std::u32string_view(pending).substr(start, i - start))));
        }
        pending.clear();
    };
    for (char32_t c : decode(text)) {
        if (lyrics::is_han(c)) {
            // Pending text is written out before the character's reading, which keeps the parts in
            // the order of the lyric.
            flush();
            const std::string_view reading = lyrics::mandarin_reading(c);
            // A character without a known reading adds no part.
            if (!reading.empty()) parts.push_back(pinyin_to_ipa(reading));
        } else {
            pending.push_back(c);
        }
    }
    // Text after the last Han character, or a lyric all in pinyin, has nothing else to trigger its
    // reading.
    flush();
    return join_dash(parts);
}

std::string thai_to_ipa(std::string_view text) {
    const std::u32string s = decode(text);
    std::vector<std::string> sounds;
    std::size_t i = 0;
    while (i < s.size()) {
        // Syllables must be parted by spaces or dashes, because thai_syllable turns each run into
        // one sound, however long it is.
        auto cut = [&](char32_t c) { return lyrics::is_white(c) || c == '-'; };
        while (i < s.size() && cut(s[i])) ++i;
        const std::size_t start = i;
        while (i < s.size() && !cut(s[i])) ++i;
        if (i > start)
            sounds.push_back(thai_syllable(std::u32string_view(s).substr(start, i - start)));
    }
    return join_dash(sounds);
}

std::vector<std::string> lyric_token_pieces(std::string_view token) {
    const std::u32string s = decode(token);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The loop runs one step past the last letter, so the end of the token closes the last piece
    // as a dash would. Blank pieces are left out: "a--b" gives "a" and "b", and "-" alone gives
    // nothing.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s[i] != '-') continue;
        const std::u32string_view piece =
            lyrics::trim_white(std::u32string_view(s).substr(start, i - start));
        if (!piece.empty()) pieces.push_back(encode(piece));
        start = i + 1;
    }
    return pieces;
}

}  // namespace zunt::daw
