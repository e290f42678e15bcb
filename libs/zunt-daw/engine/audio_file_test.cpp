/*
 * Writes short sounds through write_audio_file and judges the result twice: by reading header
 * fields and samples straight from the bytes, and by handing the file to sox, flac or ogginfo
 * where they are installed. Samples outside full scale, NaN, odd rates and odd bit depths go in to
 * pin down how values are clamped and cut. EndlessSource drives the failure cases, since it never
 * runs dry and can be told to fail midway; those tests then check the error text and that nothing
 * is left on disk.
 */
#include "zunt/daw/audio_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector rather than an error, so callers check the
// size before they index into it.
Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// Reads little-endian, and needs four bytes from `at` on. The top byte is widened to unsigned
// before its shift because a promoted int would push a value of 128 or more into the sign bit.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// A program's standard output and its exit status ("" and -1 when it cannot run).
std::pair<std::string, int> run(const std::string& command) {
    // Standard error is joined to the output so that a failed expectation can print what the tool
    // complained about.
    std::FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return {"", -1};
    std::string out;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // A program ended by a signal has no exit code and yields -1, which no check for 0 can mistake
    // for success.
    int status = pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The shell's own lookup exits with 0 when the program is found. Tests use this to leave out the
// checks whose tool is not installed.
bool have(const char* program) {
    return run(std::string("command -v ") + program + " >/dev/null").second == 0;
}

TEST(AudioFileNames, FormatsAndRates) {
    struct FormatCase {
        const char* format;
        const char* path;
        AudioFormat want;
    };
    // A format given by name beats the path's ending, and case is ignored in both. An unknown name
    // such as "mp3" means WAV even when the path ends in .ogg; a path without a dot has no ending,
    // and of several endings the last counts.
    const FormatCase formats[] = {
        {"", "a.ogg", AudioFormat::Ogg},     {"", "a.OGG", AudioFormat::Ogg},
        {"", "a.Flac", AudioFormat::Flac},   {"", "a.wav", AudioFormat::Wav},
        {"", "ogg", AudioFormat::Wav},       {"FLAC", "a.ogg", AudioFormat::Flac},
        {"OGG", "a.wav", AudioFormat::Ogg},  {"mp3", "a.ogg", AudioFormat::Wav},
        {"", "a.ogg.wav", AudioFormat::Wav},
    };
    for (const FormatCase& c : formats)
        EXPECT_EQ(audio_format_for(c.format, c.path), c.want) << c.format << " " << c.path;

    // Fractions are cut off, negative rates and NaN become 0, and rates too large for 32 bits stop
    // at the largest value, 2^32 - 1.
    const std::pair<float, std::uint32_t> rates[] = {
        {48000.9f, 48000},
        {-1.0f, 0},
        {std::nanf(""), 0},
        {1e12f, 4294967295u},
        {std::numeric_limits<float>::infinity(), 4294967295u}};
    for (auto [rate, want] : rates) EXPECT_EQ(sample_rate_bits(rate), want) << rate;
}

using AudioFiles = TempDirTest;

// Three stereo frames: one beyond full scale on both sides, one whose scaled values have a
// fraction, and one with NaN next to silence.
const std::vector<float> kEdgeSamples = {1.5f, -1.5f, 0.5f, -0.25f, std::nanf(""), 0.0f};

TEST_F(AudioFiles, WavSamplesClampedAndTruncated) {
    struct Case {
        std::uint16_t bits;
        std::uint16_t tag, width;        // format tag and bits in the file
        std::vector<std::int32_t> want;  // integers; float WAV compares the floats
    };
    // Integers are scaled by the largest positive value and cut toward zero: 0.5 * 32767 = 16383.5
    // gives 16383, and -0.25 * 32767 = -8191.75 gives -8191. NaN becomes 0. A depth of 20 is
    // written as 16 bits, and 32 as float with the samples unchanged, so that row lists no
    // integers.
    const Case cases[] = {
        {16, 1, 16, {32767, -32767, 16383, -8191, 0, 0}},
        {20, 1, 16, {32767, -32767, 16383, -8191, 0, 0}},
        {24, 1, 24, {8388607, -8388607, 4194303, -2097151, 0, 0}},
        {32, 3, 32, {}},
    };
    for (const Case& c : cases) {
        std::string path = this->path("w.wav");
        // The half hertz checks that the header gets the truncated rate, 44100.
        AudioFileSettings settings{44100.5f, "wav", c.bits, 0.5f};
        ASSERT_EQ(write_audio_file(settings, kEdgeSamples, path), path);
        Bytes b = read_bytes(path);
        std::uint32_t width = c.width / 8;
        // The header takes 44 bytes and `width` is the bytes per sample, so six samples of 16 bits
        // make a file of 44 + 12 = 56 bytes.
        ASSERT_EQ(b.size(), 44 + kEdgeSamples.size() * width) << c.bits;
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        // The RIFF size leaves out the first eight bytes, which are the tag and the size field
        // itself.
        EXPECT_EQ(u32_at(b, 4), b.size() - 8);
        EXPECT_EQ(b[20] | (b[21] << 8), c.tag);
        EXPECT_EQ(b[22], 2);
        EXPECT_EQ(u32_at(b, 24), 44100u);
        EXPECT_EQ(b[34], c.width);
        EXPECT_EQ(u32_at(b, 40), kEdgeSamples.size() * width);
        for (std::size_t i = 0; i < kEdgeSamples.size(); ++i) {
            const std::uint8_t* at = &b[44 + i * width];
            if (c.tag == 3) {
                float f;
                std::memcpy(&f, at, 4);
                // The bits are compared because NaN is not equal to itself, and because float
                // samples must come through unclamped.
                EXPECT_TRUE(std::memcmp(&f, &kEdgeSamples[i], 4) == 0) << i;  // NaN too
                continue;
            }
            // Three bytes carry no sign for a 32-bit integer, so they are moved up until their top
            // bit is the sign and then shifted back. The bytes 01 00 80 become 0x80000100 and then
            // -8388607.
            std::int32_t v =
                width == 2
                    ? std::int16_t(at[0] | (at[1] << 8))
                    : (std::int32_t(std::uint32_t(at[0] | (at[1] << 8) | (at[2] << 16)) << 8) >> 8);
            EXPECT_EQ(v, c.want[i]) << c.bits << " " << i;
        }
        EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    }
}

// A sweep of a few seconds, stereo, a little over full scale at its loudest.
std::vector<float> tone(std::size_t frames) {
    std::vector<float> s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        // The phase grows with the square of i, so the pitch climbs: at 48 kHz from about 150 Hz
        // to about 1.7 kHz over 100000 frames. The product i * i reaches 10^10 there and needs the
        // 64-bit index.
        float x = 1.1f * std::sin(0.02f * float(i) + 1e-6f * float(i * i));
        s[2 * i] = x;
        s[2 * i + 1] = -0.5f * x;
    }
    return s;
}

TEST_F(AudioFiles, ReadersAcceptEveryFormat) {
    const std::vector<float> audio = tone(100000);
    struct Case {
        const char* name;
        const char* format;
        std::uint16_t bits;
        const char* precision;  // what sox reports
    };
    // sox reports float WAV as 25 bits, and a FLAC asked for at 32 bits holds 24. A null precision
    // skips the sox checks for the lossy files.
    const Case cases[] = {
        {"a.wav", "wav", 16, "16-bit"},   {"b.wav", "wav", 24, "24-bit"},
        {"c.wav", "wav", 32, "25-bit"},   {"d.flac", "flac", 16, "16-bit"},
        {"e.flac", "FLAC", 32, "24-bit"}, {"f.ogg", "ogg", 16, nullptr},
        {"g.ogg", "ogg", 16, nullptr},
    };
    for (const Case& c : cases) {
        // Nothing in this test creates sub/dir, so the write has to make missing parent
        // directories itself.
        std::string path = this->path(std::string("sub/dir/") + c.name);
        std::span<const float> samples = audio;
        if (std::string(c.name) == "g.ogg") samples = {};  // only the headers and the stream's end
        ASSERT_TRUE(write_audio_file({48000, c.format, c.bits, 0.4f}, samples, path)) << c.name;
        if (c.precision != nullptr && have("sox")) {
            auto [info, status] = run("sox --i '" + path + "'");
            EXPECT_EQ(status, 0) << info;
            EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
            EXPECT_NE(info.find("Sample Rate    : 48000"), std::string::npos) << info;
            EXPECT_NE(info.find(std::string("Precision      : ") + c.precision), std::string::npos)
                << info;
            // sox counts samples per channel, so the 200000 floats of the stereo tone show up as
            // 100000.
            EXPECT_NE(info.find("100000 samples"), std::string::npos) << info;
        }
        if (std::string(c.format) != "ogg" && std::string(c.format) != "wav" && have("flac")) {
            // The -t option decodes the whole file without writing it out, so a damaged frame
            // shows in the exit status.
            auto [out, status] = run("flac -t -s '" + path + "'");
            EXPECT_EQ(status, 0) << out;
        }
        if (std::string(c.format) == "ogg" && have("ogginfo")) {
            auto [out, status] = run("ogginfo '" + path + "'");
            EXPECT_NE(out.find("Vorbis headers parsed"), std::string::npos) << out;
            EXPECT_NE(out.find("Logical stream 1 ended"), std::string::npos) << out;
            // libvorbis ends an empty stream on a granule position of 0, which ogginfo frowns on
            if (!samples.empty()) {
                EXPECT_EQ(status, 0) << out;
            }
        }
    }
}

TEST_F(AudioFiles, FlacHoldsTheClampedIntegers) {
    if (!have("flac")) GTEST_SKIP() << "flac is not installed";
    std::string path = this->path("edge.flac");
    ASSERT_TRUE(write_audio_file({48000, "flac", 16, 0.5f}, kEdgeSamples, path));
    // The -s option matters here: run() mixes messages into the output, and any text would be
    // taken for sample bytes.
    auto [out, status] =
        run("flac -d -s -c --force-raw-format --endian=little --sign=signed '" + path + "'");
    ASSERT_EQ(status, 0);
    ASSERT_EQ(out.size(), kEdgeSamples.size() * 2);
    const std::int16_t want[] = {32767, -32767, 16383, -8191, 0, 0};
    for (std::size_t i = 0; i < 6; ++i) {
        std::int16_t v;
        std::memcpy(&v, out.data() + 2 * i, 2);
        EXPECT_EQ(v, want[i]) << i;
    }
}

// The nominal bit rate in a Vorbis identification header (the first page's packet).
std::uint32_t vorbis_nominal(const std::string& path) {
    Bytes b = read_bytes(path);
    // The offset is a 28-byte page header (27 bytes and one segment entry) plus 20 bytes of packet
    // before the field: 7 of packet type and name, 4 of version, 1 of channels, 4 of rate and 4 of
    // maximum bit rate. A file too short to hold the field gives 0.
    return b.size() < 52 ? 0 : u32_at(b, 48);
}

TEST_F(AudioFiles, VorbisQualityClamped) {
    const std::vector<float> audio = tone(1000);
    // Each pair is a quality outside the range and the limit it must act like: 3.0 as 1.0, and
    // -5.0 as -0.1.
    const std::pair<float, float> same[] = {{3.0f, 1.0f}, {-5.0f, -0.1f}};
    for (auto [asked, used] : same) {
        ASSERT_TRUE(write_audio_file({44100, "ogg", 16, asked}, audio, path("a.ogg")));
        ASSERT_TRUE(write_audio_file({44100, "ogg", 16, used}, audio, path("b.ogg")));
        EXPECT_EQ(vorbis_nominal(path("a.ogg")), vorbis_nominal(path("b.ogg"))) << asked;
        // Two files cut short would both read as 0 and compare equal, so 0 is ruled out.
        EXPECT_NE(vorbis_nominal(path("a.ogg")), 0u);
    }
    ASSERT_TRUE(write_audio_file({44100, "ogg", 16, 0.5f}, audio, path("c.ogg")));
    // a.ogg still holds the last round, quality -0.1 in effect. A writer that ignored quality
    // would pass the loop but fail here.
    EXPECT_NE(vorbis_nominal(path("c.ogg")), vorbis_nominal(path("a.ogg")));
}

// Audio without end (noise, which no encoder shrinks much, or zeros), failing after `fail_after`
// samples when that is set.
class EndlessSource final : public AudioSource {
  public:
    explicit EndlessSource(std::uint64_t fail_after = 0, bool noise = true)
        : fail_after_(fail_after), noise_(noise) {}
    // Fills the whole span each time and so never signals an end. The limit counts single samples,
    // not frames, and is tested before filling, so the failure comes on the first call after the
    // total has reached it.
    Result<std::size_t> read(std::span<float> out) override {
        if (fail_after_ != 0 && given_ >= fail_after_) return fail("render cancelled");
        std::fill(out.begin(), out.end(), 0.0f);
        // Without noise the loop runs over an empty span and the zeros stay.
        for (float& x : noise_ ? out : std::span<float>()) {
            // The state wraps modulo 2^32 and starts at 1, so each source gives the same noise.
            state_ = state_ * 1664525u + 1013904223u;
            // The upper 24 bits fit a float exactly and map to -1 up to just below 1.
            x = float(state_ >> 8) / 8388608.0f - 1.0f;
        }
        given_ += out.size();
        return out.size();
    }

  private:
    std::uint64_t fail_after_;
    std::uint64_t given_ = 0;
    std::uint32_t state_ = 1;
    bool noise_;
};

TEST_F(AudioFiles, FailuresLeaveNoFile) {
    std::filesystem::create_directory(path("folder"));
    std::ofstream(path("plain")) << "x";
    std::ofstream(path("keep.wav")) << "old";  // a failed write leaves the file it would replace
    std::filesystem::create_symlink(path("keep.wav"), path("link.wav.part"));  // never followed
    struct Case {
        const char* format;
        std::string path;
        std::string error;
        // Ends the cases that get past opening and encoder setup. The two rows with a rate of 0
        // switch it off, so there the encoder itself must refuse, before it reads an endless
        // source.
        std::uint64_t fail_after = 100000;
        float rate = 48000;
    };
    // FLAC puts its own prefix on write errors, while a failure of the source comes through
    // unchanged in each format.
    const Case cases[] = {
        {"wav", path("folder"), path("folder") + ": Is a directory (os error 21)"},
        {"flac", path("folder"),
         "flac write: " + path("folder") + ": Is a directory (os error 21)"},
        {"ogg", path("folder"), path("folder") + ": Is a directory (os error 21)"},
        {"wav", "/dev/full", "/dev/full: No space left on device (os error 28)"},
        {"flac", "/dev/full", "flac write: /dev/full: No space left on device (os error 28)"},
        {"ogg", "/dev/full", "/dev/full: No space left on device (os error 28)"},
        {"wav", path("plain/a.wav"), path("plain/a.wav") + ": Not a directory (os error 20)"},
        {"ogg", path("cut.ogg"), "render cancelled"},
        {"wav", path("keep.wav"), "render cancelled"},
        {"wav", path("link.wav"),
         path("link.wav") + ": Too many levels of symbolic links (os error 40)"},
        {"flac", path("cut.flac"), "render cancelled"},
        {"flac", path("zero.flac"),
         "flac encode: FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_SAMPLE_RATE", 0, 0},
        {"ogg", path("zero.ogg"), "vorbis init error -131", 0, 0},
    };
    for (const Case& c : cases) {
        EndlessSource source(c.fail_after);
        auto r = write_audio_file({c.rate, c.format, 16, 0.5f}, source, c.path);
        ASSERT_FALSE(r.has_value()) << c.path;
        EXPECT_EQ(r.error(), c.error) << c.format << " " << c.path;
    }
    // Only what the test made itself is left.
    std::vector<std::string> left;
    // The search goes into subfolders, so a leftover inside "folder" would show too. The names are
    // sorted because directory order is not fixed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"folder", "keep.wav", "link.wav.part", "plain"}));
    EXPECT_EQ(read_bytes(path("keep.wav")), (Bytes{'o', 'l', 'd'}));
    // This path lies outside the test directory, so the listing above could not catch it.
    EXPECT_FALSE(std::filesystem::exists("/dev/full.part"));
}

TEST(AudioFileLimits, FloatWavPastFourGiB) {
    // 2^30 float samples fill 4 GiB: the write stops before the sizes would wrap.
    EndlessSource source(0, false);
    // The sample data would reach 2^30 * 4 = 2^32 bytes, one more than a 32-bit size field can
    // hold. Writing to /dev/null keeps the disk out of it.
    auto r = encode_audio_file("/dev/null", source, 48000, 0.5f, "wav", 32);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "wav: data over 4 GiB");
}

}  // namespace
}  // namespace zunt::daw
