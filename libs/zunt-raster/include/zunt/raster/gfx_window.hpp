#pragma once
// Public interface: the framebuffer window as the graphics state holds it.
//
// The window is the platform layer's (platform/window): X11, later Wayland, and an in-memory fake
// for tests, all behind one interface. The graphics reach it only through these names. Dropping
// the window closes it.

#include "platform/window/window.hpp"
#include "zunt/canvas/ui_shapes.hpp"

namespace zunt::raster {

using GfxWindow = platform::Window;
using platform::MouseButton;

// The pointer as widgets read it: clamped into the window, and the left button; (0, 0, up)
// without a window, and (0, 0) while the window has no size or reports no position.
canvas::MouseState window_mouse_state(const GfxWindow* window);

}  // namespace zunt::raster
