#pragma once
// Public interface: the framebuffer window as the graphics state holds it.
//
// The platform layer implements it (X11, Wayland, headless, an in-memory fake for tests); the
// graphics only needs these operations. Dropping the window closes it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "common/result.hpp"

namespace zunt {

enum class MouseButton : std::uint8_t { Left, Right, Middle };

class GfxWindow {
  public:
    virtual ~GfxWindow() = default;

    // Shows 0x00RRGGBB words, processes pending events, then waits out the minimum frame time.
    virtual Result<void> update(std::span<const std::uint32_t> pixels, std::size_t width,
                                std::size_t height) = 0;
    // None: never wait.
    virtual void set_min_frame_time(std::optional<std::chrono::nanoseconds> t) = 0;
    // Current client size.
    virtual std::pair<std::size_t, std::size_t> size() const = 0;
    // Pointer position clamped into the window, none when the window reports none.
    virtual std::optional<std::pair<float, float>> mouse_pos() const = 0;
    virtual bool mouse_down(MouseButton b) const = 0;
    virtual bool key_down(int key_code) const = 0;
    virtual bool has_focus() const = 0;
    virtual bool closed_by_user() const = 0;
    // Horizontal and vertical wheel movement reported by the last update.
    virtual std::pair<float, float> wheel() const = 0;
    virtual void set_cursor_visible(bool visible) = 0;
};

}  // namespace zunt
