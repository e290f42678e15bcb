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

}  // namespace

void install_gamepad_builtins(BuiltinTable& t) {
    using B = BuiltinId;
    t.add(B::pad_poll, zero);
    t.add(B::pad_count, zero);
    t.add(B::pad_connected, pad_absent_false);
    for (B axis : {B::pad_lx, B::pad_ly, B::pad_rx, B::pad_ry, B::pad_lt, B::pad_rt})
        t.add(axis, pad_absent_zero);
    t.add(B::pad_button, pad_absent_false);
    t.add(B::pad_pressed, pad_absent_false);
    t.add(B::pad_rumble, pad_rumble);
    t.add(B::gamepad_poll, unit);
    t.add(B::gamepad_list, gamepad_list);
    t.add(B::gamepad_any, zero);
    t.add(B::gamepad_button, zero);
    t.add(B::gamepad_axis, zero);
    t.add(B::gamepad_rumble, gamepad_rumble);
}

}  // namespace zunt
