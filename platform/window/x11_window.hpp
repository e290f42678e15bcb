#pragma once
// The X11 window: one top-level window on the display named by $DISPLAY, shown through MIT-SHM
// shared-memory images when the server offers them (a local server reads the pixels in place)
// and through plain images over the socket otherwise.

#include <memory>

#include "platform/window/window.hpp"

namespace zunt::platform {

std::expected<std::unique_ptr<Window>, std::string> open_x11_window(const WindowRequest& req);

// Whether the last X11 window opened in this process shows frames through MIT-SHM (benchmarks
// report it).
bool x11_last_window_uses_shm();

}  // namespace zunt::platform
