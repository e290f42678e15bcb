/*
 * Turns keys and chords into text and back, using small constant tables indexed by pitch class,
 * scale degree or quality number. Reading consumes the text from the left: a letter or an
 * accidental first, then the mode, or the numeral and its suffix. Writing spells note names and
 * numerals through the key that is passed in. The tables for writing numerals and those for
 * reading them form a round trip: what roman_numeral writes, parse_chord_token must read back as
 * the same root and quality. Nothing is kept between calls, so their order does not matter.
 */
#include "theory/keys.hpp"

#include <fmt/format.h>

#include "theory/theory_text.hpp"
#include "zunt/common/failure.hpp"

namespace zunt::daw {
namespace {

// Both name tables are indexed by pitch class and differ just at the black keys: 1, 3, 6, 8 and
// 10.
constexpr std::array<std::string_view, 12> kSharpNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                          "F#", "G",  "G#", "A",  "A#", "B"};
constexpr std::array<std::string_view, 12> kFlatNames = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                         "Gb", "G",  "Ab", "A",  "Bb", "B"};
// Semitones above the tonic, first degree to seventh. The arrays have static storage, so the spans
// that scale_degrees returns stay valid.
constexpr std::array<std::uint8_t, 7> kMajorDegrees = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<std::uint8_t, 7> kMinorDegrees = {0, 2, 3, 5, 7, 8, 10};

// The mode matters as much as the tonic: pitch class 1 is spelled Db as a major key but C# as a
// minor one.
bool key_uses_flats(Key key) {
    const unsigned t = key.tonic % 12;
    if (key.minor) return t == 0 || t == 2 || t == 3 || t == 5 || t == 7 || t == 10;
    return t == 1 || t == 3 || t == 5 || t == 6 || t == 8 || t == 10;
}

// Removes every leading repetition of `word`.
void drop_repeats(std::string_view& s, std::string_view word) {
    while (s.starts_with(word)) s.remove_prefix(word.size());
}

// One way to write a suffix, matched whole against what follows the numeral. The two forms differ
// where the numeral's case carries the third: "ii7" becomes "m7" but "V7" becomes "7". Both forms
// must be suffixes of the chord quality table, or the token does not read.
struct NumeralSuffix {
    std::string_view written;
    std::string_view minor_form;  // the table suffix after a lower-case numeral
    std::string_view major_form;  // after an upper-case numeral
};
// clang-format off
constexpr std::array<NumeralSuffix, 21> kNumeralSuffixes = {{
    {"", "m", ""}, {"7", "m7", "7"},
    {"+", "aug", "aug"}, {"aug", "aug", "aug"},
    {"o", "dim", "dim"}, {"\u00B0", "dim", "dim"}, {"dim", "dim", "dim"},
    {"\u00B07", "dim7", "dim7"}, {"dim7", "dim7", "dim7"},
    {"\u00F8", "m7b5", "m7b5"}, {"\u00F87", "m7b5", "m7b5"}, {"m7b5", "m7b5", "m7b5"},
    {"M7", "maj7", "maj7"}, {"\u0394", "maj7", "maj7"}, {"\u03947", "maj7", "maj7"},
    {"maj7", "maj7", "maj7"}, {"m7", "m7", "m7"},
    {"sus", "sus4", "sus4"}, {"sus4", "sus4", "sus4"}, {"sus2", "sus2", "sus2"},
    {"add9", "add9", "add9"},
}};
// clang-format on
constexpr std::array<std::string_view, 2> kPlainSuffixes = {"5", "6"};

// The index is the degree counted from 0; numerals are folded to lower case before they are looked
// up here.
constexpr std::array<std::string_view, 7> kNumerals = {"i", "ii", "iii", "iv", "v", "vi", "vii"};

// clang-format off
constexpr std::array<std::string_view, 12> kMajorNumerals = {
    "I", "bII", "II", "bIII", "III", "IV", "#IV", "V", "bVI", "VI", "bVII", "VII"};
// Indexed by semitones above the tonic. The lowered third, sixth and seventh stand without a flat
// because natural minor already holds them, and the raised ones take a sharp: 11 semitones is
// "#VII", read back as 10 + 1.
constexpr std::array<std::string_view, 12> kMinorNumerals = {
    "I", "bII", "II", "III", "#III", "IV", "#IV", "V", "VI", "#VI", "VII", "#VII"};
// clang-format on

}  // namespace

std::span<const std::uint8_t, 7> scale_degrees(bool minor) {
    return minor ? std::span<const std::uint8_t, 7>(kMinorDegrees)
                 : std::span<const std::uint8_t, 7>(kMajorDegrees);
}

std::string_view note_name(int pitch_class, Key key) {
    // The remainder of a negative number is negative in C++, so 12 is added before the second
    // modulo: -1 becomes 11, a B.
    const int pc = ((pitch_class % 12) + 12) % 12;
    return key_uses_flats(key) ? kFlatNames[pc] : kSharpNames[pc];
}

std::string key_text(Key key) {
    return fmt::format("{} {}", note_name(key.tonic, key), key.minor ? "minor" : "major");
}

// Repeated accidentals count once and an unknown mode means major, so "c##" is C# major and "g
// mixolydian" is G major.
std::optional<Key> key_from_text(std::string_view text) {
    const std::string lower = theory_word(text);
    if (lower.empty()) return std::nullopt;
    static constexpr std::array<int, 7> kNatural = {9, 11, 0, 2, 4, 5, 7};  // a..g
    const char letter = lower[0];
    if (letter < 'a' || letter > 'g') return std::nullopt;
    // A view into `lower`, which must stay alive and unchanged while `rest` is being cut.
    std::string_view rest = std::string_view(lower).substr(1);
    int accidental = 0;
    if (rest.starts_with('#')) {
        while (rest.starts_with('#')) rest.remove_prefix(1);
        drop_repeats(rest, "sharp");
        accidental = 1;
    } else if (rest.size() > 4 && rest.starts_with("sharp")) {
        drop_repeats(rest, "sharp");
        accidental = 1;
    } else if ((rest.starts_with('b') && !(rest.size() > 4 && rest.starts_with("blues"))) ||
               rest.starts_with("flat")) {
        // A "b" after the note letter is a flat unless it opens "blues": "bbm" is Bb minor, while
        // "bblues" is B major.
        drop_repeats(rest, "flat");
        while (rest.starts_with('b')) rest.remove_prefix(1);
        // Eleven up equals one down modulo 12 and keeps the sum from going negative: "Cb" is (0 +
        // 11) % 12 = 11.
        accidental = 11;
    }
    const std::string_view mode = theory_trim(rest);
    // A lone "m" must match exactly, so "m7" and "maj" do not make the key minor.
    const bool minor =
        mode == "m" || (mode.size() >= 3 && mode.starts_with("min")) ||
        (mode.size() > 6 && (mode.starts_with("aeolian") || mode.starts_with("dorian"))) ||
        mode == "dorian" || (mode.size() >= 8 && mode.starts_with("phrygian"));
    return Key{static_cast<std::uint8_t>((kNatural[letter - 'a'] + accidental) % 12), minor};
}

std::optional<std::uint8_t> chord_quality_from_suffix(std::string_view suffix) {
    // The table's suffixes have at most four characters. A longer one added there would not be
    // found until this limit grows with it.
    if (suffix.size() > 4) return std::nullopt;
    const auto rows = chord_qualities();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].suffix == suffix) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

// A quality beyond the table wraps round here, whereas roman_numeral refuses it. A bass that is no
// chord tone is left out: C major over D is just "C".
std::string chord_name(const Chord& chord, Key key) {
    const ChordQuality& q = chord_qualities()[chord.quality % kChordQualityCount];
    std::string name = fmt::format("{}{}", note_name(chord.root, key), q.suffix);
    // The bass may be a full key number: 55 % 12 = 7, which names a C major chord "C/G".
    const int bass = chord.bass % 12;
    if (bass == chord.root % 12) return name;
    for (std::size_t i = 0; i < q.tones; ++i) {
        if ((chord.root + q.intervals[i]) % 12 == bass) {
            name += '/';
            name += note_name(bass, key);
            break;
        }
    }
    return name;
}

// Peels off accidental, numeral and suffix in turn. The whole remainder must be a known suffix, so
// "V/V" and "Imaj" give none.
std::optional<ProgressionChord> parse_chord_token(std::string_view token, Key key) {
    std::string_view t = strip_chars(theory_trim(token), ",.;");
    if (t.empty()) return std::nullopt;
    int accidental = 0;
    // The Unicode flat and sharp signs take three bytes in UTF-8, the ASCII ones a single byte.
    if (t.starts_with('b') || t.starts_with("\u266D")) {
        accidental = 11;
        t.remove_prefix(t[0] == 'b' ? 1 : 3);
    } else if (t.starts_with('#') || t.starts_with("\u266F")) {
        accidental = 1;
        t.remove_prefix(t[0] == '#' ? 1 : 3);
    }
    std::size_t run = 0;
    while (run < t.size() && std::string_view("IViv").find(t[run]) != std::string_view::npos) ++run;
    if (run == 0) return std::nullopt;
    const std::string_view numeral = t.substr(0, run);
    // The case decides between minor and major, so a mixed run such as "iV" has no reading.
    const bool lower = numeral.find_first_of("IV") == std::string_view::npos;
    const bool upper = numeral.find_first_of("iv") == std::string_view::npos;
    if (!lower && !upper) return std::nullopt;
    std::string folded(numeral);
    // Setting bit 0x20 lower-cases an ASCII letter; the run holds nothing but I, V, i and v.
    for (char& c : folded) c = static_cast<char>(c | 0x20);
    std::size_t degree = kNumerals.size();
    for (std::size_t i = 0; i < kNumerals.size(); ++i)
        if (kNumerals[i] == folded) degree = i;
    if (degree == kNumerals.size()) return std::nullopt;
    const std::string_view written = t.substr(run);
    // Optional because the empty suffix is a valid result, the major chord of a plain "V".
    std::optional<std::string_view> suffix;
    for (const NumeralSuffix& s : kNumeralSuffixes)
        if (s.written == written) suffix = lower ? s.minor_form : s.major_form;
    for (std::string_view s : kPlainSuffixes)
        if (s == written) suffix = s;
    if (!suffix) return std::nullopt;
    const auto quality = chord_quality_from_suffix(*suffix);
    if (!quality) return std::nullopt;
    // In a minor key a flat on the third, sixth or seventh names the degree that natural minor
    // already lowers, as songwriters write it: i bVI bIII bVII is Em C G D in E minor.
    if (key.minor && accidental == 11 && (degree == 2 || degree == 5 || degree == 6))
        accidental = 0;
    // In A minor "bVII" gives 9 + 10 + 0 = 19, pitch class 7, while "bII" gives 9 + 2 + 11 = 22,
    // pitch class 10.
    const int root = (key.tonic + scale_degrees(key.minor)[degree] + accidental) % 12;
    return ProgressionChord{static_cast<std::uint8_t>(root), *quality};
}

std::vector<ProgressionChord> parse_progression(std::string_view text, Key key) {
    std::vector<ProgressionChord> chords;
    for (std::string_view piece : split_words(text, ",->|", true))
        if (const auto chord = parse_chord_token(piece, key)) chords.push_back(*chord);
    return chords;
}

std::string roman_numeral(std::uint8_t quality, std::uint8_t root, Key key) {
    // Must come before the lookups below, which use the quality as an index.
    if (quality >= kChordQualityCount)
        invariant_failed(fmt::format("chord quality {} beyond the table", quality));
    // Adding 12 covers a root below the tonic: 7 in A minor is 7 - 9 + 12 = 10, the "VII".
    const int interval = (root % 12 - key.tonic % 12 + 12) % 12;
    std::string_view degree = (key.minor ? kMinorNumerals : kMajorNumerals)[interval];
    std::string out;
    if (degree.starts_with('#') || degree.starts_with('b')) {
        out += degree[0];
        degree.remove_prefix(1);
    }
    const std::string_view suffix = chord_qualities()[quality].suffix;
    // These are the qualities with a minor third. Lower case stands for the "m", so the mark of
    // "m7" is just "7".
    const bool lower =
        suffix == "m" || suffix == "m7" || suffix == "dim" || suffix == "m7b5" || suffix == "dim7";
    for (char c : degree) out += lower ? static_cast<char>(c | 0x20) : c;
    // In the index order of the quality table, so the two must change together. Each mark also
    // needs an entry among the suffixes that parse_chord_token reads.
    static constexpr std::array<std::string_view, kChordQualityCount> kMarks = {
        "",     "",  "\u00B0",  "+",       "sus2", "sus4", "7",
        "maj7", "7", "\u00F87", "\u00B07", "6",    "add9", "5"};
    out += kMarks[quality];
    return out;
}

}  // namespace zunt::daw
