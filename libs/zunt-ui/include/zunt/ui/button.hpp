#pragma once
// Public interface: the push button, a dim octagonal face with a bright rim that brightens under
// the pointer and more while held.

#include <cstdint>

#include "zunt/ui/frame.hpp"

namespace zunt::ui {

// Adds the button's shapes to `out` and answers whether this call saw the press begin.
bool button(canvas::UiShapes& out, const Input& in, const Box& b, std::uint32_t colour);

}  // namespace zunt::ui
