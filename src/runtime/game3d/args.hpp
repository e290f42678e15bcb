#pragma once
// How every game builtin reads its arguments: leniently, never failing. A number argument takes
// Numbers, Bools and texts that parse, and anything else is its default; indices and colours are
// conversions of such numbers, so a bad argument draws nothing instead of stopping the script.

#include <array>
#include <cstdint>
#include <string>

#include "runtime/builtins.hpp"

namespace zunt::game3d {

// Number unchanged, Bool 0 or 1, a text trimmed and parsed, anything else (or missing) `def`.
double game_arg_f64(const Args& args, std::size_t i, double def);
inline float game_arg_f32(const Args& args, std::size_t i, float def) {
    return static_cast<float>(game_arg_f64(args, i, def));
}
// A text as it is, any other value its display text, a missing one empty.
std::string game_arg_text(const Args& args, std::size_t i);

// An index: truncated toward zero, NaN and negatives 0, too large the largest.
std::size_t game_arg_index(const Args& args, std::size_t i, double def);
// A colour 0xRRGGBB: negatives 0, truncated, the low 24 bits kept.
std::uint32_t game_arg_color(const Args& args, std::size_t i, double def);
// A byte setting (blend, cull): clamped to 0..255 and truncated.
std::uint8_t game_arg_byte(const Args& args, std::size_t i, double def);

// A row-major 3x3 rotation: a list's first nine elements (non-numbers 0) when it has nine or
// more, else the angle about y that the argument reads as.
using Mat3 = std::array<float, 9>;
Mat3 read_rotation_arg(const Args& args, std::size_t i);

// m·(x, y, z).
inline std::array<float, 3> rotate(const Mat3& m, float x, float y, float z) {
    return {m[0] * x + m[1] * y + m[2] * z, m[3] * x + m[4] * y + m[5] * z,
            m[6] * x + m[7] * y + m[8] * z};
}

}  // namespace zunt::game3d
