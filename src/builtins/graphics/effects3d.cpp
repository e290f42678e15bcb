// 3D effect builtins: orbs of spiral curves and of particles, additive light cones and pools, and
// soft shadow blobs painted straight onto the canvas.
#include <algorithm>

#include "builtins/graphics/gfx_support.hpp"
#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "zunt/canvas/effects.hpp"
#include "zunt/raster/light_shapes.hpp"
#include "zunt/raster/orbs.hpp"

namespace zunt {

using namespace canvas;
using namespace raster;

namespace {

// Holds each channel to 0..255 but keeps it a float, so fractions survive, unlike in a packed
// colour word.
OrbColor orb_color(double r, double g, double b) {
    auto ch = [](double v) { return std::clamp(to_f32(v), 0.0f, 255.0f); };
    return {ch(r), ch(g), ch(b)};
}

Vec3 effect_vec3(double x, double y, double z) {
    return {to_f32(x), to_f32(y), to_f32(z)};
}

// Position comes first and colour last. The seventh number is truncated and held to the 32-bit
// range, so 2.9 passes on as 2 and 1e30 as 2147483647.
EvalResult orb_shell(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(p, 10, {0, 0, 0, 1, 0, 0, 10, 230, 230, 235});
    orb_shell_draw(gfx_of(st), effect_vec3(p[0], p[1], p[2]), to_f32(p[3]), to_f32(p[4]),
                   to_f32(p[5]), trunc_sat<std::int32_t>(p[6]), orb_color(p[7], p[8], p[9]));
    return Value::unit();
}

// Takes one number fewer than `orb_shell`, so the whole number is the fifth and the colour starts
// at the seventh.
EvalResult orb_particles(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(p, 9, {0, 0, 0, 1, 160, 0, 255, 255, 255});
    orb_particles_draw(gfx_of(st), effect_vec3(p[0], p[1], p[2]), to_f32(p[3]),
                       trunc_sat<std::int32_t>(p[4]), to_f32(p[5]), orb_color(p[6], p[7], p[8]));
    return Value::unit();
}

// Scales 0..255 to 0..1 without limiting it, unlike `orb_color`: 510 gives 2.0, so a light can be
// asked for beyond full brightness.
std::array<float, 3> unit_rgb(double r, double g, double b) {
    return {to_f32(r / 255.0), to_f32(g / 255.0), to_f32(b / 255.0)};
}

EvalResult light_beam(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(p, 9, {0, 0, 0, 0, 14, 255, 255, 255, 1});
    // Qualified because the builtin of the same name hides the drawing function inside this
    // namespace; the other calls written with `zunt::` need it for the same reason.
    zunt::light_beam(gfx_of(st), to_f32(p[0]), to_f32(p[1]), to_f32(p[2]), to_f32(p[3]),
                     to_f32(p[4]), unit_rgb(p[5], p[6], p[7]), to_f32(p[8]));
    return Value::unit();
}

// Has one number fewer than `light_beam` ahead of the colour, so the colour starts at index 4 and
// the last factor is index 7.
EvalResult light_pool(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(p, 8, {0, 0, 0, 20, 255, 255, 255, 1});
    zunt::light_pool(gfx_of(st), to_f32(p[0]), to_f32(p[1]), to_f32(p[2]), to_f32(p[3]),
                     unit_rgb(p[4], p[5], p[6]), to_f32(p[7]));
    return Value::unit();
}

EvalResult shadow_blob(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(p, 5, {0, 0, 16, 8, 0.5});
    GfxState& g = gfx_of(st);
    // The script gives four of the blob's values; the last one comes from the shadow settings in
    // the graphics state, so the same call can paint differently after those change.
    zunt::shadow_blob(canvas_view(g), paint_of(g), to_f32(p[0]), to_f32(p[1]),
                ShadowBlob{to_f32(p[2]), to_f32(p[3]), to_f32(p[4]), g.shadow_params[4]});
    return Value::unit();
}

EvalResult cast_shadow(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(p, 3, {0, 0, 0});
    GfxState& g = gfx_of(st);
    // Takes just a position and one more number from the script; `cast_shadow_blob` works out the
    // blob from that number and the stored shadow settings.
    zunt::shadow_blob(canvas_view(g), paint_of(g), to_f32(p[0]), to_f32(p[1]),
                cast_shadow_blob(g.shadow_params, to_f32(p[2])));
    return Value::unit();
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kEffect3dBuiltins[] = {
    {B::orb_shell, orb_shell},
    {B::orb_particles, orb_particles},
    {B::light_beam, light_beam},
    {B::light_pool, light_pool},
    {B::shadow_blob, shadow_blob},
    {B::cast_shadow, cast_shadow},
};
// clang-format on

}  // namespace

// Adds the six builtins to the table; their functions are local to this file, so they are not
// callable by name elsewhere.
void install_effect3d_builtins(BuiltinTable& t) {
    t.add_all(kEffect3dBuiltins);
}

}  // namespace zunt
