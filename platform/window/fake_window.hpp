#pragma once
// Public interface: an in-memory window for tests. It records every frame it is shown and plays
// back scripted input: each `update` applies the next scripted batch of events, so a test says
// exactly which update a key press, a pointer move or a focus change arrives at. It never waits;
// the minimum frame time it was given is kept for the test to read.

#include <cstdint>
#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "platform/window/input_window.hpp"

namespace zunt::platform {

namespace fake {
struct Key {
    int code;
    bool down;
    bool repeat = false;
};
struct Button {
    MouseButton button;
    bool down;
};
struct Wheel {
    float dx, dy;
};
struct Pointer {
    float x, y;
};
struct Focus {
    bool focused;
};
struct Close {};
struct Resize {
    std::size_t width, height;
};
using Event = std::variant<Key, Button, Wheel, Pointer, Focus, Close, Resize>;
}  // namespace fake

struct ShownFrame {
    std::vector<std::uint32_t> pixels;
    std::size_t width = 0, height = 0;
};

class FakeWindow final : public InputWindow {
  public:
    explicit FakeWindow(WindowRequest req) : req_(std::move(req)) {
        width_ = req_.width;
        height_ = req_.height;
    }

    // Queues the events of one later update (the first call feeds the next update, and so on).
    void script(std::vector<fake::Event> batch) { batches_.push_back(std::move(batch)); }
    // The next update fails with `message` (shows nothing, collects nothing).
    void fail_next_update(std::string message) { fail_ = std::move(message); }

    const std::vector<ShownFrame>& frames() const { return frames_; }
    const WindowRequest& request() const { return req_; }
    std::optional<std::chrono::nanoseconds> min_frame_time() const { return min_frame_; }
    bool cursor_visible() const { return cursor_visible_; }

    std::expected<void, std::string> update(std::span<const std::uint32_t> pixels,
                                            std::size_t width, std::size_t height) override;
    void set_min_frame_time(std::optional<std::chrono::nanoseconds> t) override { min_frame_ = t; }
    void set_cursor_visible(bool visible) override { cursor_visible_ = visible; }

  private:
    WindowRequest req_;
    std::deque<std::vector<fake::Event>> batches_;
    std::optional<std::string> fail_;
    std::vector<ShownFrame> frames_;
    std::optional<std::chrono::nanoseconds> min_frame_;
    bool cursor_visible_ = true;
};

}  // namespace zunt::platform
