// PNG files through libpng: any colour type and depth to 8-bit RGBA, and 8-bit RGBA out.
//
// libpng reports errors by longjmp, so the two calls that can jump run in small functions whose
// frames hold no object with a destructor; buffers are owned by the caller.
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "image_formats.hpp"

namespace zunt::image {
namespace {

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[128] = "PNG decoding failed";
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Deflate packs at most 1032 bytes into one (a 258-byte match in two bits) and every pixel takes
// at least one bit of the inflated rows, so no file holds more pixels a byte than this. A header
// that claims more for the file's size is refused before anything of that size is allocated.
constexpr std::uint64_t kPngPixelsPerByte = 8 * 1032;

[[noreturn]] void on_png_error(png_structp png, png_const_charp msg) {
    auto* r = static_cast<PngReader*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", msg);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Reads the header and asks for 8-bit RGBA rows, whatever the file holds.
bool read_header(PngReader& r, std::FILE* in, png_uint_32* width, png_uint_32* height) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_init_io(r.png, in);
    png_read_info(r.png, r.info);
    const int type = png_get_color_type(r.png, r.info);
    const int depth = png_get_bit_depth(r.png, r.info);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(r.png);
    if (depth == 16) png_set_scale_16(r.png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(r.png);
    png_set_filler(r.png, 0xff, PNG_FILLER_AFTER);  // no effect when alpha is already there
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    *width = png_get_image_width(r.png, r.info);
    *height = png_get_image_height(r.png, r.info);
    return true;
}

bool read_rows(PngReader& r, png_bytepp rows) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_image(r.png, rows);
    return true;
}

}  // namespace

Result<Image> png_decode(std::FILE* in) {
    PngReader r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, on_png_error, on_png_warning);
    if (r.png) r.info = png_create_info_struct(r.png);
    if (!r.png || !r.info) return fail("out of memory");
    png_uint_32 w = 0, h = 0;
    if (!read_header(r, in, &w, &h)) return fail(r.message);
    if (!image_byte_size(w, h)) return fail(image_too_large(w, h));
    const std::optional<std::uint64_t> size = stream_size(in);
    if (size && std::uint64_t{w} * h > *size * kPngPixelsPerByte)
        return fail("Not enough image data");  // libpng's text for a short image stream
    auto img = image_blank(w, h);
    if (!img) return fail(img.error());
    std::vector<png_bytep> rows(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = img->pixels.data() + std::size_t{y} * w * 4;
    if (!read_rows(r, rows.data())) return fail(r.message);
    return img;
}

Result<void> png_encode(const Image& img, std::FILE* out) {
    png_image desc{};
    desc.version = PNG_IMAGE_VERSION;
    desc.width = img.width;
    desc.height = img.height;
    desc.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_stdio(&desc, out, 0, img.pixels.data(), 0, nullptr))
        return fail(desc.message);
    return {};
}

}  // namespace zunt::image
