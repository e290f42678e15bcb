// 3D scene builtins: triangles, polygons, lines and text in world space, depth-sorted 2D lines
// and triangles, point projection, and the camera, projection, light, material, shading, fog and
// depth settings they read. Drawing only queues commands; `present` renders them.
#include <algorithm>
#include <string>
#include <vector>

#include "builtins/graphics/font_record.hpp"
#include "builtins/graphics/gfx3d_support.hpp"
#include "builtins/graphics/gfx_args.hpp"
#include "builtins/graphics/gfx_support.hpp"
#include "builtins/registry.hpp"
#include "zunt/fonts/text_layout.hpp"
#include "zunt/raster/pipeline3d.hpp"
#include "zunt/raster/text3d.hpp"

namespace zunt {

using namespace canvas;
using namespace raster;

namespace {

// Script numbers are doubles, while the scene works in single precision.
inline Vec3 vec3(double x, double y, double z) {
    return {to_f32(x), to_f32(y), to_f32(z)};
}

// ---- drawing ----

EvalResult triangle3d(Interp& st, Args& args) {
    // The macro converts the arguments, fills missing ones from the list and returns the error
    // from this function when one does not convert. It stands before any use of the state, so a
    // failed call queues nothing.
    ZUNT_TRY_NUMBERS(p, 9, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    triangle3d_draw(gfx_of(st), vec3(p[0], p[1], p[2]), vec3(p[3], p[4], p[5]),
                    vec3(p[6], p[7], p[8]));
    return Value::unit();
}

// One list of coordinates (non-numbers count as 0), or the coordinates as separate arguments
// (each must convert); the corner count comes from the data, never from the name called.
EvalResult polygon3d(Interp& st, Args& args) {
    // Three numbers per corner. Numbers beyond this cap are ignored, not reported: with a cap of
    // eight corners, a list of 25 uses the first 24.
    constexpr std::size_t max_numbers = 3 * kPolygon3dMaxCorners;
    std::vector<float> xs;
    if (args.size() == 1) {
        if (!args[0].is_list()) return runtime_error("draw_polygon_3d: expected list");
        const std::vector<Value>& items = args[0].as_list();
        // `first` needs a count no larger than the span, hence the minimum with the list's own
        // length.
        xs = values_to_f32_or_zero(std::span(items).first(std::min(items.size(), max_numbers)));
    } else {
        xs.reserve(args.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            // Converts one argument at a time, starting at position `i`. Arguments past the corner
            // cap are converted too, so a bad one there still returns an error. With no arguments
            // the loop does not run and `xs` stays empty.
            ZUNT_TRY_NUMBERS(v, 1, {0}, i);
            xs.push_back(to_f32(v[0]));
        }
    }
    std::array<Vec3, kPolygon3dMaxCorners> corners;
    // Whole corners only: 8 numbers make 2 corners and the last two numbers are dropped. The
    // minimum is needed again because the separate-argument form fills `xs` without a cap, and
    // `corners` has a fixed size.
    const std::size_t n = std::min(xs.size() / 3, kPolygon3dMaxCorners);
    for (std::size_t i = 0; i < n; ++i) corners[i] = {xs[3 * i], xs[3 * i + 1], xs[3 * i + 2]};
    // Only the first `n` entries were written; the rest of the array must not be passed on.
    polygon3d_draw(gfx_of(st), std::span(corners).first(n));
    return Value::unit();
}

EvalResult line3d(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(p, 6, {0, 0, 0, 0, 0, 0});
    line3d_draw(gfx_of(st), vec3(p[0], p[1], p[2]), vec3(p[3], p[4], p[5]));
    return Value::unit();
}

EvalResult depth_line(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(p, 5, {0, 0, 0, 0, 0});
    GfxState& g = gfx_of(st);
    // Scripts give the depth last, after both end points, but the draw list takes it before the
    // coordinates. Colour is read now, so a later `set_color` does not change this line.
    draw_list_push_line(g.draw_list, g.color, to_f32(p[4]), to_f32(p[0]), to_f32(p[1]),
                        to_f32(p[2]), to_f32(p[3]));
    return Value::unit();
}

EvalResult depth_triangle(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(p, 7, {0, 0, 0, 0, 0, 0, 0});
    GfxState& g = gfx_of(st);
    // Same order change as in `depth_line`: the seventh argument is the one depth shared by the
    // three corners.
    draw_list_push_depth_triangle(g.draw_list, g.color, to_f32(p[6]), to_f32(p[0]), to_f32(p[1]),
                                  to_f32(p[2]), to_f32(p[3]), to_f32(p[4]), to_f32(p[5]));
    return Value::unit();
}

EvalResult project_3d(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(p, 3, {0, 0, 0});
    // The `zunt::` prefix picks the projection function that shares this builtin's name. With the
    // default projection and the camera at z = -2, the origin gives 960, 540 and depth 2; a point
    // behind the camera gives -99999 for both screen coordinates and keeps its depth.
    const std::array<float, 3> r =
        zunt::project_3d(gfx_of(st), to_f32(p[0]), to_f32(p[1]), to_f32(p[2]));
    return Value::list({Value::number(r[0]), Value::number(r[1]), Value::number(r[2])});
}

// The outlines of `text` in a loaded font, gathered before the graphics state is taken. Loaded
// fonts carry no glyph outlines yet, so until they do no text is drawn.
// The glyphs of the text in the loaded font, flattened at 0.01 em, with the font's ascent.
std::vector<GlyphOutline> font_glyph_outlines(Interp& st, std::size_t font, const std::string& text,
                                              float& ascent) {
    // `font` must already be a valid index, which `font_text_3d` checks before calling.
    fonts::VFont& f = fonts_of(st)[font];
    // Handed back through the reference before the glyphs are gathered, so it is set even when the
    // text yields none.
    ascent = f.ascender;
    std::vector<GlyphOutline> out;
    for (auto& g : fonts::vfont_text_glyphs(f, text, 0.01f))
        out.push_back({std::move(g.polygons), g.advance});
    return out;
}

EvalResult font_text_3d(Interp& st, Args& args) {
    // In order: font, origin, right vector, up vector and size. The defaults put the text at the
    // origin, reading along +x with up as +y, at size 1.
    ZUNT_TRY_NUMBERS(p, 11, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1});
    const std::string text = arg_text(args, 11);
    // The text sits at position 11 between numbers, so the hatch value needs its own conversion
    // starting at 12.
    ZUNT_TRY_NUMBERS(hatch, 1, {0}, 12);
    const std::int64_t font = to_i64(p[0]);
    Text3dPlacement place;
    place.origin = vec3(p[1], p[2], p[3]);
    place.right = vec3(p[4], p[5], p[6]);
    place.up = vec3(p[7], p[8], p[9]);
    place.size = to_f32(p[10]);
    place.hatch = to_i32(hatch[0]);
    // A missing font or an unusable size draws nothing and is not an error, but the conversions
    // above have already run, so bad arguments are still reported. The sign test comes before the
    // cast to unsigned, and the negated comparison also rejects a NaN size.
    if (font < 0 || static_cast<std::uint64_t>(font) >= fonts_of(st).size() || !(place.size > 0.0f))
        return Value::unit();
    // This call also fills `place.ascent`, so it has to run before `text3d_push` reads `place`.
    const std::vector<GlyphOutline> glyphs =
        font_glyph_outlines(st, static_cast<std::size_t>(font), text, place.ascent);
    text3d_push(gfx_of(st), glyphs, place);
    return Value::unit();
}

// ---- camera and projection ----

EvalResult set_camera(Interp& st, Args& args) {
    // Takes the cosines and sines themselves, not angles, and stores them as given. The default
    // pairs (1, 0) mean no turn.
    ZUNT_TRY_NUMBERS(v, 4, {1, 0, 1, 0});
    GfxState& g = gfx_of(st);
    g.cam_yaw_cos = to_f32(v[0]);
    g.cam_yaw_sin = to_f32(v[1]);
    g.cam_pitch_cos = to_f32(v[2]);
    g.cam_pitch_sin = to_f32(v[3]);
    return Value::unit();
}

EvalResult move_camera(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 3, {0, 0, 0});
    GfxState& g = gfx_of(st);
    // Adds to the position along the world axes, whatever way the camera faces; two calls with (1,
    // 0, 0) move it by 2.
    for (int i = 0; i < 3; ++i) g.cam_pos[i] += to_f32(v[i]);
    return Value::unit();
}

EvalResult set_projection(Interp& st, Args& args) {
    // An omitted argument goes back to these defaults, not to its current value:
    // `set_projection(1, 2)` also sets the focal length to 1080 and the distance to 5.
    ZUNT_TRY_NUMBERS(v, 4, {960, 540, 1080, 5});
    GfxState& g = gfx_of(st);
    g.proj_cx = to_f32(v[0]);
    g.proj_cy = to_f32(v[1]);
    g.proj_focal = to_f32(v[2]);
    g.z_distance = to_f32(v[3]);
    return Value::unit();
}

EvalResult set_zdist(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {5});
    gfx_of(st).z_distance = to_f32(v[0]);
    return Value::unit();
}

// ---- lights and material ----

EvalResult add_light(Interp& st, Args& args) {
    // Position, colour, intensity and range, in that order.
    ZUNT_TRY_NUMBERS(v, 8, {0, -3, 3, 1, 1, 1, 1, 0});
    Light l{to_f32(v[0]), to_f32(v[1]), to_f32(v[2]), to_f32(v[3]),
            to_f32(v[4]), to_f32(v[5]), to_f32(v[6]), to_f32(v[7])};
    // Colours may come as 0..1 multipliers or as 0..255 channels.
    if (l.r > 1.5f || l.g > 1.5f || l.b > 1.5f) {
        l.r /= 255.0f;
        l.g /= 255.0f;
        l.b /= 255.0f;
    }
    gfx_of(st).lights.push_back(l);
    return Value::unit();
}

EvalResult clear_lights(Interp& st, Args&) {
    gfx_of(st).lights.clear();
    return Value::unit();
}

EvalResult set_ambient(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {0.15});
    gfx_of(st).ambient = to_f32(v[0]);
    return Value::unit();
}

// An unknown key sets nothing, but the material exists afterwards all the same.
EvalResult set_material(Interp& st, Args& args) {
    const std::string key = arg_text(args, 0);
    // Converted before the material is touched: if the value is bad, a state without a material
    // still has none afterwards.
    ZUNT_TRY_NUMBERS(v, 1, {0}, 1);
    material_set_field(material_reset(gfx_of(st).material), key, v[0]);
    return Value::unit();
}

EvalResult reset_material(Interp& st, Args&) {
    // Leaves no material at all, which differs from a material holding default values.
    gfx_of(st).material.reset();
    return Value::unit();
}

// ---- shading, shadows, fog and depth ----

EvalResult set_shade_mode(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {2});
    // Cuts the fraction and saturates, so 300 is stored as 255 and does not wrap to 44.
    gfx_of(st).shade_mode = trunc_sat<std::uint8_t>(v[0]);
    return Value::unit();
}

EvalResult set_cel_bands(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {4});
    gfx_of(st).cel_bands = trunc_sat<std::uint32_t>(v[0]);
    return Value::unit();
}

EvalResult set_rim(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 4, {0.6, 115, 217, 255});
    ShapeLight& s = gfx_of(st).shape_light;
    s.rim_strength = to_f32(v[0]);
    // Channels arrive as 0..255 and are stored as fractions, 217 as about 0.851, without being
    // held to a range. The strength in `v[0]` is not scaled.
    for (int i = 0; i < 3; ++i) s.rim_color[i] = to_f32(v[i + 1]) / 255.0f;
    return Value::unit();
}

EvalResult set_shadow_color(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 3, {26, 33, 77});
    ShapeLight& s = gfx_of(st).shape_light;
    for (int i = 0; i < 3; ++i) s.shadow_color[i] = to_f32(v[i]) / 255.0f;
    return Value::unit();
}

EvalResult set_normal_override(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 3, {0, -1, 0});
    // Stored as given, without scaling to unit length.
    gfx_of(st).normal_override = vec3(v[0], v[1], v[2]);
    return Value::unit();
}

EvalResult reset_normal_override(Interp& st, Args&) {
    gfx_of(st).normal_override.reset();
    return Value::unit();
}

EvalResult set_flat_shade(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {1});
    // The integer part decides, so 0.9 is off and 1 is on.
    gfx_of(st).flat_shade = on_by_integer(v[0]);
    return Value::unit();
}

EvalResult mesh_hue(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 2, {0, 1});
    GfxState& g = gfx_of(st);
    g.mesh_hue_shift = to_f32(v[0]);
    const float mix = to_f32(v[1]);
    // Negative values become 0, and so does NaN, since it fails the comparison. There is no upper
    // limit.
    g.mesh_hue_mix = mix > 0.0f ? mix : 0.0f;
    return Value::unit();
}

// Blob shadows: base radius, radius per height, base opacity, opacity loss per height, softness;
// a missing argument keeps its current value.
EvalResult shadow_params(Interp& st, Args& args) {
    // A reference to the stored values: they are read as defaults first and overwritten only after
    // all five conversions succeed. `shadow_params(20)` therefore changes the base radius alone.
    std::array<float, 5>& cur = gfx_of(st).shadow_params;
    ZUNT_TRY_NUMBERS(v, 5, {cur[0], cur[1], cur[2], cur[3], cur[4]});
    for (int i = 0; i < 5; ++i) cur[i] = to_f32(v[i]);
    return Value::unit();
}

EvalResult set_fog(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 5, {0, 0, 0, 0, 0});
    GfxState& g = gfx_of(st);
    // Channels are cut and held to a byte each, so (300, -5, 10.9) is stored as 0xff000a.
    g.fog_color = rgb_from_numbers(v[0], v[1], v[2]);
    g.fog_start = to_f32(v[3]);
    g.fog_end = to_f32(v[4]);
    return Value::unit();
}

EvalResult set_depth_test(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 1, {1});
    gfx_of(st).depth_test = on_by_integer(v[0]);
    return Value::unit();
}

EvalResult clear_depth(Interp& st, Args&) {
    // Only raises a flag; no depth value is changed in this call.
    gfx_of(st).clear_depth = true;
    return Value::unit();
}

EvalResult get_width(Interp& st, Args&) {
    // Gives 0 while the state has no canvas size.
    return Value::number(static_cast<double>(gfx_of(st).width));
}

EvalResult get_height(Interp& st, Args&) {
    return Value::number(static_cast<double>(gfx_of(st).height));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kGfx3dBuiltins[] = {
    {B::triangle3d, triangle3d},
    {B::polygon3d, polygon3d},
    {B::line3d, line3d},
    {B::depth_line, depth_line},
    {B::depth_triangle, depth_triangle},
    {B::project_3d, project_3d},
    {B::font_text_3d, font_text_3d},
    {B::set_camera, set_camera},
    {B::move_camera, move_camera},
    {B::set_projection, set_projection},
    {B::set_zdist, set_zdist},
    {B::add_light, add_light},
    {B::clear_lights, clear_lights},
    {B::set_ambient, set_ambient},
    {B::set_material, set_material},
    {B::reset_material, reset_material},
    {B::set_shade_mode, set_shade_mode},
    {B::set_cel_bands, set_cel_bands},
    {B::set_rim, set_rim},
    {B::set_shadow_color, set_shadow_color},
    {B::set_normal_override, set_normal_override},
    {B::reset_normal_override, reset_normal_override},
    {B::set_flat_shade, set_flat_shade},
    {B::mesh_hue, mesh_hue},
    {B::shadow_params, shadow_params},
    {B::set_fog, set_fog},
    {B::set_depth_test, set_depth_test},
    {B::clear_depth, clear_depth},
    {B::get_width, get_width},
    {B::get_height, get_height},
};
// clang-format on

}  // namespace

// Only functions with a row in the table are installed, so a new builtin needs both its function
// and its row.
void install_gfx3d_builtins(BuiltinTable& t) {
    t.add_all(kGfx3dBuiltins);
}

}  // namespace zunt
