#pragma once
// The Wayland window: one xdg-shell toplevel on the compositor named by $WAYLAND_DISPLAY, shown
// through wl_shm buffers. libwayland-client and libxkbcommon are loaded at run time.

#include <memory>

#include "platform/window/window.hpp"

namespace zunt::platform {

std::expected<std::unique_ptr<Window>, std::string> open_wayland_window(const WindowRequest& req);

}  // namespace zunt::platform
