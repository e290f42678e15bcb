// JPEG files through libjpeg-turbo: grey, YCbCr and CMYK to 8-bit RGBA, and RGBA out at quality
// 90 (alpha dropped).
//
// libjpeg reports errors by longjmp, so every call that can jump runs in a small function whose
// frame holds no object with a destructor; buffers are owned by the caller.
#include <cstdio>  // jpeglib.h needs FILE declared first

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <optional>

#include "image_formats.hpp"

namespace zunt::image {
namespace {

struct JpegErrors {
    jpeg_error_mgr mgr;  // first, so the library's pointer to it is a pointer to the whole
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_jpeg_error(j_common_ptr c) {
    auto* e = reinterpret_cast<JpegErrors*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings (extra bytes, a damaged segment) would go to standard error by default, and the
// library carries on. The end of the file before the end of the picture is an error here: the
// library would fill the rest of a picture of any claimed size with grey.
void on_jpeg_warning(j_common_ptr c, int level) {
    if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) on_jpeg_error(c);
}

void install_errors(JpegErrors& e) {
    jpeg_std_error(&e.mgr);
    e.mgr.error_exit = on_jpeg_error;
    e.mgr.emit_message = on_jpeg_warning;
}

struct JpegReader {
    jpeg_decompress_struct info{};
    JpegErrors errors;
    ~JpegReader() { jpeg_destroy_decompress(&info); }  // safe on a half-made struct
};

// Huffman coding spends at least one bit on every 8 x 8 block of a scanned component, so files
// that encoders write hold at most about 512 pixels a byte. A header that claims more than eight
// times that for the file's size is refused before anything of that size is allocated.
constexpr std::uint64_t kJpegPixelsPerByte = 4096;

// The library's own text for a message code.
void library_text(JpegReader& r, int code) {
    r.errors.mgr.msg_code = code;
    (*r.errors.mgr.format_message)(reinterpret_cast<j_common_ptr>(&r.info), r.errors.message);
}

bool read_header(JpegReader& r, std::FILE* in) {
    if (setjmp(r.errors.jump)) return false;
    jpeg_create_decompress(&r.info);
    jpeg_stdio_src(&r.info, in);
    jpeg_read_header(&r.info, TRUE);
    // The library converts every colour space but CMYK to RGBA itself.
    const bool cmyk = r.info.jpeg_color_space == JCS_CMYK || r.info.jpeg_color_space == JCS_YCCK;
    r.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    return true;
}

bool read_rows(JpegReader& r, std::uint8_t* pixels) {
    if (setjmp(r.errors.jump)) return false;
    jpeg_start_decompress(&r.info);
    const std::size_t stride = std::size_t{r.info.output_width} * 4;
    while (r.info.output_scanline < r.info.output_height) {
        JSAMPROW row = pixels + r.info.output_scanline * stride;
        jpeg_read_scanlines(&r.info, &row, 1);
    }
    return true;
}

// CMYK to RGB in place; files from Adobe applications store the channels inverted.
void cmyk_to_rgba(std::vector<std::uint8_t>& px, bool inverted) {
    for (std::size_t i = 0; i + 4 <= px.size(); i += 4) {
        unsigned c = px[i], m = px[i + 1], y = px[i + 2], k = px[i + 3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        px[i] = static_cast<std::uint8_t>(c * k / 255);
        px[i + 1] = static_cast<std::uint8_t>(m * k / 255);
        px[i + 2] = static_cast<std::uint8_t>(y * k / 255);
        px[i + 3] = 255;
    }
}

struct JpegWriter {
    jpeg_compress_struct info{};
    JpegErrors errors;
    ~JpegWriter() { jpeg_destroy_compress(&info); }
};

bool write_all(JpegWriter& w, std::FILE* out, const Image& img) {
    if (setjmp(w.errors.jump)) return false;
    jpeg_create_compress(&w.info);
    jpeg_stdio_dest(&w.info, out);
    w.info.image_width = img.width;
    w.info.image_height = img.height;
    w.info.input_components = 4;
    w.info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&w.info);
    jpeg_set_quality(&w.info, 90, TRUE);
    jpeg_start_compress(&w.info, TRUE);
    const std::size_t stride = std::size_t{img.width} * 4;
    while (w.info.next_scanline < w.info.image_height) {
        // The library never writes through the row it reads.
        JSAMPROW row = const_cast<std::uint8_t*>(img.pixels.data()) + w.info.next_scanline * stride;
        jpeg_write_scanlines(&w.info, &row, 1);
    }
    jpeg_finish_compress(&w.info);
    return true;
}

}  // namespace

Result<Image> jpeg_decode(std::FILE* in) {
    JpegReader r;
    install_errors(r.errors);
    r.info.err = &r.errors.mgr;
    if (!read_header(r, in)) return fail(r.errors.message);
    const JDIMENSION w = r.info.image_width, h = r.info.image_height;
    if (!image_byte_size(w, h)) return fail(image_too_large(w, h));
    const std::optional<std::uint64_t> size = stream_size(in);
    if (size && std::uint64_t{w} * h > *size * kJpegPixelsPerByte) {
        library_text(r, JWRN_JPEG_EOF);
        return fail(r.errors.message);
    }
    auto img = image_blank(w, h);
    if (!img) return fail(img.error());
    if (!read_rows(r, img->pixels.data())) return fail(r.errors.message);
    if (r.info.out_color_space == JCS_CMYK) cmyk_to_rgba(img->pixels, r.info.saw_Adobe_marker);
    return img;
}

Result<void> jpeg_encode(const Image& img, std::FILE* out) {
    JpegWriter w;
    install_errors(w.errors);
    w.info.err = &w.errors.mgr;
    if (!write_all(w, out, img)) return fail(w.errors.message);
    return {};
}

}  // namespace zunt::image
