// The pixel canvas's builtins: the "px_" names the workstation bridge routes here, each body named
// after its builtin and paired with it in the table at the end. Arguments are read the
// workstation's way (a missing or unreadable number is the default, a text is its display text),
// and every drawing body takes the graphics state for its own duration only.
#include <algorithm>
#include <string_view>

#include "builtins/graphics/font_record.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "builtins/workstation/daw_record.hpp"
#include "zunt/canvas/convert.hpp"

namespace zunt {
namespace {

using px::PxClip;

// Px_call finds a name in the table, wraps the interpreter and the arguments in a PxArgs and runs
// the body. Bodies that draw go through on_canvas, which checks the framebuffer and passes its
// view and the current clip to a shape function in px_canvas.cpp. The others change the theme or
// clip in the DawRecord, change settings of the graphics state, or measure text. The theme is
// applied while a colour argument is read, so switching it changes later calls and leaves pixels
// already drawn as they are.
struct PxArgs {
    Interp& st;
    Args& args;
    double num(std::size_t i, double fallback = 0.0) const {
        return daw_arg_number(args, i, fallback);
    }
    std::string text(std::size_t i) const {
        return i < args.size() ? display_string(args[i]) : std::string();
    }
    px::PxState& state() const { return record_of<DawRecord>(st).px; }
    std::uint32_t colour(std::size_t i) const { return px::px_theme_rgb(num(i), state().theme_on); }
    // The font numbered by the argument, truncated (NaN 0); null when none is loaded under it.
    fonts::VFont* font(std::size_t i) const {
        // The result points into the interpreter's font list, so it is for use within this call
        // only. An argument of 0.9 gives font 0, and -1 gives null.
        const auto n = canvas::trunc_sat<std::int64_t>(num(i));
        auto& list = fonts_of(st);
        if (n < 0 || static_cast<std::uint64_t>(n) >= list.size()) return nullptr;
        return &list[static_cast<std::size_t>(n)];
    }
};

// Runs `draw` on the canvas and its effective clip, unless no canvas is there to draw on.
template <typename Draw>
Value on_canvas(const PxArgs& a, Draw draw) {
    raster::GfxState& g = gfx_of(a.st);
    // The shapes compute pixel positions from width and height without checking the buffer, so
    // this test must come first.
    if (!canvas::buffer_ok(g.framebuffer, g.width, g.height)) return Value::unit();
    // The clip is worked out anew for each call, so a canvas resized since px_clip still bounds
    // the drawing.
    draw(raster::canvas_view(g), px::px_effective_clip(a.state(), g.width, g.height));
    return Value::unit();
}

Value px_theme(const PxArgs& a) {
    // A missing argument reads as 0 and NaN compares false, so both turn the theme off.
    a.state().theme_on = a.num(0) > 0.5;
    return Value::unit();
}

Value px_color(const PxArgs& a) {
    // This is the graphics state's own colour; the px_ shapes take theirs from their arguments
    // instead. It needs no canvas.
    gfx_of(a.st).color = a.colour(0);
    return Value::unit();
}

// Only settings change here, no pixels, and the old values are not kept for a later return.
Value px_flat(const PxArgs& a) {
    raster::GfxState& g = gfx_of(a.st);
    g.tone_ramp.stops.clear();
    g.ssao_strength = 0.0f;
    g.toon_outline_width = 0.0f;
    g.bloom_strength = 0.0f;
    g.fxaa = 0;
    return Value::unit();
}

// Called without arguments it sets an empty clip at 0, 0, and nothing is drawn until px_unclip or
// another px_clip.
Value px_clip(const PxArgs& a) {
    px::px_set_clip(a.state(), a.num(0), a.num(1), a.num(2), a.num(3));
    return Value::unit();
}

Value px_unclip(const PxArgs& a) {
    // The edges stay in the record but are not read while the flag is off, and px_clip overwrites
    // all four.
    a.state().clip_on = false;
    return Value::unit();
}

Value px_rect(const PxArgs& a) {
    return on_canvas(a, [&](canvas::CanvasView v, const PxClip& c) {
        // The last argument is the opacity; missing or unreadable it is 1.0, as in the other
        // shapes that take one.
        px::px_rect(v, c, a.num(0), a.num(1), a.num(2), a.num(3), a.colour(4), a.num(5, 1.0));
    });
}

// A box one pixel high: argument 2 is the length, which moves the colour up to 3 and the opacity
// to 4.
Value px_hline(const PxArgs& a) {
    return on_canvas(a, [&](canvas::CanvasView v, const PxClip& c) {
        px::px_rect(v, c, a.num(0), a.num(1), a.num(2), 1.0, a.colour(3), a.num(4, 1.0));
    });
}

Value px_vline(const PxArgs& a) {
    return on_canvas(a, [&](canvas::CanvasView v, const PxClip& c) {
        px::px_rect(v, c, a.num(0), a.num(1), 1.0, a.num(2), a.colour(3), a.num(4, 1.0));
    });
}

Value px_outline(const PxArgs& a) {
    return on_canvas(a, [&](canvas::CanvasView v, const PxClip& c) {
        px::px_outline(v, c, a.num(0), a.num(1), a.num(2), a.num(3), a.colour(4), a.num(5, 1.0));
    });
}

Value px_disc(const PxArgs& a) {
    return on_canvas(a, [&](canvas::CanvasView v, const PxClip& c) {
        px::px_disc(v, c, a.num(0), a.num(1), a.num(2), a.colour(3), a.num(4, 1.0), false);
    });
}

Value px_ring(const PxArgs& a) {
    return on_canvas(a, [&](canvas::CanvasView v, const PxClip& c) {
        // The same routine as px_disc; the flag makes the radius the middle of a thin band instead
        // of the edge of a filled area.
        px::px_disc(v, c, a.num(0), a.num(1), a.num(2), a.colour(3), a.num(4, 1.0), true);
    });
}

Value px_rrect(const PxArgs& a) {
    return on_canvas(a, [&](canvas::CanvasView v, const PxClip& c) {
        // The corner radius is argument 4, so colour and opacity stand one place later than in
        // px_rect.
        px::px_rrect(v, c, a.num(0), a.num(1), a.num(2), a.num(3), a.num(4), a.colour(5),
                     a.num(6, 1.0), false);
    });
}

Value px_rrect_outline(const PxArgs& a) {
    return on_canvas(a, [&](canvas::CanvasView v, const PxClip& c) {
        px::px_rrect(v, c, a.num(0), a.num(1), a.num(2), a.num(3), a.num(4), a.colour(5),
                     a.num(6, 1.0), true);
    });
}

Value px_line(const PxArgs& a) {
    return on_canvas(a, [&](canvas::CanvasView v, const PxClip& c) {
        // Arguments 0 to 3 are two end points here, not a corner and a size.
        px::px_line(v, c, a.num(0), a.num(1), a.num(2), a.num(3), a.colour(4), a.num(5, 1.0));
    });
}

Value px_text(const PxArgs& a) {
    fonts::VFont* font = a.font(0);
    if (!font) return Value::unit();
    return on_canvas(a, [&](canvas::CanvasView v, const PxClip& c) {
        // The glyph masks live in the record, so they outlast this call and serve later ones.
        px::px_text(v, c, *font, a.num(1), a.num(2), a.num(3), a.colour(4), a.text(5),
                    record_of<DawRecord>(a.st).glyph_masks);
    });
}

Value px_fit(const PxArgs& a) {
    // Read before the font, since without a font the text is returned uncut. No canvas is needed,
    // as nothing is drawn.
    std::string text = a.text(3);
    fonts::VFont* font = a.font(0);
    if (!font) return Value::str(std::move(text));
    return Value::str(px::px_fit(*font, a.num(1), a.num(2), text));
}

struct PxEntry {
    std::string_view name;
    Value (*body)(const PxArgs&);
};

// A new builtin needs its body and a row here; without the row px_call refuses the name.
constexpr PxEntry kPxBuiltins[] = {
    {"px_theme", px_theme},
    {"px_color", px_color},
    {"px_flat", px_flat},
    {"px_clip", px_clip},
    {"px_unclip", px_unclip},
    {"px_rect", px_rect},
    {"px_hline", px_hline},
    {"px_vline", px_vline},
    {"px_outline", px_outline},
    {"px_disc", px_disc},
    {"px_ring", px_ring},
    {"px_rrect", px_rrect},
    {"px_rrect_outline", px_rrect_outline},
    {"px_line", px_line},
    {"px_text", px_text},
    {"px_fit", px_fit},
};

}  // namespace

// Whole names are compared row by row. With no match the empty result goes back through the
// bridge, and the script sees an unknown function.
BridgeResult px_call(Interp& st, std::string_view name, Args& args) {
    for (const PxEntry& e : kPxBuiltins)
        if (e.name == name) return e.body(PxArgs{st, args});
    return std::nullopt;
}

}  // namespace zunt
