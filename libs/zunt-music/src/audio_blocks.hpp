#pragma once
// Decoded blocks to stereo and mono, one block at a time. A decoder hands over blocks in whatever
// sample format its codec produces (8-bit unsigned to 64-bit float, channels interleaved or one
// plane each); each becomes 32-bit floats by the usual rules: signed n-bit integers divided by
// 2^(n-1), unsigned 8-bit offset by -128 and divided by 128, floats taken as they are, doubles
// narrowed. Left and right come from the first two channels (a mono block repeats its one
// channel), mono is the mean of every channel of the frame, summed in channel order in f32.
// Each block is converted with its own channel count, so a layout change midway spoils nothing.

#include <cstddef>
#include <cstdint>

#include "zunt/common/audio_limit.hpp"
#include "zunt/music/decoded_audio.hpp"

namespace zunt::music {

enum class SampleKind : std::uint8_t { U8, S16, S32, S64, F32, F64 };

// One decoded block. Interleaved: planes[0] holds frames x channels samples. Planar: planes[c]
// holds channel c's frames samples.
struct SampleBlock {
    const std::uint8_t* const* planes = nullptr;
    SampleKind kind = SampleKind::F32;
    bool planar = false;
    std::size_t frames = 0;
    std::size_t channels = 1;  // at least 1
};

// Gathers converted blocks; the lists are reserved once from a stated length when one is known.
// It never holds more than `max_frames` frames, nor room for more.
class AudioCollector {
  public:
    explicit AudioCollector(std::size_t max_frames = kMaxDecodedFrames) : max_frames_(max_frames) {}
    void reserve(std::size_t frames);
    // False, with nothing stored or allocated, when the block would take the frames past
    // `max_frames`.
    bool append(const SampleBlock& block);
    std::size_t frames() const { return mono_.size(); }
    // Drops the frames past `frames`.
    void truncate(std::size_t frames);
    // The collected lists with their channel count and rate; the collector is left empty.
    DecodedAudio finish(std::size_t channels, std::uint32_t sample_rate);

  private:
    std::size_t max_frames_;
    std::vector<float> stereo_, mono_;
};

}  // namespace zunt::music
