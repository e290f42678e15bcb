// The background track's WAV reader, and installing its result as the looping track.
#include "zunt/audio/wav.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "engine_testing.hpp"
#include "zunt/audio/sources.hpp"
#include "zunt/audio/test_wav.hpp"
#include "zunt/common/audio_limit.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::audio {
namespace {

using test::Bytes;
using test::put32;
using test::put_chunk;
using test::put_tag;
using test::samples16;
using test::Wav;

// Gives each test a directory of its own to put files in.
class WavFiles : public TempDirTest {
  protected:
    // Returns the full path, ready for the loader. Writing the same name again replaces the file,
    // which lets the case loops reuse one name.
    std::string write(const std::string& name, const Bytes& bytes) {
        const std::string p = path(name);
        test::write_bytes(p, bytes);
        return p;
    }
};

// Goes through real files, so opening, header parsing and decoding are tested together.
TEST_F(WavFiles, ReadsEveryWidthAsInterleavedStereo) {
    Bytes f32;
    for (float v : {0.25f, -0.5f}) put32(f32, std::bit_cast<std::uint32_t>(v));
    Bytes list;
    put_chunk(list, "LIST", Bytes(5, 'x'));  // odd size: a pad byte follows
    struct Case {
        const char* what;
        Wav wav;
        // Left and right alternate, so a mono sample appears twice.
        std::vector<float> want;
    };
    // The expected values follow from the bytes: in the 32-bit case 00 00 00 40 is 2^30, and
    // divided by 2^31 that is 0.5. In the six-channel case the second frame starts at sample 7, so
    // 7 and 8 follow 1 and 2.
    const Case cases[] = {
        {"8-bit mono",
         {.channels = 1, .bits = 8, .data = {0, 128, 255}},
         {-1, -1, 0, 0, 0.9921875f, 0.9921875f}},
        {"16-bit stereo",
         {.channels = 2, .data = samples16({-32768, 32767})},
         {-1, 0.999969482421875f}},
        {"24-bit mono",
         {.bits = 24, .data = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}},
         {-1, -1, 8388607.0f / 8388608.0f, 8388607.0f / 8388608.0f}},
        {"32-bit stereo",
         {.channels = 2, .bits = 32, .data = {0, 0, 0, 0x80, 0, 0, 0, 0x40}},
         {-1, 0.5f}},
        {"32-bit float stereo", {.tag = 3, .channels = 2, .bits = 32, .data = f32}, {0.25f, -0.5f}},
        {"extensible 16-bit",
         {.channels = 2, .data = samples16({16384, -16384}), .extensible = true},
         {0.5f, -0.5f}},
        {"six channels keep the first two",
         {.channels = 6, .data = samples16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
         {1 / 32768.0f, 2 / 32768.0f, 7 / 32768.0f, 8 / 32768.0f}},
        {"other chunks are skipped",
         {.data = samples16({16384}), .before_data = list},
         {0.5f, 0.5f}},
        {"one frame", {.data = samples16({16384})}, {0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        auto got = load_wav_stereo(write("t.wav", c.wav.bytes()));
        ASSERT_TRUE(got) << c.what << ": " << got.error();
        // Exact comparison is sound here: the divisors are powers of two and these values fit a
        // float without rounding.
        EXPECT_EQ(got->samples, c.want) << c.what;
        EXPECT_EQ(got->rate, 8000u) << c.what;
    }
}

// Compares the whole message, so a file refused for a different reason than the intended one fails
// the test.
TEST_F(WavFiles, RefusesWhatItCannotRead) {
    Wav good{.data = samples16({1, 2})};
    Bytes not_wave = good.bytes();
    // Offset 8 is the form type, after the RIFF tag and the size; the rest of the file stays
    // valid.
    std::memcpy(not_wave.data() + 8, "AVI ", 4);
    // Put together by hand because Wav::bytes() places the fmt chunk ahead of the data.
    Bytes data_first;
    put_tag(data_first, "RIFF");
    put32(data_first, 16);
    put_tag(data_first, "WAVE");
    put_chunk(data_first, "data", samples16({1}));
    Bytes truncated = good.bytes();
    // The header still states 4 data bytes but 3 remain: the first frame decodes and the second
    // comes up short.
    truncated.pop_back();
    struct Case {
        const char* what;
        Bytes bytes;
        const char* error;
    };
    // The cases with a bad format leave the data empty, since the fmt chunk is judged before the
    // data chunk is reached.
    const Case cases[] = {
        {"empty", {}, "not a RIFF/WAVE file"},
        {"not WAVE", not_wave, "not a RIFF/WAVE file"},
        {"data before fmt", data_first, "data chunk before the fmt chunk"},
        {"12-bit", Wav{.bits = 12}.bytes(), "unsupported sample format (tag 1, 12 bits)"},
        {"64-bit float", Wav{.tag = 3, .bits = 64}.bytes(),
         "unsupported sample format (tag 3, 64 bits)"},
        {"a-law", Wav{.tag = 6, .bits = 8}.bytes(), "unsupported sample format (tag 6, 8 bits)"},
        {"no channels", Wav{.channels = 0}.bytes(), "no channels"},
        {"0 Hz", Wav{.rate = 0}.bytes(), "unsupported sample rate (0 Hz)"},
        {"4 GHz", Wav{.rate = 4000000000}.bytes(), "unsupported sample rate (4000000000 Hz)"},
        {"past 2^20 Hz", Wav{.rate = 1048577}.bytes(), "unsupported sample rate (1048577 Hz)"},
        {"half a frame", Wav{.channels = 2, .data = samples16({1})}.bytes(),
         "data length is not a whole number of frames"},
        {"truncated data", truncated, "truncated data chunk"},
    };
    for (const Case& c : cases) {
        auto got = load_wav_stereo(write("bad.wav", c.bytes));
        ASSERT_FALSE(got) << c.what;
        EXPECT_EQ(got.error(), c.error) << c.what;
    }
    // These two pin the system's own wording and errno values, ENOENT as 2 and EISDIR as 21.
    EXPECT_EQ(load_wav_stereo(path("missing.wav")).error(),
              "No such file or directory (os error 2)");
    EXPECT_EQ(load_wav_stereo(dir_.string()).error(), "Is a directory (os error 21)");
}

// A sparse file of 8-bit mono holds more frames than any decode may give: refused from its
// header, before a sample is read.
TEST_F(WavFiles, RefusesMoreFramesThanTheBound) {
    Bytes head = Wav{.bits = 8}.bytes();
    // One byte a frame in 8-bit mono, so this byte count is also the frame count, two past the
    // bound.
    const std::uint32_t size = static_cast<std::uint32_t>(kMaxDecodedFrames) + 2;
    // The RIFF header takes 12 bytes and the plain fmt chunk 8 + 16, which puts the data tag at 36
    // and its size at 40. The check guards the patch below against a change in the helper's
    // layout.
    ASSERT_EQ(std::memcmp(head.data() + 36, "data", 4), 0);
    for (int i = 0; i < 4; ++i) head[40 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    const std::string p = write("long.wav", head);
    // Extends the file to the length its header states, so it cannot be refused as truncated.
    ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(head.size() + size)), 0);
    EXPECT_EQ(load_wav_stereo(p).error(), decoded_frames_error());
}

TEST_F(WavFiles, ANewTrackRestartsAFailedLoadKeepsTheOldOne) {
    SharedEngine se(engine_testing::kRate);
    const std::string first = write("a.wav", Wav{.data = samples16({100, 200, 300})}.bytes());
    const std::string second = write("b.wav", Wav{.data = samples16({400, 500})}.bytes());
    ASSERT_TRUE(audio_bgm(se, first, 0.25f));
    // Moves the track off its start; otherwise a kept position and a restarted one would look the
    // same below.
    engine_testing::mix(se, 3);
    EXPECT_FALSE(audio_bgm(se, path("missing.wav"), 1.0f));
    se.with([](AudioEngine& e) {
        ASSERT_TRUE(e.background);
        // Three mono samples became three stereo frames, six floats. Length, position and gain
        // together show that the failed load, which asked for gain 1, changed nothing.
        EXPECT_EQ(e.background->samples.size(), 6u);
        EXPECT_NE(e.background->position, 0.0);
        EXPECT_EQ(e.background->gain, 0.25f);
    });
    ASSERT_TRUE(audio_bgm(se, second, 0.5f));
    se.with([](AudioEngine& e) {
        // Two frames now, and the position is back at 0 although the former track had been
        // playing.
        EXPECT_EQ(e.background->samples.size(), 4u);
        EXPECT_EQ(e.background->position, 0.0);
        EXPECT_EQ(e.background->rate, 8000u);
    });
    audio_bgm_volume(se, 2.5f);
    // A gain above 1 is stored as given, not clamped.
    se.with([](AudioEngine& e) { EXPECT_EQ(e.background->gain, 2.5f); });
}

}  // namespace
}  // namespace zunt::audio
