#pragma once
// Public interface: gamepads, one narrow interface over the system's joystick devices (found and
// followed with libudev, read with libevdev) and a fake that tests drive.
//
// A caller opens a handle of its own and drains its events once per frame. Each handle follows the
// devices by itself and shares nothing with another: the pad table of a run and the gamepad context
// of a thread each open one. A handle numbers its gamepads with small ids (the evdev layer reuses
// the smallest id that no connected gamepad holds, so a gamepad plugged in again may come back
// under its old id) and announces every gamepad it finds, those present when it
// opens included, with a Connected event. Taking an event also updates the gamepad state that
// `held` and `axis` read, so a reader sees the state as of the last event taken.
//
// Values follow one convention whatever the device reports: sticks from -1 to 1 with y growing
// upward, triggers from 0 to 1, 0 inside the device's flat range. A device with the kernel's
// standard gamepad layout is mapped (buttons named by their place: South, East, ...); other
// joysticks deliver their sticks and Unknown buttons.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zunt::platform {

enum class GamepadButton : std::uint8_t {
    South,
    East,
    West,
    North,
    C,
    Z,
    LeftShoulder,
    RightShoulder,
    LeftTrigger,  // the second triggers, as buttons
    RightTrigger,
    Select,
    Start,
    Mode,
    LeftStick,  // the sticks pressed
    RightStick,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    Unknown,
};
inline constexpr int kGamepadButtonCount = 20;

enum class GamepadAxis : std::uint8_t {
    LeftX,
    LeftY,
    LeftZ,  // the left trigger's travel
    RightX,
    RightY,
    RightZ,
    DpadX,
    DpadY,
    Unknown,
};
inline constexpr int kGamepadAxisCount = 9;

struct GamepadEvent {
    enum class Kind : std::uint8_t {
        Connected,
        Disconnected,
        ButtonPressed,
        ButtonReleased,
        ButtonRepeated,
        ButtonChanged,  // an analogue button's value (the second triggers)
        AxisChanged,
        Other,
    };
    Kind kind = Kind::Other;
    std::uint32_t gamepad = 0;
    GamepadButton button = GamepadButton::Unknown;  // for the button kinds
    GamepadAxis axis = GamepadAxis::Unknown;        // for AxisChanged
    float value = 0.0f;  // ButtonChanged and AxisChanged; 1 or 0 for presses and releases
};

struct GamepadInfo {
    std::uint32_t id = 0;
    std::string name;
    bool force_feedback = false;  // rumble effects can be played
    bool mapped = false;          // the standard gamepad layout applies
};

// A rumble: both motors at their magnitudes for `ticks` periods of 50 ms.
struct RumbleRequest {
    std::uint16_t strong = 0;
    std::uint16_t weak = 0;
    std::uint32_t ticks = 0;
};
inline constexpr std::uint32_t kRumbleTickMs = 50;

// A rumble effect uploaded to a gamepad and playing: dropping it stops and removes the effect.
class RumbleEffect {
  public:
    virtual ~RumbleEffect() = default;
};

class GamepadHandle {
  public:
    virtual ~GamepadHandle() = default;
    // The next event, or none when there is none now (never blocks).
    virtual std::optional<GamepadEvent> next_event() = 0;
    // The connected gamepads, by id.
    virtual std::vector<GamepadInfo> connected() const = 0;
    // Whether the gamepad holds the button; false for an unknown gamepad.
    virtual bool held(std::uint32_t gamepad, GamepadButton button) const = 0;
    // The axis's value; 0 for an unknown gamepad or an axis it lacks.
    virtual float axis(std::uint32_t gamepad, GamepadAxis axis) const = 0;
    // Uploads and plays a rumble on the gamepad; it plays until the effect is dropped or its ticks
    // run out.
    virtual std::expected<std::unique_ptr<RumbleEffect>, std::string> rumble(
        std::uint32_t gamepad, const RumbleRequest& request) = 0;
};

class GamepadLibrary {
  public:
    virtual ~GamepadLibrary() = default;
    // A new handle with its own view of the devices.
    virtual std::expected<std::unique_ptr<GamepadHandle>, std::string> open() = 0;
};

// The system's joystick devices through libudev and libevdev.
GamepadLibrary& evdev_gamepads();

}  // namespace zunt::platform
