// The microphone builtins on the fake capture system: levels and snapshots with and without a
// device, the trim of the captured samples, the digest of them, and reopening.
#include <gtest/gtest.h>

#include <vector>

#include "builtins/family_test.hpp"
#include "builtins/sound/mic_record.hpp"
#include "platform/audio/fake_capture.hpp"

namespace zunt {
namespace {

using namespace family_test;

// The digest of the label alone.
constexpr const char* kSeedOfNothing =
    "ea3e4d3c8deaacd7d323173d6a30991f2c32de7fa497644822931f7f86349d87";

class MicBuiltins : public ::testing::Test {
  protected:
    MicBuiltins() {
        fake.default_device->ranges = {{1, platform::SampleFormat::F32, 8000, 48000}};
        record_of<MicRecord>(st).system = &fake;
    }
    Outcome run(const std::string& body) { return eval_in(st, body); }

    platform::FakeCapture fake;
    Interp st;
};

TEST_F(MicBuiltins, NeutralBeforeAnyOpen) {
    const Case cases[] = {
        {"mic_rms()", ok("0")},
        {"mic_peak()", ok("0")},
        {"mic_capture()", ok("0")},
        {"mic_clear()", ok("0")},
        {"mic_seed()", ok(kSeedOfNothing)},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.body), c.want) << c.body;
    EXPECT_EQ(fake.live_streams(), 0u);
}

TEST_F(MicBuiltins, OpenWithoutADeviceStillAnswersOne) {
    fake.default_device.reset();
    const Case cases[] = {
        {"mic_open()", ok("1")},
        {"mic_rms()", ok("0")},
        {"mic_peak()", ok("0")},
        {"mic_capture()", ok("0")},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.body), c.want) << c.body;
}

TEST_F(MicBuiltins, LevelsAndSnapshotsOfTheWindow) {
    ASSERT_EQ(run("mic_open()"), ok("1"));
    std::vector<float> block(10000, 0.25f);
    block.back() = -0.5f;
    ASSERT_TRUE(fake.feed(block));
    const Case cases[] = {
        {"mic_peak()", ok("0.5")},      {"mic_capture()", ok("8192")},
        {"mic_capture()", ok("16384")},  // the window is not emptied
        {"mic_clear()", ok("0")},       {"mic_capture()", ok("8192")},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.body), c.want) << c.body;
    EXPECT_GT(std::stod(run("mic_rms()").text), 0.25);
}

TEST_F(MicBuiltins, CapturedSamplesKeepTheLast96000) {
    ASSERT_EQ(run("mic_open()"), ok("1"));
    ASSERT_TRUE(fake.feed(std::vector<float>(8192, 0.5f)));
    std::vector<float>& captured = record_of<MicRecord>(st).captured;
    captured.assign(90000, 0.0f);
    captured[2192] = 0.25f;
    EXPECT_EQ(run("mic_capture()"), ok("96000"));
    EXPECT_EQ(captured.front(), 0.25f) << "the 2,192 oldest are dropped";
    EXPECT_EQ(captured.back(), 0.5f);
}

TEST_F(MicBuiltins, SeedIsTheDigestOfTheCapturedFloatsLittleEndian) {
    record_of<MicRecord>(st).captured = {1.0f, -0.5f};
    EXPECT_EQ(run("mic_seed()"),
              ok("87ded49933ada52512c345c2422102b99b985d1a0dd6a7b7fa82feb5895a4efa"));
    EXPECT_EQ(run("mic_seed()"), run("mic_seed()"));
}

TEST_F(MicBuiltins, ReopeningStopsThePreviousCaptureFirst) {
    // A device that allows one opener still opens again: the old stream is gone before the new
    // one is built.
    fake.default_device->one_opener = true;
    ASSERT_EQ(run("mic_open()"), ok("1"));
    ASSERT_EQ(run("mic_open()"), ok("1"));
    EXPECT_EQ(fake.live_streams(), 1u);
    ASSERT_TRUE(fake.feed(std::vector<float>{0.75f}));
    EXPECT_EQ(run("mic_peak()"), ok("0.75"));
}

}  // namespace
}  // namespace zunt
