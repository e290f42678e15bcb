// The pad table: event translation, slots, and the button step of each poll.
#include "zunt/gamepad/pad_table.hpp"

#include <algorithm>
#include <bitset>

namespace zunt::gamepad {

namespace {

using platform::GamepadAxis;
using platform::GamepadButton;
using Kind = platform::GamepadEvent::Kind;

// Turns the platform's gamepad events into per-slot pad states and steps every button once per
// poll. `poll` drains the handle through `translate`, which updates the gamepad records and queues
// the changes, then applies the queue to `pads_` and last runs `step`. Records stay in `infos_`
// after a disconnect, so `ids_` and the queue can refer to them by index. Slots are settled while
// translating, before any queued value is applied.
struct ButtonName {
    std::string_view name;
    std::uint8_t code;
};

// Names are compared with a lowered key, so an entry holding an ASCII capital would never match.
// The codes must agree with `code_of`, since both index the same button arrays.
constexpr ButtonName kButtonNames[] = {
#include "pad_button_names_table.inc"
};

// The time one poll counts for, however long it really took: 60 polls of holding add about one
// second to `held`.
constexpr float kStep = 1.0f / 60.0f;

// The pad code of a library button; C, Z and Unknown feed nothing.
std::uint8_t code_of(GamepadButton b) {
    switch (b) {
        case GamepadButton::South: return 0;
        case GamepadButton::East: return 1;
        case GamepadButton::West: return 2;
        case GamepadButton::North: return 3;
        case GamepadButton::LeftShoulder: return 4;
        case GamepadButton::RightShoulder: return 5;
        case GamepadButton::LeftTrigger: return 6;
        case GamepadButton::RightTrigger: return 7;
        case GamepadButton::Select: return 8;
        case GamepadButton::Start: return 9;
        case GamepadButton::Mode: return 10;
        case GamepadButton::LeftStick: return 11;
        case GamepadButton::RightStick: return 12;
        case GamepadButton::DpadUp: return 13;
        case GamepadButton::DpadDown: return 14;
        case GamepadButton::DpadLeft: return 15;
        case GamepadButton::DpadRight: return 16;
        default: return kNoButton;
    }
}

// The pad axis of a library axis (0 lx, 1 ly, 2 rx, 3 ry, 4 lt, 5 rt) and whether its sign turns
// (the library's y grows upward, the table's downward); the d-pad's axes feed nothing.
std::pair<std::uint8_t, bool> pad_axis_of(GamepadAxis a) {
    // `kNoButton` doubles as the "no axis" mark here, and `translate` tests for it before
    // queueing.
    switch (a) {
        case GamepadAxis::LeftX: return {0, false};
        case GamepadAxis::LeftY: return {1, true};
        case GamepadAxis::RightX: return {2, false};
        case GamepadAxis::RightY: return {3, true};
        case GamepadAxis::LeftZ: return {4, false};
        case GamepadAxis::RightZ: return {5, false};
        default: return {kNoButton, false};
    }
}

// The order of the array is the axis numbering of `pad_axis_of`. There is no range check, so
// `axis` must be 0 to 5.
float& axis_field(PadState& p, std::uint8_t axis) {
    float* fields[] = {&p.lx, &p.ly, &p.rx, &p.ry, &p.lt, &p.rt};
    return *fields[axis];
}

void step(PadButtonState& b, bool raw) {
    // The old state has to be saved before `down` is overwritten: a new press is `down` without
    // `was_down`, a release the reverse.
    b.was_down = b.down;
    b.down = raw;
    b.repeat = false;
    if (b.down && b.was_down) {
        b.held += kStep;
        // The timer stands still until the delay has passed. With a delay of 0.5 and an interval
        // of 0.1, it starts at about the 30th held poll and brings the first repeat about five
        // polls later.
        if (b.repeat_delay > 0 && b.held >= b.repeat_delay) {
            b.repeat_timer += kStep;
            if (b.repeat_interval <= 0) {
                b.repeat = true;
            } else if (b.repeat_timer >= b.repeat_interval) {
                // Taking off whole intervals keeps the remainder, so the rate does not drift. An
                // interval shorter than a step still gives one repeat per poll: 0.0167 against
                // 0.01 leaves 0.0067.
                b.repeat = true;
                while (b.repeat_timer >= b.repeat_interval) b.repeat_timer -= b.repeat_interval;
            }
        }
    } else if (b.down) {
        b.held = 0;
        b.repeat_timer = 0;
        // The press itself counts as the first repeat, but only for a button with a positive
        // delay; otherwise `repeat` stays false for the whole hold.
        b.repeat = b.repeat_delay > 0;
    } else {
        b.held = 0;
        b.repeat_timer = 0;
    }
}

}  // namespace

// Lowers the name into a stack buffer and searches the table linearly. Bytes outside A to Z pass
// unchanged, so "DÉMARRER" does not match "démarrer", and blanks are not trimmed.
std::uint8_t pad_button_from_name(std::string_view name) noexcept {
    char lowered[32];
    if (name.size() > sizeof lowered) return kNoButton;  // longer than every name
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view key(lowered, name.size());
    for (const ButtonName& b : kButtonNames)
        if (b.name == key) return b.code;
    return kNoButton;
}

PadTable::PadTable(std::unique_ptr<platform::GamepadHandle> handle) : handle_(std::move(handle)) {}

// Gives `info` the lowest slot that no record holds. The caller must have `has_slot` false, or the
// record's own slot would count as taken. With all 256 in use, `info` stays without a slot.
void PadTable::take_slot(PadInfo& info) {
    std::bitset<256> taken;
    for (const PadInfo& other : infos_)
        if (other.has_slot) taken.set(other.slot);
    for (unsigned slot = 0; slot < 256; ++slot)
        if (!taken.test(slot)) {
            info.has_slot = true;
            info.slot = static_cast<std::uint8_t>(slot);
            return;
        }
}

PadInfo& PadTable::info_of(std::uint32_t gamepad) {
    // The index is that of the record about to be appended, so the `push_back` below must follow
    // in the same call. The returned reference lasts only until the next append.
    auto [it, added] = ids_.try_emplace(gamepad, static_cast<std::uint32_t>(infos_.size()));
    if (added) {
        PadInfo info;
        for (const platform::GamepadInfo& g : handle_->connected())
            if (g.id == gamepad) info.name = g.name;
        // Record ids count up in order of first sight and are separate from the platform's id; a
        // reconnect keeps the old one.
        info.id = next_id_++;
        info.present = true;
        take_slot(info);
        infos_.push_back(std::move(info));
    }
    return infos_[it->second];
}

void PadTable::translate(const platform::GamepadEvent& e) {
    PadInfo& info = info_of(e.gamepad);
    // Queue entries carry an index because a later event in the same poll may grow `infos_` and
    // move its records.
    const auto index = static_cast<std::uint32_t>(&info - infos_.data());
    switch (e.kind) {
        case Kind::ButtonPressed:
        case Kind::ButtonReleased: {
            const std::uint8_t code = code_of(e.button);
            if (code == kNoButton) return;
            queue_.push_back({Queued::Kind::Button, index, code,
                              e.kind == Kind::ButtonPressed ? 1.0f : 0.0f});
            return;
        }
        case Kind::ButtonChanged:
            // Only the triggers have an analog value here. Their pressed and released events
            // arrive separately and feed button codes 6 and 7.
            if (e.button == GamepadButton::LeftTrigger)
                queue_.push_back({Queued::Kind::Axis, index, 4, e.value});
            else if (e.button == GamepadButton::RightTrigger)
                queue_.push_back({Queued::Kind::Axis, index, 5, e.value});
            return;
        case Kind::AxisChanged: {
            const auto [axis, turn] = pad_axis_of(e.axis);
            if (axis == kNoButton) return;
            queue_.push_back({Queued::Kind::Axis, index, axis, turn ? -e.value : e.value});
            return;
        }
        case Kind::Connected:
            // A gamepad back under its old id is present again, in the smallest free slot.
            if (!info.present) {
                info.present = true;
                take_slot(info);
            }
            queue_.push_back({Queued::Kind::Connect, index, 0, 0});
            return;
        case Kind::Disconnected:
            // The slot is freed at once, so a gamepad connecting later in the same poll can take
            // it.
            info.present = false;
            info.has_slot = false;
            queue_.push_back({Queued::Kind::Disconnect, index, 0, 0});
            return;
        default: return;
    }
}

std::size_t PadTable::poll() {
    queue_.clear();
    while (auto e = handle_->next_event()) translate(*e);
    for (const Queued& q : queue_) {
        // This sees the record as it stands after all events were translated, so values queued
        // before a disconnect in the same poll are dropped too.
        const PadInfo& info = infos_[q.info];
        // Events of a gamepad without a slot, or of a slot past the table, change nothing.
        if (!info.has_slot || info.slot >= kPads) continue;
        PadState& pad = pads_[info.slot];
        // Later entries overwrite earlier ones, so a release followed by a press within one poll
        // leaves the button held, with no new press. Connect and disconnect entries change no pad
        // state.
        if (q.kind == Queued::Kind::Button)
            pad.raw[q.code] = q.value != 0.0f;
        else if (q.kind == Queued::Kind::Axis)
            axis_field(pad, q.code) = q.value;
    }
    // Every button steps once per poll, even without events; this is what ages a press into a
    // hold.
    for (PadState& pad : pads_)
        for (std::size_t code = 0; code < kPadButtons; ++code)
            step(pad.buttons[code], pad.raw[code] != 0);
    return present_count();
}

const PadState* PadTable::pad(std::uint64_t n) const noexcept {
    return n < kPads ? &pads_[n] : nullptr;
}

// Only the low 8 bits count, so 259 asks about slot 3. Unlike `pad`, this also answers for slots
// from `kPads` up, which have no state record.
bool PadTable::connected(std::uint64_t n) const noexcept {
    const auto slot = static_cast<std::uint8_t>(n & 0xFF);
    return std::any_of(infos_.begin(), infos_.end(), [&](const PadInfo& i) {
        return i.present && i.has_slot && i.slot == slot;
    });
}

// Counts present gamepads whether or not they have a slot or a state record.
std::size_t PadTable::present_count() const noexcept {
    return static_cast<std::size_t>(
        std::count_if(infos_.begin(), infos_.end(), [](const PadInfo& i) { return i.present; }));
}

}  // namespace zunt::gamepad
