#pragma once
// The harmonic vocabulary of the workstation: pitch classes and their spelling, keys, the fourteen
// chord qualities, chords, and progressions written as roman numerals. Part generation,
// harmonisation, key finding and the song generator all speak in these terms. Everything here is
// a pure function of its arguments; texts that do not read give nothing, never an error, and the
// callers keep their defaults.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::daw {

// A key: its tonic's pitch class (0..11, C = 0) and its mode (natural minor or major).
struct Key {
    std::uint8_t tonic = 0;
    bool minor = false;
    bool operator==(const Key&) const = default;
};

// One row of the chord quality table. The index of a row is the quality's number wherever a
// quality is stored.
struct ChordQuality {
    std::string_view suffix;                  // what chord names show after the root
    std::array<std::uint8_t, 4> intervals{};  // chord tones above the root, ascending
    std::uint8_t tones = 0;                   // how many of `intervals` are used
    double weight = 0;  // penalty of chord finding, so rarer qualities must fit better
};

inline constexpr std::size_t kChordQualityCount = 14;
// The fourteen qualities in index order ("" major, "m", "dim", ... "5").
std::span<const ChordQuality> chord_qualities();

// A chord found in time.
struct Chord {
    double start = 0;   // beats
    double length = 0;  // beats
    std::uint8_t quality = 0;
    std::uint8_t root = 0;  // pitch class
    std::uint8_t bass = 0;  // key number of the lowest note, or the root; read modulo 12
    std::uint8_t mark = 0;  // copied by chord finding from its caller; never read here
};

// One chord of a written progression; its place in the list is its order.
struct ProgressionChord {
    std::uint8_t root = 0;  // pitch class
    std::uint8_t quality = 0;
    bool operator==(const ProgressionChord&) const = default;
};

// Semitones above the tonic of the seven degrees of the key's mode (natural minor for minor).
std::span<const std::uint8_t, 7> scale_degrees(bool minor);

// The name of `pitch_class` (taken modulo 12) in the key's spelling: flats for the major keys on
// Db, Eb, F, Gb, Ab, Bb and the minor keys on C, D, Eb, F, G, Bb; sharps otherwise.
std::string_view note_name(int pitch_class, Key key);
// "Eb major", "C# minor".
std::string key_text(Key key);
// A key as people write it ("C", "f#m", "Bb minor", "e dorian", "csharp minor"); none for a text
// that does not begin with a note letter.
std::optional<Key> key_from_text(std::string_view text);

// The quality whose suffix is exactly `suffix` (case-sensitive).
std::optional<std::uint8_t> chord_quality_from_suffix(std::string_view suffix);
// Root and suffix in the key's spelling, with "/bass" when the bass is another chord tone.
std::string chord_name(const Chord& chord, Key key);

// One roman-numeral token ("bVII", "vii°", "V7", "IVmaj7") read in `key`; none when it does not
// read. Letter names such as "Am" are not read here. In a minor key a flat on the third, sixth or
// seventh degree names that degree of natural minor ("bVII" in A minor is G), as a flat on those
// degrees means in a major key; a flat on any other degree lowers it.
std::optional<ProgressionChord> parse_chord_token(std::string_view token, Key key);
// The chords of a progression text cut at white space, ",", "-", ">", "|" and "–"; tokens that
// do not read are left out.
std::vector<ProgressionChord> parse_progression(std::string_view text, Key key);

// The chord written as a numeral in `key` ("bVII", "viiø7", "#iv°"); a quality beyond the table
// is a broken invariant.
std::string roman_numeral(std::uint8_t quality, std::uint8_t root, Key key);

}  // namespace zunt::daw
