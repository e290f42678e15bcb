#pragma once
// Public interface: gamepads in memory for tests. The test connects gamepads and plays their
// events; every open handle receives them from then on (a handle opened later first announces the
// gamepads connected at that moment, as the real layer does) and keeps its own state from the
// events it has taken. Rumbles are recorded with the time they stopped being played.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gamepad/gamepad.hpp"

namespace zunt::platform {

class FakeGamepads final : public GamepadLibrary {
  public:
    FakeGamepads();
    ~FakeGamepads() override;

    // When set, opening a handle fails with this text.
    std::optional<std::string> open_error;

    // Connects a new gamepad under the next id (0, 1, ...) and gives that id.
    std::uint32_t connect(std::string name, bool force_feedback = true, bool mapped = true);
    void disconnect(std::uint32_t gamepad);
    // Connects again a gamepad that was disconnected, under its own id.
    void reconnect(std::uint32_t gamepad);
    void press(std::uint32_t gamepad, GamepadButton button);
    void release(std::uint32_t gamepad, GamepadButton button);
    void move(std::uint32_t gamepad, GamepadAxis axis, float value);
    // Any event, as given, to every handle.
    void send(const GamepadEvent& event);

    struct Rumble {
        std::uint32_t gamepad = 0;
        RumbleRequest request;
        bool stopped = false;  // its effect was dropped
    };
    // Every rumble played so far, in order.
    const std::vector<Rumble>& rumbles() const;

    std::expected<std::unique_ptr<GamepadHandle>, std::string> open() override;

    struct Shared;  // the gamepads, the handles' queues and the rumbles

  private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace zunt::platform
