// Part settings from a plain English description: every word or phrase the tables know adds one
// pair, in a fixed order of steps and, within a step, in the order of the words; the settings
// reader's later-pair-wins rule then settles repeats.
#include <algorithm>
#include <limits>
#include <optional>

#include "theory/part_settings.hpp"
#include "theory/style_presets.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

// An optional "+" and decimal digits whose value is at most `most`.
std::optional<std::uint64_t> number_word(std::string_view w, std::uint64_t most) {
    if (w.starts_with('+')) w.remove_prefix(1);
    if (w.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : w) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so n never passes the limit or wraps. With the 32-bit limit
        // and n = 429496729, a 5 is accepted, while a 6 gives (4294967295 - 6) / 10 = 429496728
        // and is refused. The limit must be at least 9, or the subtraction itself would wrap.
        if (n > (most - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}
constexpr std::uint64_t kU32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kU64 = std::numeric_limits<std::uint64_t>::max();

// A note word: a letter a..g, then optionally "#" or "b".
bool note_word(std::string_view w) {
    // Expects text already in lower case. A word such as "h" fails, so "h minor" yields a mode but
    // no key.
    return (w.size() == 1 || (w.size() == 2 && (w[1] == '#' || w[1] == 'b'))) && w[0] >= 'a' &&
           w[0] <= 'g';
}

// The key word of a mode word, or empty.
std::string_view mode_key_word(std::string_view w) {
    // The modes are folded into the two the settings know, so "eb dorian" becomes "eb minor".
    for (std::string_view m : {"min", "minor", "dorian", "aeolian", "phrygian"})
        if (w == m) return "minor";
    for (std::string_view m : {"maj", "major", "ionian", "lydian", "mixolydian"})
        if (w == m) return "major";
    return {};
}

// The number of code points of `w`, counting a stray byte as one.
std::size_t char_count(std::string_view w) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so "f" with a sharp
    // sign, four bytes long, counts as two characters.
    return static_cast<std::size_t>(std::count_if(
        w.begin(), w.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool is_one_of(std::string_view w, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), w) != list.end();
}

// The lists do not own their words, so a table is built inside the call that reads it and must not
// be kept afterwards.
struct WordPair {
    std::initializer_list<std::string_view> words;
    std::string_view key;
    std::string_view value;  // empty: the word itself
};

// Nothing stops at the first match: a word found in two rows adds both pairs, and a repeated word
// adds its pair again.
void add_table_pairs(SpecPairs& out, const std::vector<std::string>& words,
                     std::initializer_list<WordPair> table) {
    for (const std::string& w : words)
        for (const WordPair& row : table)
            if (is_one_of(w, row.words))
                out.emplace_back(row.key, row.value.empty() ? w : std::string(row.value));
}

// There are no word boundaries here, so "psytrance" contains "trance" and gives that style.
bool text_has(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The longest run of roman-numeral words (three at least), joined by single blanks.
std::optional<std::string> progression_run(std::string_view text) {
    std::vector<std::string_view> tokens;
    // Works on the text as written, not the lower-cased copy, because the case of a numeral is
    // part of the progression that is returned.
    for (std::string_view w : description_words(text)) tokens.push_back(strip_chars(w, ",.;"));
    const auto chord_word = [](std::string_view w) {
        // Requires a letter or a degree sign, so a word of digits or punctuation alone never
        // counts, whatever the chord parser makes of it. Setting bit 0x20 folds ASCII capitals
        // onto small letters.
        const bool marked =
            std::any_of(w.begin(), w.end(),
                        [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }) ||
            text_has(w, "\u00B0");
        return marked && parse_chord_token(w, Key{}).has_value();
    };
    std::size_t best_start = 0, best_len = 0;
    for (std::size_t i = 0; i < tokens.size();) {
        std::size_t j = i;
        while (j < tokens.size() && chord_word(tokens[j])) ++j;
        // The strict comparison keeps the first of equally long runs. In "the numerals i VI III
        // VII here" the run starts at word 2 and has length 4.
        if (j - i > best_len) best_start = i, best_len = j - i;
        i = j == i ? i + 1 : j;
    }
    // One or two numerals are too easily ordinary words such as "I", so "play I V, then" gives no
    // progression.
    if (best_len < 3) return std::nullopt;
    std::string out;
    for (std::size_t k = best_start; k < best_start + best_len; ++k) {
        if (!out.empty()) out += ' ';
        out += tokens[k];
    }
    return out;
}

}  // namespace

// The order of the steps decides which repeat wins, so moving a block changes the result. Word
// checks use the lower-cased words, phrase checks the lower-cased text.
SpecPairs spec_pairs_from_description(std::string_view text) {
    const std::string lower = theory_lower(text);
    std::vector<std::string> words;
    // Words keep their punctuation: "minor," is not "minor", so "A minor, please" yields no pairs.
    for (std::string_view w : split_words(lower, "", false)) words.emplace_back(w);
    const std::size_t n = words.size();
    SpecPairs out;

    for (std::size_t i = 0; i < n; ++i) {
        if (i + 1 < n && is_one_of(words[i + 1], {"bars", "bar", "measures"}))
            if (const auto b = number_word(words[i], kU32)) {
                out.emplace_back("bars", whole_text(*b));
                continue;
            }
        std::string_view w = words[i];
        // The joined forms "8-bar" and "16bar". A bare "bar" leaves nothing before the suffix, and
        // the number reader refuses an empty word.
        if (!w.ends_with("bar")) continue;
        w.remove_suffix(3);
        while (w.ends_with('-')) w.remove_suffix(1);
        if (const auto b = number_word(w, kU32)) out.emplace_back("bars", whole_text(*b));
    }

    // Remembered so that the mode fallback below can tell whether any key pair was added.
    const std::size_t before_key = out.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 2 < n && words[i] == "key" && words[i + 1] == "of") {
            const std::size_t chars = char_count(words[i + 2]);
            // Checks the length alone, not whether the word names a note; that is left to whoever
            // reads the key.
            if (chars >= 1 && chars <= 2) {
                const bool minor = i + 3 < n && words[i + 3] == "minor";
                out.emplace_back("key", words[i + 2] + (minor ? " minor" : " major"));
            }
        }
        // Also runs for the note after "key of", so it can correct the pair above: "key of d
        // dorian" first adds "d major", then "d minor", and the later pair wins.
        if (i + 1 < n && note_word(words[i])) {
            const std::string_view mode = mode_key_word(words[i + 1]);
            if (!mode.empty()) out.emplace_back("key", words[i] + " " + std::string(mode));
        }
    }
    // Without a note there is still a mode to pass on. Minor is looked for first, so it wins when
    // both words occur.
    if (out.size() == before_key) {
        if (std::find(words.begin(), words.end(), "minor") != words.end())
            out.emplace_back("mode", "minor");
        else if (std::find(words.begin(), words.end(), "major") != words.end())
            out.emplace_back("mode", "major");
    }

    if (auto prog = progression_run(text)) out.emplace_back("prog", std::move(*prog));

    add_table_pairs(
        out, words,
        {{{"lead", "tune", "hook", "melody", "topline"}, "kind", "melody"},
         {{"chord", "stabs", "chords", "comping"}, "kind", "chords"},
         {{"bass", "bassline"}, "kind", "bass"},
         {{"arp", "arpeggio", "arpeggios"}, "kind", "arp"},
         {{"pad", "pads"}, "kind", "pad"},
         {{"drum", "drums", "groove", "drumbeat", "percussion"}, "kind", "drums"},
         {{"trap", "euclid", "boombap", "onedrop", "halftime", "breakbeat", "fourfloor"},
          "pattern",
          ""},
         {{"euclidean"}, "pattern", "euclid"}});
    add_table_pairs(
        out, words,
        {{{"slow", "calm", "sparse", "simple", "minimal", "spacious"}, "density", "0.2"},
         {{"medium", "moderate"}, "density", "0.5"},
         {{"busy", "dense", "active", "driving", "energetic"}, "density", "0.8"},
         {{"frantic", "intense", "relentless"}, "density", "0.95"}});
    // "driving" is in the density table too, so it sets both density 0.8 and the feel. An empty
    // value passes the matched word on, as with "staccato".
    add_table_pairs(out, words,
                    {{{"arch", "arching"}, "contour", "arch"},
                     {{"rise", "rises", "rising", "climb", "climbs", "climbing", "build", "ascends",
                       "ascending", "uplifting"},
                      "contour",
                      "rise"},
                     {{"dark", "falls", "drops", "falling", "sinking", "descends", "descending"},
                      "contour",
                      "fall"},
                     {{"wave", "wavy", "undulating"}, "contour", "wave"},
                     {{"flat", "static", "hypnotic", "repetitive"}, "contour", "flat"},
                     {{"swing", "swung", "gated", "legato", "offbeat", "driving", "staccato",
                       "straight", "sustained", "syncopated"},
                      "feel",
                      ""},
                     {{"off-beat"}, "feel", "offbeat"}});

    // Longer names are tried first, so "deep house" is found whole and not as a shorter name
    // inside it. The stable sort keeps the preset order among equal lengths. The stored pointers
    // rely on the presets outliving this loop.
    std::vector<const StylePreset*> by_length;
    for (const StylePreset& p : style_presets()) by_length.push_back(&p);
    std::stable_sort(
        by_length.begin(), by_length.end(),
        [](const StylePreset* a, const StylePreset* b) { return a->name.size() > b->name.size(); });
    for (const StylePreset* p : by_length) {
        if (!text_has(lower, p->name)) continue;
        out.emplace_back("style", std::string(p->name));
        break;
    }

    // High is tested first and wins if both are described. "deep" counts as low just together with
    // "register", so "deep house" leaves the range alone.
    if (text_has(lower, "high register") || text_has(lower, "high octave") ||
        text_has(lower, "bright"))
        out.emplace_back("range", "high");
    else if (text_has(lower, "low register") ||
             (text_has(lower, "deep") && text_has(lower, "register")))
        out.emplace_back("range", "low");

    // 18446744073709551615 is the largest seed taken; one more, or a minus sign, adds no pair.
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (words[i] == "seed")
            if (const auto s = number_word(words[i + 1], kU64))
                out.emplace_back("seed", whole_text(*s));

    // Comes after the word table, so this phrase overrides an earlier "euclidean".
    if (text_has(lower, "four on the floor") || text_has(lower, "four-on-the-floor"))
        out.emplace_back("pattern", "fourfloor");

    for (std::size_t i = 0; i < n; ++i) {
        const std::string& w = words[i];
        if (is_one_of(w, {"swing", "swung", "shuffle"})) out.emplace_back("swing", "0.5");
        if (i > 0 && is_one_of(w, {"octave", "octaves"}))
            if (const auto o = number_word(words[i - 1], kU32))
                out.emplace_back("octaves", whole_text(*o));
        // A direction counts only straight after the arpeggio word: "arp down" sets the order,
        // while "down" alone adds nothing.
        if (i + 1 < n && is_one_of(w, {"arp", "arpeggio"}) &&
            is_one_of(words[i + 1], {"up", "down", "updown", "random", "pingpong"}))
            out.emplace_back("order", words[i + 1]);
        if (w.starts_with("1/") && is_one_of(std::string_view(w).substr(2), {"4", "8", "16", "32"}))
            out.emplace_back("rate", w);
    }

    // Here the first match wins instead of the last pair, so "one chord per bar and fast chord"
    // gives 1.
    if (text_has(lower, "one chord per bar") || text_has(lower, "a chord every bar"))
        out.emplace_back("cpb", "1");
    else if (text_has(lower, "two chords per bar") || text_has(lower, "fast chord"))
        out.emplace_back("cpb", "2");
    else if (text_has(lower, "slow chord") || text_has(lower, "chord every two bars"))
        out.emplace_back("cpb", "0.5");
    return out;
}

}  // namespace zunt::daw
