/*
 * Builds complete RIFF/WAVE images as byte vectors and writes them to disk. The put functions
 * append little-endian fields and padded chunks to a vector, and Wav combines them into a file
 * from a few settings. Nothing validates those settings, so a test can describe a malformed file
 * as easily as a good one.
 */
#pragma once
// Test helper: WAV files made in memory, in any width, layout and chunk order a test needs.

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace zunt::audio::test {

using Bytes = std::vector<std::uint8_t>;

// Takes the low 16 bits and drops the rest.
inline void put16(Bytes& b, std::uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
inline void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Reads exactly four characters, so the tag must have at least that many.
inline void put_tag(Bytes& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}
// The stated size is that of the body alone; the pad byte after an odd body is not counted.
inline void put_chunk(Bytes& b, const char* tag, const Bytes& body) {
    put_tag(b, tag);
    put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2) b.push_back(0);
}

// The defaults give 16-bit mono PCM at 8000 Hz with no samples, so a test names only what it
// changes.
struct Wav {
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 8000;
    std::uint16_t bits = 16;
    Bytes data = {};
    bool extensible = false;
    Bytes before_data = {};  // further chunks, written whole, between fmt and data

    Bytes bytes() const {
        Bytes fmt;
        put16(fmt, extensible ? 0xFFFE : tag);
        put16(fmt, channels);
        put32(fmt, rate);
        put32(fmt, rate * channels * bits / 8);
        put16(fmt, channels * bits / 8);
        put16(fmt, bits);
        if (extensible) {
            // 22 bytes follow: 2 of valid bits, 4 of channel mask and 16 of GUID. The chunk is
            // then 40 bytes long, with the plain tag at offset 24.
            put16(fmt, 22);
            put16(fmt, bits);
            put32(fmt, 0);
            put16(fmt, tag);  // the sub-format GUID begins with the plain tag
            fmt.insert(fmt.end(), 14, 0x11);
        }
        Bytes body;
        put_tag(body, "WAVE");
        put_chunk(body, "fmt ", fmt);
        body.insert(body.end(), before_data.begin(), before_data.end());
        put_chunk(body, "data", data);
        Bytes out;
        put_tag(out, "RIFF");
        // Counts everything after this field: without samples or further chunks that is 36, in a
        // file of 44 bytes.
        put32(out, static_cast<std::uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};

inline Bytes samples16(std::initializer_list<int> values) {
    Bytes b;
    // Negative values wrap to two's complement: -32768 becomes 0x8000, stored as 00 80.
    for (int v : values) put16(b, static_cast<std::uint16_t>(v));
    return b;
}

inline void write_bytes(const std::string& path, const Bytes& bytes) {
    // The temporary stream is closed at the end of the statement, so the file can be read back at
    // once.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zunt::audio::test
