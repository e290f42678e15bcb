#pragma once
// The settings of one generated part (melody, chords, bass, arpeggio, pad or drums) and the
// readers that make them from key and value pairs: pairs of a "key=value;..." text, of a language
// model's JSON-like answer, or of a plain English description. Several pair lists (layers) may
// speak for one part: later layers and later pairs win, key by key. Defaults, clamps and word
// vocabularies make any pairs a valid settings; nothing here fails. The canonical text reads back
// to the same settings, and the generators read only the finished record.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "theory/keys.hpp"

namespace zunt::daw {

enum class PartRole : std::uint8_t {
    Melody = 0,
    Chords = 1,
    Bass = 2,
    Arp = 3,
    Pad = 4,
    Drums = 5
};

// "melody", "chords", "bass", "arp", "pad", "drums".
std::string_view part_role_word(PartRole role);

// A chord fixed in time, relative to the part's start.
struct TimedChord {
    double start = 0;   // beats
    double length = 0;  // beats
    std::uint8_t root = 0;
    std::uint8_t quality = 0;
};

struct PartSpec {
    Key key;
    std::uint32_t bars = 8;  // 1..64
    PartRole role = PartRole::Melody;
    std::string prog;                      // the progression as written
    std::vector<ProgressionChord> chords;  // `prog` read in `key`
    std::vector<TimedChord> timed_chords;  // set by callers only; not in the text form
    double density = 0.5;                  // 0..1
    std::string contour = "arch";          // lower case
    std::string feel = "straight";         // lower case
    std::string pattern;                   // the role's pattern word, lower case
    std::uint8_t range_low = 60;           // register, MIDI keys
    std::uint8_t range_high = 84;
    std::uint64_t seed = 1;     // seeds the part's random choices
    std::string style;          // as written
    double cpb = 1;             // chords per bar, 0.25..4
    std::uint32_t motif = 2;    // 1..8
    double rate = 0;            // note length in beats, 0.0625..4; 0 when not set
    std::string rhythm;         // as written
    std::string order;          // arpeggio order word, lower case
    double gate = 0.9;          // 0.05..1.5
    std::uint32_t octaves = 2;  // 1..4
    double swing = 0;           // 0..1
    double fills = 0.5;         // 0..1
};

using SpecPair = std::pair<std::string, std::string>;
using SpecPairs = std::vector<SpecPair>;

// The default register of a role (melody 60-84, chords 50-74, bass 28-52, arp 60-88, pad 48-72,
// drums 35-52).
std::pair<std::uint8_t, std::uint8_t> role_range(PartRole role);

// The settings that the layers make, over the caller's key and role.
PartSpec part_spec_from_pairs(std::span<const SpecPairs> layers, Key key, PartRole role);
// The pairs of a "key=value;..." text: keys trimmed and lower-cased, values trimmed, pieces
// without "=" dropped.
SpecPairs spec_pairs_from_text(std::string_view text);
// The settings of a text, over the caller's key, role melody.
PartSpec part_spec_from_text(std::string_view text, Key key);
// The canonical text, which reads back to the same settings.
std::string part_spec_to_text(const PartSpec& wanted);
// One line for people: "A minor | 8 bars | melody | trance | i VI III VII | medium | arch".
std::string part_spec_describe(const PartSpec& wanted);
// The pairs of a JSON-like answer, read leniently (no full parser): quoted keys at any depth,
// followed by a colon and a quoted, numeric or array-of-texts value; synonym keys made canonical.
SpecPairs part_spec_pairs_from_json(std::string_view text);
// A note length in beats: "1/8" is 0.5, "3/8" 1.5, "2" 2; limited to 0.0625..4, except that 0
// reads as 0; unreadable (or not finite) gives 0.
double parse_note_rate(std::string_view text);

// The pairs of a part description in plain English ("an 8-bar dark bassline in D minor, seed 7").
SpecPairs spec_pairs_from_description(std::string_view text);

// The pairs of a style-fields text that speak for one role: "key", "style", "prog" and "cpb" when
// not empty, then the role's prefixed pairs ("bass.pattern" as "pattern"); an arpeggio also takes
// the melody's contour unless it has its own. A text holding no "=" is a bare style word.
SpecPairs part_spec_normalise(std::string_view style_text, PartRole role);
// Drops "prog" pairs unless the lower-case request asks for "progression" or "chords", and
// "key" pairs unless it says "key".
void spec_pairs_keep_asked(SpecPairs& pairs, std::string_view request_lower);
// Every pair but "prog", "key" and "cpb".
SpecPairs spec_pairs_drop_harmony(SpecPairs pairs);

}  // namespace zunt::daw
