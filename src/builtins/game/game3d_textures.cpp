// The game layer's texture builtins: textures loaded from picture and SVG files, glyph masks,
// and the count.
#include <cstdio>

#include <fmt/format.h>

#include "builtins/game/game3d_bodies.hpp"
#include "builtins/graphics/font_record.hpp"
#include "lexer/utf8.hpp"
#include "runtime/game3d/args.hpp"
#include "runtime/game3d/textures.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/image/image_codec.hpp"

namespace zunt::game3d {
namespace {

bool ends_with(std::string_view s, std::string_view tail) {
    // The length test must come first: with a shorter `s` the subtraction would wrap and substr
    // would throw. The comparison is case-sensitive, so `.SVG` does not match `.svg`.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The texture made from a file's bytes, or the error after the path.
Result<raster::GameTexture> texture_from_bytes(const std::string& path,
                                               std::span<const std::uint8_t> bytes,
                                               std::uint32_t n) {
    // SVG is recognised by name. Everything else is left to the decoder, which goes by the bytes,
    // so a PNG called `red.dat` loads.
    if (ends_with(path, ".svg") || ends_with(path, ".svgz")) return svg_texture(bytes, n);
    ZUNT_TRY(img, image::image_decode_rgba_bytes(bytes));
    // An image without pixels is turned away before box_filter, which would have nothing to
    // average.
    if (img.width == 0 || img.height == 0) return fail("the image has no pixels");
    return box_filter(img, n);
}

// The argument becomes a power of two from `lo` to 2048, with 256 when it is missing. With `lo` 8,
// 100 gives 128 and 3 gives 8; 5000 gives 2048.
std::uint32_t side_arg(const Args& args, std::size_t i, std::uint32_t lo) {
    return texture_side(to_unsigned(game_arg_f64(args, i, 256)), lo, 2048);
}

// The number handed to the script is the texture's place in the list, so removing or reordering
// entries would change what existing numbers mean.
Value append_texture(Game3dState& s, raster::GameTexture t) {
    s.textures.push_back(std::make_shared<const raster::GameTexture>(std::move(t)));
    return Value::number(static_cast<double>(s.textures.size() - 1));
}

}  // namespace

EvalResult tm_tex_load(Interp& st, Args& args) {
    const std::string path = resolve_script_path(st, game_arg_text(args, 0));
    const std::uint32_t n = side_arg(args, 1, 8);
    // A failed load prints one line and answers -1, so the script carries on.
    const auto say = [](const std::string& message) {
        std::fputs(fmt::format("tm_tex_load: {}\n", message).c_str(), stderr);
        return EvalResult(Value::number(-1));
    };
    const auto bytes = read_regular_file(path);
    if (!bytes) return say(fmt::format("{}: {}", path, os_error_text(bytes.error())));
    auto t = texture_from_bytes(
        path, {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, n);
    // The "pixmap" error is printed alone; all others follow the path.
    if (!t) return say(t.error() == "pixmap" ? t.error() : fmt::format("{}: {}", path, t.error()));
    return append_texture(game3d_of(st), std::move(*t));
}

EvalResult tm_glyph(Interp& st, Args& args) {
    const auto failed = [] { return Value::list({Value::number(-1), Value::number(0)}); };
    const double font_no = game_arg_f64(args, 0, -1);
    const std::string text = game_arg_text(args, 1);
    const std::uint32_t n = side_arg(args, 2, 16);
    auto& fonts = fonts_of(st);
    // Written as a negated test so that NaN fails too; `font_no < 0` would let it through to the
    // conversion.
    if (!(font_no >= 0) || to_unsigned(font_no) >= fonts.size()) return failed();
    // Empty text stands for a space, which has no area, so the call ends in the failure pair [-1,
    // 0].
    char32_t ch = U' ';
    if (!text.empty()) {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        int len = 0;
        // Only the first character is decoded; the rest of the text is ignored.
        ch = decode_utf8(p, p + text.size(), len);
    }
    auto g = glyph_texture(fonts[to_unsigned(font_no)], ch, n);
    if (!g) return failed();
    const float extent = g->second;
    const Value id = append_texture(game3d_of(st), std::move(g->first));
    return Value::list({id, Value::number(extent)});
}

EvalResult tm_tex_count(Interp& st, Args&) {
    return Value::number(static_cast<double>(game3d_of(st).textures.size()));
}

}  // namespace zunt::game3d
