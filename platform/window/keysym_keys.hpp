#pragma once
// Key codes from keysyms. X11 and xkbcommon (Wayland) share one keysym numbering, so both windows
// map the unshifted keysym of a key (its first level) through the same table.

#include <cstdint>

namespace zunt::platform {

// The window's key code (0..key::kCount-1) of `keysym`, or -1 for keys the window does not name.
int key_code_of_keysym(std::uint32_t keysym);

}  // namespace zunt::platform
