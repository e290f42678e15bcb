// The widgets' view of the pointer.
#include "zunt/raster/gfx_window.hpp"

namespace zunt::raster {

using canvas::MouseState;

MouseState window_mouse_state(const GfxWindow* window) {
    if (!window) return {};
    MouseState m;
    const auto [w, h] = window->size();
    // With a zero width or height the position is not asked for and stays at its default, while
    // the button is still read.
    if (w != 0 && h != 0) {
        if (auto pos = window->mouse_pos()) m.x = pos->first, m.y = pos->second;
    }
    m.left_down = window->mouse_down(MouseButton::Left);
    return m;
}

}  // namespace zunt::raster
