#pragma once
// Public interface: the framebuffer window as the graphics state holds it.
//
// The window is the platform layer's (platform/window): X11, later Wayland, and an in-memory fake
// for tests, all behind one interface. The graphics reach it only through these names. Dropping
// the window closes it.

#include "platform/window/window.hpp"

namespace zunt {

using GfxWindow = platform::Window;
using platform::MouseButton;

}  // namespace zunt
