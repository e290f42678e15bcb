// Post-processing builtins: the settings of ambient occlusion, toon outlines, bloom, edge
// smoothing, line anti-aliasing, frame blur and the tone ramp, which take effect at the next
// present, and the depth-of-field blur and screen warp, which act on the canvas at once.
#include <algorithm>
#include <chrono>

#include "builtins/graphics/gfx3d_support.hpp"
#include "builtins/graphics/gfx_support.hpp"
#include "builtins/registry.hpp"
#include "zunt/canvas/frame_phase.hpp"
#include "zunt/post/dof.hpp"

namespace zunt {

using namespace canvas;
using namespace post;
using namespace raster;

namespace {

// v held to lo..hi; NaN gives lo.
inline float clamp_or_low(double v, float lo, float hi) {
    // A comparison with NaN is false, so testing f > lo first sends NaN to lo. With the range 0 to
    // 0.99, a value of 2 gives 0.99.
    const float f = to_f32(v);
    return f > lo ? (f < hi ? f : hi) : lo;
}

// The larger of v and lo; NaN gives lo.
inline float at_least(double v, float lo) {
    const float f = to_f32(v);
    return f > lo ? f : lo;
}

// The number macro returns on an argument that does not convert, before any field is written, so a
// failed call leaves the old settings whole. The setters below work the same way.
EvalResult set_ssao(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 3, {0.35, 6, 12});
    GfxState& g = gfx_of(st);
    g.ssao_strength = clamp_or_low(v[0], 0.0f, 1.0f);
    // Radius and range have a lower limit but no upper one; NaN falls to the lower limit.
    g.ssao_radius = at_least(v[1], 1.0f);
    g.ssao_range = at_least(v[2], 0.01f);
    return Value::unit();
}

EvalResult toon_outlines(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 3, {0, 0, 0.05});
    GfxState& g = gfx_of(st);
    // Width and threshold are stored as given, with no clamping. Called without arguments, this
    // sets the width to 0.
    g.toon_outline_width = to_f32(v[0]);
    g.toon_outline_color = trunc_sat<std::uint32_t>(v[1]);
    g.toon_outline_threshold = to_f32(v[2]);
    return Value::unit();
}

EvalResult set_bloom(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 2, {0.45, 0.74});
    GfxState& g = gfx_of(st);
    g.bloom_strength = at_least(v[0], 0.0f);
    // The threshold stops at 0.99, so it stays below 1, while the strength has no upper limit.
    g.bloom_threshold = clamp_or_low(v[1], 0.0f, 0.99f);
    return Value::unit();
}

EvalResult set_fxaa(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {1});
    // Uses on_by_integer where set_antialias uses on_by_half, so the two switches do not share one
    // rule for fractions.
    gfx_of(st).fxaa = on_by_integer(v[0]) ? 1 : 0;
    return Value::unit();
}

EvalResult set_antialias(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {1});
    gfx_of(st).antialias = on_by_half(v[0]);
    return Value::unit();
}

EvalResult get_antialias(Interp& st, Args&) {
    return Value::boolean(gfx_of(st).antialias);
}

// Turning the blur off drops the history, so a later blur starts from the frame it is given.
EvalResult frame_blur(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {0});
    GfxState& g = gfx_of(st);
    g.frame_blur = clamp_or_low(v[0], 0.0f, 0.95f);
    // The exact comparison works because the clamp returns the literal 0 for zero, negative and
    // NaN input.
    if (g.frame_blur == 0.0f) {
        g.blur_history.clear();
        // clear() keeps the capacity, so this asks for the memory of a whole frame back.
        g.blur_history.shrink_to_fit();
    }
    return Value::unit();
}

EvalResult dof(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 4, {30, 60, 3, 0});
    GfxState& g = gfx_of(st);
    // The parameters live in a local and are not stored, so a script has to call this in each
    // frame that should be blurred.
    DofParams p;
    p.focus = to_f32(v[0]);
    p.range = to_f32(v[1]);
    p.radius = trunc_sat<std::size_t>(v[2]);
    p.fringe = to_f32(v[3]);
    depth_of_field(canvas_view(g), g.depth, p);
    return Value::unit();
}

EvalResult screen_distort(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 3, {8, 0, 1});
    const auto start = std::chrono::steady_clock::now();
    // Keeps the block size at 1 or more: 0, negative values and NaN give 1, and 2.9 truncates to
    // 2.
    const std::size_t block = trunc_sat<std::size_t>(v[2] > 1.0 ? v[2] : 1.0);
    screen_warp(gfx_of(st), block, to_f32(v[0]), to_f32(v[1]));
    frame_profile_add_since(FramePhase::Distort, start);
    return Value::unit();
}

// Accepted for old scripts: the arguments are checked and nothing changes.
EvalResult toon_highlight(Interp&, Args& args) {
    // The first and third arguments are checked and a missing one is skipped. The second is not
    // looked at, so a text there raises no error.
    for (std::size_t pos : {std::size_t{0}, std::size_t{2}}) {
        if (pos >= args.size()) continue;
        if (auto n = arg_number(args, pos, 0); !n) return runtime_error(std::move(n.error()));
    }
    return Value::unit();
}

// ---- tone ramp ----

EvalResult tone_stop(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 2, {0, 1});
    std::vector<ToneStop>& stops = gfx_of(st).tone_ramp.stops;
    stops.push_back(ToneStop{clamp_or_low(v[0], 0.0f, 1.0f), clamp_or_low(v[1], 0.0f, 1.0f)});
    // Keeps the stops ordered by input whatever order the script adds them in: 0.8 and then 0.3 is
    // stored as 0.3, 0.8. The sort is stable, so stops with equal inputs stay in the order they
    // were added.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const ToneStop& a, const ToneStop& b) { return a.in < b.in; });
    return Value::unit();
}

EvalResult tone_ramp_clear(Interp& st, Args&) {
    // Empties the stop list and leaves the curve, softness and smoothing as they are;
    // tone_ramp_reset replaces all of them with the defaults.
    gfx_of(st).tone_ramp.stops.clear();
    return Value::unit();
}

EvalResult tone_ramp_reset(Interp& st, Args&) {
    gfx_of(st).tone_ramp = ToneRamp{};
    return Value::unit();
}

EvalResult tone_bezier(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 2, {1.0 / 3.0, 2.0 / 3.0});
    ToneRamp& r = gfx_of(st).tone_ramp;
    // Setting the points also turns the curve on. Unlike in shadow_smooth, the points are not
    // clamped here.
    r.bezier = 1;
    r.bezier_p1 = to_f32(v[0]);
    r.bezier_p2 = to_f32(v[1]);
    return Value::unit();
}

EvalResult tone_bezier_off(Interp& st, Args&) {
    // The two points stay stored, but a later tone_bezier overwrites them, with its defaults if no
    // arguments are given.
    gfx_of(st).tone_ramp.bezier = 0;
    return Value::unit();
}

EvalResult tone_soft(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 2, {0.32, 0.65});
    ToneRamp& r = gfx_of(st).tone_ramp;
    r.soft = clamp_or_low(v[0], 0.0f, 1.0f);
    r.highlight = clamp_or_low(v[1], 0.0f, 1.0f);
    return Value::unit();
}

EvalResult tone_smooth(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {0});
    // Exactly 0.5 and NaN both leave smoothing off.
    gfx_of(st).tone_ramp.smooth = v[0] > 0.5;
    return Value::unit();
}

// Softer shadow steps: smooth interpolation between stops shaped by a gentler curve.
EvalResult shadow_smooth(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {0});
    ToneRamp& r = gfx_of(st).tone_ramp;
    const float amount = to_f32(v[0]);
    r.smooth = amount > 0.05f;
    // An amount of 0.05 or less, or NaN, also switches the curve off, including one set earlier by
    // tone_bezier.
    if (!r.smooth) {
        r.bezier = 0;
        return Value::unit();
    }
    r.bezier = 1;
    // A larger amount moves the two points towards each other and then past: 0.5 gives 0.433 and
    // 0.567, 1 gives 0.533 and 0.467. The clamp matters for large amounts; at 4 the second would
    // be -0.133 and becomes 0.
    r.bezier_p1 = clamp_or_low(0.333f + 0.2f * amount, 0.0f, 1.0f);
    r.bezier_p2 = clamp_or_low(0.667f - 0.2f * amount, 0.0f, 1.0f);
    return Value::unit();
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kPostBuiltins[] = {
    {B::set_ssao, set_ssao},
    {B::toon_outlines, toon_outlines},
    {B::set_bloom, set_bloom},
    {B::set_fxaa, set_fxaa},
    {B::set_antialias, set_antialias},
    {B::get_antialias, get_antialias},
    {B::frame_blur, frame_blur},
    {B::dof, dof},
    {B::screen_distort, screen_distort},
    {B::toon_highlight, toon_highlight},
    {B::tone_stop, tone_stop},
    {B::tone_ramp_clear, tone_ramp_clear},
    {B::tone_ramp_reset, tone_ramp_reset},
    {B::tone_bezier, tone_bezier},
    {B::tone_bezier_off, tone_bezier_off},
    {B::tone_soft, tone_soft},
    {B::tone_smooth, tone_smooth},
    {B::shadow_smooth, shadow_smooth},
};
// clang-format on

}  // namespace

void install_post_builtins(BuiltinTable& t) {
    t.add_all(kPostBuiltins);
}

}  // namespace zunt
