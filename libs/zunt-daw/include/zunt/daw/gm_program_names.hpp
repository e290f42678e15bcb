#pragma once
// The 128 General MIDI program names, "Acoustic Grand Piano" (0) to "Gunshot" (127): one table
// for the MIDI import's track names, the program-name builtin and the song guide.

#include <array>
#include <cstdint>
#include <string_view>

namespace zunt::daw {

extern const std::array<std::string_view, 128> gm_program_names;

// The name of a program number reduced to 0..127 (its low 7 bits).
inline std::string_view gm_program_name(std::int64_t program) {
    return gm_program_names[static_cast<std::size_t>(program & 127)];
}

}  // namespace zunt::daw
