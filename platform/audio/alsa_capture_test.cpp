// The ALSA layer's capture half on devices made by the test's own ALSA configuration: none at
// all, hinted null devices, and a file device that reads a recording as its input.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/alsa_config_override.hpp"
#include "platform/audio/capture_device.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::platform {
namespace {

// Keeps the float samples handed to it.
class KeepingSink final : public CaptureSink {
  public:
    // Runs on the stream's thread. A failed assertion returns from this method only, so a block in
    // another format marks the test as failed and adds no samples.
    void data(const RawBlock& block) override {
        ASSERT_EQ(block.format, SampleFormat::F32);
        const auto* s = static_cast<const float*>(block.data);
        std::lock_guard<std::mutex> lock(mutex);
        // `block.samples` counts the samples of all channels, not frames: 441 stereo frames arrive
        // as 882.
        samples.insert(samples.end(), s, s + block.samples);
        ++blocks;
    }
    void error(std::string_view) override { ++errors; }
    // Takes the lock because the vector may be growing on the stream's thread. The result is in
    // samples, so a stereo test halves it to get frames.
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return samples.size();
    }

    std::mutex mutex;
    std::vector<float> samples;  // under mutex
    std::atomic<std::size_t> blocks{0};
    std::atomic<int> errors{0};
};

class AlsaCaptureTest : public TempDirTest {
  protected:
    void use_config(const std::string& text) {
        // The temporary stream closes here, so the whole text is written before ALSA is told to
        // read it.
        std::ofstream(path("asound.conf")) << text;
        alsa_.use(path("asound.conf"));
    }

    AlsaConfigOverride alsa_;
};

TEST_F(AlsaCaptureTest, NoDefaultCaptureDeviceInAnEmptyConfiguration) {
    use_config("");
    // This succeeds even with no device configured, because the object holds just a name until its
    // ranges are asked for. The failure shows up in `default_capture_config`, which opens it.
    auto device = alsa_capture().default_capture();
    EXPECT_EQ(device->name(), "default");
    auto config = default_capture_config(*device);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error(), kDeviceNotAvailable);
    auto devices = alsa_capture().capture_devices();
    // ALSA may answer the name query with an error or with no names for an empty configuration;
    // both are accepted, but a listed device is not.
    if (devices) {
        EXPECT_TRUE(devices->empty());
    }
}

TEST_F(AlsaCaptureTest, DiscoveryListsHintedCaptureDevicesButNull) {
    use_config(
        "pcm.null { type null hint { description \"discarded\" } }\n"
        "pcm.first { type null hint { description \"a first microphone\" } }\n"
        "pcm.broken { type hw card 57 hint { description \"no such card\" } }\n"
        "pcm.second { type null hint { description \"a second microphone\" } }\n");
    // Discovery opens each hinted name. `broken` drops out because its card cannot be opened,
    // while `null` is skipped by name although it would open.
    auto devices = alsa_capture().capture_devices();
    ASSERT_TRUE(devices) << devices.error();
    std::vector<std::string> names;
    for (const auto& d : *devices) names.push_back(d->name());
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
}

TEST_F(AlsaCaptureTest, FileDeviceDeliversItsRecordingAtItsOwnPaceUntilDropped) {
    // A ramp of 16-bit samples, read as mono at 44,100 Hz and offered in every format by `plug`.
    std::vector<std::int16_t> ramp(44100);
    // Values climb by 16 from -16000 to 15984 and start over every 2000 frames, so a lost or
    // repeated frame shifts what follows and is noticed.
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::int16_t>(static_cast<int>(i % 2000) * 16 - 16000);
    std::ofstream(path("ramp.raw"), std::ios::binary)
        .write(reinterpret_cast<const char*>(ramp.data()),
               static_cast<std::streamsize>(ramp.size() * sizeof ramp[0]));
    // `plug` turns the mono 16-bit recording into the format the stream asks for. Beneath it the
    // file plugin takes its input from `infile`, and the null slave never makes the reader wait,
    // so the stream's own clock has to set the pace.
    use_config(
        "pcm.!default { type plug slave { pcm \"recording\" format S16_LE channels 1 "
        "rate 44100 } }\n"
        "pcm.recording { type file slave.pcm { type null } file \"/dev/null\" infile \"" +
        path("ramp.raw") + "\" format \"raw\" }\n");
    auto device = alsa_capture().default_capture();
    auto config = default_capture_config(*device);
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(*config, (StreamConfig{2, 44100, SampleFormat::F32}));
    auto sink = std::make_shared<KeepingSink>();
    auto stream = device->build_input(*config, sink);
    ASSERT_TRUE(stream) << stream.error();
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE((*stream)->start());
    while (sink->count() < 2 * 4410) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop ended at 8820 samples, or 4410 stereo frames, which last 100 ms. A block is handed
    // on before the wait that follows it, so the last one may come early: with the 1764 frames
    // asked for as buffer, 40 ms, about 60 ms remain as the lower bound.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A tenth of a second of sound takes about that long, not microseconds.
    EXPECT_GT(seconds, 0.06);
    // The stream's destructor joins its thread, so the count read next is final and `samples` can
    // be read below without the lock.
    stream->reset();
    const std::size_t kept = sink->count();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(sink->count(), kept) << "the sink was called after its stream was dropped";
    EXPECT_EQ(sink->errors, 0);
    // Both channels carry the recording from its start.
    for (std::size_t i = 0; i < 4410; ++i) {
        // Dividing by 32768 is exact in a float, as with -16000 giving -0.48828125, so the samples
        // can be compared for equality.
        const float want = static_cast<float>(ramp[i]) / 32768.0f;
        ASSERT_EQ(sink->samples[2 * i], want) << "frame " << i;
        ASSERT_EQ(sink->samples[2 * i + 1], want) << "frame " << i;
    }
}

TEST_F(AlsaCaptureTest, AStreamIsBuiltOncePerDevice) {
    use_config("pcm.!default { type null }\n");
    auto device = alsa_capture().default_capture();
    auto config = default_capture_config(*device);
    ASSERT_TRUE(config) << config.error();
    auto sink = std::make_shared<KeepingSink>();
    // The stream built here is destroyed at once. The second build is still refused, so the
    // refusal comes from the device having been opened once already and not from its being busy.
    ASSERT_TRUE(device->build_input(*config, sink));
    auto again = device->build_input(*config, sink);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), kDeviceNotAvailable);
}

}  // namespace
}  // namespace zunt::platform
