// The RIFF/WAVE reader of the background track.
#include "zunt/audio/wav.hpp"

#include "zunt/common/audio_limit.hpp"
#include "zunt/common/whole_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace zunt::audio {

namespace {

// Reads a stdio stream through a buffer of its own.
class ByteReader {
  public:
    // The stream is borrowed, not closed here. The buffer reads ahead, so the stream's own
    // position may lie past the last byte handed out.
    explicit ByteReader(std::FILE* in) : in_(in) {}

    // Copies the next `n` bytes; false when the stream ends first.
    bool read(void* dst, std::size_t n) {
        // A request may span refills: with 12 bytes wanted and 5 left, 5 are copied, the buffer is
        // refilled and 7 follow. On failure `dst` may already hold part of the data.
        auto* out = static_cast<std::uint8_t*>(dst);
        while (n > 0) {
            if (pos_ == len_ && !refill()) return false;
            const std::size_t take = std::min(n, len_ - pos_);
            std::memcpy(out, buffer_.data() + pos_, take);
            pos_ += take;
            out += take;
            n -= take;
        }
        return true;
    }
    // Skips by reading rather than seeking, so a refill that gets nothing shows a chunk that
    // states more bytes than the file has.
    bool skip(std::uint64_t n) {
        while (n > 0) {
            if (pos_ == len_ && !refill()) return false;
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(n, len_ - pos_));
            pos_ += take;
            n -= take;
        }
        return true;
    }

    // The errno value of a failed read, 0 when the stream simply ended.
    int error() const noexcept { return error_; }

  private:
    // Call only when the buffer is used up, since it overwrites the contents. A short but nonempty
    // read counts as success; the error flag is looked at only when no byte came.
    bool refill() {
        len_ = std::fread(buffer_.data(), 1, buffer_.size(), in_);
        pos_ = 0;
        if (len_ == 0 && std::ferror(in_)) error_ = errno;
        return len_ > 0;
    }

    std::FILE* in_;
    std::array<std::uint8_t, 8192> buffer_{};
    std::size_t pos_ = 0, len_ = 0;
    int error_ = 0;
};

// A read that came up short: the system's error when there was one, else `what`.
std::unexpected<std::string> short_read(const ByteReader& r, const char* what) {
    return fail(r.error() ? os_error_text(r.error()) : what);
}

// Little-endian whatever the host: 40 1F 00 00 gives 8000. The top byte is widened to unsigned
// first, because shifting a value of 0x80 or more by 24 would run into the sign bit of int.
std::uint32_t le32(const std::uint8_t* p) noexcept {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const std::uint8_t* p) noexcept {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

constexpr std::uint16_t kTagPcm = 1, kTagFloat = 3, kTagExtensible = 0xFFFE;

// Once read_format has returned one, channels and rate are nonzero and bits is 8, 16, 24 or 32.
// The decoding below relies on this without checking again.
struct Format {
    std::uint16_t tag = 0;  // PCM or float, the extensible form resolved
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
};

// Consumes exactly `size` bytes before judging any field, so after success the stream stands at
// the end of the chunk.
Result<Format> read_format(ByteReader& r, std::uint32_t size) {
    if (size < 16) return fail("malformed fmt chunk");
    std::array<std::uint8_t, 40> b{};
    // At most 40 bytes are kept, enough to reach the sub-format; a longer chunk's remainder is
    // skipped.
    const std::uint32_t keep = std::min<std::uint32_t>(size, b.size());
    if (!r.read(b.data(), keep) || !r.skip(size - keep))
        return short_read(r, "truncated fmt chunk");
    Format f{le16(&b[0]), le16(&b[2]), le32(&b[4]), le16(&b[14])};
    if (f.tag == kTagExtensible) {
        // The sub-format lies at offset 24, which a 16-byte chunk would leave as the zeros of `b`.
        if (size < 40) return fail("malformed fmt chunk");
        f.tag = le16(&b[24]);  // the sub-format GUID begins with the plain tag
    }
    if (f.channels == 0) return fail("no channels");
    if (f.rate == 0 || f.rate > kMaxAudioRate)
        return fail("unsupported sample rate (" + std::to_string(f.rate) + " Hz)");
    // Checked after the extensible tag is resolved, so both forms of header accept the same
    // widths.
    const bool pcm =
        f.tag == kTagPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
    const bool flt = f.tag == kTagFloat && f.bits == 32;
    if (!pcm && !flt) {
        return fail("unsupported sample format (tag " + std::to_string(f.tag) + ", " +
                    std::to_string(f.bits) + " bits)");
    }
    return f;
}

// Scales integers by half their range, so the lowest value gives exactly -1 and the highest stays
// just below 1, except at 32 bits, where rounding to float can reach 1. Float samples pass through
// unchanged, without clamping.
float sample_value(const Format& f, const std::uint8_t* p) noexcept {
    switch (f.bits) {
        // 8-bit samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 gives
        // 0.9921875.
        case 8: return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
        case 16: return static_cast<float>(static_cast<std::int16_t>(le16(p))) / 32768.0f;
        case 24: {
            const std::uint32_t u = p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
            // Bytes 00 00 80 make 0x800000; shifted up it is 0x80000000, and the signed shift down
            // gives -8388608, hence -1.
            const std::int32_t v = static_cast<std::int32_t>(u << 8) >> 8;  // sign from bit 23
            return static_cast<float>(v) / 8388608.0f;
        }
        default: {
            const std::uint32_t bits = le32(p);
            if (f.tag == kTagFloat) return std::bit_cast<float>(bits);
            return static_cast<float>(static_cast<std::int32_t>(bits)) / 2147483648.0f;
        }
    }
}

Result<std::vector<float>> read_data(ByteReader& r, const Format& f, std::uint32_t size) {
    const std::size_t sample_bytes = f.bits / 8;
    // Never zero for an accepted format, so the remainder and division below are defined. Six
    // 16-bit channels make 12 bytes a frame.
    const std::size_t frame_bytes = sample_bytes * f.channels;
    if (size % frame_bytes != 0) return fail("data length is not a whole number of frames");
    const std::size_t frames = size / frame_bytes;
    // Refused before anything is allocated or read, so an oversized header costs no decoding.
    if (frames > kMaxDecodedFrames) return fail(decoded_frames_error());
    std::vector<float> out;
    // The stated size is not trusted for a reservation beyond a few seconds.
    out.reserve(2 * std::min<std::size_t>(frames, 1u << 18));
    std::vector<std::uint8_t> frame(frame_bytes);
    for (std::size_t i = 0; i < frames; ++i) {
        // Whole frames are read even though at most two channels are used, which keeps the next
        // frame aligned.
        if (!r.read(frame.data(), frame_bytes)) return short_read(r, "truncated data chunk");
        const float left = sample_value(f, frame.data());
        out.push_back(left);
        // Mono is doubled to both sides; channels past the second are dropped.
        out.push_back(f.channels == 1 ? left : sample_value(f, frame.data() + sample_bytes));
    }
    return out;
}

}  // namespace

Result<WavStereo> read_wav_stereo(std::FILE* in) {
    ByteReader r(in);
    std::array<std::uint8_t, 12> head{};
    if (!r.read(head.data(), head.size())) return short_read(r, "not a RIFF/WAVE file");
    // The RIFF size in bytes 4 to 7 is not consulted; the walk below goes by the chunk sizes
    // alone.
    if (std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF/WAVE file");
    std::optional<Format> format;
    // Walks the chunks until the first data chunk, which ends the function, so whatever follows it
    // is never read. The format must be known by then, because the samples are decoded as they are
    // read.
    while (true) {
        std::array<std::uint8_t, 8> chunk{};
        if (!r.read(chunk.data(), chunk.size()))
            return fail(format ? "no data chunk" : "no fmt chunk");
        const std::uint32_t size = le32(chunk.data() + 4);
        if (std::memcmp(chunk.data(), "fmt ", 4) == 0) {
            ZUNT_TRY(f, read_format(r, size));
            format = f;
        } else if (std::memcmp(chunk.data(), "data", 4) == 0) {
            if (!format) return fail("data chunk before the fmt chunk");
            ZUNT_TRY(samples, read_data(r, *format, size));
            return WavStereo{std::move(samples), format->rate};
        } else if (!r.skip(size)) {
            return short_read(r, "truncated chunk");
        }
        // Chunks of odd size are followed by a pad byte.
        if (size % 2 == 1 && !r.skip(1))
            return short_read(r, format ? "no data chunk" : "no fmt chunk");
    }
}

Result<WavStereo> load_wav_stereo(const std::string& path) {
    const auto fd = open_regular_file(path);
    if (!fd) return fail(os_error_text(fd.error()));
    // From here the stream owns the descriptor, and fclose closes both on every return.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(::fdopen(*fd, "rb"), std::fclose);
    if (!in) {
        // Without a stream the descriptor is still ours to close. The error is saved first, as
        // close may change errno.
        const int err = errno;
        ::close(*fd);
        return fail(os_error_text(err));
    }
    return read_wav_stereo(in.get());
}

}  // namespace zunt::audio
