#pragma once
// Between the project model and the sheet engravers: a track's clips flattened into one
// time-ordered list of absolute notes (loops unrolled), and the plan of one system of a part: its
// clef and the room it needs above, between and below its staves. Both are pure functions.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "zunt/daw/project.hpp"

namespace zunt::daw {

// One note on the song timeline, in beats.
struct SheetNote {
    double start = 0;
    double end = 0;
    float velocity = 0;
    std::uint8_t key = 0;
};

struct StaffPlan {
    double above = 0;        // room above the upper staff's top line
    double gap = 0;          // a grand staff's upper bottom line to lower top line; 0 otherwise
    double below = 0;        // room under the lowest staff's bottom line
    std::uint8_t split = 0;  // 60 for a grand staff
    std::uint8_t clef = 0;   // 0 treble (a grand staff too), 1 bass, 2 percussion
    bool grand = false;
};

// Per pitch class (0 = C): the diatonic step (a sharp shares the step of the natural below), the
// letter the sheets write, and whether it is written as a sharp.
inline constexpr std::int32_t kPitchStep[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
inline constexpr std::string_view kPitchLetter[12] = {"C", "C", "D", "D", "E", "F",
                                                      "F", "G", "G", "A", "A", "B"};
inline constexpr bool kPitchSharp[12] = {false, true,  false, true,  false, false,
                                         true,  false, true,  false, true,  false};

inline constexpr std::uint8_t kClefTreble = 0;
inline constexpr std::uint8_t kClefBass = 1;
inline constexpr std::uint8_t kClefPercussion = 2;

// The notes of one track's clips in their stored order: a looping clip repeats its notes (at most
// 512 passes), notes are cut at the clip's (or the pass's) end and last at least 0.05 beats; the
// list is sorted by start, then key.
std::vector<SheetNote> collect_sheet_notes(std::span<const Clip> clips);

// Half-space steps above the bottom line: of a key on a treble (clef 0) or bass (clef 1) staff,
// and of a drum key on a percussion staff.
std::int32_t staff_step(std::uint8_t key, std::uint8_t clef);
std::int32_t percussion_step(std::uint8_t key);

// `part` decides the clef, `system` (the part's notes sounding in the system) the room.
StaffPlan plan_staff(std::span<const SheetNote> part, std::span<const SheetNote> system,
                     bool drums);

}  // namespace zunt::daw
