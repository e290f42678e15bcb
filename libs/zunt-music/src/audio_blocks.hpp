#pragma once
// Decoded blocks to stereo and mono, one block at a time. A decoder hands over blocks in whatever
// sample format its codec produces (8-bit unsigned to 64-bit float, channels interleaved or one
// plane each); each becomes 32-bit floats by the usual rules: signed n-bit integers divided by
// 2^(n-1), unsigned 8-bit offset by -128 and divided by 128, floats taken as they are, doubles
// narrowed. Left and right come from the first two channels (a mono block repeats its one
// channel), mono is the mean of every channel of the frame, summed in channel order in f32.
// Each block is converted with its own channel count, so a layout change midway spoils nothing.
//
// Fresh memory costs more than the conversion that fills it: every page of the lists faults on
// its first write and the kernel clears it (on a virtual machine the host may have to supply it
// too), which for minutes of sound is most of a decode's time after the codec's own. Long lists
// therefore get a helper thread that asks the kernel to populate their pages a bounded distance
// ahead of the writer, so that cost runs beside the decoding rather than inside it. The helper
// never writes a sample: the lists hold exactly what they would without it.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "zunt/common/audio_limit.hpp"
#include "zunt/music/decoded_audio.hpp"

namespace zunt::music {

// S24 is packed 24-bit little-endian, as WAV files store it; it converts as a 32-bit sample
// holding the value in its top three bytes, which is how FFmpeg hands it over.
enum class SampleKind : std::uint8_t { U8, S16, S24, S32, S64, F32, F64 };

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
    // Lists with room for at least this many frames get the helper that populates their pages.
    static constexpr std::size_t kPopulateFrom = std::size_t{1} << 19;
    // How far ahead of the written frames the helper populates: what a length stated too long can
    // make resident beyond the frames actually stored.
    static constexpr std::size_t kPopulateAhead = std::size_t{1} << 21;

    explicit AudioCollector(std::size_t max_frames = kMaxDecodedFrames);
    AudioCollector(const AudioCollector&) = delete;
    AudioCollector& operator=(const AudioCollector&) = delete;
    ~AudioCollector();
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
    class PagesAhead;
    // Grows the lists to room for `frames` (never past the bound) and starts the helper over them.
    void grow(std::size_t frames);

    std::size_t max_frames_;
    std::vector<float> stereo_, mono_;
    // The running helper, if any; stopped before the lists move or are reallocated.
    std::unique_ptr<PagesAhead> ahead_;
};

}  // namespace zunt::music
