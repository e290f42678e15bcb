#pragma once
// Where the decoder's bytes come from: an open file or bytes in memory, behind the read and seek
// calls that the container reader makes through its 64 KiB buffer. A source remembers the first
// failure of a real read (not the end of the data), so that a file whose reading fails midway is
// reported as an error rather than taken for a complete, shorter file.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "zunt/common/audio_limit.hpp"
#include "zunt/common/result.hpp"
#include "zunt/music/decoded_audio.hpp"

namespace zunt::music {

class InputSource {
  public:
    virtual ~InputSource() = default;
    // Up to `size` bytes into `out`: the count read, 0 at the end, -1 on failure (see os_error).
    virtual long read(std::uint8_t* out, std::size_t size) = 0;
    // Moves to `offset` from the start; false when the source cannot seek there.
    virtual bool seek_to(std::int64_t offset) = 0;
    virtual std::int64_t position() const = 0;
    // The total size in bytes, or -1 when unknown (a pipe).
    virtual std::int64_t size() const = 0;

    int os_error = 0;  // errno of the first failed read; 0 while every read succeeded
};

// A regular file opened read-only. Failure: "PATH: {system text} (os error N)"; a folder fails as
// a folder does for the file builtins, anything else that is not a regular file (a FIFO, a
// device) with "PATH: not a regular file", without waiting for a writer.
class FileSource final : public InputSource {
  public:
    static Result<FileSource> open(const std::string& path);
    FileSource(FileSource&& other) noexcept;
    FileSource& operator=(FileSource&&) = delete;
    ~FileSource() override;

    long read(std::uint8_t* out, std::size_t size) override;
    bool seek_to(std::int64_t offset) override;
    std::int64_t position() const override { return position_; }
    std::int64_t size() const override { return size_; }

  private:
    FileSource(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    std::int64_t size_ = -1;
    std::int64_t position_ = 0;
};

// Bytes in memory, read in place: the decode is synchronous and nothing of them is kept after it.
class MemorySource final : public InputSource {
  public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    long read(std::uint8_t* out, std::size_t size) override;
    bool seek_to(std::int64_t offset) override;
    std::int64_t position() const override { return static_cast<std::int64_t>(position_); }
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// Decodes what a source holds (decode_audio_file and decode_audio_bytes are this over a file and
// over memory, with the bound kMaxDecodedFrames); `hint` is the file name's extension, or empty.
// A track that states, or decodes to, more than `max_frames` frames fails with
// decoded_frames_error(max_frames). A plain PCM WAV file is read by our own reader (wav_pcm.hpp),
// which gives what FFmpeg would; everything else goes to decode_with_ffmpeg.
Result<DecodedAudio> decode_input(InputSource& source, const std::string& hint,
                                  std::size_t max_frames = kMaxDecodedFrames);

// The same through FFmpeg's libraries alone, whatever the input.
Result<DecodedAudio> decode_with_ffmpeg(InputSource& source, const std::string& hint,
                                        std::size_t max_frames = kMaxDecodedFrames);

// The container hint of a path: the text after the last dot of its last component, or empty
// when there is none (no dot, a leading dot, "..").
std::string extension_hint(std::string_view path);

}  // namespace zunt::music
