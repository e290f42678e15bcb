// Audio file writing: the choice of format, the part file and its rename, the buffered output and
// the WAV writer. FLAC and Ogg Vorbis are in flac_sink.cpp and vorbis_sink.cpp.

#include "zunt/daw/audio_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "ascii_case.hpp"
#include "audio_sinks.hpp"
#include "io_error.hpp"
#include "zunt/common/fd.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::daw {

namespace {

// The length is compared first because `size() - tail.size()` would wrap around for a short text
// and make `substr` throw.
bool ends_with_ascii_icase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && ascii_iequal(text.substr(text.size() - tail.size()), tail);
}

// Shifts rather than copies, so the low byte comes first on any host, as WAV demands.
void put_u16(std::uint8_t* at, std::uint16_t v) {
    at[0] = std::uint8_t(v);
    at[1] = std::uint8_t(v >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(v >> (8 * i));
}

// The 44 bytes before the samples: `bytes` per sample (4 is IEEE float, else integer PCM).
std::array<std::uint8_t, 44> wav_header(std::uint16_t channels, std::uint32_t rate,
                                        std::uint32_t bytes, std::uint32_t data) {
    std::array<std::uint8_t, 44> h{};
    std::memcpy(&h[0], "RIFF", 4);
    // RIFF counts what follows its own size field: 44 - 8 = 36 bytes of header, then the samples.
    put_u32(&h[4], 36 + data);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put_u32(&h[16], 16);
    // Format tag 3 is IEEE float and 1 is integer PCM.
    put_u16(&h[20], bytes == 4 ? 3 : 1);
    put_u16(&h[22], channels);
    put_u32(&h[24], rate);
    // Bytes per second, multiplied in 64 bits and then cut to the field. For 24-bit stereo at 48
    // kHz it is 48000 * 2 * 3 = 288,000, and the frame size in the next field is 6.
    put_u32(&h[28], std::uint32_t(std::uint64_t(rate) * channels * bytes));
    put_u16(&h[32], std::uint16_t(channels * bytes));
    put_u16(&h[34], std::uint16_t(8 * bytes));
    std::memcpy(&h[36], "data", 4);
    put_u32(&h[40], data);
    return h;
}

// RIFF sizes are 32-bit: the data may hold at most this many bytes beside the 36 of the headers.
constexpr std::uint64_t kWavDataLimit = 0xFFFFFFFFull - 36;

// The size of the data is known only at the end, so the header goes out first with a size of 0 and
// `finish` writes it again in place. That needs a file that can be written at an offset. The sink
// borrows the OutFile, which must outlive it.
class WavSink final : public SampleSink {
  public:
    // A depth other than 24 or 32 is written as 16-bit.
    WavSink(OutFile& file, std::uint32_t rate, std::uint16_t bit_depth)
        : file_(file),
          bytes_(bit_depth == 24   ? 3
                 : bit_depth == 32 ? 4
                                   : 2),
          rate_(rate) {
        std::array<std::uint8_t, 44> header = header_bytes(0);
        // The result can be ignored: OutFile remembers its first error, and the next append or
        // flush reports it.
        file_.append(header.data(), header.size());
    }

    Result<void> write(std::span<const float> samples) override {
        // Checked for the whole span before a byte goes out, so `data_` stays within 32 bits and
        // the cast in `finish` can't cut it.
        if (data_ + samples.size() * bytes_ > kWavDataLimit) return fail("wav: data over 4 GiB");
        // Room for 4,096 samples at the widest, 4 bytes each. Narrower depths fill only the front,
        // hence `n * bytes_` below.
        std::uint8_t out[4 * 4096];
        for (std::size_t at = 0; at < samples.size(); at += 4096) {
            std::size_t n = std::min<std::size_t>(4096, samples.size() - at);
            encode(samples.subspan(at, n), out);
            if (!file_.append(out, n * bytes_)) return fail(file_.error_text());
        }
        data_ += samples.size() * bytes_;
        return {};
    }

    Result<void> finish() override {
        std::array<std::uint8_t, 44> header = header_bytes(std::uint32_t(data_));
        if (!file_.write_at(0, header.data(), header.size())) return fail(file_.error_text());
        return {};
    }

  private:
    void encode(std::span<const float> in, std::uint8_t* out) const {
        if (bytes_ == 4) {
            // Floats are copied bit for bit, so values beyond 1 stay as they are; the integer
            // depths go through `pcm_sample`.
            std::memcpy(out, in.data(), in.size() * 4);  // little-endian hosts only
        } else if (bytes_ == 3) {
            for (float x : in) {
                // As unsigned, a negative sample is its two's complement, and the low three bytes
                // are the 24-bit value: -1 gives FF FF FF.
                std::uint32_t v = std::uint32_t(pcm_sample(x, kScale24));
                *out++ = std::uint8_t(v);
                *out++ = std::uint8_t(v >> 8);
                *out++ = std::uint8_t(v >> 16);
            }
        } else {
            for (float x : in) {
                put_u16(out, std::uint16_t(std::int16_t(pcm_sample(x, kScale16))));
                out += 2;
            }
        }
    }

    std::array<std::uint8_t, 44> header_bytes(std::uint32_t data) const {
        // Sinks take interleaved stereo, so the channel count is fixed at 2.
        return wav_header(2, rate_, bytes_, data);
    }

    OutFile& file_;
    std::uint64_t data_ = 0;
    std::uint32_t bytes_;  // per sample
    std::uint32_t rate_;
};

// The text a failure of the file at `path` is reported with in each format.
std::string file_failure(AudioFormat format, const std::string& path, const std::string& text) {
    const std::string named = io_error_with_context(path, text);
    return format == AudioFormat::Flac ? "flac write: " + named : named;
}

// Samples asked of a source at a time: an offline render takes as much as it is given room for, and
// its pool's threads wait for each other once per read.
constexpr std::size_t kPieceSamples = 131072;

// Pulls pieces from the source until it returns 0 and hands each to the sink for the format. The
// first error from source, sink or file ends it; cleaning up the target is left to the caller.
Result<void> encode_into(OutFile& file, AudioSource& source, std::uint32_t rate, float quality,
                         AudioFormat format, std::uint16_t bit_depth) {
    std::unique_ptr<SampleSink> sink;
    if (format == AudioFormat::Wav) {
        sink = wav_sink(file, rate, bit_depth);
    } else {
        ZUNT_TRY(made, format == AudioFormat::Flac ? flac_sink(file, rate, bit_depth)
                                                   : vorbis_sink(file, rate, quality));
        sink = std::move(made);
    }
    std::vector<float> piece(kPieceSamples);
    for (;;) {
        ZUNT_TRY(count, source.read(piece));
        if (count == 0) break;
        // Clears the lowest bit of the count so that the sink gets whole stereo frames: 5 samples
        // become 4.
        ZUNT_CHECK(sink->write(std::span<const float>(piece).first(count & ~std::size_t{1})));
    }
    ZUNT_CHECK(sink->finish());
    // Comes after `finish`, which may itself append. Without it the last bytes would still be in
    // the buffer and a failed write would go unnoticed.
    if (!file.flush()) return fail(file.error_text());
    return {};
}

}  // namespace

// Collects small writes and passes them on in order. After the first error it refuses everything,
// so a caller may check late without losing the failure.
bool OutFile::append(const void* data, std::size_t size) {
    if (errno_ != 0) return false;
    auto bytes = static_cast<const std::uint8_t*>(data);
    if (buffer_.size() + size > kBufferBytes && !flush()) return false;
    if (size >= kBufferBytes) {
        // The buffer is empty here: with anything in it, a block this large would have gone over
        // the limit and caused the flush above. Assigning therefore drops nothing.
        buffer_.assign(bytes, bytes + size);
        return flush();
    }
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    return true;
}

bool OutFile::flush() {
    if (errno_ != 0) return false;
    std::size_t done = 0;
    // `write` may take only part of the buffer, so the loop goes on from `done`. An interrupted
    // call is repeated, and a return of 0 counts as an I/O error, since looping on it might never
    // end.
    while (done < buffer_.size()) {
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            errno_ = n < 0 ? errno : EIO;
            return false;
        }
        done += std::size_t(n);
    }
    // Counted only once the whole buffer is out. After a failure the buffer stays, but the stored
    // error stops it from being sent twice.
    written_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool OutFile::write_at(std::uint64_t offset, const void* data, std::size_t size) {
    // Buffered bytes go first, so a patch can't be overwritten later by older data that was still
    // waiting.
    if (!flush()) return false;
    // `pwrite` leaves the file position alone, so later appends still go to the end. A short count
    // is treated as a failure.
    if (::pwrite(fd_, data, size, off_t(offset)) != ssize_t(size)) {
        errno_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

std::string OutFile::error_text() const {
    // Falls back to a general I/O error so that the text never reports success.
    return os_error_text(errno_ != 0 ? errno_ : EIO);
}

std::unique_ptr<SampleSink> wav_sink(OutFile& file, std::uint32_t rate, std::uint16_t bit_depth) {
    return std::make_unique<WavSink>(file, rate, bit_depth);
}

// An unknown name isn't an error: it gives WAV.
AudioFormat audio_format_named(std::string_view format) {
    if (ascii_iequal(format, "flac")) return AudioFormat::Flac;
    if (ascii_iequal(format, "ogg")) return AudioFormat::Ogg;
    return AudioFormat::Wav;
}

AudioFormat audio_format_for(std::string_view format, std::string_view path) {
    // A named format wins over the extension: "wav" with a path ending in ".flac" gives WAV.
    if (!format.empty()) return audio_format_named(format);
    if (ends_with_ascii_icase(path, ".flac")) return AudioFormat::Flac;
    if (ends_with_ascii_icase(path, ".ogg")) return AudioFormat::Ogg;
    return AudioFormat::Wav;
}

std::uint32_t sample_rate_bits(float rate) {
    // Written as a negation so that NaN, for which every comparison is false, also gives 0.
    if (!(rate > 0)) return 0;
    // Converting a float of 2^32 or more to 32 bits is undefined, so it is capped first. Below
    // that the fraction is dropped: 44100.7 gives 44100.
    if (rate >= 4294967296.0f) return 0xFFFFFFFFu;
    return std::uint32_t(rate);
}

Result<std::size_t> BufferSource::read(std::span<float> out) {
    // A lone last sample is never delivered: from 7 samples, 6 are read and then the count is 0,
    // which ends the reader's loop.
    std::size_t left = (samples_.size() & ~std::size_t{1}) - pos_;
    std::size_t n = std::min(left, out.size() & ~std::size_t{1});
    std::copy_n(samples_.begin() + std::ptrdiff_t(pos_), n, out.begin());
    pos_ += n;
    return n;
}

// Writes to a part file beside the target and renames it when complete, so a failed run leaves an
// earlier file at `path` untouched.
Result<void> encode_audio_file(const std::string& path, AudioSource& source,
                               std::uint32_t sample_rate, float quality, std::string_view format,
                               std::uint16_t bit_depth) {
    AudioFormat kind = audio_format_named(format);
    struct stat st {};
    // A device or pipe that already exists is written directly, because a rename would replace it
    // with a regular file. A path that doesn't exist yet takes the part file route.
    bool in_place = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    std::string target = in_place ? path : path + ".part";
    // a part file never follows a link: writing through one would land outside the folder
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (in_place ? 0 : O_NOFOLLOW);
    // O_TRUNC empties a part file left from an earlier run, so no old bytes can trail the new
    // ones.
    Fd fd(::open(target.c_str(), flags, 0666));
    if (!fd.ok()) return fail(file_failure(kind, path, os_error_text(errno)));
    OutFile file(fd.get());
    Result<void> done = encode_into(file, source, sample_rate, quality, kind, bit_depth);
    // A failure while the file's writes were failing is the file's, whichever stage saw it.
    if (!done && file.failed()) done = fail(file_failure(kind, path, file.error_text()));
    // The part file is in the target's own folder, so the rename stays on one file system and
    // swaps the whole file in at once.
    if (done && !in_place && ::rename(target.c_str(), path.c_str()) != 0)
        done = fail(file_failure(kind, path, os_error_text(errno)));
    // Also covers a failed rename. A target written in place is left alone, since it isn't ours to
    // delete.
    if (!done && !in_place) ::unlink(target.c_str());
    return done;
}

// Here the length is known beforehand, so the header is right the first time and nothing is
// patched. The descriptor may therefore be one that can't seek, such as a pipe.
Result<void> write_wav_mono16(int fd, std::span<const std::int16_t> frames, std::uint32_t rate) {
    // Widened to 64 bits so that the limit is tested on the true size before the header narrows
    // it.
    const std::uint64_t data = std::uint64_t(frames.size()) * 2;
    if (data > kWavDataLimit) return fail("wav: data over 4 GiB");
    OutFile file(fd);
    std::array<std::uint8_t, 44> header = wav_header(1, rate, 2, std::uint32_t(data));
    file.append(header.data(), header.size());
    std::uint8_t out[2 * 4096];
    for (std::size_t at = 0; at < frames.size(); at += 4096) {
        const std::size_t n = std::min<std::size_t>(4096, frames.size() - at);
        for (std::size_t i = 0; i < n; ++i) put_u16(out + 2 * i, std::uint16_t(frames[at + i]));
        if (!file.append(out, n * 2)) return fail(file.error_text());
    }
    if (!file.flush()) return fail(file.error_text());
    return {};
}

Result<std::string> write_audio_file(const AudioFileSettings& settings, AudioSource& source,
                                     const std::string& path) {
    // Opening a file doesn't create its folders, so they have to exist before the part file is
    // opened.
    make_folders_above(path);
    ZUNT_CHECK(encode_audio_file(path, source, sample_rate_bits(settings.sample_rate),
                                 settings.quality, settings.format, settings.bit_depth));
    return path;
}

Result<std::string> write_audio_file(const AudioFileSettings& settings,
                                     std::span<const float> samples, const std::string& path) {
    // Plays the caller's samples as a source, so both overloads share one path through the
    // encoder.
    BufferSource source(samples);
    return write_audio_file(settings, source, path);
}

}  // namespace zunt::daw
