#pragma once
// The three encoders behind `encode_audio_file`, each a sink that takes interleaved stereo float
// samples piece by piece and finishes the file at the end, and the buffered file they write
// through. A sink never keeps more than a piece and its encoder's own state.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::daw {

// An open file with an output buffer; remembers the first system error.
class OutFile {
  public:
    explicit OutFile(int fd) : fd_(fd) { buffer_.reserve(kBufferBytes); }
    // Appends bytes; false once a write has failed.
    bool append(const void* data, std::size_t size);
    // Writes the buffer out; false on failure.
    bool flush();
    // Writes bytes at an offset after flushing (headers finished at the end).
    bool write_at(std::uint64_t offset, const void* data, std::size_t size);
    int fd() const { return fd_; }
    // Records that the file's position was moved to `offset` (the buffer flushed first).
    void moved_to(std::uint64_t offset) { written_ = offset; }
    std::uint64_t position() const { return written_ + buffer_.size(); }
    // Whether a write has failed, and the system's text for the first failure.
    bool failed() const { return errno_ != 0; }
    std::string error_text() const;

  private:
    static constexpr std::size_t kBufferBytes = std::size_t{1} << 16;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t written_ = 0;
    int fd_;
    int errno_ = 0;
};

class SampleSink {
  public:
    virtual ~SampleSink() = default;
    // Takes an even number of samples.
    virtual Result<void> write(std::span<const float> samples) = 0;
    // Ends the stream and writes what the encoder still holds.
    virtual Result<void> finish() = 0;
};

// A sample clamped to -1..1 (NaN as 0), scaled and truncated toward zero.
inline std::int32_t pcm_sample(float x, float scale) {
    float c = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
    if (c != c) c = 0;
    return static_cast<std::int32_t>(c * scale);
}

inline constexpr float kScale16 = 32767.0f;
inline constexpr float kScale24 = 8388607.0f;

std::unique_ptr<SampleSink> wav_sink(OutFile& file, std::uint32_t rate, std::uint16_t bit_depth);
Result<std::unique_ptr<SampleSink>> flac_sink(OutFile& file, std::uint32_t rate,
                                              std::uint16_t bit_depth);
Result<std::unique_ptr<SampleSink>> vorbis_sink(OutFile& file, std::uint32_t rate, float quality);

}  // namespace zunt::daw
