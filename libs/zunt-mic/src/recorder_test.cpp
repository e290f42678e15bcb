// The workstation's recorder: gain, channels, the overview's groups, the level, growth past the
// reserved minute, and a recording opened on the fake capture system.
#include "zunt/mic/recorder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/audio/fake_capture.hpp"

namespace zunt::mic {
namespace {

TEST(MicGain, DecibelsClampedThenLinear) {
    // 80 dB is clamped to 60, so both lines expect the same factor.
    EXPECT_EQ(mic_gain_from_db(80), 1000.0f);
    EXPECT_EQ(mic_gain_from_db(60), 1000.0f);
    EXPECT_EQ(mic_gain_from_db(-30), std::pow(10.0f, -24.0f / 20.0f));
    // The line above repeats the formula; this one checks the number itself, 10^(-1.2), about
    // 0.0631.
    EXPECT_NEAR(mic_gain_from_db(-30), 0.0631f, 0.0001f);
    EXPECT_EQ(mic_gain_from_db(0), 1.0f);
    EXPECT_EQ(mic_gain_from_db(std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

TEST(MicRecordBlock, FramesOfEveryChannelCount) {
    struct Case {
        const char* what;
        std::vector<float> block;
        std::uint16_t channels;
        std::vector<float> recorded;
        float level;
    };
    // With a gain of 2 the ignored samples would show if they were used: 0.9 would give a level of
    // 1.8 where 0.4 is expected, and 0.45 would give 0.9 where 0.8 is.
    const Case cases[] = {
        {"mono records L = R", {0.25f, -0.5f}, 1, {0.5f, 0.5f, -1.0f, -1.0f}, 1.0f},
        {"four channels keep the first two", {0.1f, 0.2f, 0.9f, 0.9f}, 4, {0.2f, 0.4f}, 0.4f},
        {"a fifth stereo sample is ignored",
         {0.1f, 0.2f, 0.3f, 0.4f, 0.45f},
         2,
         {0.2f, 0.4f, 0.6f, 0.8f},
         0.8f},
        {"a silent block stores level 0", {0, 0}, 2, {0, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        auto r = mic_recorder_new(2);
        // The returned peak and the stored level must agree, both measured after the gain.
        EXPECT_EQ(mic_record_block(*r, c.block, c.channels), c.level) << c.what;
        EXPECT_EQ(mic_level(*r->level), c.level) << c.what;
        EXPECT_EQ(r->recording->value.to_vector(), c.recorded) << c.what;
    }
}

TEST(MicRecordBlock, OverviewGroupsOf512Frames) {
    auto r = mic_recorder_new(1);
    std::vector<float> block;
    // The value rises with each frame, so a group's minimum is its first frame and its maximum its
    // last. Frames 0 to 511 close one group, and 1,000 - 512 = 488 remain open.
    for (int i = 0; i < 1000; ++i) {
        const float s = static_cast<float>(i) / 1000;
        block.insert(block.end(), {s, -s / 2});
    }
    mic_record_block(*r, block, 2);
    {
        const MicOverview& o = r->overview->value;
        ASSERT_EQ(o.pairs.size(), 1u);
        EXPECT_EQ(o.open_count, 488u);
        // Each frame's value is (L + R) / 2 = s / 4.
        EXPECT_EQ(o.pairs[0], std::make_pair(0.0f, (0.511f + -0.511f / 2) * 0.5f));
        // Frame 512 is the first of the second group, which shows that the group started afresh
        // and kept nothing of the first.
        EXPECT_EQ(o.open_min, (0.512f + -0.512f / 2) * 0.5f);
        EXPECT_EQ(mic_overview_wave(o).size(), 2u);
    }
    // 24 silent frames bring the open group from 488 to 512 and close it, and their 0 becomes its
    // minimum.
    mic_record_block(*r, std::vector<float>(2 * 24, 0.0f), 2);
    const MicOverview& o = r->overview->value;
    EXPECT_EQ(o.pairs.size(), 2u);
    EXPECT_EQ(o.open_count, 0u);
    EXPECT_EQ(o.pairs[1].first, 0.0f);
    // The count is still two because an empty open group adds no pair.
    EXPECT_EQ(mic_overview_wave(o).size(), 2u);
}

TEST(MicRecordBlock, NaNChangesNeitherTheOverviewNorTheLevel) {
    auto r = mic_recorder_new(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The NaN frame sits between two valid ones, so the minimum of -0.5 also shows that frames
    // after it still count.
    EXPECT_EQ(mic_record_block(*r, std::vector<float>{0.5f, 0.5f, nan, nan, -0.5f, -0.5f}, 2),
              0.5f);
    EXPECT_EQ(r->overview->value.open_min, -0.5f);
    EXPECT_EQ(r->overview->value.open_max, 0.5f);
}

TEST(MicRecording, GrowsPastTheReservedMinuteInOrder) {
    MicRecording rec;
    // Enough frames to fill the first chunk and a second one, with 7 more left over for a third.
    const std::size_t frames = kRecordingReserve / 2 + kRecordingChunk / 2 + 7;
    // Left and right have opposite signs, so swapped channels or a shift by one sample at a chunk
    // boundary would show.
    for (std::size_t i = 0; i < frames; ++i)
        rec.push(static_cast<float>(i % 1000), -static_cast<float>(i % 1000));
    EXPECT_EQ(rec.size(), 2 * frames);
    const std::vector<float> all = rec.to_vector();
    ASSERT_EQ(all.size(), 2 * frames);
    // Checks a spread of frames to stay quick; 997 shares no factor with 1000, so the expected
    // values vary from step to step.
    for (std::size_t i = 0; i < frames; i += 997) {
        ASSERT_EQ(all[2 * i], static_cast<float>(i % 1000)) << i;
        ASSERT_EQ(all[2 * i + 1], -static_cast<float>(i % 1000)) << i;
    }
    // The stride may miss the end, so the last sample is checked separately.
    EXPECT_EQ(all.back(), -static_cast<float>((frames - 1) % 1000));
}

TEST(MicStartRecording, RecordsTheStreamUntilTheHandleIsDropped) {
    platform::FakeCapture fake;
    fake.default_device->ranges = {{1, platform::SampleFormat::F32, 8000, 48000}};
    // No device is called "nothere", so the default is used, and 80 dB is clamped to a gain of
    // 1000.
    auto handle = mic_start_recording("nothere", 80, fake);
    ASSERT_TRUE(handle) << handle.error();
    EXPECT_EQ(handle->device_name, "default");
    EXPECT_EQ(handle->sample_rate, 44100u);
    // Times 1000 these become 1 and -0.5, and each mono sample is recorded for both left and
    // right, hence four values.
    ASSERT_TRUE(fake.feed(std::vector<float>{0.001f, -0.0005f}));
    EXPECT_EQ(handle->recording->load().to_vector(),
              (std::vector<float>{1.0f, 1.0f, -0.5f, -0.5f}));
    EXPECT_EQ(mic_level(*handle->level), 1.0f);
    // The capture's own window runs as well.
    EXPECT_EQ(mic_samples_copy(*handle->capture).size(), 2u);
    // This copy keeps the recording alive past the handle.
    auto recording = handle->recording;
    // Replacing the handle with an error destroys its capture, which stops the stream; the four
    // recorded samples remain.
    handle = std::unexpected(std::string("dropped"));
    EXPECT_EQ(fake.live_streams(), 0u);
    EXPECT_EQ(recording->load().size(), 4u);
}

TEST(MicStartRecording, FailsWithTheOpensText) {
    platform::FakeCapture fake;
    fake.default_device.reset();
    // The empty name counts as none, and without a default device there is no candidate to try.
    // The open's text is passed on unchanged.
    auto handle = mic_start_recording("", 0, fake);
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error(), "no microphone device found");
}

}  // namespace
}  // namespace zunt::mic
