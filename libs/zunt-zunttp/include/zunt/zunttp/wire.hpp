#pragma once
// The zunttp wire: every message in both directions is one frame, a 4-byte big-endian length and
// that many payload bytes. Frames travel over a `ByteStream`, so the handshake and the record
// layer run the same over a socket, over bytes in memory (tests and fuzz targets) or over a
// stream with a deadline.
//
// A length is checked against the reader's limit before any payload byte is read, and the payload
// buffer grows as bytes arrive rather than being sized from the announced length: a peer that
// announces 64 MiB and sends nothing costs one small buffer, not 64 MiB.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::zunttp {

inline constexpr std::uint16_t kDefaultPort = 7780;
// The largest payload a frame may carry (64 MiB).
inline constexpr std::size_t kMaxFrame = 64u << 20;
inline constexpr std::string_view kFrameTooLong = "zunttp: frame exceeds max length";
inline constexpr std::string_view kUnexpectedEnd = "unexpected end of file";

// A connection's bytes, read and written in order.
class ByteStream {
  public:
    virtual ~ByteStream() = default;
    // Up to out.size() bytes (at least one unless out is empty); 0 at the end of the stream.
    virtual Result<std::size_t> read_some(std::span<std::uint8_t> out) = 0;
    // Every byte, or the failure.
    virtual Result<void> write_all(std::span<const std::uint8_t> bytes) = 0;
};

// Exactly out.size() bytes; the end of the stream before that is kUnexpectedEnd.
Result<void> read_exact(ByteStream& stream, std::span<std::uint8_t> out);

// The announced length of the next frame.
Result<std::size_t> read_frame_length(ByteStream& stream);
// The `length` payload bytes after a frame's length.
Result<std::vector<std::uint8_t>> read_frame_payload(ByteStream& stream, std::size_t length);
// A whole frame's payload; a length above `limit` is kFrameTooLong, with no payload byte read.
Result<std::vector<std::uint8_t>> read_frame(ByteStream& stream, std::size_t limit = kMaxFrame);
// The length and the payload, each completely.
Result<void> write_frame(ByteStream& stream, std::span<const std::uint8_t> payload);

// A field of a handshake message: a 2-byte big-endian length n at `cursor` and n bytes after it.
// Advances the cursor past them. "truncated length prefix" when fewer than 2 bytes remain,
// "truncated field" when fewer than n follow.
Result<std::span<const std::uint8_t>> read_field(std::span<const std::uint8_t> payload,
                                                 std::size_t& cursor);

// A stream over bytes in memory: reads take from `input`, writes append to `output`.
class MemoryStream final : public ByteStream {
  public:
    explicit MemoryStream(std::span<const std::uint8_t> input) : input_(input) {}
    Result<std::size_t> read_some(std::span<std::uint8_t> out) override;
    Result<void> write_all(std::span<const std::uint8_t> bytes) override;
    std::vector<std::uint8_t> output;
    std::size_t consumed() const { return at_; }

  private:
    std::span<const std::uint8_t> input_;
    std::size_t at_ = 0;
};

}  // namespace zunt::zunttp
