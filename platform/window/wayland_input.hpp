#pragma once
// Input translation of the Wayland window, kept apart from the protocol so that tests check it
// without a compositor: Linux button codes and scroll axes to the window's buttons and wheel,
// evdev key codes through an xkbcommon keymap to the window's key codes, and the key repeat that
// a Wayland client runs itself (the compositor only says how fast).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/window/wayland_api.hpp"
#include "platform/window/window.hpp"

namespace zunt::platform::wayland {

// The button of a wl_pointer button event (BTN_LEFT, BTN_RIGHT, BTN_MIDDLE); none for others.
std::optional<MouseButton> button_of(std::uint32_t linux_button);

// Wheel movement (horizontal, vertical) in notches, right and up positive, of one wl_pointer axis
// event: `axis` 0 is vertical and 1 horizontal, `value` is in surface units (positive down and
// right, 10 per notch on common compositors), `discrete` the notch count when the compositor sent
// one for this event.
std::pair<float, float> wheel_of(std::uint32_t axis, double value, std::optional<int> discrete);

// A compiled keymap and its modifier state.
class Keymap {
  public:
    // The keymap text a wl_keyboard sent; none when it does not compile.
    static std::unique_ptr<Keymap> from_text(const XkbApi& xkb, std::string_view text);
    // A keymap built from rule names (layout "us", ...), as tests make one.
    static std::unique_ptr<Keymap> from_layout(const XkbApi& xkb, const char* layout);
    ~Keymap();
    Keymap(const Keymap&) = delete;
    Keymap& operator=(const Keymap&) = delete;

    // The window's key code of evdev key `key` (the wl_keyboard key number): the keysym on the
    // key's first level in its current layout, so Shift does not change which key it is. -1 for
    // keys the window does not name.
    int code_of(std::uint32_t key) const;
    // Whether holding `key` repeats it (modifiers do not).
    bool repeats(std::uint32_t key) const;
    void update_modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                          std::uint32_t group);

  private:
    Keymap(const XkbApi& xkb, xkb_context* ctx, xkb_keymap* map, xkb_state* state)
        : xkb_(xkb), ctx_(ctx), map_(map), state_(state) {}
    // Takes `ctx` and `map` (null when compiling failed) and makes their state; none on failure.
    static std::unique_ptr<Keymap> adopt(const XkbApi& xkb, xkb_context* ctx, xkb_keymap* map);
    const XkbApi& xkb_;
    xkb_context* ctx_;
    xkb_keymap* map_;
    xkb_state* state_;
};

// Key repeat: the last key pressed repeats after `delay` at `rate` per second while it is held.
class KeyRepeat {
  public:
    using Clock = std::chrono::steady_clock;

    // `rate` 0 turns repeat off (the wl_keyboard repeat_info values).
    void set_rate(std::int32_t rate, std::int32_t delay_ms);
    void press(int code, Clock::time_point t);
    void release(int code);
    void stop() { code_ = -1; }
    // How many repeats of `code()` fell due up to `now`; they are consumed.
    int take_due(Clock::time_point now);
    int code() const { return code_; }

  private:
    std::int32_t rate_ = 25;  // until the compositor says otherwise
    std::chrono::milliseconds delay_{600};
    int code_ = -1;  // the repeating key, -1 for none
    Clock::time_point next_;
};

}  // namespace zunt::platform::wayland
