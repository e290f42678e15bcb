#pragma once
// The pad table of a run: four player pads refreshed from the run's own gamepad handle by `poll`,
// which scripts call once per frame; readers see the table as of the last poll.
//
// Every gamepad the handle ever reports gets a `PadInfo`, and each present gamepad a player slot:
// the smallest free one, so a fifth pad takes slot 4, which has no pad record, and a pad that
// comes after a disconnect takes the slot it freed. A gamepad that reconnects under its old id
// is present again and takes the smallest free slot; the events of a gamepad without a slot are
// dropped, so a slotless pad never steers player 1. Buttons are stepped once per poll at 1/60 s
// from the latest down or up of each; pressed means down now and not at the previous poll.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gamepad/gamepad.hpp"

namespace zunt::gamepad {

inline constexpr std::size_t kPads = 4;
inline constexpr std::size_t kPadButtons = 23;  // codes 0..22; events reach 0..16
inline constexpr std::uint8_t kNoButton = 255;

// The pad button code of a name ("a", "south", "cross", "start", "démarrer", ...) after ASCII
// letters are lowered, or kNoButton.
std::uint8_t pad_button_from_name(std::string_view name) noexcept;

struct PadButtonState {
    float held = 0;             // seconds the button has been down
    float repeat_delay = 0;     // 0: no repeat; pads never set one
    float repeat_interval = 0;
    float repeat_timer = 0;
    bool down = false;
    bool was_down = false;      // down at the previous poll
    bool repeat = false;        // fires this poll
};

struct PadState {
    float lx = 0, ly = 0;  // left stick, -1..1, y growing downward
    float rx = 0, ry = 0;  // right stick, likewise
    float lt = 0, rt = 0;  // triggers as delivered, 0 released
    std::array<PadButtonState, kPadButtons> buttons{};
    std::array<std::uint8_t, kPadButtons> raw{};  // latest down (1) or up (0) from events
};

struct PadInfo {
    std::string name;
    std::uint32_t id = 0;  // the table's own number, from 0 in order of first sight
    bool present = false;
    bool has_slot = false;
    std::uint8_t slot = 0;
};

class PadTable {
  public:
    explicit PadTable(std::unique_ptr<platform::GamepadHandle> handle);

    // Takes every waiting event into the table, steps the buttons and gives the count of present
    // gamepads.
    std::size_t poll();

    // The pad of player slot n; null for n of 4 or more.
    const PadState* pad(std::uint64_t n) const noexcept;
    // A present gamepad holds the slot given by the low 8 bits of n.
    bool connected(std::uint64_t n) const noexcept;
    std::size_t present_count() const noexcept;
    const std::vector<PadInfo>& infos() const noexcept { return infos_; }

  private:
    struct Queued {
        enum class Kind : std::uint8_t { Button, Axis, Connect, Disconnect } kind;
        std::uint32_t info;  // index into infos_
        std::uint8_t code;   // button code, or axis: 0 lx, 1 ly, 2 rx, 3 ry, 4 lt, 5 rt
        float value;         // button: 1 down, 0 up; axis value
    };
    PadInfo& info_of(std::uint32_t gamepad);
    void take_slot(PadInfo& info);
    void translate(const platform::GamepadEvent& e);

    std::unique_ptr<platform::GamepadHandle> handle_;
    std::array<PadState, kPads> pads_{};
    std::vector<PadInfo> infos_;  // append only
    std::unordered_map<std::uint32_t, std::uint32_t> ids_;  // handle's gamepad id -> infos_ index
    std::uint32_t next_id_ = 0;
    std::vector<Queued> queue_;  // the events of the running poll, kept for its capacity
};

}  // namespace zunt::gamepad
