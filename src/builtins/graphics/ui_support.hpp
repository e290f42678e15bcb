#pragma once
// Shared by the UI builtins: argument narrowing, the theme defaults and running a widget of
// zunt-ui on fresh shapes that are drawn as soon as it returns.

#include <array>
#include <cstdint>

#include "builtins/graphics/gfx_support.hpp"
#include "runtime/builtins.hpp"
#include "zunt/canvas/ui_shapes.hpp"
#include "zunt/ui/frame.hpp"

namespace zunt {

inline float f32(double v) noexcept {
    return static_cast<float>(v);
}

inline ui::Box box_of(double x, double y, double w, double h) noexcept {
    return {f32(x), f32(y), f32(w), f32(h)};
}

// The UI theme a script set, by slot.
struct UiRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Ui;
    ui::Theme theme{0x00D2FF, 0x28FFB4, 0x2C3E64, 0xFF5A5A, 0xBEEBFF, 0x0A1018};
};

inline UiRecord& ui_of(Interp& st) {
    return record_of<UiRecord>(st);
}

inline std::uint32_t theme_default(Interp& st, ui::ThemeSlot s) {
    return ui::theme_colour(ui_of(st).theme, s);
}

// Draws a widget's shapes onto the canvas with the current blend mode.
inline void draw_ui_shapes(Interp& st, const canvas::UiShapes& shapes) {
    raster::GfxState& g = gfx_of(st);
    canvas::gfx_fill_polygons(raster::canvas_view(g), raster::paint_of(g), shapes);
}

// Runs a widget on fresh shapes, draws them, and hands back the widget's answer.
template <class Widget>
auto drawn(Interp& st, Widget&& widget) {
    canvas::UiShapes shapes;
    auto answer = widget(shapes);
    draw_ui_shapes(st, shapes);
    return answer;
}

// The same for a widget that answers nothing.
template <class Widget>
EvalResult draw_only(Interp& st, Widget&& widget) {
    canvas::UiShapes shapes;
    widget(shapes);
    draw_ui_shapes(st, shapes);
    return Value::unit();
}

// The dials, panels, overlays and line art (builtins_ui_display.cpp).

}  // namespace zunt
