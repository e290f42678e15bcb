// The Wayland window: connection and globals, the toplevel and its configure cycle, and the frame
// update with its event collection.
//
// Frames go into a small ring of shared-memory buffers: the compositor reads a committed buffer
// until it releases it, so the next frame takes a free one and waits only when every buffer is
// still held. Events are read without blocking at each update, as the X11 window drains its queue.
#include "platform/window/wayland_window.hpp"

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/window/frame_pacer.hpp"
#include "platform/window/input_window.hpp"
#include "platform/window/wayland_client.hpp"
#include "platform/window/wayland_seat.hpp"
#include "platform/window/wayland_shm.hpp"

namespace zunt::platform {

namespace {

using namespace wayland;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxBuffers = 4;
constexpr std::uint32_t kOpaque = 0xff000000u;
// How long creation waits for the first configure, and a frame for a buffer the compositor holds.
constexpr auto kConfigureTimeout = std::chrono::seconds(5);
constexpr auto kBufferTimeout = std::chrono::milliseconds(250);

template <class T>
T* bind(wl_registry* r, std::uint32_t name, const wl_interface* iface, std::uint32_t offered,
        std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(r, name, iface, std::min(offered, wanted)));
}

class WaylandWindow final : public InputWindow {
  public:
    WaylandWindow(wl_display* d, const XkbApi* xkb)
        : display_(d), seat_(std::make_unique<Seat>(xkb, input_)) {}
    ~WaylandWindow() override;

    std::expected<void, std::string> create(const WindowRequest& req);

    std::expected<void, std::string> update(std::span<const std::uint32_t> pixels,
                                            std::size_t width, std::size_t height) override;
    void set_min_frame_time(std::optional<std::chrono::nanoseconds> t) override {
        pacer_.set_min_frame_time(t);
    }
    void set_cursor_visible(bool visible) override {
        seat_->set_cursor_visible(visible);
        wl_display_flush(display_);
    }

  private:
    static const wl_registry_listener kRegistryListener;
    static const xdg_wm_base_listener kWmBaseListener;
    static const xdg_surface_listener kSurfaceListener;
    static const xdg_toplevel_listener kToplevelListener;

    void on_global(wl_registry* r, std::uint32_t name, const char* iface, std::uint32_t version);
    void on_toplevel_configure(std::int32_t w, std::int32_t h, wl_array* states);
    // Reads and dispatches what the compositor sent, waiting up to `timeout_ms` for it to send
    // anything; false when the connection failed.
    bool dispatch(int timeout_ms);
    std::expected<void, std::string> connection_error() const;
    // A buffer of the window's size that the compositor does not hold; null when none came free.
    ShmBuffer* free_buffer();
    std::expected<void, std::string> show(std::span<const std::uint32_t> pixels, std::size_t stride,
                                          std::size_t width, std::size_t height);

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    xdg_wm_base* wm_base_ = nullptr;
    zxdg_decoration_manager_v1* decoration_manager_ = nullptr;
    wl_surface* surface_ = nullptr;
    xdg_surface* xdg_surface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    zxdg_toplevel_decoration_v1* decoration_ = nullptr;
    wl_seat* seat_proxy_ = nullptr;  // bound at the first roundtrip, handed to `seat_` after it
    std::unique_ptr<Seat> seat_;     // goes before the connection closes
    std::vector<std::unique_ptr<ShmBuffer>> buffers_;
    bool follows_configured_size_ = false;  // resizable, or the fullscreen form
    bool configured_ = false;               // the first configure was acknowledged
    std::pair<std::int32_t, std::int32_t> pending_size_{0, 0};  // of the configure being applied
    FramePacer pacer_;
};

WaylandWindow* self(void* data) {
    return static_cast<WaylandWindow*>(data);
}

const wl_registry_listener WaylandWindow::kRegistryListener = {
    .global = [](void* d, wl_registry* r, std::uint32_t name, const char* iface,
                 std::uint32_t version) { self(d)->on_global(r, name, iface, version); },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

const xdg_wm_base_listener WaylandWindow::kWmBaseListener = {
    .ping = [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

const xdg_surface_listener WaylandWindow::kSurfaceListener = {
    .configure =
        [](void* d, xdg_surface* s, std::uint32_t serial) {
            WaylandWindow& w = *self(d);
            const auto [cw, ch] = w.pending_size_;
            if (w.follows_configured_size_ && cw > 0 && ch > 0) {
                w.width_ = static_cast<std::size_t>(cw);
                w.height_ = static_cast<std::size_t>(ch);
            }
            xdg_surface_ack_configure(s, serial);
            w.configured_ = true;
        },
};

const xdg_toplevel_listener WaylandWindow::kToplevelListener = {
    .configure = [](void* d, xdg_toplevel*, std::int32_t w, std::int32_t h,
                    wl_array* states) { self(d)->on_toplevel_configure(w, h, states); },
    .close = [](void* d, xdg_toplevel*) { self(d)->input_.on_close(); },
    .configure_bounds = [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
    .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {},
};

WaylandWindow::~WaylandWindow() {
    buffers_.clear();
    if (decoration_) zxdg_toplevel_decoration_v1_destroy(decoration_);
    if (toplevel_) xdg_toplevel_destroy(toplevel_);
    if (xdg_surface_) xdg_surface_destroy(xdg_surface_);
    if (surface_) wl_surface_destroy(surface_);
    seat_.reset();
    if (seat_proxy_) wl_seat_destroy(seat_proxy_);
    if (decoration_manager_) zxdg_decoration_manager_v1_destroy(decoration_manager_);
    if (wm_base_) xdg_wm_base_destroy(wm_base_);
    if (shm_) wl_shm_destroy(shm_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

void WaylandWindow::on_global(wl_registry* r, std::uint32_t name, const char* iface,
                              std::uint32_t version) {
    const std::string_view i(iface);
    if (i == wl_compositor_interface.name && !compositor_) {
        compositor_ = bind<wl_compositor>(r, name, &wl_compositor_interface, version, 4);
    } else if (i == wl_shm_interface.name && !shm_) {
        shm_ = bind<wl_shm>(r, name, &wl_shm_interface, version, 1);
    } else if (i == xdg_wm_base_interface.name && !wm_base_) {
        wm_base_ = bind<xdg_wm_base>(r, name, &xdg_wm_base_interface, version, 2);
        xdg_wm_base_add_listener(wm_base_, &kWmBaseListener, this);
    } else if (i == wl_seat_interface.name && !seat_proxy_) {
        // One seat: the first the compositor names.
        seat_proxy_ = bind<wl_seat>(r, name, &wl_seat_interface, version, 5);
    } else if (i == zxdg_decoration_manager_v1_interface.name && !decoration_manager_) {
        decoration_manager_ = bind<zxdg_decoration_manager_v1>(
            r, name, &zxdg_decoration_manager_v1_interface, version, 1);
    }
}

void WaylandWindow::on_toplevel_configure(std::int32_t w, std::int32_t h, wl_array* states) {
    pending_size_ = {w, h};
    // The compositor marks the window it gives the keyboard to as activated; a seat without a
    // keyboard says nothing else about the focus.
    bool activated = false;
    const auto* s = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t k = 0; k < states->size / sizeof(std::uint32_t); ++k)
        activated = activated || s[k] == XDG_TOPLEVEL_STATE_ACTIVATED;
    if (activated != input_.focused()) input_.on_focus(activated);
}

std::expected<void, std::string> WaylandWindow::create(const WindowRequest& req) {
    if (req.width == 0 || req.height == 0 || req.width > 32767 || req.height > 32767)
        return std::unexpected("window size out of range");
    width_ = req.width;
    height_ = req.height;
    follows_configured_size_ = req.options.resizable || req.options.borderless;
    input_.on_focus(false);  // until the compositor activates the window

    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    if (wl_display_roundtrip(display_) < 0) return connection_error();
    if (!compositor_) return std::unexpected("the Wayland compositor lacks wl_compositor");
    if (!shm_) return std::unexpected("the Wayland compositor lacks wl_shm");
    if (!wm_base_) return std::unexpected("the Wayland compositor lacks xdg_wm_base");
    if (seat_proxy_) seat_->attach(std::exchange(seat_proxy_, nullptr), compositor_, shm_);

    surface_ = wl_compositor_create_surface(compositor_);
    xdg_surface_ = xdg_wm_base_get_xdg_surface(wm_base_, surface_);
    xdg_surface_add_listener(xdg_surface_, &kSurfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdg_surface_);
    xdg_toplevel_add_listener(toplevel_, &kToplevelListener, this);
    xdg_toplevel_set_title(toplevel_, req.title.c_str());
    xdg_toplevel_set_app_id(toplevel_, "zididuroded");
    if (!req.options.resizable) {
        const auto w = static_cast<std::int32_t>(width_), h = static_cast<std::int32_t>(height_);
        xdg_toplevel_set_min_size(toplevel_, w, h);
        xdg_toplevel_set_max_size(toplevel_, w, h);
    }
    if (decoration_manager_) {
        // Server-side decorations give the title bar; the fullscreen form wants none at all.
        decoration_ =
            zxdg_decoration_manager_v1_get_toplevel_decoration(decoration_manager_, toplevel_);
        const bool frame = req.options.title_bar && !req.options.borderless;
        zxdg_toplevel_decoration_v1_set_mode(decoration_,
                                             frame ? ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE
                                                   : ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE);
    }
    if (req.options.borderless) xdg_toplevel_set_fullscreen(toplevel_, nullptr);
    wl_surface_commit(surface_);  // no buffer yet: asks for the first configure

    const auto until = Clock::now() + kConfigureTimeout;
    while (!configured_) {
        if (Clock::now() >= until)
            return std::unexpected("the Wayland compositor did not configure the window");
        if (!dispatch(10)) return connection_error();
    }
    // A black first frame maps the window, as an X11 window shows its background at once.
    const std::vector<std::uint32_t> none;
    return show(none, 0, 0, 0);
}

std::expected<void, std::string> WaylandWindow::connection_error() const {
    const int err = wl_display_get_error(display_);
    return std::unexpected(std::string("Wayland connection failed: ") + std::strerror(err));
}

bool WaylandWindow::dispatch(int timeout_ms) {
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) return false;
    }
    wl_display_flush(display_);
    pollfd p{wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLIN)) {
        if (wl_display_read_events(display_) < 0) return false;
    } else {
        wl_display_cancel_read(display_);
    }
    return wl_display_dispatch_pending(display_) >= 0;
}

ShmBuffer* WaylandWindow::free_buffer() {
    // Buffers of an earlier size are dropped once the compositor lets go of them.
    std::erase_if(buffers_, [&](const std::unique_ptr<ShmBuffer>& b) {
        return !b->busy() && (b->width() != width_ || b->height() != height_);
    });
    const auto until = Clock::now() + kBufferTimeout;
    for (;;) {
        for (auto& b : buffers_)
            if (!b->busy() && b->width() == width_ && b->height() == height_) return b.get();
        if (buffers_.size() < kMaxBuffers) {
            auto b = ShmBuffer::create(shm_, width_, height_, WL_SHM_FORMAT_XRGB8888);
            if (!b) return nullptr;
            buffers_.push_back(std::move(b));
            return buffers_.back().get();
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0 || !dispatch(static_cast<int>(left.count()))) return nullptr;
    }
}

std::expected<void, std::string> WaylandWindow::show(std::span<const std::uint32_t> pixels,
                                                     std::size_t stride, std::size_t width,
                                                     std::size_t height) {
    ShmBuffer* b = free_buffer();
    if (wl_display_get_error(display_)) return connection_error();
    // Every buffer still held: the compositor is not showing the window (hidden, or far
    // behind), so this frame is dropped rather than waited for.
    if (!b) return {};
    // The canvas at the top left, black where it does not reach (as the X11 window's background).
    // The unused top byte is set: some compositors and screen grabbers read XRGB as ARGB.
    const std::size_t w = std::min(width, width_), h = std::min(height, height_);
    std::uint32_t* out = b->pixels();
    for (std::size_t y = 0; y < height_; ++y, out += width_) {
        std::size_t x = 0;
        if (y < h) {
            const std::uint32_t* in = pixels.data() + y * stride;
            for (; x < w; ++x) out[x] = in[x] | kOpaque;
        }
        std::fill(out + x, out + width_, kOpaque);
    }
    wl_surface_attach(surface_, b->buffer(), 0, 0);
    const auto bw = static_cast<std::int32_t>(width_), bh = static_cast<std::int32_t>(height_);
    if (wl_surface_get_version(surface_) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
        wl_surface_damage_buffer(surface_, 0, 0, bw, bh);
    else
        wl_surface_damage(surface_, 0, 0, bw, bh);
    wl_surface_commit(surface_);
    b->set_busy();
    wl_display_flush(display_);
    return {};
}

std::expected<void, std::string> WaylandWindow::update(std::span<const std::uint32_t> pixels,
                                                       std::size_t width, std::size_t height) {
    if (pixels.size() < width * height) return std::unexpected("buffer smaller than its size");
    // Events read while this update waits for a buffer belong to this update's collection.
    input_.begin_update();
    if (auto r = show(pixels, width, width, height); !r) return r;
    if (!dispatch(0)) return connection_error();
    seat_->collect_repeats();
    pacer_.wait();
    return {};
}

}  // namespace

std::expected<std::unique_ptr<Window>, std::string> open_wayland_window(const WindowRequest& req) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return std::unexpected("no display: WAYLAND_DISPLAY is not set");
    std::string error;
    if (!load_client_api(&error)) return std::unexpected(error);
    // Without libxkbcommon the window still opens; it only hears no keys.
    const XkbApi* xkb = load_xkb_api(nullptr);
    wl_display* d = wl_display_connect(nullptr);
    if (!d) return std::unexpected(std::string("cannot connect to Wayland display ") + name);
    auto win = std::make_unique<WaylandWindow>(d, xkb);
    if (auto r = win->create(req); !r) return std::unexpected(r.error());
    return win;
}

}  // namespace zunt::platform
