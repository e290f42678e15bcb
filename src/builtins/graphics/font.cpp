// Vector font builtins: loading fonts, drawing text as outlines or filled glyphs straight into the
// framebuffer, measuring text and glyphs, and handing a glyph's outline to the script.
//
// A font number that names no loaded font is not an error: drawing does nothing, measuring answers
// 0 and outlines are empty. A font that cannot be loaded is reported on standard error, not raised.
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "builtins/graphics/font_record.hpp"
#include "builtins/graphics/gfx_support.hpp"
#include "builtins/registry.hpp"
#include "zunt/canvas/blend.hpp"
#include "zunt/canvas/polygon_fill.hpp"
#include "zunt/fonts/text_layout.hpp"

namespace zunt {

using namespace canvas;
using namespace raster;

namespace {

namespace fs = std::filesystem;
using fonts::VFont;

// The font a script number names (truncated toward zero, NaN 0), or null.
VFont* font_at(Interp& st, double number) {
    const std::int64_t i = to_i64(number);
    if (i < 0 || static_cast<std::uint64_t>(i) >= fonts_of(st).size()) return nullptr;
    return &fonts_of(st)[static_cast<std::size_t>(i)];
}

EvalResult font_load(Interp& st, Args& args) {
    const std::string path = arg_text(args, 0);
    std::optional<float> weight;
    if (args.size() > 1) {
        ZUNT_TRY_NUMBER(w, args, 1, 0);
        if (to_f32(w) > 0.0f) weight = to_f32(w);
    }
    auto font = fonts::vfont_load(path, weight);
    if (!font && st.module_folder)
        font = fonts::vfont_load((fs::path(*st.module_folder) / path).string(), weight);
    if (!font) return load_failed("font_load", path, font.error());
    fonts_of(st).push_back(std::move(*font));
    return Value::number(static_cast<double>(fonts_of(st).size() - 1));
}

// The common frame of the two drawing builtins: reads font, x, y, size and text, and calls
// `draw(g, font, x, y, size, text)` only when the font exists and the size is positive.
template <typename Draw>
EvalResult draw_text(Interp& st, const Args& args, Draw&& draw) {
    ZUNT_TRY_NUMBERS(n, 4, {0, 0, 0, 16});
    VFont* font = font_at(st, n[0]);
    const float size = to_f32(n[3]);
    if (font && size > 0.0f)
        draw(gfx_of(st), *font, to_f32(n[1]), to_f32(n[2]), size, arg_text(args, 4));
    return Value::unit();
}

EvalResult font_text(Interp& st, Args& args) {
    return draw_text(
        st, args,
        [](GfxState& g, VFont& font, float x, float y, float size, const std::string& text) {
            const bool additive = g.blend_mode == kBlendAdditive;
            for (const fonts::Polygon& p : fonts::vfont_text_contours_flat(font, text, x, y, size))
                for (std::size_t i = 0; p.size() >= 2 && i + 1 < p.size(); ++i) {
                    if (g.font_antialias)
                        fb_draw_line_aa(g.framebuffer, g.width, g.height, g.color, additive,
                                        p[i][0], p[i][1], p[i + 1][0], p[i + 1][1]);
                    else
                        fb_draw_line(g.framebuffer, g.width, g.height, g.color, p[i][0], p[i][1],
                                     p[i + 1][0], p[i + 1][1]);
                }
        });
}

EvalResult font_text_fill(Interp& st, Args& args) {
    return draw_text(
        st, args,
        [](GfxState& g, VFont& font, float x, float y, float size, const std::string& text) {
            const bool additive = g.blend_mode == kBlendAdditive;
            // Each glyph's contours fill together, so counters stay open under the non-zero rule.
            for (const auto& glyph : fonts::vfont_text_contours(font, text, x, y, size)) {
                if (g.font_antialias)
                    fb_fill_polygon_aa(g.framebuffer, g.width, g.height, g.color, additive, glyph);
                else
                    fb_fill_polygon(g.framebuffer, g.width, g.height, g.color, additive, glyph);
            }
        });
}

EvalResult font_width(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 2, {0, 16});
    VFont* f = font_at(st, n[0]);
    if (!f) return Value::number(0);
    return Value::number(fonts::vfont_text_width(*f, arg_text(args, 2), to_f32(n[1])));
}

EvalResult font_advance(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(number, args, 0, 0);
    VFont* f = font_at(st, number);
    if (!f) return Value::number(0);
    return Value::number(
        fonts::vfont_glyph_advance(*f, fonts::vfont_first_char(arg_text(args, 1))));
}

EvalResult font_outline(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(number, args, 0, 0);
    float tolerance = 0.01f;
    if (args.size() > 2) {
        ZUNT_TRY_NUMBER(t, args, 2, 0.01);
        tolerance = to_f32(t) > 0.0001f ? to_f32(t) : 0.0001f;
    }
    VFont* f = font_at(st, number);
    if (!f) return Value::list({});
    const fonts::GlyphContours& g =
        fonts::vfont_glyph_sized_ref(*f, fonts::vfont_first_char(arg_text(args, 1)), tolerance);
    std::vector<Value> polys;
    polys.reserve(g.polygons.size());
    for (const fonts::Polygon& p : g.polygons) {
        std::vector<Value> nums;
        nums.reserve(p.size() * 2);
        for (const fonts::EmPoint& q : p) {
            nums.push_back(Value::number(q[0]));
            nums.push_back(Value::number(q[1]));
        }
        polys.push_back(Value::list(std::move(nums)));
    }
    return Value::list(std::move(polys));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kFontBuiltins[] = {
    {B::font_load, font_load},
    {B::font_text, font_text},
    {B::font_text_fill, font_text_fill},
    {B::font_width, font_width},
    {B::font_advance, font_advance},
    {B::font_outline, font_outline},
};
// clang-format on

}  // namespace

void install_font_builtins(BuiltinTable& t) {
    t.add_all(kFontBuiltins);
}

}  // namespace zunt
