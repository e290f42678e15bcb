#pragma once
// One part across one system in staff notation: its staves from the staff plan, its notes cut at
// bar lines and tied, chords of notes starting together, the duration symbol of each chord, heads
// (coloured by the note colour scheme), ledger lines, accidentals remembered per bar, dots, ties,
// beams per beat, stems and flags, and percussion heads by drum kind. Spacing is proportional: a
// note's x follows its start beat. Records the system's staves and every drawn head in the canvas.

#include <cstdint>
#include <span>
#include <string>

#include "notation/sheet_notes.hpp"
#include "notation/sheet_types.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw {

// The duration symbol of a length in beats: 0 whole, 1 half, 2 quarter, 3 eighth, 4 sixteenth,
// 5 thirty-second, and whether it is dotted; the nearest of the written lengths, a tie keeping the
// longer.
struct DurationClass {
    std::uint8_t value = 0;
    bool dotted = false;
};
DurationClass duration_class(double beats);

// Appends the part's system to `out` and returns the height it used below `y0`. `notes` are all the
// part's notes sorted by start; `s0` is the system's first beat, `w` a bar's width, `n` its bars.
// `track` must index `tracks`.
double engrave_notes_svg(std::string& out, SheetCanvas& canvas, std::span<const Track> tracks,
                         std::uint64_t track, std::span<const SheetNote> notes, bool drums,
                         std::span<const SheetLyric> lyrics, double s0, double w, std::uint64_t n,
                         double y0, bool first, bool last);

}  // namespace zunt::daw
