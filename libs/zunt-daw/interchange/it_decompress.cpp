// IT 2.14 / 2.15 sample decompression: blocks of a variable-width delta code, one channel region
// after the other. The bit reader loads 64-bit little-endian words from the block (padded with
// zeros past its end), so a value of up to 17 bits is one load, a shift and a mask.
#include <algorithm>
#include <bit>
#include <cstring>

#include "tracker_module.hpp"

namespace zunt::daw {

namespace {

struct WidthConstants {
    std::uint32_t block_frames;
    int initial_width;
    int change_bits;
    int full_width;
};

constexpr WidthConstants kEightBit{0x8000, 9, 3, 8};
constexpr WidthConstants kSixteenBit{0x4000, 17, 4, 16};

std::uint64_t load_le64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// Decodes one block's bytes into `out` for at most `slots` slots; returns the slots used.
template <bool Sixteen>
std::uint32_t decode_block(std::span<const std::uint8_t> block, std::uint32_t slots,
                           bool double_delta, std::int16_t* out, std::vector<std::uint8_t>& pad) {
    constexpr WidthConstants k = Sixteen ? kSixteenBit : kEightBit;
    // Bytes past the block read as zero: the block with 16 zero bytes after it, so any read
    // that starts within the allowed bytes (the block and 4 more) stays inside the buffer.
    pad.assign(block.size() + 16, 0);
    if (!block.empty()) std::memcpy(pad.data(), block.data(), block.size());
    const std::uint8_t* bytes = pad.data();
    const std::uint64_t byte_limit = block.size() + 4;
    std::uint64_t bit = 0;
    int w = k.initial_width;
    std::int32_t d1 = 0;
    std::uint32_t d2 = 0;
    std::uint32_t used = 0;
    auto read = [&](int width) -> std::uint32_t {
        // The value's bits start at byte bit / 8; a width above 32 only advances the position.
        std::uint32_t v = 0;
        if (width > 0 && width <= 32 && (bit >> 3) < byte_limit) {
            const std::uint64_t word = load_le64(bytes + (bit >> 3)) >> (bit & 7);
            v = static_cast<std::uint32_t>(word & ((std::uint64_t{1} << width) - 1));
        }
        bit += static_cast<std::uint64_t>(width);
        return v;
    };
    while (true) {
        std::uint32_t v = read(w);
        bool frame = true;
        if (w < 7) {
            if (w > 0 && v == 1u << (w - 1)) {
                const int b = static_cast<int>(read(k.change_bits));
                w = b + 1 < w ? b + 1 : b + 2;
                frame = false;
            }
        } else if (w < k.initial_width) {
            const std::uint32_t border =
                Sixteen ? (0xFFFFu >> (17 - w)) - 8 : (0xFFu >> (9 - w)) - 4;
            if (v > border && v <= border + (Sixteen ? 16 : 8)) {
                const int nw = static_cast<int>(v - border);
                w = nw < w ? nw : nw + 1;
                frame = false;
            }
        } else if (w == k.initial_width) {
            if (v >= (Sixteen ? 65536u : 256u)) {
                w = static_cast<int>((v + 1) & 255);
                frame = false;
            }
        } else {
            ++used;
            frame = false;
        }
        if (frame) {
            std::int32_t value = static_cast<std::int32_t>(v);
            if (w < k.full_width && w > 0) {
                const std::uint32_t sign = 1u << (w - 1);
                value = static_cast<std::int32_t>((v ^ sign)) - static_cast<std::int32_t>(sign);
            }
            if constexpr (Sixteen)
                d1 = static_cast<std::int16_t>(static_cast<std::uint16_t>(d1 + value));
            else
                d1 = static_cast<std::int8_t>(static_cast<std::uint8_t>(d1 + value));
            d2 += static_cast<std::uint32_t>(d1);
            const std::uint32_t o = double_delta ? d2 : static_cast<std::uint32_t>(d1);
            out[used++] = Sixteen ? static_cast<std::int16_t>(o & 0xFFFF)
                                  : static_cast<std::int16_t>((o & 0xFF) << 8);
        }
        if (used >= slots || (bit + 7) / 8 > byte_limit) break;
    }
    return used;
}

std::vector<std::int16_t> decode_channel(std::span<const std::uint8_t> region, std::uint32_t n,
                                         bool sixteen_bit, bool double_delta) {
    const WidthConstants& k = sixteen_bit ? kSixteenBit : kEightBit;
    std::vector<std::int16_t> frames(n, 0);
    std::vector<std::uint8_t> pad;
    std::uint64_t done = 0, q = 0;
    while (done < n) {
        if (q + 2 > region.size()) break;  // the rest stays zero
        const std::uint64_t length = region[q] | region[q + 1] << 8;
        const std::uint64_t begin = q + 2,
                            end = std::min<std::uint64_t>(q + 2 + length, region.size());
        const auto slots =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(n - done, k.block_frames));
        const auto block = region.subspan(begin, end - begin);
        if (sixteen_bit)
            decode_block<true>(block, slots, double_delta, frames.data() + done, pad);
        else
            decode_block<false>(block, slots, double_delta, frames.data() + done, pad);
        done += slots;  // the slots not used stay zero
        q = q + 2 + length;
    }
    return frames;
}

}  // namespace

std::vector<std::vector<std::int16_t>> decompress_it_sample(std::span<const std::uint8_t> data,
                                                            std::uint64_t offset,
                                                            std::uint32_t frames, bool sixteen_bit,
                                                            int channels, bool double_delta) {
    const WidthConstants& k = sixteen_bit ? kSixteenBit : kEightBit;
    std::vector<std::vector<std::int16_t>> out;
    std::uint64_t start = offset;
    for (int c = 0; c < channels; ++c) {
        std::uint64_t r = frames, p = start;
        while (p + 2 <= data.size()) {
            p += 2 + std::uint64_t{data[p]} + (std::uint64_t{data[p + 1]} << 8);
            if (r <= k.block_frames) break;
            r -= k.block_frames;
        }
        const std::uint64_t first = std::min<std::uint64_t>(start, data.size());
        const std::uint64_t last = std::min<std::uint64_t>(p, data.size());
        out.push_back(
            decode_channel(data.subspan(first, last - first), frames, sixteen_bit, double_delta));
        start = p;
    }
    return out;
}

}  // namespace zunt::daw
