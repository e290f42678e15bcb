// 2D drawing builtins: pixels, clearing, lines, triangles, arcs, circles, discs, polygons,
// gradients and glints, drawn at once into the framebuffer in the current colour (no draw list).
// Coordinates are f32 pixels; circle and disc centres and radii are whole pixels.
#include <algorithm>
#include <span>

#include "builtins/graphics/gfx_args.hpp"
#include "builtins/graphics/gfx_support.hpp"
#include "builtins/registry.hpp"
#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/circle.hpp"
#include "zunt/canvas/effects.hpp"
#include "zunt/canvas/gradient.hpp"
#include "zunt/canvas/polygon_fill.hpp"

namespace zunt {

using namespace canvas;
using namespace raster;

namespace {

// Radians in a full turn: the default end angle of `arc`, and the whole outline in the
// anti-aliased `draw_circle`.
constexpr double kTwoPi = 6.283185307179586;

// Points of a `draw_poly` list beyond this are ignored: the fill's cost grows with the crossings
// per row, and one script list must not stall the frame.
constexpr std::size_t kMaxPolyPoints = 65536;

// Stores the current colour as it is: neither the blend mode nor the anti-aliasing switch is
// consulted. A point outside the canvas is silently skipped.
EvalResult pixel(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 2, {0, 0});
    const std::int32_t x = trunc_sat<std::int32_t>(v[0]), y = trunc_sat<std::int32_t>(v[1]);
    GfxState& g = gfx_of(st);
    // Each axis is tested by itself, since the index alone cannot tell a column overrun: on a
    // canvas 240 wide, x = 240, y = 0 would give index 240, the first pixel of the next row.
    if (x < 0 || y < 0 || static_cast<std::size_t>(x) >= g.width ||
        static_cast<std::size_t>(y) >= g.height)
        return Value::unit();
    // Rows lie one after another: x = 5, y = 2 on a canvas 240 wide is 2 * 240 + 5 = 485.
    const std::size_t i = static_cast<std::size_t>(y) * g.width + static_cast<std::size_t>(x);
    // The buffer's length is checked separately from `width` and `height`, so a buffer shorter
    // than their product is not overrun.
    if (i < g.framebuffer.size()) g.framebuffer[i] = g.color;
    return Value::unit();
}

EvalResult fill(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(c, 3, {0, 0, 0});
    GfxState& g = gfx_of(st);
    std::fill(g.framebuffer.begin(), g.framebuffer.end(), rgb_from_numbers(c[0], c[1], c[2]));
    // Only raises a flag; no depth value is changed here.
    g.clear_depth = true;
    // Emptied together with the picture, so nothing recorded before the clear carries over past
    // it.
    g.line_dedup.clear();
    return Value::unit();
}

EvalResult line(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(p, 4, {0, 0, 0, 0});
    GfxState& g = gfx_of(st);
    // The blend mode reaches only the anti-aliased line; the plain one is called without it.
    if (g.antialias)
        fb_draw_line_aa(g.framebuffer, g.width, g.height, g.color, g.blend_mode == kBlendAdditive,
                        to_f32(p[0]), to_f32(p[1]), to_f32(p[2]), to_f32(p[3]));
    else
        fb_draw_line(g.framebuffer, g.width, g.height, g.color, to_f32(p[0]), to_f32(p[1]),
                     to_f32(p[2]), to_f32(p[3]));
    return Value::unit();
}

// Takes the colour and the corners only, so neither the anti-aliasing switch nor the blend mode is
// passed on.
EvalResult triangle(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(p, 6, {0, 0, 0, 0, 0, 0});
    GfxState& g = gfx_of(st);
    raster_triangle_fill(g.framebuffer, g.width, g.height, g.color, to_f32(p[0]), to_f32(p[1]),
                         to_f32(p[2]), to_f32(p[3]), to_f32(p[4]), to_f32(p[5]));
    return Value::unit();
}

EvalResult arc(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 5, {0, 0, 10, 0, kTwoPi});
    const float cx = to_f32(v[0]), cy = to_f32(v[1]), r = to_f32(v[2]);
    const float start = to_f32(v[3]), end = to_f32(v[4]);
    // The default depends on the sweep and the radius, so it is worked out after both are read. A
    // sixth argument replaces it, even when that argument is 0.
    std::uint64_t segments = arc_default_segments(start, end, r);
    if (args.size() > 5) {
        // The last macro argument is the index to start from, so `n[0]` comes from `args[5]`.
        ZUNT_TRY_NUMBERS(n, 1, {0}, 5);
        segments = trunc_sat<std::uint32_t>(n[0]);
    }
    GfxState& g = gfx_of(st);
    fb_draw_circle(g.framebuffer, g.width, g.height, g.color, {g.antialias, g.blend_mode}, cx, cy,
                   r, start, end, segments);
    return Value::unit();
}

EvalResult draw_circle(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 3, {0, 0, 10});
    const std::int32_t cx = trunc_sat<std::int32_t>(v[0]), cy = trunc_sat<std::int32_t>(v[1]);
    const std::int32_t r = trunc_sat<std::int32_t>(v[2]);
    GfxState& g = gfx_of(st);
    // The anti-aliased circle is a full-turn arc made of segments, their number chosen from the
    // radius; the plain one is drawn from the whole-pixel centre and radius directly.
    if (g.antialias)
        fb_draw_circle(g.framebuffer, g.width, g.height, g.color, {true, g.blend_mode},
                       static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(r), 0.0f,
                       to_f32(kTwoPi), circle_aa_segments(r));
    else
        fb_circle_outline(g.framebuffer, g.width, g.height, g.color, g.blend_mode != kBlendAlpha,
                          cx, cy, r);
    return Value::unit();
}

EvalResult draw_disc(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 3, {0, 0, 10});
    GfxState& g = gfx_of(st);
    // The flag is set for any mode other than `kBlendAlpha`, whereas `line` sets its own only for
    // `kBlendAdditive`.
    fb_fill_disc(g.framebuffer, g.width, g.height, g.color, g.blend_mode != kBlendAlpha,
                 trunc_sat<std::int32_t>(v[0]), trunc_sat<std::int32_t>(v[1]),
                 trunc_sat<std::int32_t>(v[2]));
    return Value::unit();
}

// Turns a flat list x0, y0, x1, y1, ... into one closed contour and fills it, anti-aliased
// whatever `g.antialias` says. A missing or non-list argument draws nothing and is not an error.
EvalResult draw_poly(Interp& st, Args& args) {
    if (args.empty() || !args[0].is_list()) return Value::unit();
    const std::vector<Value>& items = args[0].as_list();
    // Caps the list at 131072 numbers and rounds down to an even count: 7 items give 6, so three
    // points, and the last number is dropped. The loop below reads `xs[i + 1]` and relies on that.
    const std::size_t used = std::min(items.size(), 2 * kMaxPolyPoints) / 2 * 2;
    // Only the first `used` items are converted, so those beyond the cap cost nothing here.
    const std::vector<float> xs = values_to_f32_or_zero(std::span(items).first(used));
    std::vector<Contour> contour(1);
    Contour& pts = contour[0];
    // The extra place is for the closing point that may be added below.
    pts.reserve(xs.size() / 2 + 1);
    for (std::size_t i = 0; i < xs.size(); i += 2) pts.push_back({xs[i], xs[i + 1]});
    // Also protects `front()` and `back()` below, which need a point to exist.
    if (pts.size() < 2) return Value::unit();
    // A NaN coordinate compares unequal, so such an outline is closed too.
    if (pts.back()[0] != pts.front()[0] || pts.back()[1] != pts.front()[1])
        pts.push_back(pts.front());
    GfxState& g = gfx_of(st);
    fb_fill_polygon_aa(g.framebuffer, g.width, g.height, g.color, g.blend_mode == kBlendAdditive,
                       contour);
    return Value::unit();
}

EvalResult grad_rect(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 11, {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 1});
    GfxState& g = gfx_of(st);
    // The `zunt::` qualifier reaches past the builtin of the same name in the unnamed namespace,
    // which plain lookup would find first. Numbers 4 to 6 are the first colour (white by default),
    // 7 to 9 the second (black).
    zunt::grad_rect(canvas_view(g), paint_of(g), to_f32(v[0]), to_f32(v[1]), to_f32(v[2]), to_f32(v[3]),
              rgb_from_numbers(v[4], v[5], v[6]), rgb_from_numbers(v[7], v[8], v[9]),
              trunc_sat<std::uint8_t>(v[10]) != 0);
    return Value::unit();
}

EvalResult grad_triangle(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 15, {0, 0, 255, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 255});
    // A corner is five numbers, x, y, red, green and blue, so the three start at 0, 5 and 10;
    // `corner(5)` reads `v[5]` to `v[9]`.
    auto corner = [&](std::size_t i) {
        return GradVertex{to_f32(v[i]), to_f32(v[i + 1]),
                          rgb_from_numbers(v[i + 2], v[i + 3], v[i + 4])};
    };
    GfxState& g = gfx_of(st);
    zunt::grad_triangle(canvas_view(g), paint_of(g), {corner(0), corner(5), corner(10)});
    return Value::unit();
}

EvalResult sparkle(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 6, {0, 0, 200, 200, 40, 0});
    const std::int32_t count = trunc_sat<std::int32_t>(v[4]);
    // A count of zero or less draws nothing; leaving it out gives 40.
    if (count <= 0) return Value::unit();
    GfxState& g = gfx_of(st);
    fb_sparkle(canvas_view(g), g.color, g.blend_mode == kBlendAdditive, to_f32(v[0]), to_f32(v[1]),
               to_f32(v[2]), to_f32(v[3]), count, to_f32(v[5]));
    return Value::unit();
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kGfx2dBuiltins[] = {
    {B::pixel, pixel},
    {B::fill, fill},
    {B::line, line},
    {B::triangle, triangle},
    {B::arc, arc},
    {B::draw_circle, draw_circle},
    {B::draw_disc, draw_disc},
    {B::draw_poly, draw_poly},
    {B::grad_rect, grad_rect},
    {B::grad_triangle, grad_triangle},
    {B::sparkle, sparkle},
};
// clang-format on

}  // namespace

// Registers just the rows of `kGfx2dBuiltins`, so a builtin added above also needs its row there.
void install_gfx2d_builtins(BuiltinTable& t) {
    t.add_all(kGfx2dBuiltins);
}

}  // namespace zunt
