// FLAC through libFLAC's stream encoder: 2 channels, 16 or 24 bits, blocks of 4,096 frames at
// compression level 5. The encoder writes through our buffered file; it seeks back at the end to
// complete the stream information (sample count, checksum) when the file can seek.

#include <FLAC/stream_encoder.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "audio_sinks.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::daw {

namespace {

// Also sizes the conversion buffer: 4,096 frames of 2 channels are 8,192 samples.
constexpr unsigned kBlockFrames = 4096;

// The library's own name of an initialisation status. Its table of them is data, which the
// program's lazy binding of libFLAC cannot reach, so the names are spelled here.
const char* flac_init_status_name(FLAC__StreamEncoderInitStatus status) {
    switch (status) {
// Joins the short name to the enumerator and to its text, so OK yields
// "FLAC__STREAM_ENCODER_INIT_STATUS_OK".
#define ZUNT_FLAC_INIT_STATUS(name)                                                   \
    case FLAC__STREAM_ENCODER_INIT_STATUS_##name: return "FLAC__STREAM_ENCODER_INIT_" \
                                                         "STATUS_" #name;
        ZUNT_FLAC_INIT_STATUS(OK)
        ZUNT_FLAC_INIT_STATUS(ENCODER_ERROR)
        ZUNT_FLAC_INIT_STATUS(UNSUPPORTED_CONTAINER)
        ZUNT_FLAC_INIT_STATUS(INVALID_CALLBACKS)
        ZUNT_FLAC_INIT_STATUS(INVALID_NUMBER_OF_CHANNELS)
        ZUNT_FLAC_INIT_STATUS(INVALID_BITS_PER_SAMPLE)
        ZUNT_FLAC_INIT_STATUS(INVALID_SAMPLE_RATE)
        ZUNT_FLAC_INIT_STATUS(INVALID_BLOCK_SIZE)
        ZUNT_FLAC_INIT_STATUS(INVALID_MAX_LPC_ORDER)
        ZUNT_FLAC_INIT_STATUS(INVALID_QLP_COEFF_PRECISION)
        ZUNT_FLAC_INIT_STATUS(BLOCK_SIZE_TOO_SMALL_FOR_LPC_ORDER)
        ZUNT_FLAC_INIT_STATUS(NOT_STREAMABLE)
        ZUNT_FLAC_INIT_STATUS(INVALID_METADATA)
        ZUNT_FLAC_INIT_STATUS(ALREADY_INITIALIZED)
#undef ZUNT_FLAC_INIT_STATUS
    }
    // Reached for a value outside the cases above.
    return "FLAC__STREAM_ENCODER_INIT_STATUS_UNKNOWN";
}

// Calls go open, then write as often as needed, then finish. The encoder keeps this object's
// address for its callbacks, so the sink must not be copied or moved, and the file must outlive
// it.
class FlacSink final : public SampleSink {
  public:
    FlacSink(OutFile& file, bool wide) : file_(file), wide_(wide) {}
    ~FlacSink() override {
        if (encoder_ != nullptr) FLAC__stream_encoder_delete(encoder_);
    }
    FlacSink(const FlacSink&) = delete;
    FlacSink& operator=(const FlacSink&) = delete;

    Result<void> open(std::uint32_t rate) {
        encoder_ = FLAC__stream_encoder_new();
        if (encoder_ == nullptr) return fail("flac encode: out of memory");
        FLAC__stream_encoder_set_channels(encoder_, 2);
        // The encoder accepts settings only before it is initialised, so they all come ahead of
        // the init call. The width here must agree with the scale chosen in write.
        FLAC__stream_encoder_set_bits_per_sample(encoder_, wide_ ? 24 : 16);
        FLAC__stream_encoder_set_sample_rate(encoder_, rate);
        FLAC__stream_encoder_set_compression_level(encoder_, 5);
        FLAC__stream_encoder_set_blocksize(encoder_, kBlockFrames);
        // The null argument is the metadata callback, not needed because the encoder can seek back
        // and rewrite the stream information itself. The header goes out during this call, so
        // on_write can already fail here.
        FLAC__StreamEncoderInitStatus status = FLAC__stream_encoder_init_stream(
            encoder_, &FlacSink::on_write, &FlacSink::on_seek, &FlacSink::on_tell, nullptr, this);
        // This status only says that the reason is in the encoder's state, which failure() reads.
        if (status == FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR) return failure();
        if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
            return fail(std::string("flac encode: ") + flac_init_status_name(status));
        return {};
    }

    // Takes interleaved left and right samples, so the span should hold an even count. For
    // example, 10,000 samples go in as 8,192 (4,096 frames) and then 1,808 (904 frames). An empty
    // span succeeds without calling the encoder.
    Result<void> write(std::span<const float> samples) override {
        float scale = wide_ ? kScale24 : kScale16;
        for (std::size_t at = 0; at < samples.size(); at += kChunk) {
            std::size_t n = std::min(kChunk, samples.size() - at);
            for (std::size_t i = 0; i < n; ++i) ints_[i] = pcm_sample(samples[at + i], scale);
            if (!FLAC__stream_encoder_process_interleaved(encoder_, ints_, unsigned(n / 2)))
                return failure();
        }
        return {};
    }

    // Encodes the last, possibly short block and then completes the header through on_seek and
    // on_write. It does not flush file_ itself.
    Result<void> finish() override {
        if (!FLAC__stream_encoder_finish(encoder_)) return failure();
        return {};
    }

  private:
    static constexpr std::size_t kChunk = 2 * kBlockFrames;

    // After a failed write the encoder's state would only name a callback error, so the file's own
    // error text is preferred.
    Result<void> failure() const {
        if (write_failed_) return fail("flac write: " + file_.error_text());
        return fail(std::string("flac encode: ") +
                    FLAC__stream_encoder_get_resolved_state_string(encoder_));
    }

    static FLAC__StreamEncoderWriteStatus on_write(const FLAC__StreamEncoder*,
                                                   const FLAC__byte buffer[], size_t bytes,
                                                   uint32_t, uint32_t, void* data) {
        auto* self = static_cast<FlacSink*>(data);
        if (self->file_.append(buffer, bytes)) return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
        self->write_failed_ = true;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }

    static FLAC__StreamEncoderSeekStatus on_seek(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                                 void* data) {
        auto* self = static_cast<FlacSink*>(data);
        // Buffered bytes belong at the old offset, so they must reach the file before the
        // descriptor moves.
        if (!self->file_.flush()) {
            self->write_failed_ = true;
            return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
        }
        // A pipe gives ESPIPE; answering "unsupported" lets the encoder finish with the header
        // left as first written, while other errors make it fail.
        if (::lseek(self->file_.fd(), off_t(offset), SEEK_SET) < 0)
            return errno == ESPIPE ? FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED
                                   : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
        // The seek went past the file object, so it is told the new offset; on_tell reports the
        // position it keeps.
        self->file_.moved_to(offset);
        return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
    }

    static FLAC__StreamEncoderTellStatus on_tell(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                                 void* data) {
        *offset = static_cast<FlacSink*>(data)->file_.position();
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

    OutFile& file_;
    FLAC__StreamEncoder* encoder_ = nullptr;
    // Holds one chunk of converted samples, so write needs no allocation of its own.
    FLAC__int32 ints_[kChunk];
    bool wide_;
    bool write_failed_ = false;
};

}  // namespace

Result<std::unique_ptr<SampleSink>> flac_sink(OutFile& file, std::uint32_t rate,
                                              std::uint16_t bit_depth) {
    // Depths of 24 and above give 24 bits and anything lower gives 16, so a request for 32 is
    // written as 24.
    auto sink = std::make_unique<FlacSink>(file, bit_depth >= 24);
    ZUNT_CHECK(sink->open(rate));
    return sink;
}

}  // namespace zunt::daw
