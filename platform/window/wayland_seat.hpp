#pragma once
// The seat of the Wayland window: its pointer and keyboard feed the window's input bookkeeping.
// Keys go through the keymap the compositor sends (xkbcommon), repeat on the client's own clock
// at the compositor's rate, and the pointer shows a small arrow of our own (or nothing when the
// script hides it), so no cursor theme library is needed.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/window/input_state.hpp"
#include "platform/window/wayland_client.hpp"
#include "platform/window/wayland_input.hpp"
#include "platform/window/wayland_shm.hpp"

namespace zunt::platform::wayland {

class Seat {
  public:
    // `xkb` is null when libxkbcommon is missing: the keyboard is then ignored.
    Seat(const XkbApi* xkb, InputState& input) : xkb_(xkb), input_(input) {}
    ~Seat();
    Seat(const Seat&) = delete;
    Seat& operator=(const Seat&) = delete;

    // Starts listening to `seat`; the compositor and shm make the cursor surface.
    void attach(wl_seat* seat, wl_compositor* compositor, wl_shm* shm);
    // Feeds the repeats of a held key that fell due since the last call.
    void collect_repeats();
    void set_cursor_visible(bool visible);

  private:
    static const wl_seat_listener kSeatListener;
    static const wl_pointer_listener kPointerListener;
    static const wl_keyboard_listener kKeyboardListener;

    void on_capabilities(std::uint32_t caps);
    void on_keymap(std::uint32_t format, int fd, std::uint32_t size);
    void on_key(std::uint32_t key, bool down);
    void show_cursor();

    const XkbApi* xkb_;
    InputState& input_;
    wl_seat* seat_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    std::unique_ptr<Keymap> keymap_;
    KeyRepeat repeat_;
    std::uint32_t repeat_key_ = 0;  // evdev code of the repeating key
    // Notch counts of the current pointer frame, per axis; the axis event that follows uses them.
    std::array<std::optional<int>, 2> discrete_;
    std::uint32_t enter_serial_ = 0;  // of the last pointer enter: cursor changes quote it
    bool pointer_inside_ = false;
    bool cursor_visible_ = true;
    wl_surface* cursor_surface_ = nullptr;
    std::unique_ptr<ShmBuffer> cursor_image_;
};

}  // namespace zunt::platform::wayland
