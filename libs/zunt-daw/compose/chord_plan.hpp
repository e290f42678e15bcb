#pragma once
// The chords under a generated part: the settings' own timed chords, else its written progression,
// else a progression drawn from its style preset (when the preset's mode matches the key's) or
// from three defaults of the mode, laid out one chord every 4 / cpb beats over the part and cut
// at its end. Beside it, two helpers of the melody role: the scale's keys within a range and a
// list of random melodic steps.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "theory/keys.hpp"
#include "theory/part_settings.hpp"
#include "theory/seeded_rng.hpp"

namespace zunt::daw {

// One slot of the plan; its chord has the slot's start and length, bass = root and mark 0.
struct PlannedChord {
    double start = 0;   // beats from the part's start
    double length = 0;  // beats
    Chord chord;
};

// At most this many slots (64 bars at 4 chords per bar make 1,024): part settings whose cpb was set
// directly can otherwise ask for 2^64.
inline constexpr std::uint64_t kMaxPlanSlots = 4096;

// The plan; one draw of `rng` only when a progression text is chosen.
std::vector<PlannedChord> part_chord_plan(const PartSpec& wanted, SeededRng& rng);

// The progression a part without one of its own plays: one of its style preset's progressions
// when the preset's mode is the key's, else one of three defaults of the key's mode; one draw of
// `rng`. In a minor key only progressions that belong to it are drawn (every chord in natural
// minor, the dominant with its raised leading tone, or written chromatic with an accidental): one
// written for a major key plays the same chords in the relative major, written as the minor key's
// numerals ("vi IV I V" becomes "i VI III VII"), and one that belongs to neither is left out.
std::string style_progression_text(const PartSpec& wanted, SeededRng& rng);

// The keys from `low` to `high` (inclusive, rising) in the scale of the settings' key.
std::vector<std::uint8_t> scale_keys_in_range(const PartSpec& wanted, int low, int high);

// One step per index from `from` up to `to`: size 0..4 (14, 54, 20, 8, 4 %), then its sign;
// two draws per step.
std::vector<std::int32_t> random_steps(SeededRng& rng, std::uint64_t from, std::uint64_t to);

}  // namespace zunt::daw
