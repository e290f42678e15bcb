/*
 * Reads and writes frames, each a four-byte big-endian length followed by that many bytes, over
 * any ByteStream, and cuts length-prefixed fields out of a payload already in memory. Reading a
 * frame takes its length, checks it against the limit and only then reads the payload, so the
 * order matters. A stream read of zero bytes means the end, which is an error anywhere inside a
 * frame. MemoryStream serves the same interface from bytes in memory.
 */
#include "zunt/zunttp/wire.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace zunt::zunttp {

namespace {

// The first piece of a payload buffer; it doubles as bytes arrive.
constexpr std::size_t kFirstPiece = 64 * 1024;
// Frames up to this size are written with their length in one piece.
constexpr std::size_t kOneWrite = 16 * 1024;

}  // namespace

// Loops because a stream may hand over fewer bytes than asked for. An empty span succeeds without
// touching the stream.
Result<void> read_exact(ByteStream& stream, std::span<std::uint8_t> out) {
    std::size_t got = 0;
    while (got < out.size()) {
        auto n = stream.read_some(out.subspan(got));
        if (!n) return std::unexpected(std::move(n.error()));
        if (*n == 0) return std::unexpected(std::string(kUnexpectedEnd));
        got += *n;
    }
    return {};
}

Result<std::size_t> read_frame_length(ByteStream& stream) {
    std::array<std::uint8_t, 4> head{};
    if (auto r = read_exact(stream, head); !r) return std::unexpected(std::move(r.error()));
    // Widened to size_t before shifting, so the top byte cannot run into a sign bit. The bytes 0,
    // 1, 0, 0 give 65536.
    return std::size_t{head[0]} << 24 | std::size_t{head[1]} << 16 | std::size_t{head[2]} << 8 |
           std::size_t{head[3]};
}

// The buffer grows only once it is full, so memory follows the bytes that arrived and not the
// length the peer announced. A length of 200000 gives sizes 65536, 131072 and 200000. The last
// size is capped at the length, so the result needs no trimming.
Result<std::vector<std::uint8_t>> read_frame_payload(ByteStream& stream, std::size_t length) {
    std::vector<std::uint8_t> payload;
    std::size_t got = 0;
    while (got < length) {
        if (payload.size() == got) {
            payload.resize(std::min(length, std::max(kFirstPiece, payload.size() * 2)));
        }
        auto n = stream.read_some(std::span(payload).subspan(got));
        if (!n) return std::unexpected(std::move(n.error()));
        if (*n == 0) return std::unexpected(std::string(kUnexpectedEnd));
        got += *n;
    }
    return payload;
}

Result<std::vector<std::uint8_t>> read_frame(ByteStream& stream, std::size_t limit) {
    auto length = read_frame_length(stream);
    if (!length) return std::unexpected(std::move(length.error()));
    // A caller can lower the limit but not raise it above kMaxFrame.
    if (*length > std::min(limit, kMaxFrame)) return std::unexpected(std::string(kFrameTooLong));
    return read_frame_payload(stream, *length);
}

Result<void> write_frame(ByteStream& stream, std::span<const std::uint8_t> payload) {
    if (payload.size() > kMaxFrame) return std::unexpected(std::string(kFrameTooLong));
    // The check above keeps the size within 32 bits, so the cast loses nothing.
    const auto n = static_cast<std::uint32_t>(payload.size());
    const std::array<std::uint8_t, 4> head{static_cast<std::uint8_t>(n >> 24),
                                           static_cast<std::uint8_t>(n >> 16),
                                           static_cast<std::uint8_t>(n >> 8),
                                           static_cast<std::uint8_t>(n)};
    // A small frame goes out in one write, so the length and the payload share a segment.
    if (payload.size() <= kOneWrite) {
        // Left uninitialised, since only the first 4 + payload.size() bytes are filled and sent.
        std::array<std::uint8_t, 4 + kOneWrite> whole;
        std::memcpy(whole.data(), head.data(), 4);
        if (!payload.empty()) std::memcpy(whole.data() + 4, payload.data(), payload.size());
        return stream.write_all(std::span(whole).first(4 + payload.size()));
    }
    if (auto r = stream.write_all(head); !r) return r;
    return stream.write_all(payload);
}

// The field is a view into the payload, so it lasts only as long as those bytes. The cursor moves
// on success alone; after an error it still points at the length prefix.
Result<std::span<const std::uint8_t>> read_field(std::span<const std::uint8_t> payload,
                                                 std::size_t& cursor) {
    // The first test must come first: with the cursor past the end, the unsigned subtraction would
    // wrap to a huge number.
    if (cursor > payload.size() || payload.size() - cursor < 2)
        return std::unexpected(std::string("truncated length prefix"));
    const std::size_t n = std::size_t{payload[cursor]} << 8 | payload[cursor + 1];
    if (payload.size() - cursor - 2 < n) return std::unexpected(std::string("truncated field"));
    const auto field = payload.subspan(cursor + 2, n);
    cursor += 2 + n;
    return field;
}

// Returns 0 once the input is used up, which the frame readers take as the end of the stream. at_
// never passes the input's size, so the subtraction cannot wrap.
Result<std::size_t> MemoryStream::read_some(std::span<std::uint8_t> out) {
    const std::size_t n = std::min(out.size(), input_.size() - at_);
    if (n > 0) std::memcpy(out.data(), input_.data() + at_, n);
    at_ += n;
    return n;
}

Result<void> MemoryStream::write_all(std::span<const std::uint8_t> bytes) {
    output.insert(output.end(), bytes.begin(), bytes.end());
    return {};
}

}  // namespace zunt::zunttp
