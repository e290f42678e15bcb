#pragma once
// The input bookkeeping every window implementation shares: what one update collected (fresh
// presses, typed keys, wheel) and what persists across updates (held keys and buttons, pointer,
// focus, the close request). An implementation calls `begin_update` before it drains its events
// and feeds each event through the `on_*` calls; the window's queries read the result.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/window/window.hpp"

namespace zunt::platform {

class InputState {
  public:
    // Starts a new collection: fresh presses, typed keys and wheel movement are forgotten.
    void begin_update();

    // A key went down (`repeat`: the display system's auto-repeat of a held key) or up. Codes
    // outside 0..key::kCount-1 are ignored.
    void on_key(int code, bool down, bool repeat = false);
    void on_button(MouseButton b, bool down);
    void on_wheel(float dx, float dy);
    void on_pointer(float x, float y);
    // Losing the focus releases every held key and button: their releases go to another window.
    void on_focus(bool focused);
    void on_close() { closed_ = true; }

    bool key_down(int code) const;
    bool key_pressed(int code) const;
    std::span<const TypedKey> typed_keys() const { return typed_; }
    bool mouse_down(MouseButton b) const { return buttons_[static_cast<std::size_t>(b)]; }
    std::pair<float, float> wheel() const { return wheel_; }
    // The last pointer position clamped into a window of the given size; none while the size is
    // zero or no position is known.
    std::optional<std::pair<float, float>> pointer_in(std::size_t width, std::size_t height) const;
    bool focused() const { return focused_; }
    bool closed() const { return closed_; }

  private:
    std::array<bool, key::kCount> down_{};
    std::array<bool, key::kCount> pressed_{};  // fresh presses of the current collection
    std::vector<TypedKey> typed_;
    std::array<bool, 3> buttons_{};
    std::pair<float, float> wheel_{0.0f, 0.0f};
    std::optional<std::pair<float, float>> pointer_;
    bool focused_ = true;
    bool closed_ = false;
};

}  // namespace zunt::platform
