// Input builtins: mouse buttons, position, motion and wheel, the ray under the mouse, and the
// keyboard by key name. They read what the window collected at the last present.
//
// Key and button queries answer false while the focus hold-off runs (the click or key press that
// focused the window is not the script's), without a window and while the window lacks focus.
// Position and wheel queries are not held off.
#include <algorithm>
#include <cmath>

#include "builtins/graphics/gfx_support.hpp"
#include "builtins/graphics/key_names.hpp"
#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "zunt/gamepad/gamepad_context.hpp"

namespace zunt {

using namespace raster;

namespace {

// The window, when input may be read from it now.
const GfxWindow* active_window(const GfxState& g) {
    if (g.input_holdoff > 0 || !g.window || !g.window->has_focus()) return nullptr;
    return g.window.get();
}

template <MouseButton B>
EvalResult mouse_down(Interp& st, Args&) {
    const GfxWindow* w = active_window(gfx_of(st));
    return Value::boolean(w && w->mouse_down(B));
}

std::optional<std::pair<float, float>> pointer(const GfxState& g) {
    return g.window ? g.window->mouse_pos() : std::nullopt;
}

EvalResult mouse_x(Interp& st, Args&) {
    auto p = pointer(gfx_of(st));
    return Value::number(p ? p->first : 0.0);
}

EvalResult mouse_y(Interp& st, Args&) {
    auto p = pointer(gfx_of(st));
    return Value::number(p ? p->second : 0.0);
}

EvalResult mouse_dx(Interp& st, Args&) {
    return Value::number(gfx_of(st).mouse_dx);
}

EvalResult mouse_dy(Interp& st, Args&) {
    return Value::number(gfx_of(st).mouse_dy);
}

EvalResult mouse_scroll(Interp& st, Args&) {
    const GfxState& g = gfx_of(st);
    return Value::number(g.window ? g.window->wheel().second : 0.0f);
}

EvalResult mouse_scroll_x(Interp& st, Args&) {
    const GfxState& g = gfx_of(st);
    return Value::number(g.window ? g.window->wheel().first : 0.0f);
}

// The camera position and the unit direction of the ray through the mouse (through the view
// centre when there is no pointer position).
EvalResult mouse_ray(Interp& st, Args&) {
    const GfxState& g = gfx_of(st);
    const auto [mx, my] = pointer(g).value_or(std::pair{g.proj_cx, g.proj_cy});
    const float a = (mx - g.proj_cx) / g.proj_focal, b = (my - g.proj_cy) / g.proj_focal;
    const float t = g.cam_pitch_cos - b * g.cam_pitch_sin;
    float dx = a * g.cam_yaw_cos + t * g.cam_yaw_sin;
    float dy = g.cam_pitch_sin + b * g.cam_pitch_cos;
    float dz = t * g.cam_yaw_cos - a * g.cam_yaw_sin;
    const float len = std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 0.000001f);
    dx /= len, dy /= len, dz /= len;
    return Value::list({Value::number(g.cam_pos[0]), Value::number(g.cam_pos[1]),
                        Value::number(g.cam_pos[2]), Value::number(dx), Value::number(dy),
                        Value::number(dz)});
}

EvalResult key_down(Interp& st, Args& args) {
    const GfxWindow* w = active_window(gfx_of(st));
    const int code = key_code_from_name(arg_text(args, 0));
    return Value::boolean(w && code != kUnknownKey && w->key_down(code));
}

EvalResult key_pressed(Interp& st, Args& args) {
    const std::string name = arg_text(args, 0);
    const GfxWindow* w = active_window(gfx_of(st));
    const int code = key_code_from_name(name);
    if (w && code != kUnknownKey && w->key_pressed(code)) return Value::boolean(true);
    // The gamepad's Start button counts as Enter, also without a window and while input is held
    // off: "enter" reads both, "return" (no key name) only the gamepad.
    return Value::boolean((name == "enter" || name == "return") &&
                          gamepad::gamepad_start_pressed());
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kInputBuiltins[] = {
    {B::mouse_down, mouse_down<MouseButton::Left>},
    {B::mouse_down_right, mouse_down<MouseButton::Right>},
    {B::mouse_down_middle, mouse_down<MouseButton::Middle>},
    {B::mouse_x, mouse_x},
    {B::mouse_y, mouse_y},
    {B::mouse_dx, mouse_dx},
    {B::mouse_dy, mouse_dy},
    {B::mouse_scroll, mouse_scroll},
    {B::mouse_scroll_x, mouse_scroll_x},
    {B::mouse_ray, mouse_ray},
    {B::key_down, key_down},
    {B::key_pressed, key_pressed},
};
// clang-format on

}  // namespace

void install_input_builtins(BuiltinTable& t) {
    t.add_all(kInputBuiltins);
}

}  // namespace zunt
