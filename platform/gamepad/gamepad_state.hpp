#pragma once
// The state a handle keeps per gamepad from the events it has taken: the connected gamepads with
// their held buttons and axis values. Both the fake and the evdev layer keep theirs this way.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gamepad/gamepad.hpp"

namespace zunt::platform {

class GamepadStates {
  public:
    // Applies a taken event: Connected adds the gamepad (with `info`, which only Connected reads),
    // Disconnected drops it, and the rest update the held buttons and axis values.
    void apply(const GamepadEvent& event, const GamepadInfo& info = {});

    std::vector<GamepadInfo> connected() const;
    bool held(std::uint32_t gamepad, GamepadButton button) const;
    float axis(std::uint32_t gamepad, GamepadAxis axis) const;
    // The connected gamepad of that id, or null.
    const GamepadInfo* find(std::uint32_t gamepad) const;

  private:
    struct Pad {
        GamepadInfo info;
        std::array<bool, kGamepadButtonCount> held{};
        std::array<float, kGamepadAxisCount> axes{};
    };
    Pad* pad(std::uint32_t gamepad);
    const Pad* pad(std::uint32_t gamepad) const;
    std::vector<Pad> pads_;  // connected, by id
};

// A handle that answers its readers from the states of the events it has taken.
class TrackingHandle : public GamepadHandle {
  public:
    std::vector<GamepadInfo> connected() const override { return states_.connected(); }
    bool held(std::uint32_t gamepad, GamepadButton button) const override {
        return states_.held(gamepad, button);
    }
    float axis(std::uint32_t gamepad, GamepadAxis axis) const override {
        return states_.axis(gamepad, axis);
    }

  protected:
    GamepadStates states_;
};

}  // namespace zunt::platform
