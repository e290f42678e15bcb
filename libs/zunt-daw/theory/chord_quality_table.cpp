// The chord quality table, copied exactly: suffix, intervals above the root (the ninth of "add9"
// folded into the octave), tone count and the chord finder's penalty weight.
#include "theory/keys.hpp"

namespace zunt::daw {
namespace {

// clang-format off
constexpr std::array<ChordQuality, kChordQualityCount> kChordQualities = {{
    {"",     {0, 4, 7, 0},  3, 0.00},
    {"m",    {0, 3, 7, 0},  3, 0.00},
    {"dim",  {0, 3, 6, 0},  3, 0.05},
    {"aug",  {0, 4, 8, 0},  3, 0.08},
    {"sus2", {0, 2, 7, 0},  3, 0.06},
    {"sus4", {0, 5, 7, 0},  3, 0.06},
    {"7",    {0, 4, 7, 10}, 4, 0.07},
    {"maj7", {0, 4, 7, 11}, 4, 0.07},
    {"m7",   {0, 3, 7, 10}, 4, 0.06},
    {"m7b5", {0, 3, 6, 10}, 4, 0.09},
    {"dim7", {0, 3, 6, 9},  4, 0.10},
    {"6",    {0, 4, 7, 9},  4, 0.12},
    {"add9", {0, 2, 4, 7},  4, 0.12},
    {"5",    {0, 7, 0, 0},  2, 0.10},
}};
// clang-format on

}  // namespace

std::span<const ChordQuality> chord_qualities() {
    return kChordQualities;
}

}  // namespace zunt::daw
