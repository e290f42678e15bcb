// BMP files through stb_image: every BMP variant it reads, to 8-bit RGBA; 32-bit BMP out.
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstring>

#include "image_formats.hpp"

namespace zunt::image {
namespace {

void write_to_file(void* out, void* data, int size) {
    std::fwrite(data, 1, static_cast<std::size_t>(size), static_cast<std::FILE*>(out));
}

}  // namespace

Result<Image> bmp_decode(std::FILE* in) {
    // stb picks the format from the content; the extension has already chosen BMP.
    char magic[2] = {};
    const std::size_t got = std::fread(magic, 1, 2, in);
    if (got != 2 || std::memcmp(magic, "BM", 2) != 0) return fail("not a BMP file");
    std::rewind(in);
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_file(in, &w, &h, &channels)) return fail(stbi_failure_reason());
    if (w <= 0 || h <= 0) return fail("the BMP file has no pixels");
    if (!image_byte_size(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)))
        return fail(image_too_large(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)));
    stbi_uc* data = stbi_load_from_file(in, &w, &h, &channels, 4);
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
