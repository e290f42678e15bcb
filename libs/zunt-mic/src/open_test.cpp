// Opening a capture on the fake capture system: the sample conversions, the configuration the
// capture runs at, the order in which candidate devices are tried, and the blocks and errors of
// a running stream.
#include "zunt/mic/open.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "platform/audio/fake_capture.hpp"
#include "zunt/mic/recorder.hpp"

namespace zunt::mic {
namespace {

using platform::ConfigRange;
using platform::FakeCapture;
using platform::FakeCaptureDevice;
using F = platform::SampleFormat;

// Runs one raw sample through convert_block. The fallback of -99 matches no expected value, so an
// empty result fails the comparison instead of reading past the end.
template <class T>
float converted(F format, T raw) {
    std::vector<float> out;
    convert_block({format, &raw, 1}, out);
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? -99.0f : out[0];
}

TEST(ConvertBlock, EachFormatToFloat) {
    struct Case {
        const char* what;
        float got, want;
    };
    // Signed formats divide by their full negative range, so the minimum gives exactly -1 and the
    // maximum of the 8 and 16 bit formats stays just below 1, such as 127 / 128 = 0.9921875. For
    // I32, 65536 / 2^31 is 1 / 32768.
    const Case cases[] = {
        {"U8 0", converted<std::uint8_t>(F::U8, 0), -1.0f},
        {"U8 128", converted<std::uint8_t>(F::U8, 128), 0.0f},
        {"U8 255", converted<std::uint8_t>(F::U8, 255), 0.9921875f},
        {"I8 -128", converted<std::int8_t>(F::I8, -128), -1.0f},
        {"I8 127", converted<std::int8_t>(F::I8, 127), 0.9921875f},
        {"I16 -32768", converted<std::int16_t>(F::I16, -32768), -1.0f},
        {"I16 32767", converted<std::int16_t>(F::I16, 32767), 0.999969482421875f},
        {"U16 0", converted<std::uint16_t>(F::U16, 0), -1.0f},
        {"U16 65535", converted<std::uint16_t>(F::U16, 65535), 0.999969482421875f},
        {"I32 minimum", converted<std::int32_t>(F::I32, INT_MIN), -1.0f},
        // Turned into a float first, the largest I32 rounds up to 2^31.
        {"I32 maximum", converted<std::int32_t>(F::I32, INT_MAX), 1.0f},
        {"I32 65536", converted<std::int32_t>(F::I32, 65536), 1.0f / 32768},
        {"F32 is not clamped", converted<float>(F::F32, 2.5f), 2.5f},
        {"F32 below -1", converted<float>(F::F32, -3.0f), -3.0f},
    };
    // Exact comparison is possible because scaling by a power of two adds no rounding here.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    for (F f : {F::I64, F::U32, F::U64, F::F64}) {
        EXPECT_FALSE(converts(f));
        // Eight bytes are enough to back one sample of any of these formats.
        double raw = 0.5;
        // Starting with three elements shows that a refused format clears the buffer and does not
        // merely leave it alone.
        std::vector<float> out(3);
        convert_block({f, &raw, 1}, out);
        EXPECT_TRUE(out.empty());
    }
}

// Builds a device that works as it stands: stereo F32 from 8,000 to 96,000 Hz. Tests set an error
// field or pass other ranges to make it fail.
FakeCaptureDevice device(std::string name,
                         std::vector<ConfigRange> ranges = {{2, F::F32, 8000, 96000}}) {
    return {std::move(name), std::move(ranges), std::nullopt, std::nullopt, std::nullopt, false};
}

TEST(MicStartCapture, RunsAtTheDevicesDefaultConfiguration) {
    struct Case {
        const char* what;
        std::vector<ConfigRange> ranges;
        platform::StreamConfig want;
    };
    // A range that contains 44,100 Hz runs at that rate; the one starting at 48,000 does not
    // contain it and runs at its upper end. In the first row the channel count outweighs the
    // sample format.
    const Case cases[] = {
        {"stereo I16 beats mono F32",
         {{1, F::F32, 8000, 48000}, {2, F::I16, 8000, 48000}},
         {2, 44100, F::I16}},
        {"8,000..48,000 Hz runs at 44,100", {{1, F::F32, 8000, 48000}}, {1, 44100, F::F32}},
        {"48,000..96,000 Hz runs at 96,000", {{2, F::U8, 48000, 96000}}, {2, 96000, F::U8}},
    };
    for (const Case& c : cases) {
        FakeCapture fake;
        fake.default_device->ranges = c.ranges;
        auto cap = mic_capture_new();
        ASSERT_TRUE(mic_start_capture(*cap, nullptr, fake)) << c.what;
        // The fake reports what was really started, and the lines after it check that the capture
        // published the same rate and channels.
        EXPECT_EQ(fake.started(), c.want) << c.what;
        EXPECT_EQ(mic_sample_rate(*cap), c.want.rate) << c.what;
        EXPECT_EQ(cap->channels->load(), c.want.channels) << c.what;
        EXPECT_EQ(mic_device_name(*cap), "default") << c.what;
    }
}

TEST(MicStartCapture, TriesTheCandidatesInOrder) {
    // Makes a device whose configuration can be read but whose stream cannot be built, with a text
    // that tells which candidate's error came back.
    const auto fails = [](std::string name, std::string text) {
        FakeCaptureDevice d = device(std::move(name));
        d.build_error = std::move(text);
        return d;
    };
    struct Case {
        const char* what;
        std::optional<std::string> asked_for;
        std::vector<FakeCaptureDevice> discovered;
        std::optional<FakeCaptureDevice> default_device;
        bool discovery_fails;
        std::string want;  // the device used, or the error's text
        std::vector<std::string> tried;
    };
    // These three defaults fail at different steps of mic_build_stream: f64 at the format check,
    // no_start after the stream is built, and gone when its configuration is read. Together with
    // fails, each step has a failing device.
    FakeCaptureDevice f64 = device("default", {{2, F::F64, 8000, 48000}});
    FakeCaptureDevice no_start = device("default");
    no_start.start_error = "cannot start";
    FakeCaptureDevice gone = device("default");
    gone.ranges_error = std::string(platform::kDeviceNotAvailable);
    // clang-format off
    const Case cases[] = {
        {"no name: the default device", {}, {device("usb")}, device("default"), false, "default",
         {"default"}},
        {"a named device first", "usb", {device("hdmi"), device("usb")}, device("default"), false,
         "usb", {"usb"}},
        {"a missing named device falls back to the default", "nothere", {device("usb")},
         device("default"), false, "default", {"default"}},
        {"a named device that fails: the default, then the others", "usb",
         {device("hdmi"), fails("usb", "busy")}, gone, false, "hdmi", {"usb", "default", "hdmi"}},
        {"the default device is not tried twice", {}, {device("default"), fails("usb", "x")},
         fails("default", "y"), false, "mic stream error: x", {"default", "usb"}},
        {"every candidate fails: the last error", {}, {fails("usb", "first")},
         fails("default", "second"), false, "mic stream error: first", {"default", "usb"}},
        {"a gone default", {}, {}, gone, false,
         "mic stream error: The requested device is no longer available. For example, it has "
         "been unplugged.",
         {"default"}},
        {"F64 is refused by name and the next candidate is tried", {}, {device("usb")}, f64,
         false, "usb", {"default", "usb"}},
        {"F64 as the last candidate", {}, {}, f64, false, "unsupported: input format F64",
         {"default"}},
        {"a start failure moves on", {}, {device("usb")}, no_start, false, "usb",
         {"default", "usb"}},
        {"a start failure as the last candidate", {}, {}, no_start, false,
         "mic stream error: cannot start", {"default"}},
        {"discovery fails: only the default", "usb", {device("usb")}, device("default"), true,
         "default", {"default"}},
        {"no candidate at all", {}, {}, std::nullopt, false, "no microphone device found", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A new fake per row keeps the list of asked devices and the count of live streams from
        // carrying over.
        FakeCapture fake;
        fake.devices = c.discovered;
        fake.default_device = c.default_device;
        // The row's devices are still set, so using only the default proves that a failed
        // discovery hides them.
        if (c.discovery_fails) fake.discovery_error = "no hints";
        auto cap = mic_capture_new(c.asked_for);
        auto opened = mic_start_capture(*cap, nullptr, fake);
        if (opened) {
            EXPECT_EQ(mic_device_name(*cap), c.want) << c.what;
            // Exactly one stream may live, even after earlier candidates failed; one that was
            // built but could not start must be gone by now.
            EXPECT_EQ(fake.live_streams(), 1u) << c.what;
            EXPECT_NE(cap->stream.value, nullptr) << c.what;
        } else {
            EXPECT_EQ(opened.error().text(), c.want) << c.what;
            // The name is stored only after a successful start, so a failed open leaves it empty.
            EXPECT_EQ(mic_device_name(*cap), "") << c.what;
            EXPECT_EQ(fake.live_streams(), 0u) << c.what;
        }
        // Checks the order as well as the set: a device tried twice, skipped or tried too early
        // changes this list.
        EXPECT_EQ(fake.asked, c.tried) << c.what;
    }
}

// The range gives 96,000 Hz and two channels, and both are stored before F64 is refused. They
// differ from the start values 44,100 and 1, so the checks can tell a store from no store.
TEST(MicStartCapture, AFailedCandidateLeavesTheRateItRead) {
    FakeCapture fake;
    FakeCaptureDevice d = device("default", {{2, F::F64, 48000, 96000}});
    fake.default_device = d;
    auto cap = mic_capture_new();
    EXPECT_FALSE(mic_start_capture(*cap, nullptr, fake));
    EXPECT_EQ(mic_sample_rate(*cap), 96000u);
    EXPECT_EQ(cap->channels->load(), 2);
}

TEST(MicStream, BlocksReachTheCaptureConvertedAndMixed) {
    FakeCapture fake;
    fake.default_device->ranges = {{2, F::I16, 8000, 48000}};
    auto cap = mic_capture_new();
    ASSERT_TRUE(mic_start_capture(*cap, nullptr, fake));
    // Two stereo frames: 0.5 and -0.5 average to 0, while 32767 / 32768 and 0 average to half of
    // the former. The peak is taken from the single samples before mixing, so it is not halved.
    ASSERT_TRUE(fake.feed(std::vector<std::int16_t>{16384, -16384, 32767, 0}));
    EXPECT_EQ(mic_peak(*cap), 0.999969482421875f);
    const std::vector<float> w = mic_samples_copy(*cap);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[1], 0.999969482421875f / 2);
}

TEST(MicStream, ErrorsGoToStandardErrorAndChangeNothing) {
    FakeCapture fake;
    auto cap = mic_capture_new();
    ASSERT_TRUE(mic_start_capture(*cap, nullptr, fake));
    // A non-zero peak is needed first, or a reset by the error path would go unnoticed.
    ASSERT_TRUE(fake.feed(std::vector<float>{0.5f, 0.5f}));
    // Capturing has to begin before the failure is raised, since the callback writes its line at
    // once.
    testing::internal::CaptureStderr();
    fake.fail_stream("device unplugged");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[zunt-mic] stream error: device unplugged\n");
    EXPECT_EQ(mic_peak(*cap), 0.5f);
    // The error callback only prints; the stream stays open until the capture drops or replaces
    // it.
    EXPECT_EQ(fake.live_streams(), 1u);
}

TEST(MicStream, ReopeningReplacesTheStreamOnlyOnceTheNewOneRuns) {
    FakeCapture fake;
    fake.devices = {device("usb")};
    auto cap = mic_capture_new();
    ASSERT_TRUE(mic_start_capture(*cap, nullptr, fake));
    // A second open that fails everywhere keeps the first stream running.
    fake.default_device->build_error = "busy";
    fake.devices[0].build_error = "busy";
    // Both the default and "usb" are busy, so there is no candidate left to succeed.
    EXPECT_FALSE(mic_start_capture(*cap, nullptr, fake));
    EXPECT_EQ(fake.live_streams(), 1u);
    EXPECT_EQ(mic_device_name(*cap), "default");
    // One that works replaces it.
    fake.devices[0].build_error.reset();
    ASSERT_TRUE(mic_start_capture(*cap, nullptr, fake));
    // Still one live stream: the old one was released when the new one was stored.
    EXPECT_EQ(fake.live_streams(), 1u);
    EXPECT_EQ(mic_device_name(*cap), "usb");
}

TEST(MicStream, DroppingTheCaptureStopsTheStreamAndReleasesItsRecorder) {
    FakeCapture fake;
    auto cap = mic_capture_new();
    auto recorder = mic_recorder_new(1);
    // A weak pointer watches the recorder without keeping it alive.
    std::weak_ptr<MicRecorder> held = recorder;
    // The test gives up its own reference here, so afterwards the running stream is what holds the
    // recorder.
    ASSERT_TRUE(mic_start_capture(*cap, std::move(recorder), fake));
    EXPECT_FALSE(held.expired());
    // This copy keeps the window readable after the capture is gone.
    auto window = cap->samples;
    cap.reset();
    EXPECT_EQ(fake.live_streams(), 0u);
    EXPECT_TRUE(held.expired());
    // With no live stream the fake delivers nothing, and the window kept above must stay empty.
    EXPECT_FALSE(fake.feed(std::vector<float>{1, 1}));
    EXPECT_TRUE(window->load().empty());
}

TEST(MicListDevices, NamesInTheOrderOfDiscovery) {
    FakeCapture fake;
    fake.devices = {device("usb"), device("silent", {}), device("hdmi")};
    // "silent" has no configuration range and is missing from the result. mic_list_devices does no
    // filtering itself; it passes on what discovery returns.
    EXPECT_EQ(mic_list_devices(fake), (std::vector<std::string>{"usb", "hdmi"}));
    fake.discovery_error = "no hints";
    EXPECT_TRUE(mic_list_devices(fake).empty());
}

}  // namespace
}  // namespace zunt::mic
