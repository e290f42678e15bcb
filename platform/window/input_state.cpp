// Input bookkeeping shared by the window implementations.
#include "platform/window/input_state.hpp"

#include <algorithm>

namespace zunt::platform {

namespace {

// Guards every index into the key arrays. A negative code must be refused before it is cast to an
// unsigned index, where it would become huge.
bool valid_code(int code) {
    return code >= 0 && code < key::kCount;
}

// `extent` must be at least 1, since 0 - 1 would wrap to a huge unsigned value; `pointer_in` rules
// out zero first.
float clamp_to(float v, std::size_t extent) {
    return std::clamp(v, 0.0f, static_cast<float>(extent - 1));
}

}  // namespace

// Clears only what belongs to a single update. Held keys, buttons, the pointer and the focus carry
// over until an event changes them.
void InputState::begin_update() {
    pressed_.fill(false);
    typed_.clear();
    wheel_ = {0.0f, 0.0f};
}

void InputState::on_key(int code, bool down, bool repeat) {
    if (!valid_code(code)) return;
    const auto i = static_cast<std::size_t>(code);
    if (down) {
        // A press of a key already held is the display system's repeat even when not flagged so.
        if (!repeat && !down_[i]) pressed_[i] = true;
        // Set before the modifiers are read below, so pressing a Shift key is itself recorded with
        // the shift flag on.
        down_[i] = true;
        typed_.push_back({code, key_down(key::kLeftShift) || key_down(key::kRightShift),
                          key_down(key::kLeftCtrl) || key_down(key::kRightCtrl) ||
                              key_down(key::kLeftAlt)});
    } else {
        // `pressed_` is left alone, so a press and release within one update still reports the
        // press.
        down_[i] = false;
    }
}

void InputState::on_button(MouseButton b, bool down) {
    buttons_[static_cast<std::size_t>(b)] = down;
}

void InputState::on_wheel(float dx, float dy) {
    wheel_.first += dx;
    wheel_.second += dy;
}

void InputState::on_pointer(float x, float y) {
    pointer_ = std::pair{x, y};
}

void InputState::on_focus(bool focused) {
    focused_ = focused;
    // A release that happens while another window has the focus may never arrive, which would
    // leave the key stuck down. Regaining the focus does not restore what was held.
    if (!focused) {
        down_.fill(false);
        buttons_.fill(false);
    }
}

bool InputState::key_down(int code) const {
    return valid_code(code) && down_[static_cast<std::size_t>(code)];
}

bool InputState::key_pressed(int code) const {
    return valid_code(code) && pressed_[static_cast<std::size_t>(code)];
}

// Clamps on each query and leaves the stored position as it was, so a later, larger size can give
// the original point back.
std::optional<std::pair<float, float>> InputState::pointer_in(std::size_t width,
                                                              std::size_t height) const {
    if (width == 0 || height == 0 || !pointer_) return std::nullopt;
    return std::pair{clamp_to(pointer_->first, width), clamp_to(pointer_->second, height)};
}

}  // namespace zunt::platform
