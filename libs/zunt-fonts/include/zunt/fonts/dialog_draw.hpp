#pragma once
// Public interface: drawing the dialog box into the framebuffer at once (not through the draw
// list): a panel with cut corners, the revealed text in the palette's style colours wrapped at
// word boundaries, and a blinking marker once the page is shown whole.

#include <array>
#include <cstdint>

#include "zunt/fonts/dialog_box.hpp"
#include "zunt/fonts/vfont.hpp"
#include "zunt/raster/gfx_state.hpp"

namespace zunt::fonts {

// Draws nothing without a box or when it is finished. Without a font the text uses the stroke
// font. `t` (seconds) drives the marker's blinking.
void dialog_box_draw(raster::GfxState& g, const DialogBox* box,
                     const std::array<std::uint32_t, 4>& palette, VFont* font, float x, float y,
                     float w, float h, float t);

}  // namespace zunt::fonts
