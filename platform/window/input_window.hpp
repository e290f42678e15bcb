#pragma once
// The queries every window answers the same way, from its input bookkeeping and its current
// client size; implementations collect events into `input_` and keep `width_` and `height_`.

#include "platform/window/input_state.hpp"
#include "platform/window/window.hpp"

namespace zunt::platform {

class InputWindow : public Window {
  public:
    std::pair<std::size_t, std::size_t> size() const override { return {width_, height_}; }
    std::optional<std::pair<float, float>> mouse_pos() const override {
        return input_.pointer_in(width_, height_);
    }
    bool mouse_down(MouseButton b) const override { return input_.mouse_down(b); }
    std::pair<float, float> wheel() const override { return input_.wheel(); }
    bool key_down(int code) const override { return input_.key_down(code); }
    bool key_pressed(int code) const override { return input_.key_pressed(code); }
    std::span<const TypedKey> typed_keys() const override { return input_.typed_keys(); }
    bool has_focus() const override { return input_.focused(); }
    bool closed_by_user() const override { return input_.closed(); }

  protected:
    InputState input_;
    std::size_t width_ = 0, height_ = 0;  // client size
};

}  // namespace zunt::platform
