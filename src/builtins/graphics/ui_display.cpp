// UI builtins that only draw: dials, scopes, aiming marks, panels, full-screen overlays and the
// line art in the current drawing colour. All answer Unit.
#include <string>
#include <vector>

#include "builtins/graphics/color_args.hpp"
#include "builtins/graphics/ui_support.hpp"
#include "builtins/registry.hpp"
#include "zunt/canvas/blend.hpp"
#include "zunt/ui/dials.hpp"
#include "zunt/ui/line_art.hpp"

namespace zunt {

using namespace canvas;
using namespace raster;

namespace {

using ui::ThemeSlot;

// Draws passive widgets and answers Unit, by two separate paths. Themed widgets read numbers and a
// colour, then hand a lambda to draw_only, which paints the collected shapes with the current
// blend mode. Line art instead computes a list of segments and writes it straight into the
// framebuffer in the drawing colour held by the graphics state, so neither the theme nor a colour
// argument affects it. Round widgets pack centre and radius through one helper, while the others
// use a box or the canvas size.
ui::Circle circle_of(double cx, double cy, double r) {
    return {f32(cx), f32(cy), f32(r)};
}

EvalResult ui_ring(Interp& st, Args& args) {
    // The reading and the amount it is measured against are arguments 3 and 4, after the circle,
    // which puts the colour at 5.
    ZUNT_TRY_NUMBERS(n, 5, {0, 0, 40, 0, 1});
    const std::uint32_t colour = args_rgb(args, 5, theme_default(st, ThemeSlot::Accent));
    return draw_only(st, [&](UiShapes& s) {
        ui::ring(s, ui_of(st).theme, circle_of(n[0], n[1], n[2]), f32(n[3]), f32(n[4]), colour);
    });
}

EvalResult ui_gauge(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 5, {0, 0, 50, 0, 1});
    // The fallback colour is looked up at call time, so a later ui_theme call recolours gauges
    // that pass no colour. This one falls back to Alert, while its 3D form falls back to Accent.
    const std::uint32_t colour = args_rgb(args, 5, theme_default(st, ThemeSlot::Alert));
    return draw_only(st, [&](UiShapes& s) {
        ui::gauge(s, ui_of(st).theme, circle_of(n[0], n[1], n[2]), f32(n[3]), f32(n[4]), colour);
    });
}

EvalResult ui_gauge3d(Interp& st, Args& args) {
    // One number more than ui_gauge, so the colour starts at 6 instead of 5. A script that
    // switches between the two forms has to move its colour arguments by one place.
    ZUNT_TRY_NUMBERS(n, 6, {0, 0, 50, 0, 1, 0});
    const std::uint32_t colour = args_rgb(args, 6, theme_default(st, ThemeSlot::Accent));
    return draw_only(st, [&](UiShapes& s) {
        ui::gauge3d(s, ui_of(st).theme, circle_of(n[0], n[1], n[2]), f32(n[3]), f32(n[4]),
                    f32(n[5]), colour);
    });
}

EvalResult ui_cooldown(Interp& st, Args& args) {
    // There is a single reading and no maximum to divide it by, so the scaling is left to the
    // script.
    ZUNT_TRY_NUMBERS(n, 4, {0, 0, 28, 0});
    const std::uint32_t colour = args_rgb(args, 4, theme_default(st, ThemeSlot::Accent));
    return draw_only(st, [&](UiShapes& s) {
        ui::cooldown(s, ui_of(st).theme, circle_of(n[0], n[1], n[2]), f32(n[3]), colour);
    });
}

EvalResult ui_radar(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 4, {0, 0, 60, 0});
    const std::uint32_t colour = args_rgb(args, 4, theme_default(st, ThemeSlot::Accent));
    return draw_only(st, [&](UiShapes& s) {
        ui::radar(s, ui_of(st).theme, circle_of(n[0], n[1], n[2]), f32(n[3]), colour);
    });
}

EvalResult ui_radar3d(Interp& st, Args& args) {
    // The two numbers after the circle are 0.9 and 0 by default. The flat radar has one number
    // there, so argument 3 does not mean the same in both calls.
    ZUNT_TRY_NUMBERS(n, 5, {0, 0, 60, 0.9, 0});
    const std::uint32_t colour = args_rgb(args, 5, theme_default(st, ThemeSlot::Accent));
    return draw_only(st, [&](UiShapes& s) {
        ui::radar3d(s, ui_of(st).theme, circle_of(n[0], n[1], n[2]), f32(n[3]), f32(n[4]), colour);
    });
}

EvalResult ui_compass(Interp& st, Args& args) {
    // The compass is a strip placed by a box, not a circle, so its heading is argument 4.
    ZUNT_TRY_NUMBERS(n, 5, {0, 0, 300, 24, 0});
    const std::uint32_t colour = args_rgb(args, 5, theme_default(st, ThemeSlot::Accent));
    return draw_only(st, [&](UiShapes& s) {
        ui::compass(s, ui_of(st).theme, box_of(n[0], n[1], n[2], n[3]), f32(n[4]), colour);
    });
}

EvalResult ui_reticle(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 4, {0, 0, 30, 0});
    const std::uint32_t colour = args_rgb(args, 4, theme_default(st, ThemeSlot::Accent));
    // The theme is not passed on here, so it matters to a reticle only through the default colour.
    return draw_only(
        st, [&](UiShapes& s) { ui::reticle(s, circle_of(n[0], n[1], n[2]), f32(n[3]), colour); });
}

EvalResult ui_target(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 5, {0, 0, 80, 80, 0});
    const std::uint32_t colour = args_rgb(args, 5, theme_default(st, ThemeSlot::Accent));
    return draw_only(st, [&](UiShapes& s) {
        ui::target(s, ui_of(st).theme, box_of(n[0], n[1], n[2], n[3]), f32(n[4]), colour);
    });
}

EvalResult ui_panel(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 5, {0, 0, 200, 120, 12});
    const std::uint32_t colour = args_rgb(args, 5, theme_default(st, ThemeSlot::Accent));
    return draw_only(st, [&](UiShapes& s) {
        ui::panel(s, ui_of(st).theme, box_of(n[0], n[1], n[2], n[3]), f32(n[4]), colour);
    });
}

EvalResult ui_panel3d(Interp& st, Args& args) {
    // The arguments match those of ui_panel in number and order, and only the last default
    // differs, 14 instead of 12, so a script can swap the two names freely.
    ZUNT_TRY_NUMBERS(n, 5, {0, 0, 200, 120, 14});
    const std::uint32_t colour = args_rgb(args, 5, theme_default(st, ThemeSlot::Accent));
    return draw_only(st, [&](UiShapes& s) {
        ui::panel3d(s, ui_of(st).theme, box_of(n[0], n[1], n[2], n[3]), f32(n[4]), colour);
    });
}

EvalResult ui_tooltip(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 4, {0, 0, 120, 28});
    const std::uint32_t colour = args_rgb(args, 4, theme_default(st, ThemeSlot::Accent));
    return draw_only(st, [&](UiShapes& s) {
        ui::tooltip(s, ui_of(st).theme, box_of(n[0], n[1], n[2], n[3]), colour);
    });
}

EvalResult ui_minimap(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 4, {0, 0, 140, 140});
    const std::uint32_t colour = args_rgb(args, 4, theme_default(st, ThemeSlot::Accent));
    return draw_only(st, [&](UiShapes& s) {
        ui::minimap(s, ui_of(st).theme, box_of(n[0], n[1], n[2], n[3]), colour);
    });
}

EvalResult ui_slotgrid(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 6, {0, 0, 4, 1, 36, -1});
    const std::uint32_t colour = args_rgb(args, 6, theme_default(st, ThemeSlot::Accent));
    return draw_only(st, [&](UiShapes& s) {
        // Columns and rows are counts and go through to_unsigned. The last number has to stay
        // signed, because to_unsigned would turn its default of -1 into 0.
        ui::slotgrid(s, ui_of(st).theme, f32(n[0]), f32(n[1]), to_unsigned(n[2]), to_unsigned(n[3]),
                     f32(n[4]), to_i32(n[5]), colour);
    });
}

EvalResult ui_vignette(Interp& st, Args& args) {
    // The overlay takes its size from the canvas, not from a box, so the intensity is argument 0
    // and the colour starts at 1.
    ZUNT_TRY_NUMBER(intensity, args, 0, 0.5);
    const std::uint32_t colour = args_rgb(args, 1, theme_default(st, ThemeSlot::Alert));
    const GfxState& g = gfx_of(st);
    return draw_only(
        st, [&](UiShapes& s) { ui::vignette(s, g.width, g.height, f32(intensity), colour); });
}

EvalResult ui_scanlines(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 5, {0, 0, 200, 120, 24});
    // Falls back to the Track slot, unlike the other widgets here, which use Accent or Alert.
    const std::uint32_t colour = args_rgb(args, 5, theme_default(st, ThemeSlot::Track));
    return draw_only(st, [&](UiShapes& s) {
        ui::scanlines(s, box_of(n[0], n[1], n[2], n[3]), to_unsigned(n[4]), colour);
    });
}

// One-pixel lines in the current drawing colour, never blended.
EvalResult draw_segments(Interp& st, const std::vector<ui::Segment>& segs) {
    GfxState& g = gfx_of(st);
    for (const auto& s : segs) {
        // Each segment holds four coordinates, passed on in their stored order. All segments of a
        // call share one colour, so the order in which crossing lines are drawn does not change
        // the picture.
        fb_draw_line(g.framebuffer, g.width, g.height, g.color, s[0], s[1], s[2], s[3]);
    }
    return Value::unit();
}

EvalResult ui_text(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 3, {0, 0, 16});
    // The text may be any value that has a display form, so ui_text(0, 0, 16, 42) writes 42. It is
    // read before the first line is drawn.
    const std::string text = arg_text(args, 3);
    return draw_segments(st, ui::text_segments(f32(n[0]), f32(n[1]), f32(n[2]), text));
}

EvalResult ui_bevel(Interp& st, Args& args) {
    // Width and height default to 0, so a bare call works on an empty box and still answers Unit.
    // The last number is passed separately from the box.
    ZUNT_TRY_NUMBERS(n, 5, {0, 0, 0, 0, 10});
    return draw_segments(st, ui::bevel_segments(box_of(n[0], n[1], n[2], n[3]), f32(n[4])));
}

EvalResult ui_frame(Interp& st, Args& args) {
    // Takes the same arguments as ui_bevel, with 14 instead of 10 as the last default.
    ZUNT_TRY_NUMBERS(n, 5, {0, 0, 0, 0, 14});
    return draw_segments(st, ui::frame_segments(box_of(n[0], n[1], n[2], n[3]), f32(n[4])));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kUiDisplayBuiltins[] = {
    {B::ui_ring, ui_ring},
    {B::ui_gauge, ui_gauge},
    {B::ui_gauge3d, ui_gauge3d},
    {B::ui_cooldown, ui_cooldown},
    {B::ui_radar, ui_radar},
    {B::ui_radar3d, ui_radar3d},
    {B::ui_compass, ui_compass},
    {B::ui_reticle, ui_reticle},
    {B::ui_target, ui_target},
    {B::ui_panel, ui_panel},
    {B::ui_panel3d, ui_panel3d},
    {B::ui_tooltip, ui_tooltip},
    {B::ui_minimap, ui_minimap},
    {B::ui_slotgrid, ui_slotgrid},
    {B::ui_vignette, ui_vignette},
    {B::ui_scanlines, ui_scanlines},
    {B::ui_text, ui_text},
    {B::ui_bevel, ui_bevel},
    {B::ui_frame, ui_frame},
};
// clang-format on

}  // namespace

// A new display builtin needs its entry in the table above, since nothing else refers to these
// functions.
void install_ui_display_builtins(BuiltinTable& t) {
    t.add_all(kUiDisplayBuiltins);
}

}  // namespace zunt
