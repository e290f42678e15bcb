#pragma once
// Writing rendered audio to files: interleaved stereo 32-bit float samples become a WAV (16-bit,
// 24-bit or float), FLAC (libFLAC) or Ogg Vorbis (libvorbis, libogg) file. Every mixdown, bounce
// and stem ends here; the samples a module import hands to the sampler are written as mono 16-bit
// WAV.
//
// The encoders pull the audio from an `AudioSource` one piece at a time (32,768 samples), so a
// long render streams from the engine into the file and never sits whole in memory. A file is
// written as "<path>.part" and renamed to its name only when the whole write succeeded; on
// failure the part file is removed, so no truncated file ever carries the final name (a part file
// that is a symbolic link is refused, never written through). A path that names something other
// than a regular file (/dev/null, a device) is written in place, since a rename would replace the
// device itself; a folder fails when it is opened.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zunt/common/result.hpp"

namespace zunt::daw {

enum class AudioFormat : std::uint8_t { Wav, Flac, Ogg };

// "flac" and "ogg" (without ASCII case) select those encoders; any other text selects WAV.
AudioFormat audio_format_named(std::string_view format);

// The format a render writes: the format text when it is not empty, else the path's extension
// (".flac", ".ogg", without ASCII case), else WAV.
AudioFormat audio_format_for(std::string_view format, std::string_view path);

// A sample rate as the encoders take it: truncated to an unsigned 32-bit number; negative and NaN
// give 0, values past the range 4294967295.
std::uint32_t sample_rate_bits(float rate);

struct AudioFileSettings {
    float sample_rate = 48000;
    std::string format;            // see `audio_format_named`
    std::uint16_t bit_depth = 16;  // WAV: 24 and 32 (float), else 16; FLAC: 24 from 24 up, else 16
    float quality = 0.5f;          // Ogg Vorbis only, clamped to -0.1..1
};

// Where the samples come from, piece by piece.
class AudioSource {
  public:
    virtual ~AudioSource() = default;
    // Fills the front of `out` with the next interleaved stereo samples and returns how many: an
    // even count, at most out.size(); 0 ends the audio. A failure (a cancelled render) ends the
    // write with its message.
    virtual Result<std::size_t> read(std::span<float> out) = 0;
};

// A source over samples already in memory; a lone last sample (half a frame) is left out.
class BufferSource final : public AudioSource {
  public:
    explicit BufferSource(std::span<const float> samples) : samples_(samples) {}
    Result<std::size_t> read(std::span<float> out) override;

  private:
    std::span<const float> samples_;
    std::size_t pos_ = 0;
};

// Makes the parent folder of `path` (failures ignored: the write reports its own), then writes the
// file with `encode_audio_file`. The result is the path.
Result<std::string> write_audio_file(const AudioFileSettings& settings, AudioSource& source,
                                     const std::string& path);
Result<std::string> write_audio_file(const AudioFileSettings& settings,
                                     std::span<const float> samples, const std::string& path);

// Writes the file in the chosen format. Failures: "{path}: {system text}" for the file (WAV, Ogg;
// "flac write: {path}: {system text}" for FLAC), "wav: data over 4 GiB" when a WAV's data would
// not fit its 32-bit sizes, "flac encode: {}", "vorbis init error {}", "vorbis encode error {}",
// "vorbis flush error {}" (libvorbis's code), or the source's own failure.
Result<void> encode_audio_file(const std::string& path, AudioSource& source,
                               std::uint32_t sample_rate, float quality, std::string_view format,
                               std::uint16_t bit_depth);

// A mono 16-bit WAV of `frames` at `rate`, written into the open, empty file `fd` (the caller
// names, places and closes the file). Failures: the system's error text, "wav: data over 4 GiB".
Result<void> write_wav_mono16(int fd, std::span<const std::int16_t> frames, std::uint32_t rate);

}  // namespace zunt::daw
