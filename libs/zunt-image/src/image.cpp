// Blank images and scaled, clipped drawing of images into the canvas.
#include "zunt/image/image.hpp"

#include <algorithm>
#include <limits>
#include <new>

namespace zunt::image {
namespace {

constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();

// One destination axis: the half-open range of canvas positions that the placement, the clip and
// the canvas all allow.
struct Span {
    std::int64_t begin, end;
};

Span visible(std::int32_t at, std::int32_t size, std::optional<std::int32_t> clip_at,
             std::optional<std::int32_t> clip_size, std::size_t canvas) {
    std::int64_t begin = std::max<std::int64_t>(at, 0);
    std::int64_t end =
        std::min<std::int64_t>(std::int64_t{at} + size, static_cast<std::int64_t>(canvas));
    if (clip_at) {
        // The clip's far edge saturates at the 32-bit limits like the script's own sum would.
        const std::int64_t far =
            std::clamp<std::int64_t>(std::int64_t{*clip_at} + *clip_size, kI32Min, kI32Max);
        begin = std::max<std::int64_t>(begin, *clip_at);
        end = std::min(end, far);
    }
    return {begin, std::max(begin, end)};
}

// Source index of destination step `i` of `dest` steps over `src` samples.
std::uint32_t sample(std::int64_t i, std::int64_t dest, std::uint32_t src) {
    const std::int64_t s = std::int64_t{src} * i / dest;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(s, std::int64_t{src} - 1));
}

// x / 255 rounded down for x up to 255 * 255, without leaving 16 bits.
constexpr std::uint16_t div255(std::uint16_t x) noexcept {
    return static_cast<std::uint16_t>((x + 1 + (x >> 8)) >> 8);
}

}  // namespace

std::optional<std::size_t> image_byte_size(std::uint64_t width, std::uint64_t height) noexcept {
    if (width != 0 && height > kImageByteLimit / 4 / width) return std::nullopt;
    return static_cast<std::size_t>(width * height * 4);
}

Result<Image> image_blank(std::uint32_t width, std::uint32_t height) {
    const auto bytes = image_byte_size(width, height);
    if (!bytes) return fail("image too large");
    Image img{width, height, {}};
    try {
        img.pixels.assign(*bytes, 0);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
    return img;
}

void image_draw_scaled(std::span<std::uint32_t> fb, std::size_t fw, std::size_t fh,
                       const Image& img, const ImagePlacement& at) {
    const std::uint32_t iw = img.width, ih = img.height;
    if (at.opacity == 0 || at.width <= 0 || at.height <= 0) return;
    if (iw == 0 || ih == 0 || iw > kI32Max || ih > kI32Max) return;
    if (fb.size() < fw * fh) return;
    const auto& c = at.clip;
    const Span rows = visible(at.y, at.height, c ? std::optional((*c)[1]) : std::nullopt,
                              c ? std::optional((*c)[3]) : std::nullopt, fh);
    const Span cols = visible(at.x, at.width, c ? std::optional((*c)[0]) : std::nullopt,
                              c ? std::optional((*c)[2]) : std::nullopt, fw);
    if (rows.begin == rows.end || cols.begin == cols.end) return;

    // Byte offsets of the source column under each visible canvas column, computed once.
    std::vector<std::uint32_t> src_col(static_cast<std::size_t>(cols.end - cols.begin));
    for (std::int64_t px = cols.begin; px < cols.end; ++px)
        src_col[static_cast<std::size_t>(px - cols.begin)] = 4 * sample(px - at.x, at.width, iw);

    // The visible source pixels of the current source row as 0xAARRGGBB words, so the blend
    // below runs over two plain arrays; rebuilt only when the source row changes (enlarged
    // images repeat each row).
    std::vector<std::uint32_t> row(src_col.size());
    std::int64_t row_of = -1;
    bool row_copies = false;  // every pixel of the row is opaque and the opacity is full
    const std::uint32_t o = at.opacity;
    for (std::int64_t py = rows.begin; py < rows.end; ++py) {
        const std::uint32_t sy = sample(py - at.y, at.height, ih);
        if (sy != row_of) {
            const std::uint8_t* src = img.pixels.data() + std::size_t{sy} * iw * 4;
            std::uint32_t alpha_and = 0xff;
            for (std::size_t i = 0; i < row.size(); ++i) {
                const std::uint8_t* p = src + src_col[i];
                row[i] = std::uint32_t{p[3]} << 24 | p[0] << 16 | p[1] << 8 | p[2];
                alpha_and &= p[3];
            }
            row_of = sy;
            row_copies = alpha_and == 0xff && o == 255;
        }
        std::uint32_t* out =
            fb.data() + static_cast<std::size_t>(py) * fw + static_cast<std::size_t>(cols.begin);
        if (row_copies) {  // the common opaque picture: a plain copy
            for (std::size_t i = 0; i < row.size(); ++i) out[i] = row[i] & 0xffffff;
            continue;
        }
        for (std::size_t i = 0; i < row.size(); ++i) {
            // One formula for every weight, without branches: k = 255 copies the source
            // exactly, and a weight below one step keeps the word as it was, mark bit included.
            // Every product stays below 65536, so the sums run in 16 bits.
            const std::uint32_t s = row[i], d = out[i];
            const auto e = static_cast<std::uint16_t>((s >> 24) * o);
            const std::uint16_t k = div255(e), rest = static_cast<std::uint16_t>(255 - k);
            auto mix = [&](int shift) -> std::uint32_t {
                const auto a = static_cast<std::uint16_t>((s >> shift) & 0xff);
                const auto b = static_cast<std::uint16_t>((d >> shift) & 0xff);
                return div255(static_cast<std::uint16_t>(a * k + b * rest));
            };
            out[i] = e < 255 ? d : mix(16) << 16 | mix(8) << 8 | mix(0);
        }
    }
}

}  // namespace zunt::image
