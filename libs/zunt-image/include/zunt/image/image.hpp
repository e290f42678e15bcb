#pragma once
// Public interface: the RGBA images that scripts keep beside the canvas, and drawing them into it.
//
// An image is plain bytes, R G B A per pixel, rows from the top, so decoders and encoders hand
// their buffers over without conversion. Sizes come from scripts and files, so every allocation
// goes through one checked size computation capped at `kImageByteLimit`: a width times height
// that would overflow, or would ask for more than the cap, is refused instead of attempted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::image {

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes: R, G, B, A
};

// The most bytes one image may take, for created and decoded images alike (512 MiB).
inline constexpr std::uint64_t kImageByteLimit = 536870912;

// width * height * 4, or none when it exceeds `kImageByteLimit` (never overflows).
std::optional<std::size_t> image_byte_size(std::uint64_t width, std::uint64_t height) noexcept;

// A transparent black image; fails beyond the byte limit or when the memory cannot be had.
Result<Image> image_blank(std::uint32_t width, std::uint32_t height);

// Where an image lands: the destination rectangle, the optional clip rectangle (x, y, width,
// height; unbounded when absent) and the opacity 0..255 that scales every pixel's alpha.
struct ImagePlacement {
    std::int32_t x = 0, y = 0;
    std::int32_t width = 0, height = 0;
    std::optional<std::array<std::int32_t, 4>> clip;
    std::uint8_t opacity = 255;
};

// Draws `img` scaled to the placement's size (nearest neighbour, top-left sample of each step)
// straight into a canvas of `fw` x `fh` 0x00RRGGBB words, mixing by alpha x opacity. Written
// words have the mark bit clear; pixels whose weight rounds below one step are left alone.
void image_draw_scaled(std::span<std::uint32_t> fb, std::size_t fw, std::size_t fh,
                       const Image& img, const ImagePlacement& at);

}  // namespace zunt::image
