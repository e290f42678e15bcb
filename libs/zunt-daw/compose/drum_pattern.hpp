#pragma once
// Drum parts in twelve grooves. Each groove is a few rows (a General MIDI percussion key and 16
// sixteenth steps: "." rest, "o" ghost, anything else a hit), played bar after bar with a
// humanised velocity, swing, thinning of the off-beat cymbals at low density, extra sixteenth hats
// at high density, a fill every fourth bar and a crash after every eighth. The draws follow the
// rows and steps in order; the velocities are 32-bit float arithmetic.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "theory/note_events.hpp"
#include "theory/part_settings.hpp"
#include "theory/seeded_rng.hpp"

namespace zunt::daw {

struct DrumRow {
    std::uint8_t key = 0;    // General MIDI percussion key
    std::string_view steps;  // 16 characters
};

// The groove the part settings play: its pattern word when it names one ("four" is "fourfloor"),
// else the groove of its style, else "fourfloor".
std::string_view drum_groove_of(const PartSpec& wanted);
// The fixed rows of a groove, in playing order ("euclid" holds the kick and snare; its hat, open
// hat and side stick rows are made per bar); any other word gives the "fourfloor" rows.
std::span<const DrumRow> drum_groove_rows(std::string_view groove);
// The groove words, in table order.
std::span<const std::string_view> drum_grooves();

// The drum hits of the settings' bars, in the order they are made (not sorted).
std::vector<NoteEvent> drum_pattern_notes(const PartSpec& wanted, SeededRng& rng);

}  // namespace zunt::daw
