#pragma once
// The gamepad context of a thread: its own gamepad handle, the active gamepad (the one that sent
// the latest event, else the first connected), the Start button's edge that also counts as the
// Enter key, and the rumbles still playing with the time each is released.
//
// `poll` drains the handle once per frame; the readers see the handle's state as of that poll.
// Without a handle (the library could not start) every reader answers 0 or false and rumbles do
// nothing. Times are nanoseconds of a monotonic clock the caller reads.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gamepad/gamepad.hpp"

namespace zunt::gamepad {

class GamepadContext {
  public:
    // Opens a handle when there is none; false when the library cannot start. A new handle makes
    // the first connected gamepad active and clears the Start flags and the rumbles.
    bool init(platform::GamepadLibrary& library);

    // Takes every waiting event, follows the active gamepad, steps the Start edge and releases
    // the rumbles whose time has come.
    void poll(std::uint64_t now_ns);

    // One line per connected gamepad, numbered from 1, or one line saying there are none or that
    // the library did not start.
    std::string list() const;
    // The active gamepad holds a face, shoulder, trigger, Start, Select or d-pad button.
    bool any() const;
    // The named axis of the active gamepad ("lx", "ly", "rx", "ry", "l2", "r2"; y grows upward);
    // 0 otherwise.
    float axis(std::string_view name) const;
    // The named button ("a", "b", "x", "y", "l1", "r1", "l2", "r2", "l3", "r3", "start",
    // "select", "dup", "ddown", "dleft", "dright") is held on the active gamepad.
    bool button(std::string_view name) const;
    // Rumbles the active gamepad: magnitudes clamped to 0..1, ceil(ms / 50) ticks of 50 ms,
    // released at now + ms + 50 ms. A gamepad without force feedback, or a rumble that fails,
    // does nothing.
    void rumble(float weak, float strong, std::uint32_t ms, std::uint64_t now_ns);

    // Start went down at the last poll.
    bool start_pressed() const noexcept { return start_edge_; }
    bool started() const noexcept { return handle_ != nullptr; }
    std::optional<std::uint32_t> active() const noexcept { return active_; }
    std::size_t pending_rumbles() const noexcept { return rumbles_.size(); }

  private:
    struct PendingRumble {
        std::unique_ptr<platform::RumbleEffect> effect;
        std::uint64_t release_ns;
    };
    std::unique_ptr<platform::GamepadHandle> handle_;
    std::optional<std::uint32_t> active_;
    bool start_edge_ = false;
    bool start_down_ = false;
    std::vector<PendingRumble> rumbles_;
};

// The calling thread's context, made on first use and kept for the thread's life.
GamepadContext& thread_gamepad_context();
// Start went down at the calling thread's last poll; false when the thread has no context.
bool gamepad_start_pressed() noexcept;
// Drops the calling thread's context (tests start each case afresh).
void reset_thread_gamepad_context();

}  // namespace zunt::gamepad
