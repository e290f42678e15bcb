// SVG recording builtins: svg_begin starts a recording, five element builtins append to it and
// svg_end writes it; qr_svg returns a QR code as an SVG text. None of them touches the canvas.
//
// Every argument is read before the recording is looked at, so a bad number is reported even
// when nothing is being recorded.
#include <fmt/format.h>

#include "builtins/graphics/gfx_support.hpp"
#include "builtins/graphics/svg_record.hpp"
#include "builtins/registry.hpp"
#include "zunt/image/qr.hpp"
#include "zunt/image/svg.hpp"

namespace zunt {

using namespace image;

namespace {

constexpr std::string_view kWhite = "#ffffff";

EvalResult recorded(Interp& st, std::string element) {
    svg_of(st)->elements.push_back(std::move(element));
    return Value::unit();
}

EvalResult svg_begin(Interp& st, Args& args) {
    std::string path = arg_text(args, 0, "output.svg");
    ZUNT_TRY_NUMBERS(size, 2, {800, 600}, 1);
    svg_of(st) = svg_doc_new(std::move(path), size[0], size[1]);  // an open recording is dropped
    return Value::unit();
}

EvalResult svg_line(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(p, 4, {0, 0, 0, 0});
    ZUNT_TRY_NUMBER(width, args, 5, 1);
    if (!svg_of(st)) return Value::unit();
    return recorded(st, svg_line_element(p[0], p[1], p[2], p[3], arg_text(args, 4, kWhite), width));
}

EvalResult svg_circle(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(c, 3, {0, 0, 5});
    if (!svg_of(st)) return Value::unit();
    return recorded(st, svg_circle_element(c[0], c[1], c[2], arg_text(args, 3, kWhite)));
}

EvalResult svg_rect(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(r, 4, {0, 0, 10, 10});
    if (!svg_of(st)) return Value::unit();
    return recorded(st, svg_rect_element(r[0], r[1], r[2], r[3], arg_text(args, 4, kWhite)));
}

EvalResult svg_polyline(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(width, args, 2, 1);
    if (!svg_of(st)) return Value::unit();
    return recorded(st, svg_polyline_element(arg_text(args, 0), arg_text(args, 1, kWhite), width));
}

EvalResult svg_text(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(at, 2, {0, 0});
    ZUNT_TRY_NUMBER(font_size, args, 4, 12);
    if (!svg_of(st)) return Value::unit();
    return recorded(st, svg_text_element(at[0], at[1], arg_text(args, 2), arg_text(args, 3, kWhite),
                                         font_size));
}

// A failed write keeps the recording, so the script can fix the folder and call again.
EvalResult svg_end(Interp& st, Args&) {
    if (!svg_of(st)) return Value::unit();
    if (auto written = svg_doc_write(*svg_of(st)); !written)
        return runtime_error(fmt::format("svg_end: {}", written.error()));
    svg_of(st).reset();
    return Value::unit();
}

EvalResult qr_svg(Interp&, Args& args) {
    return Value::str(zunt::qr_svg(arg_text(args, 0)));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kSvgBuiltins[] = {
    {B::svg_begin, svg_begin},
    {B::svg_line, svg_line},
    {B::svg_circle, svg_circle},
    {B::svg_rect, svg_rect},
    {B::svg_polyline, svg_polyline},
    {B::svg_text, svg_text},
    {B::svg_end, svg_end},
    {B::qr_svg, qr_svg},
};
// clang-format on

}  // namespace

void install_svg_builtins(BuiltinTable& t) {
    t.add_all(kSvgBuiltins);
}

}  // namespace zunt
