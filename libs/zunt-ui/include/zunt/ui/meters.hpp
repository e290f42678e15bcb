#pragma once
// Public interface: the meters, which draw a value and answer nothing. Each adds its shapes to
// `out`. A max that divides a value counts as at least 0.000001 (NaN too).

#include <cstdint>
#include <span>

#include "zunt/ui/frame.hpp"

namespace zunt::ui {

void bar(canvas::UiShapes& out, const Theme& th, const Box& b, float value, float max,
         std::uint32_t colour);
void progress(canvas::UiShapes& out, const Theme& th, const Box& b, float fraction,
              std::uint32_t colour);
// Shifts toward `alert` as it empties; below 30% a script-driven flash lightens it.
void healthbar(canvas::UiShapes& out, const Theme& th, const Box& b, float value, float max,
               float flash, std::uint32_t colour);
// `segments` cells 2 pixels apart, the first ones lit in proportion to value / max.
void segbar(canvas::UiShapes& out, const Theme& th, const Box& b, float value, float max,
            std::uint64_t segments, std::uint32_t colour);
void battery(canvas::UiShapes& out, const Theme& th, const Box& b, float value, float max,
             std::uint32_t colour);
// One bar per level (0..1), growing from the bottom edge and turning toward `alert`.
void vumeter(canvas::UiShapes& out, const Theme& th, const Box& b, std::span<const float> levels,
             std::uint32_t colour);
// One polyline through the values, scaled to fill the box between their least and greatest.
void sparkline(canvas::UiShapes& out, const Box& b, std::span<const float> values,
               std::uint32_t colour);
// `digits` seven-segment digits of |value|, leading zeros shown, excess digits cut on the left.
void counter(canvas::UiShapes& out, const Theme& th, float x, float y, float dw, float dh,
             std::int64_t value, std::uint64_t digits, std::uint32_t colour);

}  // namespace zunt::ui
