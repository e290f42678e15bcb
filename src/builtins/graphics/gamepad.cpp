// Gamepad builtins: the run's pad table (`pad_`), refreshed by `pad_poll`, and the thread's gamepad
// context (`gamepad_`), refreshed by `gamepad_poll`. Neither polls by itself, and the two share
// nothing: each opens its own handle of the gamepad library. When the library cannot start, the
// readers answer 0 or false, `gamepad_list` says so in one line, and nothing is an error but a
// number argument that is not a number.
#include <chrono>
#include <cstdint>

#include "builtins/graphics/gamepad_record.hpp"
#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "zunt/gamepad/gamepad_context.hpp"

namespace zunt {

namespace {

thread_local platform::GamepadLibrary* t_library = nullptr;

platform::GamepadLibrary& library() {
    return t_library ? *t_library : platform::evdev_gamepads();
}

std::uint64_t now_ns() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

const gamepad::PadTable* table_of(Interp& st) {
    return record_of<GamepadRecord>(st).table.get();
}

EvalResult pad_poll(Interp& st, Args&) {
    auto& table = record_of<GamepadRecord>(st).table;
    if (!table) {
        auto handle = library().open();
        if (!handle) return Value::number(0);  // tried again at the next poll
        table = std::make_unique<gamepad::PadTable>(std::move(*handle));
    }
    return Value::number(static_cast<double>(table->poll()));
}

EvalResult pad_count(Interp& st, Args&) {
    const gamepad::PadTable* t = table_of(st);
    return Value::number(t ? static_cast<double>(t->present_count()) : 0.0);
}

EvalResult pad_connected(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(n, args, 0, 0);
    const gamepad::PadTable* t = table_of(st);
    return Value::boolean(t && t->connected(to_unsigned(n)));
}

template <float gamepad::PadState::*Axis>
EvalResult pad_axis(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(n, args, 0, 0);
    const gamepad::PadTable* t = table_of(st);
    const gamepad::PadState* pad = t ? t->pad(to_unsigned(n)) : nullptr;
    return Value::number(pad ? pad->*Axis : 0.0f);
}

// The named button's state of pad n, or null.
template <class Read>
EvalResult pad_button_read(Interp& st, Args& args, Read read) {
    ZUNT_TRY_NUMBER(n, args, 0, 0);
    const ArgText name(args, 1);
    const gamepad::PadTable* t = table_of(st);
    const gamepad::PadState* pad = t ? t->pad(to_unsigned(n)) : nullptr;
    const std::uint8_t code = gamepad::pad_button_from_name(name.view());
    return Value::boolean(pad && code != gamepad::kNoButton && read(pad->buttons[code]));
}

EvalResult pad_button(Interp& st, Args& args) {
    return pad_button_read(st, args, [](const gamepad::PadButtonState& b) { return b.down; });
}

EvalResult pad_pressed(Interp& st, Args& args) {
    return pad_button_read(st, args,
                           [](const gamepad::PadButtonState& b) { return b.down && !b.was_down; });
}

// The numbers are read, and nothing is played: the working rumble is `gamepad_rumble`.
EvalResult pad_rumble(Interp&, Args& args) {
    for (std::size_t i = 0; i < 3 && i < args.size(); ++i) {
        ZUNT_TRY_NUMBER(v, args, i, 0);
        (void)v;
    }
    return Value::unit();
}

// The thread's context after trying to start its library.
gamepad::GamepadContext& context() {
    gamepad::GamepadContext& c = gamepad::thread_gamepad_context();
    c.init(library());
    return c;
}

EvalResult gamepad_poll(Interp&, Args&) {
    context().poll(now_ns());
    return Value::unit();
}

EvalResult gamepad_list(Interp&, Args&) {
    return Value::str(context().list());
}

EvalResult gamepad_any(Interp&, Args&) {
    return Value::number(context().any() ? 1 : 0);
}

EvalResult gamepad_button(Interp&, Args& args) {
    const ArgText name(args, 0);
    return Value::number(context().button(name.view()) ? 1 : 0);
}

EvalResult gamepad_axis(Interp&, Args& args) {
    const ArgText name(args, 0);
    return Value::number(context().axis(name.view()));
}

EvalResult gamepad_rumble(Interp&, Args& args) {
    ZUNT_TRY_NUMBERS(n, 3, {0.0, 0.0, 200.0});
    const auto ms = static_cast<std::uint32_t>(std::min<std::uint64_t>(to_unsigned(n[2]),
                                                                       0xFFFFFFFFull));
    context().rumble(static_cast<float>(n[0]), static_cast<float>(n[1]), ms, now_ns());
    return Value::unit();
}

using B = BuiltinId;
using gamepad::PadState;

// clang-format off
constexpr BuiltinEntry kGamepadBuiltins[] = {
    {B::pad_poll, pad_poll},
    {B::pad_count, pad_count},
    {B::pad_connected, pad_connected},
    {B::pad_lx, pad_axis<&PadState::lx>},
    {B::pad_ly, pad_axis<&PadState::ly>},
    {B::pad_rx, pad_axis<&PadState::rx>},
    {B::pad_ry, pad_axis<&PadState::ry>},
    {B::pad_lt, pad_axis<&PadState::lt>},
    {B::pad_rt, pad_axis<&PadState::rt>},
    {B::pad_button, pad_button},
    {B::pad_pressed, pad_pressed},
    {B::pad_rumble, pad_rumble},
    {B::gamepad_poll, gamepad_poll},
    {B::gamepad_list, gamepad_list},
    {B::gamepad_any, gamepad_any},
    {B::gamepad_button, gamepad_button},
    {B::gamepad_axis, gamepad_axis},
    {B::gamepad_rumble, gamepad_rumble},
};
// clang-format on

}  // namespace

void use_gamepad_library(platform::GamepadLibrary* library) {
    t_library = library;
}

void install_gamepad_builtins(BuiltinTable& t) {
    t.add_all(kGamepadBuiltins);
}

}  // namespace zunt
