// Colour and 2D state builtins: the current colour, alpha and blend mode, the colour-space,
// gradient-space and font anti-aliasing switches, the line hue cycle, colours from HSL, colour
// interpolation and mixing, and easing curves. None of them draws.
#include <chrono>
#include <cmath>

#include "builtins/graphics/gfx_support.hpp"
#include "builtins/registry.hpp"
#include "zunt/canvas/easing.hpp"
#include "zunt/canvas/hsl.hpp"
#include "zunt/canvas/oklab.hpp"
#include "zunt/raster/draw_list.hpp"

namespace zunt {

using namespace canvas;
using namespace raster;

namespace {

// Missing channels count as 255, so a call without arguments selects white, and `set_color(300,
// -5)` stores 0xff00ff.
EvalResult set_color(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(c, 3, {255, 255, 255});
    gfx_of(st).color = rgb_from_numbers(c[0], c[1], c[2]);
    return Value::unit();
}

// Hands the colour back as text and leaves the current colour alone; `set_color_hsl` takes the
// same defaults but stores the word instead.
EvalResult hsl_color(Interp&, Args& args) {
    ZUNT_TRY_NUMBERS(hsl, 3, {0, 70, 50});
    return Value::str(hsl_to_rgb(hsl[0], hsl[1], hsl[2]));
}

EvalResult set_color_hsl(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(hsl, 3, {0, 70, 50});
    gfx_of(st).color = hsl_to_word(hsl[0], hsl[1], hsl[2]);
    return Value::unit();
}

EvalResult lerp_color(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 7, {0, 0, 0, 255, 255, 255, 0});
    const double t = v[6];
    // Pairs each start channel with the end channel three places later. `t` is not limited, so 2
    // runs past the end colour: from 0 to 100 it gives 200. Packing then holds the result to
    // 0..255, and 127.5 becomes 127.
    auto ch = [&](std::size_t i) { return v[i] + (v[i + 3] - v[i]) * t; };
    gfx_of(st).color = rgb_from_numbers(ch(0), ch(1), ch(2));
    return Value::unit();
}

EvalResult mix_color(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 7, {0, 0, 0, 255, 255, 255, 0.5});
    // Both ends are packed to whole bytes before mixing, so fractions and out-of-range channels
    // are gone by then. A missing amount means halfway here, but the start colour in `lerp_color`.
    gfx_of(st).color = mix_color_oklab(rgb_from_numbers(v[0], v[1], v[2]),
                                       rgb_from_numbers(v[3], v[4], v[5]), to_f32(v[6]));
    return Value::unit();
}

EvalResult set_alpha(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {1.0});
    const float f = to_f32(v[0]);
    const float a = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;  // NaN gives 0
    GfxState& g = gfx_of(st);
    // Alpha lives both in the state and on the draw list, and the two must agree. The blend mode
    // is copied along, so the list holds a current pair whichever of `set_alpha` and `set_blend`
    // ran last.
    g.alpha = a;
    g.draw_list.alpha = a;
    g.draw_list.blend = g.blend_mode;
    return Value::unit();
}

EvalResult set_blend(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {0});
    GfxState& g = gfx_of(st);
    // Truncated and held to a byte rather than wrapped: 300 gives 255 and -1 gives 0.
    g.blend_mode = trunc_sat<std::uint8_t>(v[0]);
    g.draw_list.blend = g.blend_mode;
    g.draw_list.alpha = clamp01(g.alpha);
    return Value::unit();
}

// A missing argument reads as 0 here, but as 1 in `set_gradient_space` and `set_font_antialias`.
EvalResult set_color_space(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {0});
    gfx_of(st).color_space = on_by_integer(v[0]);
    return Value::unit();
}

EvalResult set_gradient_space(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {1});
    gfx_of(st).gradient_space = on_by_integer(v[0]);
    return Value::unit();
}

// The cycle's start on the clock the line push reads: wall-clock seconds since the Unix epoch.
EvalResult set_line_hue_cycle(Interp&, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {0});
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const double now = std::chrono::duration<double>(since).count();
    // The qualifier is needed: the plain name would find this builtin, which hides the library
    // function. A clock set before the epoch counts as 0.
    zunt::set_line_hue_cycle(v[0], now > 0.0 ? now : 0.0);
    return Value::unit();
}

EvalResult set_font_antialias(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {1});
    gfx_of(st).font_antialias = on_by_half(v[0]);
    return Value::unit();
}

EvalResult get_font_antialias(Interp& st, Args&) {
    return Value::boolean(gfx_of(st).font_antialias);
}

EvalResult ease(Interp&, Args& args) {
    const std::string name = arg_text(args, 0, "ease");
    // The trailing 1 is the position to read from, since the curve's name takes position 0.
    ZUNT_TRY_NUMBERS(t, 1, {0}, 1);
    return Value::number(static_cast<double>(zunt::ease(easing_from_name(name), to_f32(t[0]))));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kColorBuiltins[] = {
    {B::set_color, set_color},
    {B::hsl_color, hsl_color},
    {B::set_color_hsl, set_color_hsl},
    {B::lerp_color, lerp_color},
    {B::mix_color, mix_color},
    {B::set_alpha, set_alpha},
    {B::set_blend, set_blend},
    {B::set_color_space, set_color_space},
    {B::set_gradient_space, set_gradient_space},
    {B::set_line_hue_cycle, set_line_hue_cycle},
    {B::set_font_antialias, set_font_antialias},
    {B::get_font_antialias, get_font_antialias},
    {B::ease, ease},
};
// clang-format on

}  // namespace

// The builtins have internal linkage, so the rest of the program reaches them through this table.
// A new builtin needs a row in it.
void install_color_builtins(BuiltinTable& t) {
    t.add_all(kColorBuiltins);
}

}  // namespace zunt
