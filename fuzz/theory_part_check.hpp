#pragma once
// What every part's settings promise whatever text made it: fields within their ranges, a register
// that is not inverted and stays within MIDI keys, chords within the quality table, and a canonical
// text that, read once, reads back to itself.
#include <cstdlib>
#include <string>

#include "theory/part_settings.hpp"

inline void check_part_spec(const zunt::daw::PartSpec& s) {
    using namespace zunt::daw;
    const auto in = [](double x, double lo, double hi) { return x >= lo && x <= hi; };
    if (s.key.tonic > 11 || s.bars < 1 || s.bars > 64 || static_cast<int>(s.role) > 5 ||
        !in(s.density, 0, 1) || !in(s.cpb, 0.25, 4) || s.motif < 1 || s.motif > 8 ||
        !(s.rate == 0 || in(s.rate, 0.0625, 4)) || !in(s.gate, 0.05, 1.5) || s.octaves < 1 ||
        s.octaves > 4 || !in(s.swing, 0, 1) || !in(s.fills, 0, 1) || s.range_low >= s.range_high ||
        s.range_high > 127)
        std::abort();
    for (const ProgressionChord& c : s.chords)
        if (c.root > 11 || c.quality >= kChordQualityCount) std::abort();
    // One reading settles the text: texts holding ";" or "=" or outer blanks change once.
    const std::string once = part_spec_to_text(part_spec_from_text(part_spec_to_text(s), s.key));
    if (part_spec_to_text(part_spec_from_text(once, s.key)) != once) std::abort();
}
