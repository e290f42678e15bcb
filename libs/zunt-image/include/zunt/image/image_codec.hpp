#pragma once
// Public interface: reading and writing image files, the format chosen by the path's extension.
//
// For files the extension alone decides the format (compared without regard to ASCII case), so a file is
// never sniffed: a PNG named pic.bmp fails as a BMP. Only the three common raster formats are
// decoded; the other well-known extensions are recognised so that the error names the format
// instead of calling the extension unknown. Every decoder honours the byte limit of `Image`.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zunt/common/result.hpp"
#include "zunt/image/image.hpp"

namespace zunt::image {

// The extension of the path's file name without its dot: none for a name without a dot, a name
// whose only dot is its first character, and "..".
std::optional<std::string_view> image_path_extension(std::string_view path) noexcept;

// Opens the file and decodes it to 8-bit RGBA (alpha 255 where the file has none). A failure to
// open wins over every format error; format errors come before any byte is read.
Result<Image> image_decode_rgba(const std::string& path);

// Decodes a PNG, JPEG or BMP file held in memory, the format chosen by its first bytes (the
// signatures "\x89PNG\r\n\x1a\n", "\xFF\xD8\xFF" and "BM").
Result<Image> image_decode_rgba_bytes(std::span<const std::uint8_t> bytes);

// Writes the image in the format of the path's extension (PNG, JPEG or BMP), creating or
// truncating the file. A failed write removes the partial file.
Result<void> image_encode(const Image& img, const std::string& path);

}  // namespace zunt::image
