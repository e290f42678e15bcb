// Input translation of the Wayland window: buttons, wheel, keymap lookups and key repeat.
#include "platform/window/wayland_input.hpp"

#include <string>

#include "platform/window/keysym_keys.hpp"

namespace zunt::platform::wayland {

namespace {

// Linux input event codes of the three buttons (linux/input-event-codes.h).
constexpr std::uint32_t kBtnLeft = 0x110, kBtnRight = 0x111, kBtnMiddle = 0x112;
constexpr double kUnitsPerNotch = 10.0;
// xkb keycodes are evdev codes plus 8, as in X11.
constexpr std::uint32_t kEvdevOffset = 8;
// Repeats owed after a long stall are capped: a frozen script should not type a page.
constexpr int kMaxRepeatsPerTake = 100;

}  // namespace

std::optional<MouseButton> button_of(std::uint32_t linux_button) {
    switch (linux_button) {
        case kBtnLeft: return MouseButton::Left;
        case kBtnRight: return MouseButton::Right;
        case kBtnMiddle: return MouseButton::Middle;
        default: return std::nullopt;
    }
}

// The vertical axis is negated because the protocol counts down as positive: axis 0 with value 20
// and no count gives (0, -2). A discrete count wins over `value`, so a count of -1 on axis 0 gives
// (0, 1).
std::pair<float, float> wheel_of(std::uint32_t axis, double value, std::optional<int> discrete) {
    const double notches = discrete ? static_cast<double>(*discrete) : value / kUnitsPerNotch;
    if (axis == 0) return {0.0f, static_cast<float>(-notches)};
    if (axis == 1) return {static_cast<float>(notches), 0.0f};
    return {0.0f, 0.0f};
}

// Owns `ctx` and `map` from the call on: each failure path unreferences what exists, so the
// callers return the result without any cleanup. On success the new Keymap's destructor takes over
// all three references.
std::unique_ptr<Keymap> Keymap::adopt(const XkbApi& xkb, xkb_context* ctx, xkb_keymap* map) {
    xkb_state* state = map ? xkb.state_new(map) : nullptr;
    if (!state) {
        if (map) xkb.keymap_unref(map);
        xkb.context_unref(ctx);
        return nullptr;
    }
    return std::unique_ptr<Keymap>(new Keymap(xkb, ctx, map, state));
}

std::unique_ptr<Keymap> Keymap::from_text(const XkbApi& xkb, std::string_view text) {
    xkb_context* ctx = xkb.context_new(XKB_CONTEXT_NO_FLAGS);
    if (!ctx) return nullptr;
    // The library needs a terminated string, while the view may end without a NUL or carry one
    // inside its size; the copy stops at the first NUL and adds its own.
    const std::string z(text.data(),
                        text.find('\0') == std::string_view::npos ? text.size() : text.find('\0'));
    xkb_keymap* map = xkb.keymap_new_from_string(ctx, z.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                 XKB_KEYMAP_COMPILE_NO_FLAGS);
    return adopt(xkb, ctx, map);
}

std::unique_ptr<Keymap> Keymap::from_layout(const XkbApi& xkb, const char* layout) {
    xkb_context* ctx = xkb.context_new(XKB_CONTEXT_NO_FLAGS);
    if (!ctx) return nullptr;
    // Only the layout is named; the null fields leave rules, model, variant and options to the
    // library's defaults.
    const xkb_rule_names names{nullptr, nullptr, layout, nullptr, nullptr};
    xkb_keymap* map = xkb.keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    return adopt(xkb, ctx, map);
}

Keymap::~Keymap() {
    xkb_.state_unref(state_);
    xkb_.keymap_unref(map_);
    xkb_.context_unref(ctx_);
}

int Keymap::code_of(std::uint32_t key) const {
    const xkb_keycode_t kc = key + kEvdevOffset;
    xkb_layout_index_t layout = xkb_.state_key_get_layout(state_, kc);
    // A key without any layout reports the invalid index; layout 0 then finds no keysym and the
    // lookup ends in -1.
    if (layout == XKB_LAYOUT_INVALID) layout = 0;
    const xkb_keysym_t* syms = nullptr;
    // Level 0 is the unshifted one. Where a level holds several keysyms the first decides, and
    // `syms` points into the keymap, so it is not freed.
    if (xkb_.keymap_key_get_syms_by_level(map_, kc, layout, 0, &syms) < 1) return -1;
    return key_code_of_keysym(syms[0]);
}

bool Keymap::repeats(std::uint32_t key) const {
    return xkb_.keymap_key_repeats(map_, key + kEvdevOffset) != 0;
}

void Keymap::update_modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                              std::uint32_t group) {
    // The group goes in as the locked layout, with the depressed and latched layouts at 0, so it
    // alone selects the layout that `code_of` reads.
    xkb_.state_update_mask(state_, depressed, latched, locked, 0, 0, group);
}

void KeyRepeat::set_rate(std::int32_t rate, std::int32_t delay_ms) {
    rate_ = rate > 0 ? rate : 0;
    delay_ = std::chrono::milliseconds(delay_ms > 0 ? delay_ms : 0);
    if (rate_ == 0) stop();
}

// A new press takes the repeat over from the key before it; a code of -1 ends the running repeat
// instead.
void KeyRepeat::press(int code, Clock::time_point t) {
    if (rate_ == 0 || code < 0) {
        stop();
        return;
    }
    code_ = code;
    next_ = t + delay_;
}

// Letting go of an earlier key leaves the current repeat alone: with A held, then B pressed,
// releasing A keeps B repeating.
void KeyRepeat::release(int code) {
    if (code == code_) stop();
}

// At 25 per second the period is 40 ms; a call 100 ms after `next_` owes 100 / 40 + 1 = 3 repeats
// and moves `next_` on by 120 ms, which keeps the rhythm however irregular the calls are.
int KeyRepeat::take_due(Clock::time_point now) {
    if (code_ < 0 || rate_ == 0 || now < next_) return 0;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / rate_;
    const auto owed = (now - next_) / period + 1;
    const int n = owed > kMaxRepeatsPerTake ? kMaxRepeatsPerTake : static_cast<int>(owed);
    // Advances by everything owed, not by the capped `n`, so repeats beyond the cap are dropped
    // rather than delivered on the next call.
    next_ += period * owed;
    return n;
}

}  // namespace zunt::platform::wayland
