#pragma once
// Public interface: the controls that answer the pointer. Each adds its shapes to `out` and
// returns the state after this call; the script passes that state back on the next frame.

#include <cstdint>

#include "zunt/ui/frame.hpp"

namespace zunt::ui {

// A pill with a knob at the end that shows the state; a click flips it.
bool toggle(canvas::UiShapes& out, const Input& in, const Theme& th, const Box& b, bool on,
            std::uint32_t colour);

// A square box, ticked or not; a click inside (edges included) flips it.
bool checkbox(canvas::UiShapes& out, const Input& in, const Theme& th, float x, float y, float size,
              bool ticked, std::uint32_t colour);

// A horizontal track at height y; while held near it the value follows the pointer.
float slider(canvas::UiShapes& out, const Input& in, const Theme& th, float x, float y, float w,
             float value, float lo, float hi, std::uint32_t colour);

// Minus and plus boxes at the ends of a value field; each click moves the value by step.
float stepper(canvas::UiShapes& out, const Input& in, const Theme& th, const Box& b, float value,
              float step, std::uint32_t colour);

// `count` tabs side by side; a click selects the one under the pointer.
std::int32_t tabs(canvas::UiShapes& out, const Input& in, const Theme& th, const Box& b,
                  std::uint64_t count, std::int32_t selected, std::uint32_t colour);

// Four arrows around (x, y): 0 none, 1 up, 2 right, 3 down, 4 left while held inside radius r.
int dpad(canvas::UiShapes& out, const Input& in, const Theme& th, float x, float y, float r,
         std::uint32_t colour);

}  // namespace zunt::ui
