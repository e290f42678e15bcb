// The scale and temperament tables of the vocal tools, one row per line.
#include "vocal/tune_settings.hpp"

namespace zunt::daw {
namespace {

// Evaluated at compile time for the table below, where a step outside 0..11 stops the build.
constexpr std::array<bool, 12> steps_of(std::initializer_list<int> steps) {
    std::array<bool, 12> row{};
    for (int s : steps) row[static_cast<std::size_t>(s)] = true;
    return row;
}

// scale_mask picks rows by position, so reordering them changes what an index means. The last row,
// with all twelve steps, is also what an index past the end gets.
constexpr ScaleRow kScales[kScaleCount] = {
    {"major", steps_of({0, 2, 4, 5, 7, 9, 11})},
    {"minor", steps_of({0, 2, 3, 5, 7, 8, 10})},
    {"harmonic minor", steps_of({0, 2, 3, 5, 7, 8, 11})},
    {"dorian", steps_of({0, 2, 3, 5, 7, 9, 10})},
    {"mixolydian", steps_of({0, 2, 4, 5, 7, 9, 10})},
    {"pentatonic major", steps_of({0, 2, 4, 7, 9})},
    {"pentatonic minor", steps_of({0, 3, 5, 7, 10})},
    {"blues", steps_of({0, 3, 5, 6, 7, 10})},
    {"chromatic", steps_of({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
};

// Step 0 is 0 cents in every row, so the root keeps its equal-tempered pitch. Row 0 has to stay
// the equal one, as pitch_targets_from_notes falls back to it.
constexpr TemperamentRow kTemperaments[kTemperamentCount] = {
    {"Equal", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Just", {0, 11.73, 3.91, 15.64, -13.69, -1.96, -9.78, 1.96, 13.69, -15.64, 17.6, -11.73}},
    {"Pythagorean", {0, -9.78, 3.91, -5.87, 7.82, -1.96, 11.73, 1.96, -7.82, 5.87, -3.91, 9.78}},
    {"Meantone",
     {0, -23.95, -6.84, 10.26, -13.69, 3.42, -20.53, -3.42, -27.37, -10.26, 6.84, -17.11}},
    {"Werckmeister",
     {0, -9.78, -7.82, -5.87, -9.78, -1.96, -11.73, -3.91, -7.82, -11.73, -3.91, -7.82}},
};

}  // namespace

// The table has static storage, so the span stays valid while the program runs.
std::span<const ScaleRow, kScaleCount> scale_table() {
    return kScales;
}

std::span<const TemperamentRow, kTemperamentCount> temperament_table() {
    return kTemperaments;
}

}  // namespace zunt::daw
