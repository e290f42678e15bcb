#pragma once
// Public interface: drawing the dialog box into the framebuffer at once (not through the draw
// list): a panel with cut corners, the revealed text in the palette's style colours wrapped at
// word boundaries, and a blinking marker once the page is shown whole.

#include <array>
#include <cstdint>

#include "zunt/canvas/canvas_view.hpp"
#include "zunt/fonts/dialog_box.hpp"
#include "zunt/fonts/vfont.hpp"

namespace zunt::fonts {

// Draws nothing without a box or when it is finished. Without a font the text uses the stroke
// font; font text is additive when the paint's blend mode is. `t` (seconds) drives the marker's
// blinking.
void dialog_box_draw(canvas::CanvasView canvas, const canvas::Paint& paint, const DialogBox* box,
                     const std::array<std::uint32_t, 4>& palette, VFont* font, float x, float y,
                     float w, float h, float t);

}  // namespace zunt::fonts
