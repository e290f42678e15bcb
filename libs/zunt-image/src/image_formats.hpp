#pragma once
// The decoders and encoders behind `image_decode_rgba` and `image_encode`, one pair per format.
// Each reads or writes an open stream and reports the codec library's own error text.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "zunt/common/result.hpp"
#include "zunt/image/image.hpp"

namespace zunt::image {

// An open C file, closed when it goes.
struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

Result<Image> png_decode(std::FILE* in);
Result<void> png_encode(const Image& img, std::FILE* out);

Result<Image> jpeg_decode(std::FILE* in);
Result<void> jpeg_encode(const Image& img, std::FILE* out);

Result<Image> bmp_decode(std::FILE* in);
Result<void> bmp_encode(const Image& img, std::FILE* out);

// The error of a picture whose pixels would exceed the byte limit.
std::string image_too_large(std::uint64_t width, std::uint64_t height);

// The size in bytes of the open stream, which stays where it was; none when it cannot seek (a
// pipe).
// Decoders weigh a header's claims against it before allocating what the claims ask for.
std::optional<std::uint64_t> stream_size(std::FILE* in);

}  // namespace zunt::image
