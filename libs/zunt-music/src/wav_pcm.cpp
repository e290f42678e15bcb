// The plain PCM WAV reader: the header walk, the shapes left to FFmpeg and the sample pass.
#include "wav_pcm.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "audio_blocks.hpp"
#include "zunt/common/audio_limit.hpp"

namespace zunt::music {

namespace {

std::uint16_t wav_le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t wav_le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
bool is_tag(const std::uint8_t* p, std::string_view tag) {
    return std::memcmp(p, tag.data(), 4) == 0;
}

// Up to `size` bytes from `offset`; the count read (short only at the end or on a failure, which
// the source records).
std::size_t read_at(InputSource& source, std::int64_t offset, std::uint8_t* out, std::size_t size) {
    if (!source.seek_to(offset)) return 0;
    std::size_t got = 0;
    while (got < size) {
        const long n = source.read(out + got, size - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// What FFmpeg's probe and its WAV demuxer take for compressed audio carried in PCM (IEC 61937):
// the burst preamble's sync words as they lie in the file.
bool holds_burst_sync(const std::uint8_t* bytes, std::size_t size) {
    static constexpr std::uint8_t kSync[4] = {0x72, 0xF8, 0x1F, 0x4E};
    return size >= 4 && std::search(bytes, bytes + size, kSync, kSync + 4) != bytes + size;
}

// The header of an ACT voice file, which FFmpeg's probe ranks above a WAV file's.
bool looks_like_act(const std::uint8_t* head, std::size_t size) {
    if (size < 512 || wav_le32(head + 16) != 16 || head[256] != 0x84) return false;
    auto zero = [&](std::size_t from, std::size_t to) {
        return std::all_of(head + from, head + to, [](std::uint8_t b) { return b == 0; });
    };
    return zero(44, 256) && zero(264, 512);
}

struct PlainFormat {
    SampleKind kind = SampleKind::S16;
    std::size_t channels = 0;
    std::uint32_t rate = 0;
    std::size_t frame_bytes = 0;
};

constexpr std::uint16_t kTagInteger = 1, kTagFloat = 3, kTagExtensible = 0xFFFE;
constexpr std::size_t kMaxChannels = 64;

// The sample kind of a plain tag and width; false for any other pair.
bool plain_kind(std::uint32_t tag, std::uint16_t bits, SampleKind& kind) {
    if (tag == kTagInteger) {
        switch (bits) {
            case 8: kind = SampleKind::U8; return true;
            case 16: kind = SampleKind::S16; return true;
            case 24: kind = SampleKind::S24; return true;
            case 32: kind = SampleKind::S32; return true;
            case 64: kind = SampleKind::S64; return true;
            default: return false;
        }
    }
    if (tag == kTagFloat) {
        if (bits == 32) kind = SampleKind::F32;
        if (bits == 64) kind = SampleKind::F64;
        return bits == 32 || bits == 64;
    }
    return false;
}

// A fmt chunk of one of the plain forms; nullopt for any other.
std::optional<PlainFormat> plain_format(const std::uint8_t* fmt, std::uint32_t size) {
    if (size != 16 && size != 18 && size != 40) return std::nullopt;
    std::uint32_t tag = wav_le16(fmt);
    const std::uint16_t channels = wav_le16(fmt + 2);
    const std::uint32_t rate = wav_le32(fmt + 4);
    const std::uint16_t block_align = wav_le16(fmt + 12);
    const std::uint16_t bits = wav_le16(fmt + 14);
    if (tag == kTagExtensible) {
        // The sub-format GUID: the plain tag, then the fixed tail of the audio media subtypes.
        static constexpr std::uint8_t kSubtypeTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                          0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        const std::uint32_t mask = wav_le32(fmt + 20);
        if (size != 40 || wav_le16(fmt + 16) < 22 || wav_le16(fmt + 18) != bits ||
            (mask != 0 && static_cast<std::size_t>(std::popcount(mask)) != channels) ||
            std::memcmp(fmt + 28, kSubtypeTail, sizeof kSubtypeTail) != 0)
            return std::nullopt;
        tag = wav_le32(fmt + 24);
    } else if (size == 40) {
        return std::nullopt;  // extra bytes the decoder would be handed
    }
    PlainFormat f;
    if (!plain_kind(tag, bits, f.kind)) return std::nullopt;
    if (channels == 0 || channels > kMaxChannels || rate == 0 || rate > kMaxAudioRate)
        return std::nullopt;
    f.channels = channels;
    f.rate = rate;
    f.frame_bytes = f.channels * (bits / 8);
    if (block_align != f.frame_bytes) return std::nullopt;
    return f;
}

// Where the samples lie: the format and the data chunk's bytes.
struct PlainLayout {
    PlainFormat format;
    std::int64_t data_at = 0;
    std::uint32_t data_size = 0;
};

// The chunk walk of FFmpeg's WAV demuxer, taking only the plain forms.
std::optional<PlainLayout> plain_layout(InputSource& source, std::int64_t input_size) {
    // The probe sees the first 2 KiB; the ACT check reads 512 bytes of it.
    std::array<std::uint8_t, 2048> head{};
    const std::size_t head_size = read_at(source, 0, head.data(), head.size());
    if (head_size <= 32 || !is_tag(head.data(), "RIFF") || !is_tag(head.data() + 8, "WAVE") ||
        looks_like_act(head.data(), head_size) || holds_burst_sync(head.data(), head_size))
        return std::nullopt;

    std::optional<PlainFormat> format;
    std::int64_t at = 12;
    // Many tiny chunks are no plain file; FFmpeg walks them.
    for (int chunk = 0; chunk < 1024; ++chunk) {
        std::uint8_t header[8];
        if (at + 8 > input_size || read_at(source, at, header, 8) != 8) return std::nullopt;
        const std::uint32_t size = wav_le32(header + 4);
        const std::int64_t body = at + 8;
        const std::int64_t next = body + size;
        if (is_tag(header, "data")) {
            // One data chunk, of a stated size, running to the end of the input (an odd size
            // may leave its pad byte).
            const bool to_end = next == input_size || (size % 2 == 1 && next + 1 == input_size);
            if (!format || size == 0 || size == 0xFFFFFFFF || !to_end) return std::nullopt;
            return PlainLayout{*format, body, size};
        }
        if (is_tag(header, "fmt ")) {
            std::uint8_t fmt[40];
            if (format || size > sizeof fmt || next > input_size ||
                read_at(source, body, fmt, size) != size)
                return std::nullopt;
            format = plain_format(fmt, size);
            if (!format) return std::nullopt;
        } else if (is_tag(header, "LIST")) {
            if (size < 4) return std::nullopt;
        } else if (is_tag(header, "bext")) {
            if (size < 602) return std::nullopt;  // shorter ones are read past their end
        } else if (is_tag(header, "SMV0") || is_tag(header, "XMA2") || is_tag(header, "ID3 ") ||
                   is_tag(header, "id3 ")) {
            return std::nullopt;
        }
        // FFmpeg stops at a chunk that reaches the end; then no data chunk follows.
        if (next >= input_size) return std::nullopt;
        at = next + (next & 1);
    }
    return std::nullopt;
}

constexpr std::size_t kReadBytes = 256 * 1024;
// FFmpeg's WAV demuxer looks for IEC 61937 bursts in this much of the data.
constexpr std::size_t kBurstScan = 64 * 1024;

std::optional<DecodedAudio> read_samples(InputSource& source, const PlainLayout& layout,
                                         std::size_t max_frames) {
    const PlainFormat& f = layout.format;
    const std::size_t frames = layout.data_size / f.frame_bytes;
    if (frames == 0 || frames > max_frames) return std::nullopt;
    if (!source.seek_to(layout.data_at)) return std::nullopt;
    const std::size_t chunk_frames = std::max<std::size_t>(1, kReadBytes / f.frame_bytes);
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(chunk_frames * f.frame_bytes);
    AudioCollector out(max_frames);
    out.reserve(frames);
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(chunk_frames, frames - done);
        const std::size_t bytes = n * f.frame_bytes;
        std::size_t got = 0;
        while (got < bytes) {
            const long r = source.read(buffer.get() + got, bytes - got);
            if (r <= 0) return std::nullopt;  // shorter than its header said, or failing
            got += static_cast<std::size_t>(r);
        }
        if (done == 0 && holds_burst_sync(buffer.get(), std::min(bytes, kBurstScan)))
            return std::nullopt;
        const std::uint8_t* planes[1] = {buffer.get()};
        out.append({planes, f.kind, false, n, f.channels});
        done += n;
    }
    return out.finish(f.channels, f.rate);
}

// The chunks a check walks at most: FFmpeg's demuxer gives up on a file of many tiny chunks long
// before.
constexpr int kMostCheckedChunks = 4096;

// A chunk tag for a message: printable ASCII as it is, any other byte as "?".
std::string tag_text(const std::uint8_t* tag) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += tag[i] >= ' ' && tag[i] < 127 ? static_cast<char>(tag[i]) : '?';
    return out;
}

WavChunkCheck check_chunks(InputSource& source, std::int64_t input_size) {
    std::uint8_t head[12];
    if (read_at(source, 0, head, 12) != 12 || !(is_tag(head, "RIFF") || is_tag(head, "RF64")) ||
        !is_tag(head + 8, "WAVE"))
        return {};
    bool data_seen = false;
    std::int64_t at = 12;
    for (int chunk = 0; chunk < kMostCheckedChunks && at + 8 <= input_size; ++chunk) {
        std::uint8_t header[8];
        if (read_at(source, at, header, 8) != 8) return {};
        const std::uint32_t size = wav_le32(header + 4);
        const std::int64_t next = at + 8 + size;
        const bool data = is_tag(header, "data");
        // A data chunk of no stated size, or one of an RF64 file, runs to the end of the input.
        if (data && (size == 0 || size == 0xFFFFFFFF || is_tag(head, "RF64"))) return {};
        if (next > input_size) {
            if (data) return {};
            if (data_seen) return {std::nullopt, at};
            return {"chunk \"" + tag_text(header) + "\" of " + std::to_string(size) +
                        " bytes passes the end of the file",
                    std::nullopt};
        }
        data_seen = data_seen || data;
        at = next + (next & 1);
    }
    return {};
}

}  // namespace

WavChunkCheck wav_chunk_check(InputSource& source) {
    const std::int64_t input_size = source.size();
    WavChunkCheck check;
    if (input_size > 0) check = check_chunks(source, input_size);
    source.os_error = 0;
    (void)source.seek_to(0);
    return check;
}

long CutSource::read(std::uint8_t* out, std::size_t size) {
    const std::int64_t left = end_ - whole_.position();
    if (left <= 0) return 0;
    const long n = whole_.read(out, std::min<std::size_t>(size, static_cast<std::size_t>(left)));
    if (n < 0 && os_error == 0) os_error = whole_.os_error;
    return n;
}

std::optional<DecodedAudio> read_plain_wav(InputSource& source, std::size_t max_frames) {
    std::optional<DecodedAudio> audio;
    const std::int64_t input_size = source.size();
    try {
        if (input_size > 0)
            if (const auto layout = plain_layout(source, input_size))
                audio = read_samples(source, *layout, max_frames);
    } catch (const std::bad_alloc&) {
        audio.reset();  // FFmpeg's path gives its own account of it
    }
    if (!audio) {
        source.os_error = 0;
        (void)source.seek_to(0);
    }
    return audio;
}

}  // namespace zunt::music
