#pragma once
// Test helper: WAV files built in code (a plain RIFF header and the samples as given), for the
// decoder's tests, the fuzz seeds and the benchmarks. Samples are passed as raw little-endian
// values of the stated width, channels interleaved.

#include <cstdint>
#include <cstring>
#include <vector>

namespace zunt::music::testing {

enum class WavFormat : std::uint16_t { Pcm = 1, Float = 3 };

inline void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A WAV file whose data chunk holds `samples` (each `bits` wide, interleaved).
inline std::vector<std::uint8_t> wav_file(WavFormat format, int bits, int channels, int rate,
                                          const std::vector<std::uint64_t>& samples) {
    const int width = bits / 8;
    const auto data_size = static_cast<std::uint32_t>(samples.size() * width);
    std::vector<std::uint8_t> out{'R', 'I', 'F', 'F'};
    put_le(out, 36 + data_size, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_le(out, 16, 4);
    put_le(out, static_cast<std::uint16_t>(format), 2);
    put_le(out, channels, 2);
    put_le(out, rate, 4);
    put_le(out, rate * channels * width, 4);
    put_le(out, channels * width, 2);
    put_le(out, bits, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put_le(out, data_size, 4);
    for (std::uint64_t s : samples) put_le(out, s, width);
    return out;
}

// Raw values of floats and doubles, for Float files.
inline std::uint64_t raw_f32(float x) {
    std::uint32_t r;
    std::memcpy(&r, &x, 4);
    return r;
}
inline std::uint64_t raw_f64(double x) {
    std::uint64_t r;
    std::memcpy(&r, &x, 8);
    return r;
}

// 16-bit PCM: `frames` frames of `channels` constant levels level(c) (c from 0).
template <class Level>
std::vector<std::uint8_t> wav_levels(int channels, int rate, std::size_t frames, Level level) {
    std::vector<std::uint64_t> samples;
    samples.reserve(frames * channels);
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples.push_back(static_cast<std::uint16_t>(static_cast<std::int16_t>(level(c))));
    return wav_file(WavFormat::Pcm, 16, channels, rate, samples);
}

}  // namespace zunt::music::testing
