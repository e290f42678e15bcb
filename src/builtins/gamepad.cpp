// Gamepad builtins before gamepad support: no pad is ever connected. They read their arguments as
// the real ones will (a pad number that is not a number is still an error) and answer as for an
// empty pad table and a gamepad context without gamepads.
#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"

namespace zunt {

namespace {

EvalResult zero(Interp&, Args&) {
    return Value::number(0);
}

EvalResult unit(Interp&, Args&) {
    return Value::unit();
}

// A pad number (default 0) is read, then the pad is not there.
EvalResult pad_absent_false(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(pad, args, 0, 0);
    (void)pad;
    return Value::boolean(false);
}

EvalResult pad_absent_zero(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(pad, args, 0, 0);
    (void)pad;
    return Value::number(0);
}

EvalResult pad_rumble(Interp&, Args& args) {
    for (std::size_t i = 0; i < 3 && i < args.size(); ++i) {
        ZUNT_TRY_NUMBER(v, args, i, 0);
        (void)v;
    }
    return Value::unit();
}

EvalResult gamepad_list(Interp&, Args&) {
    return Value::str("no gamepads seen (switch the controller to its PC / X-input mode)\n");
}

EvalResult gamepad_rumble(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(strong, args, 0, 0);
    ZUNT_TRY_NUMBER(weak, args, 1, 0);
    ZUNT_TRY_NUMBER(ms, args, 2, 200);
    (void)strong, (void)weak, (void)ms;
    return Value::unit();
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kGamepadBuiltins[] = {
    {B::pad_poll, zero},
    {B::pad_count, zero},
    {B::pad_connected, pad_absent_false},
    {B::pad_lx, pad_absent_zero},
    {B::pad_ly, pad_absent_zero},
    {B::pad_rx, pad_absent_zero},
    {B::pad_ry, pad_absent_zero},
    {B::pad_lt, pad_absent_zero},
    {B::pad_rt, pad_absent_zero},
    {B::pad_button, pad_absent_false},
    {B::pad_pressed, pad_absent_false},
    {B::pad_rumble, pad_rumble},
    {B::gamepad_poll, unit},
    {B::gamepad_list, gamepad_list},
    {B::gamepad_any, zero},
    {B::gamepad_button, zero},
    {B::gamepad_axis, zero},
    {B::gamepad_rumble, gamepad_rumble},
};
// clang-format on

}  // namespace

void install_gamepad_builtins(BuiltinTable& t) {
    t.add_all(kGamepadBuiltins);
}

}  // namespace zunt
