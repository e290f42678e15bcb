// The ALSA layer on devices made by the test's own ALSA configuration: none at all, the null
// device and a file device that captures what was played.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/alsa_config_override.hpp"
#include "platform/audio/audio_device.hpp"

namespace zunt::platform {
namespace {

// Plays through the ALSA output layer and checks what reaches the sink and the device. A test
// first writes its own configuration with `use_config` or `use_file_device`, because a device has
// to be looked up while ALSA points at that text. The playing tests then start a stream on a
// `CountingSink`, wait until time has passed or enough frames were counted, drop the stream and
// only then judge the totals. The sink's fixed sample values let the file device's capture be
// compared byte for byte with what was handed over.
constexpr float kFloatSample = 0.25f;
// 1234 is 0x04D2, two different bytes, so swapped bytes or a capture shifted by one byte would not
// compare equal.
constexpr std::int16_t kShortSample = 1234;

// Writes one known value everywhere and counts the frames asked for.
class CountingSink final : public OutputSink {
  public:
    void fill(std::span<float> block, std::uint16_t channels) override {
        for (float& s : block) s = kFloatSample;
        // The block holds the samples of all channels interleaved: 512 samples on two channels add
        // 256 frames. `channels` must not be zero.
        frames += block.size() / channels;
    }
    void fill(std::span<std::int16_t> block, std::uint16_t channels) override {
        for (std::int16_t& s : block) s = kShortSample;
        frames += block.size() / channels;
    }
    void error(std::string_view) override { ++errors; }

    // Atomic because the stream fills blocks on another thread while the test polls the count.
    std::atomic<std::uint64_t> frames{0};
    std::atomic<int> errors{0};
};

class AlsaAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // `mkdtemp` overwrites the X's in place, so the template has to be a writable string, and
        // `tmpl` holds the real path afterwards.
        std::string tmpl = (std::filesystem::temp_directory_path() / "zunt-alsa-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // The overload with an error code does not throw for a file system error, so a failed
        // cleanup does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    void use_config(const std::string& text) {
        const std::string path = (dir_ / "asound.conf").string();
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before ALSA is pointed at it.
        std::ofstream(path) << text;
        alsa_.use(path);
    }
    std::string capture_path() const { return (dir_ / "captured.raw").string(); }
    void use_file_device() {
        // The `!` replaces an existing definition of `default` instead of merging with it. The
        // file plugin passes the sound on to a null slave and writes it without a header, so the
        // capture holds samples only.
        use_config("pcm.!default { type file slave.pcm { type null } file \"" + capture_path() +
                   "\" format \"raw\" }\n");
    }
    // Gives an empty vector when the file cannot be opened. Call it after the stream is dropped,
    // since the file grows while sound plays.
    std::vector<char> captured() const {
        std::ifstream in(capture_path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path dir_;
    // Each test gets a fresh fixture, so the earlier environment setting is saved before a test
    // and restored after it.
    AlsaConfigOverride alsa_;
};

TEST_F(AlsaAudioTest, NoDefaultDeviceInAnEmptyConfiguration) {
    use_config("");
    auto dev = alsa_audio().default_output();
    ASSERT_FALSE(dev);
    EXPECT_EQ(dev.error(), "no default audio output device");
}

TEST_F(AlsaAudioTest, NullDeviceRunsHeldToTheClockAndStopsWhenDropped) {
    use_config("pcm.!default { type null }\n");
    auto dev = alsa_audio().default_output();
    ASSERT_TRUE(dev) << dev.error();
    auto config = (*dev)->default_config();
    ASSERT_TRUE(config) << config.error();
    // The null device takes everything: two channels of floats at 44,100 Hz win.
    EXPECT_EQ(*config, (StreamConfig{2, 44100, SampleFormat::F32}));
    auto sink = std::make_shared<CountingSink>();
    auto stream = (*dev)->start(*config, sink);
    ASSERT_TRUE(stream) << stream.error();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Destroys the stream but leaves the `expected` holding a null pointer. The count read next is
    // the reference for the check that no call comes later.
    stream->reset();
    const std::uint64_t frames = sink->frames;
    EXPECT_GT(frames, 0u);
    // Unheld, the null device takes hundreds of seconds of sound in that time.
    EXPECT_LT(frames, 44100u * 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sink->frames, frames) << "the sink was called after its stream was dropped";
    EXPECT_EQ(sink->errors, 0);
}

TEST_F(AlsaAudioTest, FileDeviceReceivesTheSinksBlocksInEitherFormat) {
    for (SampleFormat format : {SampleFormat::F32, SampleFormat::I8}) {
        // Runs in each pass because the capture file is removed at the end of the previous one and
        // the device has to be opened anew.
        use_file_device();
        auto dev = alsa_audio().default_output();
        ASSERT_TRUE(dev) << dev.error();
        auto sink = std::make_shared<CountingSink>();
        auto stream = (*dev)->start({2, 48000, format}, sink);
        ASSERT_TRUE(stream) << stream.error();
        while (sink->frames < 48000 / 10) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // At least 4800 frames, a tenth of a second at 48,000 Hz, have been asked for by now.
        // Dropping the stream ends the writing before the file is read.
        stream->reset();
        const std::vector<char> raw = captured();
        ASSERT_FALSE(raw.empty());
        if (format == SampleFormat::F32) {
            // Floats as written; any other format is played as 16-bit samples.
            ASSERT_EQ(raw.size() % (2 * sizeof(float)), 0u);
            for (std::size_t i = 0; i < raw.size(); i += sizeof(float)) {
                float s;
                // Copied out because the bytes sit in a `char` buffer, which may not be read
                // through a `float` pointer.
                std::memcpy(&s, raw.data() + i, sizeof s);
                ASSERT_EQ(s, kFloatSample) << "at byte " << i;
            }
        } else {
            // A frame is two 16-bit samples, 4 bytes, so a remainder would mean a frame was cut
            // short.
            ASSERT_EQ(raw.size() % (2 * sizeof(std::int16_t)), 0u);
            for (std::size_t i = 0; i < raw.size(); i += sizeof(std::int16_t)) {
                std::int16_t s;
                std::memcpy(&s, raw.data() + i, sizeof s);
                ASSERT_EQ(s, kShortSample) << "at byte " << i;
            }
        }
        // Keeps the next format from being checked against this one's bytes.
        std::filesystem::remove(capture_path());
    }
}

TEST_F(AlsaAudioTest, NamedDeviceReportsBlockSizesAndTakesAFixedBlock) {
    use_config("pcm.!default { type null }\npcm.quiet { type null }\n");
    auto dev = alsa_audio().open_output("quiet");
    ASSERT_TRUE(dev) << dev.error();
    EXPECT_EQ((*dev)->name(), "quiet");
    auto ranges = (*dev)->ranges();
    ASSERT_TRUE(ranges) << ranges.error();
    ASSERT_FALSE(ranges->empty());
    for (const ConfigRange& r : *ranges) {
        EXPECT_GT(r.max_buffer, 0u);
        EXPECT_LE(r.min_buffer, r.max_buffer);
    }
    auto sink = std::make_shared<CountingSink>();
    StreamConfig config{2, 48000, SampleFormat::F32};
    config.buffer_frames = 256;
    auto stream = (*dev)->start(config, sink);
    ASSERT_TRUE(stream) << stream.error();
    while (sink->frames < 512) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stream->reset();
    // The wait ended at 512 frames or more, so the total covers at least two blocks of 256. A
    // remainder would mean the sink was given a block of another size.
    EXPECT_EQ(sink->frames % 256, 0u);
    EXPECT_FALSE(alsa_audio().open_output("missing-device"));
}

TEST_F(AlsaAudioTest, OutputNamesListHintedDevicesButNull) {
    // All three entries carry a hint and so are offered by ALSA's name listing; the expected
    // result keeps only the one that is neither `null` nor tied to an absent card.
    use_config(
        "pcm.null { type null hint { description \"discarded\" } }\n"
        "pcm.zunttest { type null hint { description \"a test output\" } }\n"
        "pcm.broken { type hw card 57 hint { description \"no such card\" } }\n");
    EXPECT_EQ(alsa_audio().output_names(), (std::vector<std::string>{"zunttest"}));
}

}  // namespace
}  // namespace zunt::platform
