// Sung lines of lyric text pasted from a song sheet: line breaks, bracketed labels, parenthesised
// directions and repeat marks, chord lines, and everything but letters and word joiners removed.

#include <algorithm>
#include <cstdint>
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

// A parenthesised group that is a direction ("Chorus", a repeat mark) and not sung text.
bool is_direction_group(std::u32string_view buffer) {
    // Any x at either end is stripped, so "x2", "2x" and a bare "2" all leave digits only and
    // count as repeat marks. The direction words are then searched for as substrings of the whole
    // group, not as separate words.
    const std::string low = encode(lyrics::lower(lyrics::trim_white(buffer)));
    std::string_view core = low;
    while (!core.empty() && core.front() == 'x') core.remove_prefix(1);
    while (!core.empty() && core.back() == 'x') core.remove_suffix(1);
    if (!core.empty() && std::ranges::all_of(core, [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    return std::ranges::any_of(lyrics::kGroupDirectionWords, [&](std::string_view w) {
        return low.find(w) != std::string::npos;
    });
}

// Square brackets nest and everything inside them is dropped, parentheses included; an unclosed
// one drops the rest of the line. A parenthesised group is collected apart until its end, as only
// then can it be judged.
std::u32string without_brackets(std::u32string_view line) {
    std::u32string out, group;
    std::int32_t depth = 0;
    bool in_group = false;
    for (char32_t c : line) {
        if (c == '[') {
            if (depth < INT32_MAX) ++depth;
            continue;
        }
        if (c == ']') {
            // A stray closing bracket is dropped without taking the depth below zero, so it cannot
            // cancel a later opening one.
            if (depth > 0) --depth;
            continue;
        }
        if (depth > 0) continue;
        if (c == '(') {
            group.clear();
            in_group = true;
        } else if (in_group && c == ')') {
            in_group = false;
            if (!is_direction_group(group)) {
                // The added spaces keep neighbours apart: "love(me)do" becomes "love me do".
                out += ' ';
                out += group;
                out += ' ';
            }
        } else if (in_group) {
            group.push_back(c);
        } else {
            out.push_back(c);
        }
    }
    // A group that never closes is kept as sung text without the direction test.
    if (in_group) out += group;
    return out;
}

bool is_chord_word(std::u32string_view word32) {
    const std::string word = encode(word32);
    std::string_view w = word;
    while (!w.empty() && (w.front() == '(' || w.front() == ')')) w.remove_prefix(1);
    while (!w.empty() && (w.back() == '(' || w.back() == ')')) w.remove_suffix(1);
    // Drops the bass note, so "G/B" is judged as "G"; without a slash find returns npos and the
    // whole word stays.
    w = w.substr(0, w.find('/'));
    if (w.empty() || w[0] < 'A' || w[0] > 'G') return false;
    w.remove_prefix(1);
    if (!w.empty() && (w[0] == '#' || w[0] == 'b')) w.remove_prefix(1);
    // The rest must be used up entirely by known parts: "F#m7" passes as F, #, m, 7. Three-letter
    // qualities are tried first, since one beginning with m would otherwise lose that letter to
    // the single-character test and fail on the next.
    while (!w.empty()) {
        if (w.size() >= 3 && std::ranges::find(lyrics::kChordQualities, w.substr(0, 3)) !=
                                 lyrics::kChordQualities.end()) {
            w.remove_prefix(3);
            continue;
        }
        const char c = w[0];
        if (c != 'm' && c != 'M' && !(c >= '0' && c <= '9') && c != '#' && c != '+' && c != '-')
            return false;
        w.remove_prefix(1);
    }
    return true;
}

bool kept_in_line(char32_t c) {
    return lyrics::is_letter(c) || c == '\'' || c == 0x2019 || c == '-' || c == '_' || c == '~' ||
           lyrics::is_white(c);
}

// The search string must not be empty, as it would match at every step and the text would grow
// without end. Stepping past the replacement keeps it from being searched again.
void break_lines_at(std::u32string& s, std::u32string_view from, char32_t to) {
    std::size_t at = 0;
    while ((at = s.find(from, at)) != std::u32string::npos) {
        s.replace(at, from.size(), 1, to);
        at += 1;
    }
}

}  // namespace

std::vector<std::string> lyric_sung_lines(std::string_view text) {
    std::u32string s = decode(text);
    // Carriage returns go first, so a "\r\n" pair leaves one break. The slash and bar separate
    // lines only with spaces on both sides; "G/B" stays whole for the chord test.
    std::erase(s, U'\r');
    break_lines_at(s, U" / ", U'\n');
    break_lines_at(s, U" | ", U'\n');
    break_lines_at(s, U"\u2028", U'\n');
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Runs one step past the end so that a last line without a newline is handled too.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s[i] != '\n') continue;
        std::u32string line = without_brackets(std::u32string_view(s).substr(start, i - start));
        start = i + 1;
        const auto words = lyrics::white_words(line);
        // Tested before the clean-up, which would blank the digits, # and / that mark chords. Two
        // words are required because a lone "A" would pass as a chord.
        if (words.size() >= 2 && std::ranges::all_of(words, is_chord_word)) continue;
        // Blanking instead of deleting keeps words apart: "love,me" becomes "love me".
        for (char32_t& c : line)
            if (!kept_in_line(c)) c = ' ';
        std::u32string joined;
        for (std::u32string_view w : lyrics::white_words(line)) {
            if (!joined.empty()) joined += ' ';
            joined += w;
        }
        if (!joined.empty()) lines.push_back(encode(joined));
    }
    return lines;
}

}  // namespace zunt::daw
