// The X11 window: creation, the frame update with its event collection, and the pointer cursor.
#include "platform/window/x11_window.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/window/frame_pacer.hpp"
#include "platform/window/input_window.hpp"
#include "platform/window/keysym_keys.hpp"
#include "platform/window/x11_api.hpp"
#include "platform/window/x11_errors.hpp"
#include "platform/window/x11_image.hpp"

namespace zunt::platform {

namespace {

using namespace x11;

// Opens a window on its own X connection, shows pixel buffers in it and turns X events into calls
// on the shared input state. open_x11_window loads the library, installs the error handler,
// connects and runs create, which must succeed before the first update. Each update then sends the
// frame, drains the event queue and lets the pacer wait, so a resize read in one update shapes the
// frame of the next. The flag below is shared by all windows and holds what the latest successful
// update used.
std::atomic<bool> g_last_uses_shm{false};

constexpr Atom kAtomType = 4;  // the predefined ATOM property type

class X11Window final : public InputWindow {
  public:
    // Takes over the open connection, which the destructor closes; the Api is only referenced and
    // must outlive the window.
    X11Window(const Api& api, Display* d) : api_(api), display_(d) {}
    ~X11Window() override;

    std::expected<void, std::string> create(const WindowRequest& req);

    std::expected<void, std::string> update(std::span<const std::uint32_t> pixels,
                                            std::size_t width, std::size_t height) override;
    void set_min_frame_time(std::optional<std::chrono::nanoseconds> t) override {
        pacer_.set_min_frame_time(t);
    }
    void set_cursor_visible(bool visible) override;

  private:
    void set_title(const std::string& title);
    void set_fixed_size(std::size_t width, std::size_t height);
    void make_borderless_fullscreen();
    void collect_events();
    void handle(Event& e);

    const Api& api_;
    Display* display_;
    // Zero or null in this and the handles below means not created yet, which lets the destructor
    // clean up after a create that stopped early.
    WindowId window_ = 0;
    GC gc_ = nullptr;
    Atom wm_protocols_ = 0, wm_delete_ = 0;
    Cursor blank_cursor_ = 0;
    std::unique_ptr<FrameImage> image_;
    FramePacer pacer_;
};

// The connection goes last because each release before it is a request sent over it.
X11Window::~X11Window() {
    image_.reset();  // detaches shared memory while the connection is still open
    if (blank_cursor_) api_.free_cursor(display_, blank_cursor_);
    if (gc_) api_.free_gc(display_, gc_);
    if (window_) api_.destroy_window(display_, window_);
    api_.close_display(display_);
}

std::expected<void, std::string> X11Window::create(const WindowRequest& req) {
    // The upper bound keeps the later casts to int and unsigned int lossless: 32767 passes, 32768
    // is refused.
    if (req.width == 0 || req.height == 0 || req.width > 32767 || req.height > 32767)
        return std::unexpected("window size out of range");
    const int screen = api_.default_screen(display_);
    Visual* visual = api_.default_visual(display_, screen);
    const int depth = api_.default_depth(display_, screen);
    const unsigned long black = api_.black_pixel(display_, screen);
    width_ = req.width;
    height_ = req.height;
    window_ = api_.create_simple_window(display_, api_.root_window(display_, screen), 0, 0,
                                        static_cast<unsigned int>(width_),
                                        static_cast<unsigned int>(height_), 0, black, black);
    if (!window_) return std::unexpected("cannot create an X11 window");
    // Events are selected before the window is mapped, so the first focus and size reports are not
    // missed.
    api_.select_input(display_, window_,
                      kKeyPressMask | kKeyReleaseMask | kButtonPressMask | kButtonReleaseMask |
                          kEnterWindowMask | kPointerMotionMask | kExposureMask |
                          kStructureNotifyMask | kFocusChangeMask);
    set_title(req.title);
    wm_protocols_ = api_.intern_atom(display_, "WM_PROTOCOLS", 0);
    wm_delete_ = api_.intern_atom(display_, "WM_DELETE_WINDOW", 0);
    // With this protocol registered, the window manager sends a message when the user closes the
    // window and does not cut the connection; handle picks it up.
    api_.set_wm_protocols(display_, window_, &wm_delete_, 1);
    // Size hints and the fullscreen state are written before map_raised, because window managers
    // read them when the window is mapped. A later direct write of the state property would not
    // switch a mapped window.
    if (!req.options.resizable) set_fixed_size(width_, height_);
    if (req.options.borderless) make_borderless_fullscreen();
    // Held keys report further presses, not release-press pairs, where the server can.
    if (api_.set_detectable_auto_repeat) api_.set_detectable_auto_repeat(display_, 1, nullptr);
    gc_ = api_.create_gc(display_, window_, 0, nullptr);
    input_.on_focus(false);  // until the server says the keyboard is ours
    api_.map_raised(display_, window_);
    api_.sync(display_, 0);
    // Nothing is allocated until the first show. update uses image_ without a null test, so it
    // relies on create having reached this line.
    image_ = std::make_unique<FrameImage>(api_, display_, visual, depth, true);
    return {};
}

void X11Window::set_title(const std::string& title) {
    // The legacy name is Latin-1; window managers prefer the UTF-8 property when it is there.
    api_.store_name(display_, window_, title.c_str());
    const Atom net_name = api_.intern_atom(display_, "_NET_WM_NAME", 0);
    const Atom utf8 = api_.intern_atom(display_, "UTF8_STRING", 0);
    // Format 8 counts single bytes, so the length is the byte size of the title without its
    // terminator.
    api_.change_property(display_, window_, net_name, utf8, 8, kPropModeReplace,
                         reinterpret_cast<const unsigned char*>(title.data()),
                         static_cast<int>(title.size()));
}

void X11Window::set_fixed_size(std::size_t width, std::size_t height) {
    SizeHints hints{};
    // Equal minimum and maximum leave no room to resize: 640 by 480 gives both limits as 640 by
    // 480. The flags mark only these two pairs as valid.
    hints.flags = kSizeHintMin | kSizeHintMax;
    hints.min_width = hints.max_width = static_cast<int>(width);
    hints.min_height = hints.max_height = static_cast<int>(height);
    api_.set_wm_normal_hints(display_, window_, &hints);
}

void X11Window::make_borderless_fullscreen() {
    // Motif hints: flags = decorations given, decorations = none.
    const long motif[5] = {2, 0, 0, 0, 0};
    const Atom motif_atom = api_.intern_atom(display_, "_MOTIF_WM_HINTS", 0);
    // For format 32 Xlib reads an array of C longs, even where a long has 64 bits, so the data
    // must not be an array of 32-bit integers.
    api_.change_property(display_, window_, motif_atom, motif_atom, 32, kPropModeReplace,
                         reinterpret_cast<const unsigned char*>(motif), 5);
    const Atom state = api_.intern_atom(display_, "_NET_WM_STATE", 0);
    const Atom full = api_.intern_atom(display_, "_NET_WM_STATE_FULLSCREEN", 0);
    const long value = static_cast<long>(full);
    api_.change_property(display_, window_, state, kAtomType, 32, kPropModeReplace,
                         reinterpret_cast<const unsigned char*>(&value), 1);
}

// `width` is also the row stride of `pixels`, so rows must be packed without gaps.
std::expected<void, std::string> X11Window::update(std::span<const std::uint32_t> pixels,
                                                   std::size_t width, std::size_t height) {
    if (pixels.size() < width * height) return std::unexpected("buffer smaller than its size");
    // Only the part that fits both buffer and window is sent. An 800 by 600 buffer in a 640 by 700
    // window shows 640 by 600, still stepping 800 words per row.
    const std::size_t w = std::min(width, width_), h = std::min(height, height_);
    if (!image_->show(window_, gc_, pixels, width, w, h))
        return std::unexpected("cannot allocate the frame image");
    // Read after show, since show may have moved from shared memory to a plain image while
    // resizing.
    g_last_uses_shm.store(image_->uses_shm());
    collect_events();
    // Waiting comes after the events, so input that arrives during the pause is handled by the
    // next update.
    pacer_.wait();
    return {};
}

void X11Window::collect_events() {
    input_.begin_update();
    Event e;
    // pending also flushes queued requests and does not block, so next_event is called only when
    // an event is ready.
    while (api_.pending(display_) > 0) {
        api_.next_event(display_, &e);
        handle(e);
    }
}

void X11Window::handle(Event& e) {
    switch (e.type) {
        case kKeyPress:
        case kKeyRelease: {
            // Index 0 picks the key's unshifted symbol, so holding Shift does not change which key
            // is reported, and press and release agree.
            const int code =
                key_code_of_keysym(static_cast<std::uint32_t>(api_.lookup_keysym(&e.input, 0)));
            input_.on_key(code, e.type == kKeyPress);
            break;
        }
        case kButtonPress:
        case kButtonRelease: {
            const bool down = e.type == kButtonPress;
            // The position is updated first, so the button change is recorded at the place of the
            // click.
            input_.on_pointer(static_cast<float>(e.input.x), static_cast<float>(e.input.y));
            switch (e.input.detail) {
                case 1: input_.on_button(MouseButton::Left, down); break;
                case 2: input_.on_button(MouseButton::Middle, down); break;
                case 3: input_.on_button(MouseButton::Right, down); break;
                // Wheel notches arrive as presses of buttons 4 to 7.
                case 4:
                    // A notch sends a press and a release; counting the press alone gives one step
                    // per notch.
                    if (down) input_.on_wheel(0.0f, 1.0f);
                    break;
                case 5:
                    if (down) input_.on_wheel(0.0f, -1.0f);
                    break;
                case 6:
                    if (down) input_.on_wheel(-1.0f, 0.0f);
                    break;
                case 7:
                    if (down) input_.on_wheel(1.0f, 0.0f);
                    break;
                default: break;
            }
            break;
        }
        case kMotionNotify:
        case kEnterNotify:
            input_.on_pointer(static_cast<float>(e.input.x), static_cast<float>(e.input.y));
            break;
        case kFocusIn: input_.on_focus(true); break;
        case kFocusOut: input_.on_focus(false); break;
        case kConfigureNotify:
            // Only the stored size changes here; the image is resized by the next show.
            if (e.configure.width > 0 && e.configure.height > 0) {
                width_ = static_cast<std::size_t>(e.configure.width);
                height_ = static_cast<std::size_t>(e.configure.height);
            }
            break;
        case kClientMessage:
            // Other protocol messages share this message type, so the first data word must match
            // too.
            if (e.client.message_type == wm_protocols_ &&
                static_cast<Atom>(e.client.data[0]) == wm_delete_)
                input_.on_close();
            break;
        default: break;
    }
}

// The blank cursor is made at the first hide and reused until the destructor frees it.
void X11Window::set_cursor_visible(bool visible) {
    if (visible) {
        api_.undefine_cursor(display_, window_);
    } else {
        if (!blank_cursor_) {
            static const char empty[8] = {};
            const Pixmap bitmap = api_.create_bitmap_from_data(display_, window_, empty, 8, 8);
            Color black{};
            // The same empty bitmap serves as shape and mask, and pixels outside the mask are not
            // drawn, so the cursor is invisible.
            blank_cursor_ =
                api_.create_pixmap_cursor(display_, bitmap, bitmap, &black, &black, 0, 0);
            // The cursor does not need the bitmap once it has been created.
            api_.free_pixmap(display_, bitmap);
        }
        api_.define_cursor(display_, window_, blank_cursor_);
    }
    // Requests are buffered, so without the flush the change could wait for the next frame.
    api_.flush(display_);
}

}  // namespace

std::expected<std::unique_ptr<Window>, std::string> open_x11_window(const WindowRequest& req) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return std::unexpected("no display: DISPLAY is not set");
    std::string error;
    const Api* api = load_api(&error);
    if (!api) return std::unexpected(error);
    // Installed before connecting, so that no protocol error on this connection reaches the
    // default handler.
    install_error_handler(*api);
    Display* d = api->open_display(name);
    if (!d) return std::unexpected(std::string("cannot connect to X display ") + name);
    auto win = std::make_unique<X11Window>(*api, d);
    // On failure `win` goes out of scope, and its destructor closes the connection.
    if (auto r = win->create(req); !r) return std::unexpected(r.error());
    return win;
}

bool x11_last_window_uses_shm() {
    return g_last_uses_shm.load();
}

}  // namespace zunt::platform
