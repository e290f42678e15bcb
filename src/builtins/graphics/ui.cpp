// UI widget builtins: the theme, hover, interface sounds and the widgets of zunt-ui. Every
// argument is read before anything is drawn, so a bad one fails the call with nothing drawn.
#include <cstddef>
#include <string>
#include <vector>

#include "builtins/graphics/color_args.hpp"
#include "builtins/graphics/gfx_args.hpp"
#include "builtins/graphics/gfx_support.hpp"
#include "builtins/graphics/ui_support.hpp"
#include "builtins/registry.hpp"
#include "builtins/sound/sound_record.hpp"
#include "runtime/builtins.hpp"
#include "zunt/audio/sources.hpp"
#include "zunt/canvas/ui_shapes.hpp"
#include "zunt/ui/button.hpp"
#include "zunt/ui/controls.hpp"
#include "zunt/ui/meters.hpp"

namespace zunt {

using namespace canvas;
using namespace raster;

namespace {

using ui::ThemeSlot;

// Turns script calls into themed widgets and hover tests. A widget builtin reads its numbers with
// defaults, then a colour that falls back to a theme slot, and runs the widget on fresh shapes,
// which are drawn before the answer goes back. Controls see the pointer through one helper that
// pairs the window's mouse state with the held state kept in the graphics record. The theme is
// shared by all calls on an interpreter, but control values are not stored here: a toggle, slider
// or tab receives its value as an argument, and the script passes the answer back next time.
ui::Input ui_input(Interp& st) {
    return {window_mouse_state(gfx_of(st).window.get()),
            record_of<GfxRecord>(st).button_held_at_present};
}

EvalResult ui_theme(Interp& st, Args& args) {
    // The loop edits a copy and the record is replaced once at the end, after all arguments have
    // been read.
    ui::Theme next = ui_of(st).theme;
    // Slot i reads arguments 3i to 3i + 2, so slot 1 reads 3, 4 and 5. The slot's present colour
    // is the fallback, so an incomplete or non-numeric triple leaves that slot alone:
    // ui_theme(255, 0) changes nothing.
    for (std::size_t i = 0; i < next.size(); ++i) next[i] = args_rgb(args, i * 3, next[i]);
    ui_of(st).theme = next;
    return Value::unit();
}

EvalResult ui_theme_colors(Interp& st, Args&) {
    std::vector<Value> out;
    for (const std::uint32_t c : ui_of(st).theme) {
        // Unpacks red, green, then blue, so 0x00D2FF gives 0, 210, 255. The flat list has the same
        // order as the arguments of ui_theme, which lets a script save a theme and set it again.
        for (const int shift : {16, 8, 0}) out.push_back(Value::number((c >> shift) & 0xFFu));
    }
    return Value::list(std::move(out));
}

EvalResult ui_hot(Interp& st, Args& args) {
    // Missing numbers are 0, so a call without arguments tests a box of no size at the origin.
    ZUNT_TRY_NUMBERS(n, 4, {0, 0, 0, 0});
    return Value::boolean(ui::hovered(ui_input(st), box_of(n[0], n[1], n[2], n[3])));
}

// The blips of an interface sound on the script audio engine; silent without one.
EvalResult ui_sound(Interp& st, Args& args) {
    const std::string kind = arg_text(args, 0, "click");
    if (audio::SharedEngine* se = sound_engine(st)) audio::audio_ui_sound(*se, kind);
    return Value::unit();
}

EvalResult ui_button(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 4, {0, 0, 120, 40});
    const std::uint32_t colour = args_rgb(args, 4, theme_default(st, ThemeSlot::Accent));
    // The lambda may capture the locals by reference because drawn runs it before returning. The
    // click answer is taken first and the shapes are painted after it.
    const bool click = drawn(st, [&](UiShapes& s) {
        return ui::button(s, ui_input(st), box_of(n[0], n[1], n[2], n[3]), colour);
    });
    return Value::number(click ? 1 : 0);
}

EvalResult ui_toggle(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 5, {0, 0, 52, 24, 0});
    const std::uint32_t colour = args_rgb(args, 5, theme_default(st, ThemeSlot::Positive));
    const bool on = drawn(st, [&](UiShapes& s) {
        // The state argument is on only above 0.5, so exactly 0.5 and NaN both count as off. The
        // answer is the state after this call's input, not a click flag.
        return ui::toggle(s, ui_input(st), ui_of(st).theme, box_of(n[0], n[1], n[2], n[3]),
                          n[4] > 0.5, colour);
    });
    return Value::number(on ? 1 : 0);
}

EvalResult ui_checkbox(Interp& st, Args& args) {
    // A checkbox takes one size instead of a width and height, so its state is argument 3 and its
    // colour starts at 4.
    ZUNT_TRY_NUMBERS(n, 4, {0, 0, 20, 0});
    const std::uint32_t colour = args_rgb(args, 4, theme_default(st, ThemeSlot::Accent));
    const bool ticked = drawn(st, [&](UiShapes& s) {
        return ui::checkbox(s, ui_input(st), ui_of(st).theme, f32(n[0]), f32(n[1]), f32(n[2]),
                            n[3] > 0.5, colour);
    });
    return Value::number(ticked ? 1 : 0);
}

EvalResult ui_slider(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 6, {0, 0, 160, 0, 0, 1});
    const std::uint32_t colour = args_rgb(args, 6, theme_default(st, ThemeSlot::Accent));
    return Value::number(drawn(st, [&](UiShapes& s) {
        // After position and width come the value and the two ends of its range. With x 0, width
        // 30 and range 0 to 3, a press at x = 15 answers 15 / 30 * 3 = 1.5.
        return ui::slider(s, ui_input(st), ui_of(st).theme, f32(n[0]), f32(n[1]), f32(n[2]),
                          f32(n[3]), f32(n[4]), f32(n[5]), colour);
    }));
}

EvalResult ui_stepper(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 6, {0, 0, 120, 28, 0, 1});
    const std::uint32_t colour = args_rgb(args, 6, theme_default(st, ThemeSlot::Accent));
    // The answer is the value itself, whether or not it changed: for a stepper 40 wide at x = 0
    // holding 3, a press at x = 15 answers 3.
    return Value::number(drawn(st, [&](UiShapes& s) {
        return ui::stepper(s, ui_input(st), ui_of(st).theme, box_of(n[0], n[1], n[2], n[3]),
                           f32(n[4]), f32(n[5]), colour);
    }));
}

EvalResult ui_tabs(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 6, {0, 0, 240, 28, 3, 0});
    const std::uint32_t colour = args_rgb(args, 6, theme_default(st, ThemeSlot::Accent));
    return Value::number(drawn(st, [&](UiShapes& s) {
        // The number of tabs is converted to unsigned while the chosen index stays signed. Two
        // tabs over a width of 30 take 15 each, so a press at x = 15 belongs to tab 1.
        return ui::tabs(s, ui_input(st), ui_of(st).theme, box_of(n[0], n[1], n[2], n[3]),
                        to_unsigned(n[4]), to_i32(n[5]), colour);
    }));
}

EvalResult ui_dpad(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 3, {0, 0, 50});
    const std::uint32_t colour = args_rgb(args, 3, theme_default(st, ThemeSlot::Accent));
    // The answer is a number for the pressed direction; given position (15, 5) and size 20, a
    // press at (15, 15) answers 3.
    return Value::number(drawn(st, [&](UiShapes& s) {
        return ui::dpad(s, ui_input(st), ui_of(st).theme, f32(n[0]), f32(n[1]), f32(n[2]), colour);
    }));
}

EvalResult ui_bar(Interp& st, Args& args) {
    // The last two numbers are the value and the amount that counts as full, so a value of 1 with
    // the default of 1 fills the bar.
    ZUNT_TRY_NUMBERS(n, 6, {0, 0, 160, 16, 0, 1});
    const std::uint32_t colour = args_rgb(args, 6, theme_default(st, ThemeSlot::Accent));
    return draw_only(st, [&](UiShapes& s) {
        ui::bar(s, ui_of(st).theme, box_of(n[0], n[1], n[2], n[3]), f32(n[4]), f32(n[5]), colour);
    });
}

EvalResult ui_progress(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 5, {0, 0, 200, 12, 0});
    const std::uint32_t colour = args_rgb(args, 5, theme_default(st, ThemeSlot::Positive));
    return draw_only(st, [&](UiShapes& s) {
        ui::progress(s, ui_of(st).theme, box_of(n[0], n[1], n[2], n[3]), f32(n[4]), colour);
    });
}

EvalResult ui_healthbar(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 7, {0, 0, 180, 16, 1, 1, 0});
    // The colour index has to equal the count of numbers read above: seven numbers use arguments 0
    // to 6, so the colour begins at 7. Adding a number moves the colour for scripts that already
    // pass one.
    const std::uint32_t colour = args_rgb(args, 7, theme_default(st, ThemeSlot::Positive));
    return draw_only(st, [&](UiShapes& s) {
        ui::healthbar(s, ui_of(st).theme, box_of(n[0], n[1], n[2], n[3]), f32(n[4]), f32(n[5]),
                      f32(n[6]), colour);
    });
}

EvalResult ui_segbar(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 7, {0, 0, 160, 16, 0, 1, 10});
    const std::uint32_t colour = args_rgb(args, 7, theme_default(st, ThemeSlot::Accent));
    return draw_only(st, [&](UiShapes& s) {
        ui::segbar(s, ui_of(st).theme, box_of(n[0], n[1], n[2], n[3]), f32(n[4]), f32(n[5]),
                   to_unsigned(n[6]), colour);
    });
}

EvalResult ui_battery(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 6, {0, 0, 50, 22, 1, 1});
    const std::uint32_t colour = args_rgb(args, 6, theme_default(st, ThemeSlot::Positive));
    return draw_only(st, [&](UiShapes& s) {
        ui::battery(s, ui_of(st).theme, box_of(n[0], n[1], n[2], n[3]), f32(n[4]), f32(n[5]),
                    colour);
    });
}

EvalResult ui_vu(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 4, {0, 0, 160, 60});
    // The whole list is one argument, so the colour starts at 5 however long the list is. An entry
    // that is not a number does not fail the call, unlike a bad position or size.
    const std::vector<float> levels = arg_list_numbers_f32(args, 4);
    const std::uint32_t colour = args_rgb(args, 5, theme_default(st, ThemeSlot::Accent));
    return draw_only(st, [&](UiShapes& s) {
        ui::vumeter(s, ui_of(st).theme, box_of(n[0], n[1], n[2], n[3]), levels, colour);
    });
}

EvalResult ui_spark(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 4, {0, 0, 160, 40});
    const std::vector<float> values = arg_list_numbers_f32(args, 4);
    const std::uint32_t colour = args_rgb(args, 5, theme_default(st, ThemeSlot::Positive));
    return draw_only(
        st, [&](UiShapes& s) { ui::sparkline(s, box_of(n[0], n[1], n[2], n[3]), values, colour); });
}

EvalResult ui_counter(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 6, {0, 0, 14, 24, 0, 4});
    const std::uint32_t colour = args_rgb(args, 6, theme_default(st, ThemeSlot::Accent));
    // The value is converted to a signed 64-bit integer, so -42 can be shown, while the last
    // number is a count and is converted to unsigned.
    return draw_only(st, [&](UiShapes& s) {
        ui::counter(s, ui_of(st).theme, f32(n[0]), f32(n[1]), f32(n[2]), f32(n[3]), to_i64(n[4]),
                    to_unsigned(n[5]), colour);
    });
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kUiBuiltins[] = {
    {B::ui_theme, ui_theme},
    {B::ui_theme_colors, ui_theme_colors},
    {B::ui_hot, ui_hot},
    {B::ui_sound, ui_sound},
    {B::ui_button, ui_button},
    {B::ui_toggle, ui_toggle},
    {B::ui_checkbox, ui_checkbox},
    {B::ui_slider, ui_slider},
    {B::ui_stepper, ui_stepper},
    {B::ui_tabs, ui_tabs},
    {B::ui_dpad, ui_dpad},
    {B::ui_bar, ui_bar},
    {B::ui_progress, ui_progress},
    {B::ui_healthbar, ui_healthbar},
    {B::ui_segbar, ui_segbar},
    {B::ui_battery, ui_battery},
    {B::ui_vu, ui_vu},
    {B::ui_spark, ui_spark},
    {B::ui_counter, ui_counter},
};
// clang-format on

}  // namespace

// Binds each id to its function. The functions are local to this namespace, so one left out of the
// table cannot be reached by a script.
void install_ui_builtins(BuiltinTable& t) {
    t.add_all(kUiBuiltins);
}

}  // namespace zunt
