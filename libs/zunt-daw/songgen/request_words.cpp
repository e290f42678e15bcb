/*
 * Turns the free text of a song request into values the planner can use. Genres and instruments
 * are found by searching the lower-cased text for known words. Chord progressions take a longer
 * path: the text is split into tokens, each is read as a numeral or else as a letter-name chord,
 * and the chords are then fitted to the key and written back as numerals. Input that cannot be
 * read gives an empty result or a report rather than an error.
 */
#include "songgen/request_words.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include "theory/theory_text.hpp"
#include "zunt/common/unicode_text.hpp"

namespace zunt::daw {
namespace {

// The text lower-cased with one space before and one after, so whole words can be searched.
std::string spaced_lower(std::string_view text) {
    std::string out = theory_lower(text);
    out.insert(out.begin(), ' ');
    out.push_back(' ');
    return out;
}

// The order counts twice: `ai_role_names` hands out this list as it stands, and
// `instruments_named_in_text` reports its finds in this order.
constexpr std::array<std::string_view, 30> kPartWords = {
    "drums",      "sub bass",      "rolling bass", "wobble bass", "growl bass", "acid bass",
    "pluck bass", "supersaw lead", "synth lead",   "laser lead",  "vocal lead", "pluck",
    "arp",        "warm pad",      "dark pad",     "ambient pad", "strings",    "brass",
    "stab chord", "keys",          "piano",        "organ",       "bell",       "choir",
    "voice",      "riser",         "texture",      "guitar",      "woodwind",   "hyper lead"};

// The right-hand words must be spelled as in `kPartWords`, since they are returned as part words
// and compared with those already found.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kInstrumentAliases = {{
    {"guitars", "guitar"},
    {"violin", "strings"},
    {"cello", "strings"},
    {"orchestra", "strings"},
    {"horns", "brass"},
    {"trumpet", "brass"},
    {"saxophone", "brass"},
    {"sax", "brass"},
    {"flute", "woodwind"},
    {"rhodes", "keys"},
    {"synth pad", "warm pad"},
    {"808", "sub bass"},
    {"reese", "growl bass"},
    {"bells", "bell"},
    {"arpeggio", "arp"},
}};

bool named_in(std::initializer_list<std::string_view> names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

// Letter-name chords ("F#m7/C", "Bbmaj7", "C°"), after separators have cut the text.
std::optional<ProgressionChord> letter_chord(std::string_view token) {
    token = strip_chars(theory_trim(token), ",.;");
    // Capitals alone start a chord, so a "b" after the letter can be read as a flat.
    if (token.empty() || token[0] < 'A' || token[0] > 'G') return std::nullopt;
    // Semitones above C, indexed from the letter A: A is 9, B is 11, C is 0.
    static constexpr std::array<int, 7> kLetters = {9, 11, 0, 2, 4, 5, 7};
    int root = kLetters[static_cast<std::size_t>(token[0] - 'A')];
    token.remove_prefix(1);
    if (token.starts_with('#')) {
        ++root, token.remove_prefix(1);
    } else if (token.starts_with("\u266f")) {
        // The sharp sign takes three bytes in UTF-8, as does the flat sign below.
        ++root, token.remove_prefix(3);
    } else if (token.starts_with('b')) {
        --root, token.remove_prefix(1);
    } else if (token.starts_with("\u266d")) {
        --root, token.remove_prefix(3);
    }
    // The bass note after "/" is dropped. "F#m7/C" gives root 5 + 1 = 6 and the suffix "m7".
    std::string_view suffix = token.substr(0, token.find('/'));
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kAliases = {{
        {"o", "dim"},
        {"\u00b0", "dim"},
        {"+", "aug"},
        {"M7", "maj7"},
        {"Maj7", "maj7"},
        {"\u00f8", "m7b5"},
        {"\u00f87", "m7b5"},
        {"min", "m"},
        {"min7", "m7"},
        {"sus", "sus4"},
    }};
    // The suffix must match an alias as a whole; others go on unchanged to
    // `chord_quality_from_suffix`, which decides whether the token is a chord.
    if (const auto* it = std::ranges::find(kAliases, suffix,
                                           &std::pair<std::string_view, std::string_view>::first);
        it != kAliases.end())
        suffix = it->second;
    const auto quality = chord_quality_from_suffix(suffix);
    if (!quality) return std::nullopt;
    // The added 12 brings "Cb" from -1 to 11, and the remainder brings "B#" from 12 to 0.
    return ProgressionChord{static_cast<std::uint8_t>((root + 12) % 12), *quality};
}

bool chord_fits(const ProgressionChord& chord, Key key) {
    const auto degrees = scale_degrees(key.minor);
    const ChordQuality& q = chord_qualities()[chord.quality];
    const int root = (chord.root - key.tonic + 12) % 12;
    // Step -1 stands for the root, which the interval list does not hold. Tones are counted from
    // the tonic.
    for (int t = -1; t < q.tones; ++t) {
        const int tone = (root + (t < 0 ? 0 : q.intervals[static_cast<std::size_t>(t)])) % 12;
        if (std::ranges::find(degrees, tone) != degrees.end()) continue;
        // In minor the raised sixth and seventh are allowed as well, so E major in A minor (7, 11,
        // 2) fits despite its G sharp.
        if (key.minor && (tone == 9 || tone == 11)) continue;
        return false;
    }
    return true;
}

// Chords outside the scale that are kept all the same, judged by root and quality. In C major
// these are major-like chords on E flat, A flat and B flat and a minor chord on F; in A minor,
// major-like chords on B flat and D.
bool borrowed(const ProgressionChord& chord, Key key) {
    const std::string_view suffix = chord_qualities()[chord.quality].suffix;
    const bool major_like = named_in({"", "5", "6", "7", "maj7", "add9", "sus2", "sus4"}, suffix);
    const bool minor_like = suffix == "m" || suffix == "m7";
    const int r = (chord.root - key.tonic + 12) % 12;
    if (key.minor) return major_like && (r == 1 || r == 5);
    return (major_like && (r == 3 || r == 8 || r == 10)) || (minor_like && r == 5);
}

// These are positions in the `chord_qualities` table, so reordering that table means changing this
// range, and the 0 and 6 tested in `progression_check`.
bool seventh_quality(std::uint8_t quality) {
    return quality >= 6 && quality <= 12;
}

std::string numeral(const ProgressionChord& chord, Key key) {
    return roman_numeral(chord.quality, chord.root, key);
}

}  // namespace

std::span<const std::string_view> ai_role_names() {
    return kPartWords;
}

const GenreProfile* genre_named_in_text(std::string_view text) {
    std::string lower = spaced_lower(text);
    // Punctuation becomes blanks so that "techno," still ends in a blank and matches as a whole
    // word. Hyphens stay, as part of a word.
    for (char& ch : lower)
        if (std::string_view(",.:;!?()/").find(ch) != std::string_view::npos) ch = ' ';
    const GenreProfile* best = nullptr;
    std::size_t best_length = 0;
    for (const GenreProfile& row : genre_table()) {
        for (std::string_view alias : row.aliases) {
            // An alias must be strictly longer to replace the best one, so among equals the
            // earlier row wins. A text with "deep house" matches that alias (10 characters) over
            // "house" (5).
            if (alias.size() <= best_length) continue;
            if (lower.find(fmt::format(" {} ", alias)) == std::string::npos) continue;
            best = &row;
            best_length = alias.size();
        }
    }
    return best;
}

std::vector<std::string> instruments_named_in_text(std::string_view text) {
    const std::string lower = spaced_lower(text);
    std::vector<std::string> found;
    const auto add = [&](std::string_view said, std::string_view word) {
        // Just the start of a word is tied to a blank, so plurals such as "pianos" are found. It
        // also means that "pluck bass" names both "pluck bass" and "pluck".
        if (lower.find(fmt::format(" {}", said)) == std::string::npos) return;
        // Several aliases share a part word: "violin and cello" gives "strings" once.
        if (std::ranges::find(found, word) == found.end()) found.emplace_back(word);
    };
    for (std::string_view word : kPartWords) add(word, word);
    for (const auto& [alias, word] : kInstrumentAliases) add(alias, word);
    return found;
}

double genre_default_human(std::string_view genre) {
    if (named_in({"trap", "trance", "techno", "hyperpop", "chiptune", "hardstyle"}, genre))
        return 0.2;
    if (named_in({"pop", "house", "garage", "dubstep", "synthwave", "reggaeton", "deep house",
                  "drum and bass"},
                 genre))
        return 0.35;
    if (named_in({"ambient", "cinematic", "orchestral", "witch house"}, genre)) return 0.5;
    // Also the answer for a name in none of the lists, including one spelled with capitals.
    return 0.75;
}

std::vector<std::string> title_case_words(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (true) {
        // Without a further separator `find` gives `npos`, which `min` turns into the end of the
        // text. Empty pieces are kept: "a__b" split at "_" gives three, and an empty text gives
        // one.
        const std::size_t end = std::min(text.find(separator, from), text.size());
        const std::string_view piece = text.substr(from, end - from);
        std::size_t first = 0;
        if (!piece.empty()) {
            // The first character's length in UTF-8 (a stray byte counts as one character).
            const auto lead = static_cast<unsigned char>(piece[0]);
            first = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            // A character cut off at the end of the piece has fewer bytes than its first byte
            // announces.
            first = std::min(first, piece.size());
        }
        pieces.push_back(unicode_upper(piece.substr(0, first)) + std::string(piece.substr(first)));
        if (end == text.size()) break;
        from = end + 1;
    }
    return pieces;
}

ProgressionChord diatonic_chord(bool minor, std::uint8_t tonic, std::uint8_t degree, bool seventh) {
    const auto scale = scale_degrees(minor);
    const int d = degree % 7;
    const int root = scale[static_cast<std::size_t>(d)];
    const auto above = [&](int step) {
        // Semitones from the root up to the scale note `step` degrees higher; adding 12 covers the
        // wrap into the next octave. On degree 4 of C major, `above(6)` is (5 - 7 + 12) % 12 = 10,
        // hence "7" and not "maj7".
        return (scale[static_cast<std::size_t>((d + step) % 7)] - root + 12) % 12;
    };
    const int third = above(2), fifth = above(4);
    // Stays empty for a major triad; the branches below name the other chords.
    std::string_view suffix;
    if (third == 3 && fifth == 6)
        suffix = seventh ? "m7b5" : "dim";
    else if (third == 3 && fifth == 7)
        suffix = seventh ? "m7" : "m";
    else if (third == 4 && fifth == 7 && seventh)
        suffix = above(6) == 11 ? "maj7" : "7";
    return ProgressionChord{static_cast<std::uint8_t>((tonic + root) % 12),
                            chord_quality_from_suffix(suffix).value_or(0)};
}

WrittenProgression read_written_progression(std::string_view text, Key key) {
    WrittenProgression out;
    for (std::string_view token : split_words(text, ",->|", true)) {
        // Numerals are tried first, and a letter name is read just where that fails. `chords` and
        // `read` grow together, so their indexes match. The tokens are views, so the text must
        // outlive the result.
        auto chord = parse_chord_token(token, key);
        if (!chord) chord = letter_chord(token);
        if (chord) {
            out.chords.push_back(*chord);
            out.read.push_back(token);
        } else {
            out.unread.push_back(token);
        }
    }
    return out;
}

ProgressionCheck progression_check(std::string_view text, bool minor, std::uint8_t tonic) {
    const Key key{static_cast<std::uint8_t>(tonic % 12), minor};
    ProgressionCheck out;
    WrittenProgression written = read_written_progression(text, key);
    for (std::string_view token : written.unread)
        out.reports.push_back(fmt::format("dropped \"{}\"", token));
    std::vector<ProgressionChord> chords = std::move(written.chords);
    if (chords.size() > 8) {
        chords.resize(8);
        out.reports.emplace_back("kept the first 8 chords");
    }
    // The reports gathered so far are still returned, while the empty `numerals` tells the caller
    // that there is no progression.
    if (chords.size() < 2) return out;
    const std::string key_name = key_text(key);
    const auto degrees = scale_degrees(minor);
    // Replacements go into a copy, so each chord is judged beside its neighbour as written, not as
    // already changed.
    std::vector<ProgressionChord> result = chords;
    for (std::size_t i = 0; i < chords.size(); ++i) {
        const ProgressionChord& chord = chords[i];
        if (chord_fits(chord, key) || borrowed(chord, key)) continue;
        // The progression is a loop, so the last chord is followed by the first. A chord outside
        // the key may stay when it leads a fifth down into a chord that fits: in C major, root D
        // (2) before a G chord, as 2 + 5 = 7.
        const ProgressionChord& next = chords[(i + 1) % chords.size()];
        if ((chord.quality == 0 || chord.quality == 6) && next.root == (chord.root + 5) % 12 &&
            chord_fits(next, key))
            continue;
        std::uint8_t nearest = 0;
        int best = 13;
        for (std::uint8_t d = 0; d < 7; ++d) {
            // Distance around the circle of 12 semitones, at most 6; the 24 keeps the sum
            // positive. On a tie the lower degree wins: in C major, F sharp (6) is one step from
            // both F and G and moves to F.
            const int x = (chord.root - (key.tonic + degrees[d]) + 24) % 12;
            const int distance = std::min(x, 12 - x);
            if (distance < best) best = distance, nearest = d;
        }
        result[i] = diatonic_chord(minor, key.tonic, nearest, seventh_quality(chord.quality));
        out.reports.push_back(fmt::format("{} is not in {}: {}", numeral(chord, key), key_name,
                                          numeral(result[i], key)));
    }
    // Root of the relative key: 3 above a minor tonic, 9 above a major one. A minor gives (9 + 3)
    // % 12 = 0, which is C, and C major gives 9, which is A.
    const int relative = (key.tonic + (minor ? 3 : 9)) % 12;
    if (std::ranges::none_of(result, [&](const ProgressionChord& c) {
            return c.root == key.tonic || c.root == relative;
        })) {
        // Runs after the replacements above, since one of them may already have brought in a tonic
        // chord. "F G" in C major has neither C nor A as a root, so its first chord becomes C. A
        // seventh chord is replaced by a seventh chord.
        result[0] = diatonic_chord(minor, key.tonic, 0, seventh_quality(result[0].quality));
        out.reports.push_back(
            fmt::format("starts on {} so the loop has a home", numeral(result[0], key)));
    }
    for (const ProgressionChord& c : result) {
        if (!out.numerals.empty()) out.numerals += ' ';
        out.numerals += numeral(c, key);
    }
    return out;
}

}  // namespace zunt::daw
