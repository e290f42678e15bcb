// Conversion of decoded blocks into the stereo and mono lists.
#include "audio_blocks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "zunt/common/huge_pages.hpp"

namespace zunt::music {

namespace {

// A double narrowed to f32; values past the f32 range become infinities (a plain conversion of
// them is undefined).
float narrow(double x) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (x > kMax) return std::numeric_limits<float>::infinity();
    if (x < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(x);
}

template <class T>
float to_float(T x);
template <>
float to_float(std::uint8_t x) {
    return static_cast<float>(static_cast<int>(x) - 128) / 128.0f;
}
template <>
float to_float(std::int16_t x) {
    return static_cast<float>(x) / 32768.0f;
}
template <>
float to_float(std::int32_t x) {
    return static_cast<float>(x) / 2147483648.0f;
}
template <>
float to_float(std::int64_t x) {
    return static_cast<float>(x) / 9223372036854775808.0f;
}
template <>
float to_float(float x) {
    return x;
}
template <>
float to_float(double x) {
    return narrow(x);
}

template <class T, bool Planar>
void convert(const SampleBlock& b, float* stereo, float* mono) {
    const std::size_t channels = b.channels;
    const float divisor = static_cast<float>(channels);
    auto sample = [&](std::size_t frame, std::size_t c) {
        const std::uint8_t* at = Planar ? b.planes[c] + frame * sizeof(T)
                                        : b.planes[0] + (frame * channels + c) * sizeof(T);
        T x;
        std::memcpy(&x, at, sizeof(T));
        return to_float(x);
    };
    for (std::size_t f = 0; f < b.frames; ++f) {
        const float left = sample(f, 0);
        const float right = channels >= 2 ? sample(f, 1) : left;
        float sum = left;
        if (channels >= 2) sum += right;
        for (std::size_t c = 2; c < channels; ++c) sum += sample(f, c);
        stereo[2 * f] = left;
        stereo[2 * f + 1] = right;
        mono[f] = sum / divisor;
    }
}

template <class T>
void convert_any(const SampleBlock& b, float* stereo, float* mono) {
    if (b.planar)
        convert<T, true>(b, stereo, mono);
    else
        convert<T, false>(b, stereo, mono);
}

// Minutes of sound are hundreds of megabytes written once.
void prefer_huge_pages(const std::vector<float>& list) {
    advise_huge_pages(list.data(), list.capacity() * sizeof(float));
}

}  // namespace

void AudioCollector::reserve(std::size_t frames) {
    frames = std::min(frames, max_frames_);
    stereo_.reserve(2 * frames);
    mono_.reserve(frames);
    prefer_huge_pages(stereo_);
    prefer_huge_pages(mono_);
}

bool AudioCollector::append(const SampleBlock& block) {
    if (block.frames == 0 || block.channels == 0) return true;
    const std::size_t at = mono_.size();
    if (block.frames > max_frames_ - at) return false;
    // The lists grow by doubling, but never to room past the bound.
    if (at + block.frames > mono_.capacity()) {
        const std::size_t room =
            std::min(std::max(2 * mono_.capacity(), at + block.frames), max_frames_);
        stereo_.reserve(2 * room);
        mono_.reserve(room);
    }
    mono_.resize(at + block.frames);
    stereo_.resize(2 * (at + block.frames));
    float* stereo = stereo_.data() + 2 * at;
    float* mono = mono_.data() + at;
    switch (block.kind) {
        case SampleKind::U8: convert_any<std::uint8_t>(block, stereo, mono); break;
        case SampleKind::S16: convert_any<std::int16_t>(block, stereo, mono); break;
        case SampleKind::S32: convert_any<std::int32_t>(block, stereo, mono); break;
        case SampleKind::S64: convert_any<std::int64_t>(block, stereo, mono); break;
        case SampleKind::F32: convert_any<float>(block, stereo, mono); break;
        case SampleKind::F64: convert_any<double>(block, stereo, mono); break;
    }
    return true;
}

void AudioCollector::truncate(std::size_t frames) {
    if (frames >= mono_.size()) return;
    mono_.resize(frames);
    stereo_.resize(2 * frames);
}

DecodedAudio AudioCollector::finish(std::size_t channels, std::uint32_t sample_rate) {
    DecodedAudio out;
    out.channels = std::max<std::size_t>(channels, 1);
    out.sample_rate = sample_rate;
    out.duration = static_cast<float>(mono_.size()) /
                   static_cast<float>(std::max<std::uint32_t>(sample_rate, 1));
    out.stereo = std::move(stereo_);
    out.mono = std::move(mono_);
    stereo_.clear();
    mono_.clear();
    return out;
}

}  // namespace zunt::music
