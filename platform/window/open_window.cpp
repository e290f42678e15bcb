// Chooses the display system a window opens on: Wayland when $WAYLAND_DISPLAY is set and the
// compositor answers, X11 otherwise (also under a compositor that lacks what the window needs,
// where XWayland usually serves).
#include <cstdlib>

#include "platform/window/wayland_window.hpp"
#include "platform/window/window.hpp"
#include "platform/window/x11_window.hpp"

namespace zunt::platform {

namespace {
bool is_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}
}  // namespace

std::expected<std::unique_ptr<Window>, std::string> open_window(const WindowRequest& req) {
    const bool wayland = is_set("WAYLAND_DISPLAY"), x11 = is_set("DISPLAY");
    if (!wayland && !x11)
        return std::unexpected("no display: neither WAYLAND_DISPLAY nor DISPLAY is set");
    if (!wayland) return open_x11_window(req);
    auto w = open_wayland_window(req);
    if (w || !x11) return w;
    auto x = open_x11_window(req);
    if (x || x.error() == w.error()) return x;
    return std::unexpected(w.error() + "; " + x.error());
}

}  // namespace zunt::platform
