// The mesh chunk: quantised positions and indices as zigzag varints in one zlib stream.
#include "zunt/body/codec.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include <fmt/format.h>

#include "le_bytes.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/worker_pool.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::body {
namespace {

constexpr std::size_t kHeader = 36;
constexpr std::size_t kStreamBuffer = 32 * 1024;  // the compressor's and inflater's output step
constexpr std::size_t kDeflateWindow = 32 * 1024;
constexpr std::size_t kPiece = 1 << 20;  // payload bytes compressed as one task

void put_zigzag(Bytes& out, std::uint32_t delta) {
    std::uint32_t u = (delta << 1) ^ (0u - (delta >> 31));
    while (u >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(u | 0x80));
        u >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(u));
}

// One varint from `next`, which yields a byte or -1 at the end of the payload.
template <class Next>
Result<std::int32_t> read_zigzag(Next&& next) {
    std::uint32_t u = 0;
    for (int i = 0; i < 5; ++i) {
        const int b = next();
        if (b < 0) return fail("truncated mesh chunk");
        if (i == 4) {
            if (b & 0x80) return fail("bad varint");
            u |= static_cast<std::uint32_t>(b & 0x0f) << 28;
            break;
        }
        u |= static_cast<std::uint32_t>(b & 0x7f) << (7 * i);
        if (!(b & 0x80)) break;
    }
    return std::bit_cast<std::int32_t>((u >> 1) ^ (0u - (u & 1)));
}

// One piece of the payload as raw deflate at level 9, primed with the 32 KiB before it; every
// piece but the last ends on a byte boundary (a sync flush), the last one ends the stream.
Bytes deflate_piece(std::span<const std::uint8_t> payload, std::size_t begin, std::size_t end) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    const std::size_t primed = std::min(begin, kDeflateWindow);
    if (primed > 0)
        deflateSetDictionary(&z, payload.data() + begin - primed, static_cast<uInt>(primed));
    const bool last = end == payload.size();
    Bytes out;
    std::array<std::uint8_t, kStreamBuffer> buffer;
    z.next_in = const_cast<Bytef*>(payload.data() + begin);
    z.avail_in = static_cast<uInt>(end - begin);
    for (;;) {
        z.next_out = buffer.data();
        z.avail_out = static_cast<uInt>(buffer.size());
        const int r = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        out.insert(out.end(), buffer.data(), z.next_out);
        if (r == Z_STREAM_END || (!last && z.avail_out != 0)) break;
        if (r == Z_STREAM_ERROR) {
            deflateEnd(&z);
            throw std::bad_alloc();
        }
    }
    deflateEnd(&z);
    return out;
}

// The payload as one zlib stream at level 9. Pieces of 1 MiB are compressed on the worker pool,
// each primed with the window before it, and joined between the zlib header and the checksum of
// the whole payload: a stream any inflater reads, the same for any number of workers, and a
// large mesh is not held up by one core's level-9 matching.
Bytes deflate_level9(std::span<const std::uint8_t> payload) {
    const std::size_t pieces = std::max<std::size_t>((payload.size() + kPiece - 1) / kPiece, 1);
    std::vector<Bytes> parts(pieces);
    canvas::parallel_for_each_index(pieces, [&](std::size_t p) {
        parts[p] = deflate_piece(payload, p * kPiece, std::min((p + 1) * kPiece, payload.size()));
    });
    Bytes out = {0x78, 0xda};  // deflate, 32 KiB window, maximum compression
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    uLong sum = adler32(0, nullptr, 0);
    for (std::size_t at = 0; at < payload.size(); at += kPiece)
        sum = adler32(sum, payload.data() + at,
                      static_cast<uInt>(std::min(kPiece, payload.size() - at)));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(sum >> shift));
    return out;
}

// The payload, inflated a buffer at a time as the reader asks for bytes. A failure of the stream
// ends the bytes and is kept for the reader to report.
class InflateStream {
  public:
    explicit InflateStream(std::span<const std::uint8_t> in) {
        if (inflateInit(&z_) != Z_OK) throw std::bad_alloc();
        z_.next_in = const_cast<Bytef*>(in.data());
        z_.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), UINT32_MAX));
    }
    ~InflateStream() { inflateEnd(&z_); }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    int next() {
        if (pos_ == have_ && !refill()) return -1;
        return buffer_[pos_++];
    }
    const std::string& error() const { return error_; }

  private:
    bool refill() {
        while (!done_) {
            z_.next_out = buffer_.data();
            z_.avail_out = static_cast<uInt>(buffer_.size());
            const int r = inflate(&z_, Z_NO_FLUSH);
            have_ = buffer_.size() - z_.avail_out, pos_ = 0;
            if (r == Z_STREAM_END) {
                done_ = true;
            } else if (r == Z_DATA_ERROR || r == Z_NEED_DICT || r == Z_MEM_ERROR) {
                error_ = "mesh inflate: corrupt deflate stream";
                done_ = true, have_ = 0;
            } else if (have_ == 0 && z_.avail_in == 0) {
                error_ = "mesh inflate: incomplete deflate stream";
                done_ = true;
            }
            if (have_ > 0) return true;
        }
        return false;
    }

    z_stream z_{};
    std::array<std::uint8_t, kStreamBuffer> buffer_;
    std::size_t have_ = 0, pos_ = 0;
    bool done_ = false;
    std::string error_;
};

}  // namespace

Bytes mesh_chunk_encode(std::span<const float> positions, std::span<const std::uint32_t> indices) {
    const std::size_t v = positions.size() / 3, t = indices.size() / 3;
    std::array<float, 3> lo{0, 0, 0}, hi{1, 1, 1};
    if (v > 0) {
        lo.fill(std::numeric_limits<float>::infinity());
        hi.fill(-std::numeric_limits<float>::infinity());
        for (std::size_t i = 0; i < v * 3; ++i) {
            const float c = positions[i];
            if (std::isnan(c)) continue;
            lo[i % 3] = std::min(lo[i % 3], c);
            hi[i % 3] = std::max(hi[i % 3], c);
        }
    }
    std::array<float, 3> extent;
    for (int a = 0; a < 3; ++a) extent[a] = std::max(hi[a] - lo[a], 1e-9f);

    Bytes payload;
    payload.reserve(positions.size() * 2 + indices.size() * 2);
    std::array<std::uint32_t, 3> prev{0, 0, 0};
    for (std::size_t i = 0; i < v * 3; ++i) {
        const int a = static_cast<int>(i % 3);
        const auto q = static_cast<std::uint32_t>(
            canvas::round_sat<std::int32_t>((positions[i] - lo[a]) / extent[a] * 65535.0f));
        put_zigzag(payload, q - prev[a]);
        prev[a] = q;
    }
    std::uint32_t prev_index = 0;
    for (std::uint32_t index : indices) {
        put_zigzag(payload, index - prev_index);
        prev_index = index;
    }

    Bytes out;
    put_u32(out, 1);
    put_u32(out, canvas::trunc_sat<std::uint32_t>(static_cast<double>(v)));
    put_u32(out, canvas::trunc_sat<std::uint32_t>(static_cast<double>(t)));
    for (float c : lo) put_f32(out, c);
    for (float c : hi) put_f32(out, c);
    const Bytes stream = deflate_level9(payload);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

Result<std::int32_t> varint_read_zigzag(std::span<const std::uint8_t> data, std::size_t& pos) {
    return read_zigzag([&]() -> int { return pos < data.size() ? data[pos++] : -1; });
}

Result<BodyMesh> mesh_chunk_decode(std::span<const std::uint8_t> data) {
    if (data.size() < kHeader) return fail("mesh chunk too short");
    if (const std::uint32_t version = get_u32(data, 0); version != 1)
        return fail(fmt::format("unsupported mesh chunk version {}", version));
    const std::uint64_t v = get_u32(data, 4), t = get_u32(data, 8);
    if ((v + t) * 3 * sizeof(float) > kWholeFileLimit) return fail("mesh chunk too large");
    std::array<float, 3> lo, span;
    for (int a = 0; a < 3; ++a) {
        lo[a] = get_f32(data, 12 + 4 * a);
        span[a] = get_f32(data, 24 + 4 * a) - lo[a];
    }

    InflateStream stream(data.subspan(kHeader));
    auto code = [&]() -> Result<std::int32_t> {
        auto r = read_zigzag([&] { return stream.next(); });
        if (!r && !stream.error().empty()) return fail(stream.error());
        return r;
    };
    BodyMesh mesh;
    std::array<std::uint32_t, 3> sum{0, 0, 0};
    for (std::uint64_t i = 0; i < v * 3; ++i) {
        ZUNT_TRY(delta, code());
        const int a = static_cast<int>(i % 3);
        sum[a] += static_cast<std::uint32_t>(delta);
        const float q = static_cast<float>(static_cast<std::int32_t>(sum[a]));
        mesh.positions.push_back(q / 65535.0f * span[a] + lo[a]);
    }
    std::uint32_t index = 0;
    for (std::uint64_t i = 0; i < t * 3; ++i) {
        ZUNT_TRY(delta, code());
        index += static_cast<std::uint32_t>(delta);
        if (index >= v) return fail("mesh index out of range");
        mesh.indices.push_back(index);
    }
    return mesh;
}

}  // namespace zunt::body
