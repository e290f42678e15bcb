// Image builtins: the runtime's list of RGBA images, created, loaded, replaced, saved, read and
// written pixel by pixel, and drawn scaled into the canvas.
//
// Images are only appended or replaced in place, so an image's number stays valid for the run.
// File problems are answered by the result alone (-1); only a failed load also says why on
// standard error, because a script usually cannot go on without the picture.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "builtins/graphics/gfx_support.hpp"
#include "builtins/graphics/image_record.hpp"
#include "builtins/registry.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/image/image.hpp"
#include "zunt/image/image_codec.hpp"

namespace zunt {

using namespace canvas;
using namespace image;
using namespace raster;

namespace {

namespace fs = std::filesystem;

// The image that a script number names, or null: truncated toward zero, saturated, NaN 0.
Image* image_at(Interp& st, double number) {
    const std::int64_t i = to_i64(number);
    if (i < 0 || static_cast<std::uint64_t>(i) >= images_of(st).size()) return nullptr;
    return &images_of(st)[static_cast<std::size_t>(i)];
}

// The byte of pixel (x, y), or null outside the image.
std::uint8_t* pixel_at(Image& img, double x, double y) {
    const std::int64_t px = to_i64(x), py = to_i64(y);
    if (px < 0 || py < 0 || px >= img.width || py >= img.height) return nullptr;
    return img.pixels.data() + (static_cast<std::size_t>(py) * img.width + px) * 4;
}

std::string slashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

Value appended(Interp& st, Image img) {
    images_of(st).push_back(std::move(img));
    return Value::number(static_cast<double>(images_of(st).size() - 1));
}

EvalResult image_new(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(size, 2, {1, 1});
    auto side = [](double v) { return v >= 1 ? trunc_sat<std::uint32_t>(v) : 1u; };
    auto img = image_blank(side(size[0]), side(size[1]));
    if (!img) return Value::number(-1);  // beyond the byte limit, or no memory
    return appended(st, std::move(*img));
}

EvalResult image_load(Interp& st, Args& args) {
    const std::string path = slashes(arg_text(args, 0));
    auto img = image_decode_rgba(path);
    if (!img && st.module_folder)
        img = image_decode_rgba((fs::path(*st.module_folder) / path).string());
    if (!img) return load_failed("image_load", path, img.error());
    return appended(st, std::move(*img));
}

EvalResult image_replace(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(number, args, 0, -1);
    Image* img = image_at(st, number);
    if (!img) return Value::number(-1);
    auto fresh = image_decode_rgba(slashes(arg_text(args, 1)));
    if (!fresh) return Value::number(-1);
    *img = std::move(*fresh);
    return Value::number(1);
}

EvalResult image_save(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(number, args, 0, -1);
    const Image* img = image_at(st, number);
    if (!img) return Value::number(-1);
    const std::string path = arg_text(args, 1);
    const fs::path parent = fs::path(path).parent_path();
    std::error_code ignored;  // a missing folder then fails the write
    if (!parent.empty()) fs::create_directories(parent, ignored);
    return Value::number(image_encode(*img, path) ? 1 : -1);
}

// image_width and image_height: 0 for no image.
template <bool Width>
EvalResult image_side(Interp& st, Args& args) {
    if (args.empty()) return Value::number(0);
    ZUNT_TRY_NUMBER(number, args, 0, -1);
    const Image* img = image_at(st, number);
    return Value::number(!img ? 0 : Width ? img->width : img->height);
}

// One byte of pixel (x, y): 0 red, 1 green, 2 blue, 3 alpha; 0 outside the image.
EvalResult image_pixel(Interp& st, Args& args, std::size_t channel) {
    ZUNT_TRY_NUMBERS(v, 3, {-1, 0, 0});
    Image* img = image_at(st, v[0]);
    const std::uint8_t* p = img ? pixel_at(*img, v[1], v[2]) : nullptr;
    if (!p) return Value::number(0);
    return Value::number(p[channel]);
}

EvalResult image_pixel_r(Interp& st, Args& args) {
    return image_pixel(st, args, 0);
}

EvalResult image_pixel_g(Interp& st, Args& args) {
    return image_pixel(st, args, 1);
}

EvalResult image_pixel_b(Interp& st, Args& args) {
    return image_pixel(st, args, 2);
}

EvalResult image_pixel_a(Interp& st, Args& args) {
    return image_pixel(st, args, 3);
}

EvalResult image_set_pixel(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 7, {-1, 0, 0, 0, 0, 0, 255});
    Image* img = image_at(st, v[0]);
    std::uint8_t* p = img ? pixel_at(*img, v[1], v[2]) : nullptr;
    if (!p) return Value::unit();
    for (int c = 0; c < 4; ++c)
        p[c] = static_cast<std::uint8_t>(
            std::clamp<std::int64_t>(trunc_sat<std::int64_t>(v[3 + c]), 0, 255));
    return Value::unit();
}

// Clip values count only when all four are given, opacity only as the tenth argument.
EvalResult image_draw(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(v, 5, {-1, 0, 0, 0, 0});
    ImagePlacement at;
    at.x = to_i32(v[1]);
    at.y = to_i32(v[2]);
    at.width = to_i32(std::max(v[3], 0.0));
    at.height = to_i32(std::max(v[4], 0.0));
    if (args.size() >= 9) {
        ZUNT_TRY_NUMBERS(clip, 4, {0, 0, 0, 0}, 5);
        at.clip = {to_i32(clip[0]), to_i32(clip[1]), to_i32(clip[2]), to_i32(clip[3])};
    }
    if (args.size() >= 10) {
        ZUNT_TRY_NUMBER(opacity, args, 9, 1);
        at.opacity = round_sat<std::uint8_t>(std::clamp(opacity, 0.0, 1.0) * 255.0);
    }
    const Image* img = image_at(st, v[0]);
    if (!img) return Value::unit();
    GfxState& g = gfx_of(st);
    image_draw_scaled(g.framebuffer, g.width, g.height, *img, at);
    return Value::unit();
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kImageBuiltins[] = {
    {B::image_new, image_new},
    {B::image_load, image_load},
    {B::image_replace, image_replace},
    {B::image_save, image_save},
    {B::image_width, image_side<true>},
    {B::image_height, image_side<false>},
    {B::image_pixel_r, image_pixel_r},
    {B::image_pixel_g, image_pixel_g},
    {B::image_pixel_b, image_pixel_b},
    {B::image_pixel_a, image_pixel_a},
    {B::image_set_pixel, image_set_pixel},
    {B::image_draw, image_draw},
};
// clang-format on

}  // namespace

void install_image_builtins(BuiltinTable& t) {
    t.add_all(kImageBuiltins);
}

}  // namespace zunt
