// Chooses the display system a window opens on. Only X11 so far; Wayland joins here.
#include "platform/window/window.hpp"
#include "platform/window/x11_window.hpp"

namespace zunt::platform {

std::expected<std::unique_ptr<Window>, std::string> open_window(const WindowRequest& req) {
    return open_x11_window(req);
}

}  // namespace zunt::platform
