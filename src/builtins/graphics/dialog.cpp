// Dialog-box and text-input builtins: the typewriter dialog box's place in the runtime state, its
// palette and its queries, and the text typed into the window.
#include <algorithm>
#include <memory>

#include "builtins/core/typed_text_record.hpp"
#include "builtins/graphics/dialog_record.hpp"
#include "builtins/graphics/font_record.hpp"
#include "builtins/graphics/gfx_support.hpp"
#include "builtins/registry.hpp"
#include "runtime/core_bodies.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/fonts/dialog_draw.hpp"
#include "zunt/fonts/text_input.hpp"

namespace zunt {

using namespace canvas;
using namespace raster;

namespace {

namespace key = platform::key;

EvalResult dialog_show(Interp& st, Args& args) {
    float speed = 32.0f;
    if (args.size() > 1) {
        ZUNT_TRY_NUMBER(s, args, 1, 32);
        speed = to_f32(s);
    }
    dialog_of(st).box =
        std::make_unique<fonts::DialogBox>(fonts::dialog_show(arg_text(args, 0), speed));
    return Value::unit();
}

EvalResult dialog_step(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(dt, args, 0, 0.016);
    if (dialog_of(st).box) fonts::dialog_step(*dialog_of(st).box, to_f32(dt));
    return Value::unit();
}

EvalResult dialog_advance(Interp& st, Args&) {
    if (dialog_of(st).box) fonts::dialog_advance(*dialog_of(st).box);
    return Value::unit();
}

EvalResult dialog_typing(Interp& st, Args&) {
    return Value::boolean(dialog_of(st).box && fonts::dialog_typing(*dialog_of(st).box));
}

EvalResult dialog_active(Interp& st, Args&) {
    return Value::boolean(dialog_of(st).box && !dialog_of(st).box->finished);
}

EvalResult dialog_close(Interp& st, Args&) {
    dialog_of(st).box.reset();
    return Value::unit();
}

EvalResult dialog_color(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 4, {0, 255, 255, 255});
    const auto style = std::min<std::uint64_t>(to_unsigned(v[0]), 3);
    // Each channel is held to 0..4294967295 and keeps its low byte: 300 gives 44.
    auto byte = [](double c) { return trunc_sat<std::uint32_t>(c) & 0xffu; };
    dialog_of(st).colours[style] = byte(v[1]) << 16 | byte(v[2]) << 8 | byte(v[3]);
    return Value::unit();
}

EvalResult dialog_draw(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 4, {40, 0, 720, 150});
    fonts::VFont* font = nullptr;
    if (args.size() > 4) {
        ZUNT_TRY_NUMBER(n, args, 4, -1);
        const std::int64_t i = to_i64(n);
        if (i >= 0 && static_cast<std::uint64_t>(i) < fonts_of(st).size())
            font = &fonts_of(st)[static_cast<std::size_t>(i)];
    }
    const auto t = static_cast<float>(epoch_now() - st.start_time);
    GfxState& g = gfx_of(st);
    fonts::dialog_box_draw(canvas_view(g), paint_of(g), dialog_of(st).box.get(),
                           dialog_of(st).colours, font, to_f32(v[0]), to_f32(v[1]), to_f32(v[2]),
                           to_f32(v[3]), t);
    return Value::unit();
}

// The window holds the keys typed at its last update until the next one; they are applied once,
// however often the script polls in between, each with the modifiers held when it went down.
EvalResult text_poll(Interp& st, Args&) {
    const GfxWindow* w = gfx_of(st).window.get();
    if (w && typed_text_of(st).keys_frame != record_of<GfxRecord>(st).frames_presented) {
        typed_text_of(st).keys_frame = record_of<GfxRecord>(st).frames_presented;
        for (const platform::TypedKey& k : w->typed_keys())
            fonts::text_input_apply(typed_text_of(st).text, std::span(&k.code, 1), k.shift,
                                    k.blocked);
    }
    return Value::str(typed_text_of(st).text);
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kDialogBuiltins[] = {
    {B::dialog_show, dialog_show},
    {B::dialog_step, dialog_step},
    {B::dialog_advance, dialog_advance},
    {B::dialog_typing, dialog_typing},
    {B::dialog_active, dialog_active},
    {B::dialog_close, dialog_close},
    {B::dialog_color, dialog_color},
    {B::dialog_draw, dialog_draw},
    {B::text_poll, text_poll},
};
// clang-format on

}  // namespace

void install_dialog_builtins(BuiltinTable& t) {
    t.add_all(kDialogBuiltins);
}

}  // namespace zunt
