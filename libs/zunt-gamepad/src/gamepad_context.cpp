// The thread's gamepad context.
#include "zunt/gamepad/gamepad_context.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace zunt::gamepad {

namespace {

using platform::GamepadAxis;
using platform::GamepadButton;

struct AxisName {
    std::string_view name;
    GamepadAxis axis;
};
// Names match exactly, case included. "l2" and "r2" stand in both tables: `axis` gives the
// trigger's analogue value, `button` whether it is held.
constexpr AxisName kAxisNames[] = {
    {"lx", GamepadAxis::LeftX},  {"ly", GamepadAxis::LeftY},  {"rx", GamepadAxis::RightX},
    {"ry", GamepadAxis::RightY}, {"l2", GamepadAxis::LeftZ}, {"r2", GamepadAxis::RightZ},
};

struct NamedButton {
    std::string_view name;
    GamepadButton button;
};
constexpr NamedButton kNamedButtons[] = {
    {"a", GamepadButton::South},         {"b", GamepadButton::East},
    {"x", GamepadButton::West},          {"y", GamepadButton::North},
    {"l1", GamepadButton::LeftShoulder}, {"r1", GamepadButton::RightShoulder},
    {"l2", GamepadButton::LeftTrigger},  {"r2", GamepadButton::RightTrigger},
    {"l3", GamepadButton::LeftStick},    {"r3", GamepadButton::RightStick},
    {"start", GamepadButton::Start},     {"select", GamepadButton::Select},
    {"dup", GamepadButton::DpadUp},      {"ddown", GamepadButton::DpadDown},
    {"dleft", GamepadButton::DpadLeft},  {"dright", GamepadButton::DpadRight},
};

// The buttons `any` asks about: not the sticks' presses and not Mode.
constexpr GamepadButton kAnyButtons[] = {
    GamepadButton::South,        GamepadButton::East,          GamepadButton::West,
    GamepadButton::North,        GamepadButton::LeftShoulder,  GamepadButton::RightShoulder,
    GamepadButton::LeftTrigger,  GamepadButton::RightTrigger,  GamepadButton::Start,
    GamepadButton::Select,       GamepadButton::DpadUp,        GamepadButton::DpadDown,
    GamepadButton::DpadLeft,     GamepadButton::DpadRight,
};

// The fraction is cut, not rounded: 0.5 gives 32767.5 and so 32767. Clamping first keeps the cast
// within 16 bits.
std::uint16_t magnitude(float x) {
    const float m = x > 0.0f ? std::min(x, 1.0f) : 0.0f;  // NaN reads as 0
    return static_cast<std::uint16_t>(m * 65535.0f);
}

// Null until `thread_gamepad_context` is called on this thread, and again after a reset.
thread_local std::unique_ptr<GamepadContext> t_context;

}  // namespace

bool GamepadContext::init(platform::GamepadLibrary& library) {
    // A repeated call keeps the active gamepad, the Start flags and the rumbles. After a failed
    // open `handle_` is still null, so a later call tries again.
    if (handle_) return true;
    auto opened = library.open();
    if (!opened) return false;
    handle_ = std::move(*opened);
    // The gamepads present now are announced as events: take them so the first is known.
    while (auto e = handle_->next_event()) {
    }
    const auto pads = handle_->connected();
    active_ = pads.empty() ? std::nullopt : std::optional(pads.front().id);
    start_edge_ = start_down_ = false;
    rumbles_.clear();
    return true;
}

void GamepadContext::poll(std::uint64_t now_ns) {
    if (!handle_) return;
    bool moved = false;
    while (auto e = handle_->next_event()) {
        // The kind of event is not looked at, and when several gamepads sent events since the last
        // poll, the last one in the queue wins.
        active_ = e->gamepad;
        moved = true;
    }
    if (!moved && !active_) {
        const auto pads = handle_->connected();
        if (!pads.empty()) active_ = pads.front().id;
    }
    // The edge must be taken from `start_down_` before that is set. Polls that see Start up, down,
    // down, up give false, true, false, false. The flag is not kept per gamepad, so moving between
    // two gamepads that both hold Start gives no new edge.
    if (active_ && handle_->held(*active_, GamepadButton::Start)) {
        start_edge_ = !start_down_;
        start_down_ = true;
    } else {
        start_edge_ = start_down_ = false;
    }
    // Erasing an entry destroys its effect, which ends the rumble. A release time equal to
    // `now_ns` already counts as due.
    std::erase_if(rumbles_, [&](const PendingRumble& r) { return r.release_ns <= now_ns; });
}

std::string GamepadContext::list() const {
    if (!handle_) return "the gamepad library did not start\n";
    const auto pads = handle_->connected();
    if (pads.empty())
        return "no gamepads seen (switch the controller to its PC / X-input mode)\n";
    std::string out;
    for (std::size_t i = 0; i < pads.size(); ++i)
        out += fmt::format("{}: \"{}\" connected=true rumble={} map={}\n", i + 1, pads[i].name,
                           pads[i].force_feedback, pads[i].mapped);
    return out;
}

bool GamepadContext::any() const {
    if (!handle_ || !active_) return false;
    return std::any_of(std::begin(kAnyButtons), std::end(kAnyButtons),
                       [&](GamepadButton b) { return handle_->held(*active_, b); });
}

float GamepadContext::axis(std::string_view name) const {
    if (!handle_ || !active_) return 0.0f;
    for (const AxisName& a : kAxisNames)
        if (a.name == name) return handle_->axis(*active_, a.axis);
    return 0.0f;
}

bool GamepadContext::button(std::string_view name) const {
    if (!handle_ || !active_) return false;
    for (const NamedButton& b : kNamedButtons)
        if (b.name == name) return handle_->held(*active_, b.button);
    return false;
}

void GamepadContext::rumble(float weak, float strong, std::uint32_t ms, std::uint64_t now_ns) {
    if (!handle_ || !active_) return;
    // Rounds up without adding to `ms` first, which could overflow: 51 gives 1 + 1 = 2 ticks, 200
    // gives 4, and 0 gives 0.
    const std::uint32_t ticks = ms / platform::kRumbleTickMs + (ms % platform::kRumbleTickMs != 0);
    // The request takes the strong magnitude first, the reverse of this method's parameters.
    auto effect = handle_->rumble(*active_, {magnitude(strong), magnitude(weak), ticks});
    if (!effect) return;
    // Widened to 64 bits before the sum and the product: 200 ms is released 250,000,000 ns after
    // `now_ns`.
    const std::uint64_t release =
        now_ns + (std::uint64_t(ms) + platform::kRumbleTickMs) * 1'000'000ull;
    rumbles_.push_back({std::move(*effect), release});
}

GamepadContext& thread_gamepad_context() {
    // The new context has no handle yet, so its readers answer 0 or false until `init` succeeds.
    if (!t_context) t_context = std::make_unique<GamepadContext>();
    return *t_context;
}

bool gamepad_start_pressed() noexcept {
    // Tests the pointer itself instead of calling `thread_gamepad_context`, so asking never
    // creates a context.
    return t_context && t_context->start_pressed();
}

void reset_thread_gamepad_context() {
    // Ends the pending rumbles and closes the handle, in that order, since `rumbles_` is the later
    // member. References from `thread_gamepad_context` dangle afterwards.
    t_context.reset();
}

}  // namespace zunt::gamepad
