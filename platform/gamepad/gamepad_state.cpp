// Per-gamepad state from taken events.
#include "platform/gamepad/gamepad_state.hpp"

#include <algorithm>

namespace zunt::platform {

// The result points into `pads_`, so it holds only until the next connect or disconnect moves the
// elements.
GamepadStates::Pad* GamepadStates::pad(std::uint32_t gamepad) {
    for (Pad& p : pads_)
        if (p.info.id == gamepad) return &p;
    return nullptr;
}

const GamepadStates::Pad* GamepadStates::pad(std::uint32_t gamepad) const {
    return const_cast<GamepadStates*>(this)->pad(gamepad);
}

void GamepadStates::apply(const GamepadEvent& event, const GamepadInfo& info) {
    using Kind = GamepadEvent::Kind;
    if (event.kind == Kind::Connected) {
        // A repeated Connected changes nothing: the first info, held buttons and axis values stay.
        if (pad(event.gamepad)) return;
        Pad p;
        p.info = info;
        // The event's id wins over the one in `info`, because lookups and the order of `pads_` go
        // by it.
        p.info.id = event.gamepad;
        // Inserting before the first larger id keeps `pads_` ascending: with 1 and 4 connected, 3
        // goes in front of 4.
        auto at = std::find_if(pads_.begin(), pads_.end(),
                               [&](const Pad& q) { return q.info.id > event.gamepad; });
        pads_.insert(at, std::move(p));
        return;
    }
    if (event.kind == Kind::Disconnected) {
        std::erase_if(pads_, [&](const Pad& q) { return q.info.id == event.gamepad; });
        return;
    }
    Pad* p = pad(event.gamepad);
    // A button or axis event for a gamepad that is not connected is dropped, and no entry is made
    // for it.
    if (!p) return;
    const auto b = static_cast<std::size_t>(event.button);
    switch (event.kind) {
        case Kind::ButtonPressed: p->held[b] = true; break;
        case Kind::ButtonReleased: p->held[b] = false; break;
        case Kind::AxisChanged: p->axes[static_cast<std::size_t>(event.axis)] = event.value; break;
        default: break;
    }
}

std::vector<GamepadInfo> GamepadStates::connected() const {
    std::vector<GamepadInfo> out;
    out.reserve(pads_.size());
    for (const Pad& p : pads_) out.push_back(p.info);
    return out;
}

bool GamepadStates::held(std::uint32_t gamepad, GamepadButton button) const {
    const Pad* p = pad(gamepad);
    // An unknown gamepad reads as not held, just as `axis` reads it as 0.
    return p && p->held[static_cast<std::size_t>(button)];
}

float GamepadStates::axis(std::uint32_t gamepad, GamepadAxis axis) const {
    const Pad* p = pad(gamepad);
    return p ? p->axes[static_cast<std::size_t>(axis)] : 0.0f;
}

const GamepadInfo* GamepadStates::find(std::uint32_t gamepad) const {
    const Pad* p = pad(gamepad);
    // The pointer refers into `pads_`, so use it before the next `apply`.
    return p ? &p->info : nullptr;
}

}  // namespace zunt::platform
