// Decoding a picture held in memory by its signature, through the same decoders as files.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "image_formats.hpp"
#include "zunt/image/image_codec.hpp"

namespace zunt::image {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view sig) {
    return bytes.size() >= sig.size() && std::memcmp(bytes.data(), sig.data(), sig.size()) == 0;
}

}  // namespace

Result<Image> image_decode_rgba_bytes(std::span<const std::uint8_t> bytes) {
    Result<Image> (*decode)(std::FILE*) = nullptr;
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n"))
        decode = png_decode;
    else if (starts_with(bytes, "\xFF\xD8\xFF"))
        decode = jpeg_decode;
    else if (starts_with(bytes, "BM"))
        decode = bmp_decode;
    else
        return fail("The image format could not be determined");
    // The decoders read streams; a read-only stream over the bytes serves them unchanged.
    FilePtr in(fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb"));
    if (!in) return fail(std::strerror(errno));
    return decode(in.get());
}

}  // namespace zunt::image
