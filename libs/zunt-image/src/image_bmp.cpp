// BMP files through stb_image: every BMP variant it reads, to 8-bit RGBA; 32-bit BMP out.
//
// The header is read here first, for what stb does not check: a negative height (rows stored
// top-down) is a size like any other, and the pixel data the header promises must be in the
// file, since stb would fill a short file with zeros into an image as large as the header claims.
// stb then decodes from memory: the bytes up to the end of the pixel data, read as they come.
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "image_formats.hpp"

namespace zunt::image {
namespace {

void write_to_file(void* out, void* data, int size) {
    std::fwrite(data, 1, static_cast<std::size_t>(size), static_cast<std::FILE*>(out));
}

std::uint32_t le(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// What the header says about the pixels: the size (height without its sign) and where the pixel
// data ends.
struct BmpLayout {
    std::int64_t width = 0, height = 0;
    std::uint64_t data_end = 0;  // offset of the last byte of pixel data, plus one
};

BmpLayout bmp_layout(const std::uint8_t* h) {
    const std::uint32_t offset = le(h + 10, 4), header = le(h + 14, 4);
    BmpLayout l;
    std::uint32_t bits = 0;
    if (header == 12) {  // the old core header: unsigned 16-bit sizes, rows bottom-up
        l.width = le(h + 18, 2);
        l.height = le(h + 20, 2);
        bits = le(h + 24, 2);
    } else {
        l.width = static_cast<std::int32_t>(le(h + 18, 4));
        l.height = std::abs(std::int64_t{static_cast<std::int32_t>(le(h + 22, 4))});
        bits = le(h + 28, 2);
    }
    if (l.width <= 0 || l.height <= 0 || bits == 0 || bits > 32) return l;
    const auto w = static_cast<std::uint64_t>(l.width), rows = static_cast<std::uint64_t>(l.height);
    if (!image_byte_size(w, rows)) return l;
    // Rows are padded to four bytes; the last row's padding may be left out.
    const std::uint64_t stride = (w * bits + 31) / 32 * 4;
    l.data_end = offset + stride * (rows - 1) + (w * bits + 7) / 8;
    return l;
}

// Appends bytes of the stream until `bytes` holds `end` of them or the stream ends; the buffer
// grows with what arrives, never to what a header merely claims.
void read_until(std::FILE* in, std::vector<std::uint8_t>& bytes, std::uint64_t end) {
    while (bytes.size() < end) {
        const std::size_t have = bytes.size();
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(end, std::max<std::size_t>(2 * have, 4096)));
        bytes.resize(want);
        const std::size_t got = std::fread(bytes.data() + have, 1, want - have, in);
        bytes.resize(have + got);
        if (got < want - have) return;
    }
}

// The header as far as stb reads it: file header, the largest info header and its masks.
constexpr std::size_t kHeaderBytes = 14 + 124 + 12;

}  // namespace

Result<Image> bmp_decode(std::FILE* in) {
    // stb picks the format from the content; the extension has already chosen BMP. The file is
    // read into memory up to the end of its pixel data, so a pipe reads like a file.
    std::vector<std::uint8_t> bytes;
    read_until(in, bytes, kHeaderBytes);
    if (bytes.size() < 2 || std::memcmp(bytes.data(), "BM", 2) != 0) return fail("not a BMP file");
    const auto buffer = [&] { return static_cast<int>(bytes.size()); };
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), buffer(), &w, &h, &channels))
        return fail(stbi_failure_reason());
    if (bytes.size() < 30) return fail("bad BMP");
    const BmpLayout layout = bmp_layout(bytes.data());
    if (layout.width <= 0 || layout.height <= 0) return fail("the BMP file has no pixels");
    const auto lw = static_cast<std::uint64_t>(layout.width);
    const auto lh = static_cast<std::uint64_t>(layout.height);
    if (!image_byte_size(lw, lh)) return fail(image_too_large(lw, lh));
    if (layout.data_end > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        return fail("bad BMP");
    read_until(in, bytes, layout.data_end);
    if (bytes.size() < layout.data_end) return fail("bad BMP");
    stbi_uc* data = stbi_load_from_memory(bytes.data(), buffer(), &w, &h, &channels, 4);
    if (!data) return fail(stbi_failure_reason());
    auto img = image_blank(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    if (img) std::memcpy(img->pixels.data(), data, img->pixels.size());
    stbi_image_free(data);
    return img;
}

Result<void> bmp_encode(const Image& img, std::FILE* out) {
    if (!stbi_write_bmp_to_func(write_to_file, out, static_cast<int>(img.width),
                                static_cast<int>(img.height), 4, img.pixels.data()))
        return fail("BMP encoding failed");
    return {};
}

}  // namespace zunt::image
