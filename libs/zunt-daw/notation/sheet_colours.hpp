#pragma once
// The colour vocabulary of the sheet pages and the karaoke outputs: 0x00RRGGBB values written as
// "#rrggbb", one mixing rule, the wheel that gives each pitch class its colour (the circle of
// fifths around the hue circle), the eight drum classes and the four note colour schemes. The
// arithmetic is single precision, as the stored colours were made with it.

#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace zunt::daw {

// The fraction `k` of the way from `from` to `to`, channel by channel.
std::uint32_t colour_mix(std::uint32_t from, std::uint32_t to, float k);
// "#" and six lower-case hexadecimal digits.
std::string colour_hex(std::uint32_t colour);
void append_colour_hex(std::string& out, std::uint32_t colour);
// The wheel colour of a pitch class 0..11.
std::uint32_t pitch_class_colour(std::uint32_t pc);

// The fill and outline of a note of `key` under colour scheme `scheme` (0 default, 1 pastel,
// 2 ink, 3 track); `base` is the track's colour (the legend passes 0x4A64D8).
std::pair<std::uint32_t, std::uint32_t> note_colours(bool dark, std::uint8_t scheme,
                                                     std::uint32_t paper, std::uint32_t ink,
                                                     std::uint8_t key, std::uint32_t base);

// One drum class: rows 0 (top of a drum lane) to 7.
struct SheetDrumRow {
    char letter;
    std::uint32_t colour;
    std::span<const std::uint8_t> keys;
};
std::span<const SheetDrumRow> sheet_drum_rows();
// The row of a drum key; keys no row lists go to row 4 (P).
std::size_t sheet_drum_row(std::uint8_t key);

}  // namespace zunt::daw
