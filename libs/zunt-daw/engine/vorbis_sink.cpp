// Ogg Vorbis through libvorbis and libogg: variable bit rate at a quality of -0.1..1, 2 channels.
// Samples pass through 16-bit integers first (clamped, scaled by 32767, truncated) and reach the
// analysis buffer as value / 32768, in sub-pieces of 4,096 values; after each piece every finished
// page goes to the file, so the encoder's pending output stays small.

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <fmt/format.h>
#include <algorithm>
#include <chrono>
#include <random>

#include "audio_sinks.hpp"

namespace zunt::daw {

namespace {

// Must stay even: each sub-piece starts on a left sample, so an odd size would swap the channels
// in every second one. 4,096 values are 2,048 frames.
constexpr std::size_t kSubPiece = 4096;  // values handed to the analysis buffer at once

// One encoder for one file. Calls go in the order open, write as often as needed, finish; the file
// is borrowed and must outlive the sink.
class VorbisSink final : public SampleSink {
  public:
    explicit VorbisSink(OutFile& file) : file_(file) {}
    ~VorbisSink() override {
        // Only a completed open has set up these four, which are cleared in reverse order of their
        // setup. The info is cleared either way, since open initialises it before the step that
        // can fail.
        if (started_) {
            ogg_stream_clear(&stream_);
            vorbis_block_clear(&block_);
            vorbis_dsp_clear(&dsp_);
            vorbis_comment_clear(&comment_);
        }
        vorbis_info_clear(&info_);
    }
    // The libvorbis structs point at one another (dsp_ at info_, block_ at dsp_), so a copy would
    // refer to this object's members and release the same memory twice.
    VorbisSink(const VorbisSink&) = delete;
    VorbisSink& operator=(const VorbisSink&) = delete;

    Result<void> open(std::uint32_t rate, float quality) {
        vorbis_info_init(&info_);
        float q = std::clamp(quality, -0.1f, 1.0f);
        // std::clamp passes NaN through, as its comparisons are all false; it becomes the lowest
        // quality.
        if (q != q) q = -0.1f;
        if (int err = vorbis_encode_init_vbr(&info_, 2, long(rate), q); err != 0)
            return fail(fmt::format("vorbis init error {}", err));
        vorbis_comment_init(&comment_);
        vorbis_analysis_init(&dsp_, &info_);
        vorbis_block_init(&dsp_, &block_);
        std::mt19937 random(
            std::uint32_t(std::chrono::system_clock::now().time_since_epoch().count()));
        // The serial number identifies the logical Ogg stream, so it varies from file to file; the
        // mask keeps it non-negative as an int.
        ogg_stream_init(&stream_, int(random() & 0x7FFFFFFF));
        // Set only now, when everything the destructor clears under this flag exists.
        started_ = true;
        ogg_packet id, comments, codebooks;
        vorbis_analysis_headerout(&dsp_, &comment_, &id, &comments, &codebooks);
        ogg_stream_packetin(&stream_, &id);
        ogg_stream_packetin(&stream_, &comments);
        ogg_stream_packetin(&stream_, &codebooks);
        // Flush, unlike pageout, gives out pages that are not full. That ends the header pages
        // here, so audio starts on a fresh page as Vorbis in Ogg requires.
        ogg_page page;
        while (ogg_stream_flush(&stream_, &page) != 0) append(page);
        return {};
    }

    // Expects whole stereo frames, as AudioSource::read promises an even count.
    Result<void> write(std::span<const float> samples) override {
        for (std::size_t at = 0; at < samples.size(); at += kSubPiece) {
            std::size_t n = std::min(kSubPiece, samples.size() - at);
            long frames = long(n / 2);
            float** buffer = vorbis_analysis_buffer(&dsp_, int(frames));
            const float* in = samples.data() + at;
            for (long f = 0; f < frames; ++f) {
                // Full scale 1.0 becomes 32767 and then 32767 / 32768, just under 1.
                buffer[0][f] = float(pcm_sample(in[2 * f], kScale16)) / 32768.0f;
                buffer[1][f] = float(pcm_sample(in[2 * f + 1], kScale16)) / 32768.0f;
            }
            if (int err = vorbis_analysis_wrote(&dsp_, int(frames)); err != 0)
                return failure("encode", err);
            ZUNT_CHECK(drain("encode"));
        }
        // Pages are appended without a check on each, so file errors are picked up here, once for
        // the whole call.
        if (!file_.flush()) return fail(file_.error_text());
        return {};
    }

    Result<void> finish() override {
        // A count of 0 tells libvorbis that the input has ended. The drain after it then gets the
        // remaining blocks, and the packet marked as last makes pageout release the final, partly
        // filled page. No write may follow.
        if (int err = vorbis_analysis_wrote(&dsp_, 0); err != 0) return failure("flush", err);
        ZUNT_CHECK(drain("flush"));
        if (!file_.flush()) return fail(file_.error_text());
        return {};
    }

  private:
    void append(const ogg_page& page) {
        file_.append(page.header, std::size_t(page.header_len));
        file_.append(page.body, std::size_t(page.body_len));
    }

    // "vorbis encode error {}" or "vorbis flush error {}" with libvorbis's code.
    static Result<void> failure(const char* stage, int code) {
        return fail(fmt::format("vorbis {} error {}", stage, code));
    }

    // Moves every finished block through the encoder and every finished page to the file.
    Result<void> drain(const char* stage) {
        for (;;) {
            // 1 means a block is ready, 0 that more input is needed, which is the normal way out.
            int ready = vorbis_analysis_blockout(&dsp_, &block_);
            if (ready < 0) return failure(stage, ready);
            if (ready == 0) return {};
            // No packet is taken here: the block goes through the bitrate manager, which hands
            // packets out below.
            if (int err = vorbis_analysis(&block_, nullptr); err != 0) return failure(stage, err);
            if (int err = vorbis_bitrate_addblock(&block_); err != 0) return failure(stage, err);
            ogg_packet packet;
            // A block need not give exactly one packet, so this asks until none is left before
            // fetching the next block.
            for (;;) {
                int got = vorbis_bitrate_flushpacket(&dsp_, &packet);
                if (got < 0) return failure(stage, got);
                if (got == 0) break;
                ogg_stream_packetin(&stream_, &packet);
                ogg_page page;
                while (ogg_stream_pageout(&stream_, &page) != 0) append(page);
            }
        }
    }

    OutFile& file_;
    vorbis_info info_{};
    vorbis_comment comment_{};
    vorbis_dsp_state dsp_{};
    vorbis_block block_{};
    ogg_stream_state stream_{};
    bool started_ = false;
};

}  // namespace

Result<std::unique_ptr<SampleSink>> vorbis_sink(OutFile& file, std::uint32_t rate, float quality) {
    auto sink = std::make_unique<VorbisSink>(file);
    // A failed open returns here, and the sink's destructor releases what was set up so far.
    ZUNT_CHECK(sink->open(rate, quality));
    return sink;
}

}  // namespace zunt::daw
