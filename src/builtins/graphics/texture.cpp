// Procedural texture builtins: the ten `tex_` painters, which write a rectangle of the canvas at
// once (no draw list, blending or depth), and `fbm`, which returns the fractal noise value.
//
// Every texture starts with x, y, w, h (default 0, 0, 256, 256; a zero size counts as 1). Counts,
// iterations and seeds are clamped to the 32-bit unsigned range (the painters cap iterations and
// Voronoi cells further); the fractal coordinates stay f64 and everything else becomes f32. The
// palette argument is the display text of whatever is passed, so a number there selects the default
// palette.
#include <algorithm>
#include <vector>

#include "builtins/graphics/gfx_support.hpp"
#include "builtins/graphics/texture_record.hpp"
#include "builtins/registry.hpp"
#include "zunt/canvas/noise.hpp"
#include "zunt/canvas/palette.hpp"
#include "zunt/canvas/proc_textures.hpp"

namespace zunt {

using namespace canvas;
using namespace raster;

namespace {

TexRect rect_of(double x, double y, double w, double h) {
    return {to_unsigned(x), to_unsigned(y), std::max<std::uint64_t>(to_unsigned(w), 1),
            std::max<std::uint64_t>(to_unsigned(h), 1)};
}

template <std::size_t N>
TexRect rect_of(const std::array<double, N>& v) {
    return rect_of(v[0], v[1], v[2], v[3]);
}

TexCanvas canvas_of(GfxState& g) {
    const std::size_t rows = g.width == 0 ? 0 : std::min(g.height, g.framebuffer.size() / g.width);
    return {g.framebuffer, g.width, rows};
}

std::uint32_t count_of(double v) {
    return trunc_sat<std::uint32_t>(v);
}

const Palette& palette_arg(const Args& args, std::size_t pos, std::string_view def) {
    return palette_by_name(arg_text(args, pos, def));
}

EvalResult tex_checkerboard(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 11, {0, 0, 256, 256, 8, 255, 255, 255, 0, 0, 0});
    const std::uint32_t c1 = pack_unmasked(count_of(v[5]), count_of(v[6]), count_of(v[7]));
    const std::uint32_t c2 = pack_unmasked(count_of(v[8]), count_of(v[9]), count_of(v[10]));
    tex_paint_checkerboard(canvas_of(gfx_of(st)), rect_of(v), count_of(v[4]), c1, c2);
    return Value::unit();
}

EvalResult tex_gradient(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 11, {0, 0, 256, 256, 0, 0, 0, 0, 255, 255, 255});
    tex_paint_gradient(canvas_of(gfx_of(st)), rect_of(v), to_f32(v[4]),
                       {to_f32(v[5]), to_f32(v[6]), to_f32(v[7])},
                       {to_f32(v[8]), to_f32(v[9]), to_f32(v[10])});
    return Value::unit();
}

EvalResult tex_julia(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 7, {0, 0, 256, 256, -0.7, 0.27, 64});
    const Palette& pal = palette_arg(args, 7, "neon");
    tex_paint_julia(canvas_of(gfx_of(st)), rect_of(v), v[4], v[5], count_of(v[6]), pal);
    return Value::unit();
}

EvalResult tex_mandelbrot(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 8, {0, 0, 256, 256, 1, -0.5, 0, 64});
    const Palette& pal = palette_arg(args, 8, "psychedelic");
    tex_paint_mandelbrot(canvas_of(gfx_of(st)), rect_of(v), v[4], v[5], v[6], count_of(v[7]), pal);
    return Value::unit();
}

EvalResult tex_noise(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 7, {0, 0, 256, 256, 4, 4, 0});
    const Palette& pal = palette_arg(args, 7, "rainbow");
    tex_paint_noise(canvas_of(gfx_of(st)), rect_of(v), to_f32(v[4]), count_of(v[5]), count_of(v[6]),
                    pal);
    return Value::unit();
}

EvalResult tex_ripple(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 8, {0, 0, 256, 256, 10, 0.5, 0.5, 0});
    const Palette& pal = palette_arg(args, 8, "ocean");
    tex_paint_ripple(canvas_of(gfx_of(st)), rect_of(v), to_f32(v[4]), to_f32(v[5]), to_f32(v[6]),
                     to_f32(v[7]), pal);
    return Value::unit();
}

EvalResult tex_spiral(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 7, {0, 0, 256, 256, 5, 8, 0});
    const Palette& pal = palette_arg(args, 7, "rainbow");
    tex_paint_spiral(canvas_of(gfx_of(st)), rect_of(v), to_f32(v[4]), to_f32(v[5]), to_f32(v[6]),
                     pal);
    return Value::unit();
}

EvalResult tex_halftone(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 6, {0, 0, 256, 256, 0.05, 0});
    const Palette& pal = palette_arg(args, 6, "rainbow");
    tex_paint_halftone(canvas_of(gfx_of(st)), rect_of(v), to_f32(v[4]), to_f32(v[5]), pal);
    return Value::unit();
}

EvalResult tex_voronoi(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 6, {0, 0, 256, 256, 16, 42});
    const Palette& pal = palette_arg(args, 6, "rainbow");
    tex_paint_voronoi(canvas_of(gfx_of(st)), rect_of(v), count_of(v[4]), count_of(v[5]), pal);
    return Value::unit();
}

// The spectrum bands come from the frequency-band builtins; before the first of them the list is
// empty and the map paints nothing.
EvalResult tex_freq_map(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 6, {0, 0, 256, 256, 0, 0.3});
    const Palette& pal = palette_arg(args, 6, "rainbow");
    const std::vector<float> bands = record_of<TextureRecord>(st).band_scratch;
    tex_paint_freq_map(canvas_of(gfx_of(st)), rect_of(v), bands, to_f32(v[4]), to_f32(v[5]), pal);
    return Value::unit();
}

EvalResult fbm(Interp&, Args& args) {
    ZUNT_TRY_NUMBERS(v, 4, {0, 0, 4, 0});
    return Value::number(fbm_noise(to_f32(v[0]), to_f32(v[1]), count_of(v[2]), count_of(v[3])));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kTextureBuiltins[] = {
    {B::tex_checkerboard, tex_checkerboard},
    {B::tex_gradient, tex_gradient},
    {B::tex_julia, tex_julia},
    {B::tex_mandelbrot, tex_mandelbrot},
    {B::tex_noise, tex_noise},
    {B::tex_ripple, tex_ripple},
    {B::tex_spiral, tex_spiral},
    {B::tex_halftone, tex_halftone},
    {B::tex_voronoi, tex_voronoi},
    {B::tex_freq_map, tex_freq_map},
    {B::fbm, fbm},
};
// clang-format on

}  // namespace

void install_texture_builtins(BuiltinTable& t) {
    t.add_all(kTextureBuiltins);
}

}  // namespace zunt
