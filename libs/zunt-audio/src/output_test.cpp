// The engine on a device, through the fake sound system: opening, channel layouts, 16-bit
// samples and stream errors.
#include "zunt/audio/output.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine_testing.hpp"
#include "platform/audio/fake_audio.hpp"

namespace zunt::audio {
namespace {

using platform::ConfigRange;
using platform::FakeAudio;
using platform::SampleFormat;
using platform::StreamConfig;
using namespace engine_testing;

// Opens the audio output on a fake sound system and checks what it plays and reports. Each test
// sets up the ranges or the error the device offers and opens the output; some then add voices and
// pull frames, or make the stream fail. The helper offers a single range with equal lowest and
// highest rate, so the stream's rate is fixed in advance.
FakeAudio device(std::uint16_t channels, SampleFormat format, std::uint32_t rate = kRate) {
    FakeAudio fake;
    fake.ranges = std::vector<ConfigRange>{{channels, format, rate, rate}};
    return fake;
}

TEST(AudioOutput, OpensTheDefaultDeviceWithAnEngineAtItsRate) {
    FakeAudio fake = device(2, SampleFormat::F32, 96000);
    auto out = open_audio_output(fake);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(fake.started(), (StreamConfig{2, 96000, SampleFormat::F32}));
    EXPECT_EQ(out->engine->owner_view().rate, 96000u);
    // 4 frames of 2 channels make 8 interleaved samples.
    EXPECT_EQ(fake.pull(4).size(), 8u);
    // Dropping the stream has to drop the sink too, even though `out` still holds the engine.
    out->stream.reset();
    EXPECT_TRUE(fake.pull(4).empty()) << "the sink outlived its stream";
}

TEST(AudioOutput, FailuresCarryTheirText) {
    FakeAudio none;
    // No range list at all means there is no device, while an empty list is a device that offers
    // nothing; each has its own error text.
    none.ranges.reset();
    EXPECT_EQ(open_audio_output(none).error(), "no default audio output device");
    FakeAudio empty;
    empty.ranges = std::vector<ConfigRange>{};
    EXPECT_EQ(open_audio_output(empty).error(), "the device offers no output configuration");
    FakeAudio refusing = device(2, SampleFormat::F32);
    refusing.start_error = "device busy";
    EXPECT_EQ(open_audio_output(refusing).error(), "device busy");
}

TEST(AudioOutput, ChannelLayouts) {
    // A voice nine units to the right: silent on the left, g on the right.
    const float g = 0.5f / 2.62f;
    struct Case {
        std::uint16_t channels;
        std::vector<float> frame;
    };
    // g is about 0.191 and tanh(g) about 0.189. Mono expects tanh(g) / 2, about 0.094, and not
    // tanh(g / 2), because the two sides are averaged after the mix.
    const Case cases[] = {
        {1, {std::tanh(g) / 2}},  // both sides averaged: a right-panned sound is heard
        {2, {0, std::tanh(g)}},
        {4, {0, std::tanh(g), 0, 0}},
    };
    for (const Case& c : cases) {
        FakeAudio fake = device(c.channels, SampleFormat::F32);
        auto out = open_audio_output(fake);
        ASSERT_TRUE(out) << out.error();
        const std::uint64_t s = constant_sample(*out->engine, 1.0f);
        audio_sample_play(*out->engine, {.sample = s, .x = 9});
        const std::vector<float> got = fake.pull(1);
        ASSERT_EQ(got.size(), c.frame.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.frame[i], 1e-6) << c.channels << " channels, channel " << i;
    }
}

TEST(AudioOutput, OtherFormatsPlaySixteenBitSamples) {
    struct Case {
        SampleFormat format;
        float value;  // of a flat voice
        float want;   // the 16-bit sample
    };
    // A flat voice reaches tanh at half its value. The conversion cuts toward zero: tanh(-0.15) *
    // 32767 is about -4878.5 and becomes -4878, where rounding could give -4879. The two loud
    // voices drive tanh to 1 and -1, so the lowest sample is -32767, not -32768.
    const Case cases[] = {
        {SampleFormat::I8, 1.0f, std::trunc(std::tanh(0.5f) * 32767)},
        {SampleFormat::I32, -0.3f, std::trunc(std::tanh(-0.15f) * 32767)},
        {SampleFormat::U16, 1000.0f, 32767},
        {SampleFormat::F64, -1000.0f, -32767},
    };
    for (const Case& c : cases) {
        FakeAudio fake = device(2, c.format);
        auto out = open_audio_output(fake);
        ASSERT_TRUE(out) << out.error();
        const std::uint64_t s = constant_sample(*out->engine, c.value);
        audio_sample_play(*out->engine, {.sample = s, .spatial = false});
        EXPECT_EQ(fake.pull(1), (std::vector<float>{c.want, c.want}))
            << platform::sample_format_name(c.format);
    }
}

TEST(AudioOutput, StreamErrorsGoToStandardError) {
    FakeAudio fake = device(2, SampleFormat::F32);
    auto out = open_audio_output(fake);
    ASSERT_TRUE(out) << out.error();
    ::testing::internal::CaptureStderr();
    // Capturing starts after the device is open, so only the line printed for this failure is
    // compared.
    fake.fail_stream("device unplugged");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[zunt-audio] stream error: device unplugged\n");
}

}  // namespace
}  // namespace zunt::audio
