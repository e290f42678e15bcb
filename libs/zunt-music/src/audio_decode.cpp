// The decoder's policy around FFmpeg: which formats and codecs are allowed, which track is read,
// what ends the stream, how a damaged packet is treated and what is trimmed.
#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <string_view>
#include <utility>

#include "audio_blocks.hpp"
#include "audio_input.hpp"
#include "zunt/common/whole_file.hpp"
#include "ffmpeg_api.hpp"
#include "wav_pcm.hpp"
#include "zunt/music/decoded_audio.hpp"

namespace zunt::music {

namespace {

constexpr int kIoBufferSize = 64 * 1024;

// The containers read, by FFmpeg's demuxer names; every other container fails the probe, so only
// these demuxers ever parse a file.
constexpr std::array<std::string_view, 5> kContainers = {"mp3", "mov,mp4,m4a,3gp,3g2,mj2", "flac",
                                                         "ogg", "wav"};

bool allowed_codec(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_MP3:
        case AV_CODEC_ID_AAC:
        case AV_CODEC_ID_FLAC:
        case AV_CODEC_ID_VORBIS:
        // What WAV files hold: integer and float PCM, A-law and mu-law, the two common ADPCMs.
        case AV_CODEC_ID_PCM_U8:
        case AV_CODEC_ID_PCM_S16LE:
        case AV_CODEC_ID_PCM_S24LE:
        case AV_CODEC_ID_PCM_S32LE:
        case AV_CODEC_ID_PCM_S64LE:
        case AV_CODEC_ID_PCM_F32LE:
        case AV_CODEC_ID_PCM_F64LE:
        case AV_CODEC_ID_PCM_ALAW:
        case AV_CODEC_ID_PCM_MULAW:
        case AV_CODEC_ID_ADPCM_MS:
        case AV_CODEC_ID_ADPCM_IMA_WAV: return true;
        default: return false;
    }
}

// How many frames a byte of each codec's data may decode to, beyond kFreeFrames frames that every
// stream may give: a stream that packs tighter is refused as too long for its size while it
// decodes, so a file of kilobytes cannot have the decoder fill gigabytes before the frame bound
// stops it. Each bound sits well above what encoders make of digital silence, the tightest real
// content.
//
// FLAC: a block of the streamable subset holds at most 16384 frames and costs at least ten bytes
// even as constant subframes (about 1640 frames a byte); blocks of 65535 frames of one constant
// pack 5000 into a byte, which is how a small file holds hours.
constexpr std::uint64_t kFlacFramesPerByte = 2048;
// Vorbis: a silent packet takes a byte or two for at most 4096 frames (libvorbis's silence at
// 44.1 kHz: about 370 frames a byte).
constexpr std::uint64_t kVorbisFramesPerByte = 2048;
// AAC: a raw frame gives 1024 frames (2048 with SBR) and a silent one takes a few bytes.
constexpr std::uint64_t kAacFramesPerByte = 1024;
// MP3: a frame gives at most 1152 frames and takes 24 bytes or more.
constexpr std::uint64_t kMp3FramesPerByte = 64;
// What WAV files hold: at least 4 bits a sample.
constexpr std::uint64_t kPcmFramesPerByte = 4;
// The frames every stream may give before its packing is judged: about six seconds at 44.1 kHz,
// so that a short file of a few long constant blocks still decodes, while a hostile one is
// stopped before its lists take more than a few megabytes.
constexpr std::uint64_t kFreeFrames = std::uint64_t{1} << 18;

std::uint64_t frames_per_byte_bound(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_FLAC: return kFlacFramesPerByte;
        case AV_CODEC_ID_VORBIS: return kVorbisFramesPerByte;
        case AV_CODEC_ID_AAC: return kAacFramesPerByte;
        case AV_CODEC_ID_MP3: return kMp3FramesPerByte;
        default: return kPcmFramesPerByte;
    }
}

bool sample_kind(int format, SampleKind& kind, bool& planar) {
    planar = false;
    switch (format) {
        case AV_SAMPLE_FMT_U8P: planar = true; [[fallthrough]];
        case AV_SAMPLE_FMT_U8: kind = SampleKind::U8; return true;
        case AV_SAMPLE_FMT_S16P: planar = true; [[fallthrough]];
        case AV_SAMPLE_FMT_S16: kind = SampleKind::S16; return true;
        case AV_SAMPLE_FMT_S32P: planar = true; [[fallthrough]];
        case AV_SAMPLE_FMT_S32: kind = SampleKind::S32; return true;
        case AV_SAMPLE_FMT_S64P: planar = true; [[fallthrough]];
        case AV_SAMPLE_FMT_S64: kind = SampleKind::S64; return true;
        case AV_SAMPLE_FMT_FLTP: planar = true; [[fallthrough]];
        case AV_SAMPLE_FMT_FLT: kind = SampleKind::F32; return true;
        case AV_SAMPLE_FMT_DBLP: planar = true; [[fallthrough]];
        case AV_SAMPLE_FMT_DBL: kind = SampleKind::F64; return true;
        default: return false;
    }
}

// The read and seek calls of FFmpeg's input context, over an InputSource.
int read_source(void* opaque, std::uint8_t* buf, int size) {
    auto* source = static_cast<InputSource*>(opaque);
    const long n = source->read(buf, static_cast<std::size_t>(size));
    if (n < 0) return AVERROR(source->os_error);
    return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

std::int64_t seek_source(void* opaque, std::int64_t offset, int whence) {
    auto* source = static_cast<InputSource*>(opaque);
    std::int64_t target = offset;
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return source->size() >= 0 ? source->size() : AVERROR(ENOSYS);
        case SEEK_SET: break;
        case SEEK_CUR: target += source->position(); break;
        case SEEK_END:
            if (source->size() < 0) return AVERROR(ESPIPE);
            target += source->size();
            break;
        default: return AVERROR(EINVAL);
    }
    return source->seek_to(target) ? target : AVERROR(ESPIPE);
}

// Nested inputs (references to other files) are never opened.
int refuse_nested_input(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// The container's default track: the first audio track marked as the default, else the first
// audio track; -1 when there is none. (FFmpeg's own choice wants the rate and channels filled in,
// which raw MP3 and FLAC streams leave to the first decoded packets.)
int default_audio_track(const AVFormatContext& format) {
    int first = -1;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream& stream = *format.streams[i];
        if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        if (stream.disposition & AV_DISPOSITION_DEFAULT) return static_cast<int>(i);
        if (first < 0) first = static_cast<int>(i);
    }
    return first;
}

// Everything one decode holds, released in reverse order.
struct Session {
    explicit Session(const FfmpegApi& a) : api(a) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        if (frame) api.frame_free(&frame);
        if (packet) api.packet_free(&packet);
        if (codec) api.free_context(&codec);
        if (format) api.close_input(&format);  // leaves the custom input context alone
        if (io) {
            api.freep(&io->buffer);
            api.io_free(&io);
        }
    }

    const FfmpegApi& api;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
};

// The frames the track states at `rate`, 0 when it states no length.
std::int64_t stated_frames(const FfmpegApi& api, const AVStream& stream, int rate) {
    if (rate <= 0 || stream.duration <= 0 || stream.time_base.num <= 0 || stream.time_base.den <= 0)
        return 0;
    return api.rescale_q(stream.duration, stream.time_base, AVRational{1, rate});
}

// Frames that the stated length of the track promises at `rate`, with a margin, capped by what
// the input could hold, so that a damaged length never reserves more than the bytes can make.
std::size_t promised_frames(const FfmpegApi& api, const AVStream& stream, int rate,
                            std::int64_t bytes) {
    const std::int64_t frames = stated_frames(api, stream, rate);
    if (frames <= 0) return 0;
    // 32 frames per byte is above every lossy codec at its lowest rate; silence in FLAC packs
    // tighter and then simply grows the lists.
    const std::int64_t cap = bytes >= 0 ? bytes * 32 + 65536 : 0;
    const std::int64_t margin = frames / 64 + 8192;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(frames + margin, 0, cap));
}

class Decoder {
  public:
    Decoder(Session& s, const AVStream& stream, std::int64_t input_bytes, std::size_t max_frames)
        : s_(s),
          stream_(stream),
          input_bytes_(input_bytes),
          max_frames_(max_frames),
          frames_per_byte_(frames_per_byte_bound(stream.codecpar->codec_id)),
          out_(max_frames) {
        // Start values until the first block says otherwise.
        rate_ = stream.codecpar->sample_rate > 0
                    ? static_cast<std::uint32_t>(stream.codecpar->sample_rate)
                    : 44100;
        channels_ = stream.codecpar->ch_layout.nb_channels > 0
                        ? static_cast<std::size_t>(stream.codecpar->ch_layout.nb_channels)
                        : 2;
    }

    // Feeds one packet (null: the end of the stream); false when decoding must stop.
    bool feed(const AVPacket* packet) {
        if (packet && packet->size > 0) packet_bytes_ += static_cast<std::uint64_t>(packet->size);
        int sent = s_.api.send_packet(s_.codec, packet);
        if (sent == AVERROR(EAGAIN)) {  // frames to take before it accepts more
            if (!drain()) return false;
            sent = s_.api.send_packet(s_.codec, packet);
        }
        // A malformed packet is skipped and the next one decoded.
        if (sent == AVERROR_INVALIDDATA) return true;
        if (sent < 0) return packet == nullptr;
        return drain();
    }

    AudioCollector& collected() { return out_; }
    // Why decoding stopped short of the stream's end, empty when it did not.
    const std::string& error() const { return error_; }
    std::uint32_t rate() const { return rate_; }
    std::size_t channels() const { return channels_; }

  private:
    // Takes every frame the decoder has ready; false when decoding must stop.
    bool drain() {
        for (;;) {
            const int got = s_.api.receive_frame(s_.codec, s_.frame);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF || got == AVERROR_INVALIDDATA)
                return true;
            if (got < 0) return false;  // unsupported, a limit, a reset: keep what came so far
            const bool taken = take(*s_.frame);
            s_.api.frame_unref(s_.frame);
            if (!taken) return false;
        }
    }

    // False when the block cannot be kept (past a bound, or out of memory), with error_ set.
    bool take(const AVFrame& frame) {
        SampleBlock block;
        if (frame.ch_layout.nb_channels <= 0 || frame.nb_samples <= 0 ||
            !sample_kind(frame.format, block.kind, block.planar))
            return true;
        const std::uint64_t frames = out_.frames() + static_cast<std::uint64_t>(frame.nb_samples);
        if (frames > kFreeFrames && (frames - kFreeFrames) / frames_per_byte_ > packet_bytes_) {
            error_ = "audio too long for its size: more than " + std::to_string(frames_per_byte_) +
                     " frames per byte of " + s_.api.codec_name(stream_.codecpar->codec_id);
            return false;
        }
        block.planes = frame.extended_data;
        block.frames = static_cast<std::size_t>(frame.nb_samples);
        block.channels = static_cast<std::size_t>(frame.ch_layout.nb_channels);
        try {
            // The lists are reserved once, from the track's stated length at the first block's
            // rate (raw MP3 states its rate only in its frames).
            if (!reserved_) {
                out_.reserve(promised_frames(s_.api, stream_, frame.sample_rate, input_bytes_));
                reserved_ = true;
            }
            if (!out_.append(block)) {
                error_ = decoded_frames_error(max_frames_);
                return false;
            }
        } catch (const std::bad_alloc&) {
            error_ = "decoder: out of memory";
            return false;
        }
        channels_ = block.channels;
        rate_ = frame.sample_rate > 0 ? static_cast<std::uint32_t>(frame.sample_rate) : 0;
        return true;
    }

    Session& s_;
    const AVStream& stream_;
    std::int64_t input_bytes_;  // the size of the input, -1 when unknown
    bool reserved_ = false;
    std::size_t max_frames_;
    std::uint64_t frames_per_byte_;   // the codec's bound on frames per byte of its packets
    std::uint64_t packet_bytes_ = 0;  // the track's packet bytes fed so far
    AudioCollector out_;
    std::string error_;
    std::uint32_t rate_;
    std::size_t channels_;
};

}  // namespace

Result<DecodedAudio> decode_input(InputSource& source, const std::string& hint,
                                  std::size_t max_frames) {
    if (auto wav = read_plain_wav(source, max_frames)) return std::move(*wav);
    const WavChunkCheck chunks = wav_chunk_check(source);
    if (chunks.refused) return fail("probe failed: " + *chunks.refused);
    if (chunks.end) {
        CutSource cut(source, *chunks.end);
        return decode_input(cut, hint, max_frames);
    }
    return decode_with_ffmpeg(source, hint, max_frames);
}

Result<DecodedAudio> decode_with_ffmpeg(InputSource& source, const std::string& hint,
                                        std::size_t max_frames) {
    std::string missing;
    const FfmpegApi* api = ffmpeg_api(&missing);
    if (!api) return fail("audio decoding unavailable: " + missing);
    Session s(*api);
    auto text = [&](int code) { return ffmpeg_error_text(*api, code); };

    auto* buffer = static_cast<unsigned char*>(api->malloc(kIoBufferSize));
    if (!buffer) return fail("probe failed: " + text(AVERROR(ENOMEM)));
    s.io = api->io_alloc(buffer, kIoBufferSize, 0, &source, read_source, nullptr, seek_source);
    if (!s.io) {
        api->freep(&buffer);
        return fail("probe failed: " + text(AVERROR(ENOMEM)));
    }

    // The container is recognised by its content; the extension only weighs in. FFmpeg's
    // extension lists are ASCII, so a hint with other bytes could never match and is dropped.
    const bool ascii =
        std::all_of(hint.begin(), hint.end(), [](char c) { return c > ' ' && c < 127; });
    const std::string url = ascii && !hint.empty() ? "input." + hint : "input";
    const AVInputFormat* container = nullptr;
    if (int r = api->probe(s.io, &container, url.c_str(), nullptr, 0, 0); r < 0)
        return fail("probe failed: " + text(r));
    if (std::find(kContainers.begin(), kContainers.end(), container->name) == kContainers.end())
        return fail(std::string("probe failed: unsupported container (") + container->name + ")");

    s.format = api->format_alloc();
    if (!s.format) return fail("probe failed: " + text(AVERROR(ENOMEM)));
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    s.format->io_open = refuse_nested_input;
    if (int r = api->open_input(&s.format, url.c_str(), container, nullptr); r < 0)
        return fail("probe failed: " + text(r));

    const int index = default_audio_track(*s.format);
    if (index < 0) return fail("no audio track");
    AVStream& stream = *s.format->streams[index];
    for (unsigned i = 0; i < s.format->nb_streams; ++i)
        if (static_cast<int>(i) != index) s.format->streams[i]->discard = AVDISCARD_ALL;

    const AVCodecID codec_id = stream.codecpar->codec_id;
    if (!allowed_codec(codec_id))
        return fail(std::string("decoder: unsupported codec ") + api->codec_name(codec_id));
    const AVCodec* codec = api->find_decoder(codec_id);
    if (!codec) return fail("decoder: " + text(AVERROR_DECODER_NOT_FOUND));
    s.codec = api->alloc_context(codec);
    if (!s.codec) return fail("decoder: " + text(AVERROR(ENOMEM)));
    if (int r = api->parameters_to_context(s.codec, stream.codecpar); r < 0)
        return fail("decoder: " + text(r));
    s.codec->pkt_timebase = stream.time_base;
    s.codec->err_recognition = 0;  // no checksum verification
    if (int r = api->open(s.codec, codec, nullptr); r < 0) return fail("decoder: " + text(r));
    s.packet = api->packet_alloc();
    s.frame = api->frame_alloc();
    if (!s.packet || !s.frame) return fail("decoder: " + text(AVERROR(ENOMEM)));

    // A track's stated length is only a hint (a damaged header may state hours): what it holds is
    // decoded, and the collector stops it at the bound; its reservation is capped by the input.
    Decoder decoder(s, stream, source.size(), max_frames);
    bool going = true;
    while (going) {
        const int r = api->read_frame(s.format, s.packet);
        if (r < 0) {
            // The end of the data, or a container that breaks off (a file cut short): what was
            // decoded stands. A failing read or exhausted memory is an error.
            if (source.os_error != 0) return fail("read: " + os_error_text(source.os_error));
            if (r == AVERROR(ENOMEM)) return fail("read: " + text(r));
            break;
        }
        if (s.packet->stream_index == index) going = decoder.feed(s.packet);
        api->packet_unref(s.packet);
    }
    if (going) decoder.feed(nullptr);  // the frames a decoder still holds
    if (!decoder.error().empty()) return fail(decoder.error());
    if (source.os_error != 0) return fail("read: " + os_error_text(source.os_error));

    AudioCollector& collected = decoder.collected();
    if (collected.frames() == 0) return fail("decoded zero samples");
    // MP4 removes the encoder's delay but keeps its end padding: the track's stated length says
    // where the sound ends.
    if (std::string_view(container->name).starts_with("mov") && decoder.rate() > 0) {
        const std::int64_t stated = api->rescale_q(stream.duration, stream.time_base,
                                                   AVRational{1, static_cast<int>(decoder.rate())});
        if (stream.duration > 0 && stated > 0) collected.truncate(static_cast<std::size_t>(stated));
    }
    return collected.finish(decoder.channels(), decoder.rate());
}

Result<DecodedAudio> decode_audio_file(const std::string& path) {
    ZUNT_TRY(source, FileSource::open(path));
    return decode_input(source, extension_hint(path));
}

Result<DecodedAudio> decode_audio_bytes(std::span<const std::uint8_t> bytes) {
    MemorySource source(bytes);
    return decode_input(source, "");
}

}  // namespace zunt::music
