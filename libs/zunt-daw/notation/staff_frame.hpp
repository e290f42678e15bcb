#pragma once
// Around the notes of one part across one system: the frame (a bar in the track's colour, the
// part's name, each staff's five lines, clef, time signature on the first system and bar lines,
// and a grand staff's brace), the rests that fill each bar's silences, and the line of lyric
// syllables under the lowest staff. Each only appends SVG text; none keeps state.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "notation/sheet_notes.hpp"
#include "notation/sheet_types.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw {

// The label of a track's name: "Piano (piano)" reads "Piano"; at most two lines of about 17
// characters, a longer line cut with "…".
std::vector<std::string> staff_label_lines(std::string_view name);

// `w` is a bar's width and `n` the system's bar count; `first` draws the time signature, `last`
// makes the system's last bar line heavy.
void staff_frame_svg(std::string& out, std::span<const SheetStaff> staves, const Track& track,
                     std::uint32_t ink, std::uint32_t paper, double w, std::uint64_t n, bool first,
                     bool last);

// The rests of one staff; `segments` sorted by start, `s0` the system's first beat.
void bar_rests_svg(std::string& out, const SheetStaff& staff, std::span<const NoteSegment> segments,
                   double s0, double w, std::uint64_t n, std::uint32_t ink, std::uint32_t paper);

// The syllables starting in the system, under the last staff (bottom-line y `last_bottom`) and the
// room `plan` leaves below it; a syllable that would overlap the one before is left out.
void lyric_line_svg(std::string& out, std::span<const SheetLyric> lyrics, double last_bottom,
                    const StaffPlan& plan, double s0, double w, std::uint64_t n, std::uint32_t ink,
                    std::string_view family);

}  // namespace zunt::daw
