#pragma once
// Colours given to builtins as three numeric arguments (red, green, blue), as the widget
// builtins take them. A bad colour never fails the call: it falls back to the widget's default.

#include <cstddef>
#include <cstdint>

#include "runtime/builtins.hpp"

namespace zunt {

// The 0x00RRGGBB word of the arguments at `index` .. `index` + 2, or `def` when fewer than three
// are there or any of them is not a number (numeric texts count). Each channel keeps the low
// eight bits of its value truncated and held to 0 .. 4294967295, so 300 gives 44 and -5 gives 0.
std::uint32_t args_rgb(const Args& args, std::size_t index, std::uint32_t def);

}  // namespace zunt
