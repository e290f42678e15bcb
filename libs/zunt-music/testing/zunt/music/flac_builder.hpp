#pragma once
// Test helper: FLAC streams built in code, for the decoder's tests, the workstation's tests and
// the benchmarks. The stream is mono, 8-bit, at 44.1 kHz, made of blocks whose one subframe is a
// constant: the tightest packing FLAC has, a dozen bytes for up to 65535 frames. With `stated` 0
// the STREAMINFO states no length, so only decoding finds out how long the stream is.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zunt::music::testing {

inline std::uint8_t flac_crc8(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    std::uint8_t crc = 0;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

inline std::uint16_t flac_crc16(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    std::uint16_t crc = 0;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        crc ^= static_cast<std::uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

// `blocks` blocks (at most 65536) of `block_frames` frames (16 to 65535) holding the 8-bit value
// `level`; the STREAMINFO states `stated` frames.
inline std::vector<std::uint8_t> flac_constant_blocks(std::size_t blocks,
                                                      std::uint32_t block_frames = 65535,
                                                      std::uint64_t stated = 0,
                                                      std::int8_t level = 16) {
    constexpr std::uint64_t kRate = 44100;
    std::vector<std::uint8_t> out{'f', 'L', 'a', 'C', 0x80, 0, 0, 34};  // last block, STREAMINFO
    auto put_be = [&out](std::uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put_be(block_frames, 2);  // smallest and largest block
    put_be(block_frames, 2);
    put_be(0, 3);  // frame sizes unknown
    put_be(0, 3);
    // Rate (20 bits), channels - 1 (3), bits - 1 (5), total frames (36).
    put_be(kRate << 44 | std::uint64_t{0} << 41 | std::uint64_t{7} << 36 | (stated & 0xFFFFFFFFF),
           8);
    out.insert(out.end(), 16, 0);  // no MD5
    for (std::size_t n = 0; n < blocks; ++n) {
        const std::size_t start = out.size();
        // Sync with fixed blocks; the block size in 16 bits after the number, the rate from
        // STREAMINFO; one channel of 8 bits.
        out.insert(out.end(), {0xFF, 0xF8, 0x70, 0x02});
        // The frame number, UTF-8 coded.
        if (n < 0x80) {
            out.push_back(static_cast<std::uint8_t>(n));
        } else if (n < 0x800) {
            out.push_back(static_cast<std::uint8_t>(0xC0 | n >> 6));
            out.push_back(static_cast<std::uint8_t>(0x80 | (n & 0x3F)));
        } else {
            out.push_back(static_cast<std::uint8_t>(0xE0 | (n >> 12 & 0x0F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (n >> 6 & 0x3F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (n & 0x3F)));
        }
        put_be(block_frames - 1, 2);
        out.push_back(flac_crc8(out, start));
        out.push_back(0x00);  // a constant subframe, no wasted bits
        out.push_back(static_cast<std::uint8_t>(level));
        put_be(flac_crc16(out, start), 2);
    }
    return out;
}

}  // namespace zunt::music::testing
