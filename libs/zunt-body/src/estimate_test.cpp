// The recipe estimate on recordings that sox makes: where a tone's source goes, which waveform a
// peak gets, noise and silence, the rate limits, peak selection and the short-audio limit.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>

#include "sound_fixture.hpp"
#include "zunt/body/analysis.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::body {
namespace {

using testing::have_command;
using testing::sox_samples;
using testing::split;

// Fixture for the tests that run sox. Each calls estimate(), which turns an effect chain into
// samples and hands them to body_estimate_from_audio with a default recipe, so differences from
// the defaults come from the audio.
class BodyEstimateTest : public TempDirTest {
  protected:
    // The base set-up runs first. A skip raised in SetUp keeps the test body from running, so a
    // machine without sox reports skips rather than failures.
    void SetUp() override {
        TempDirTest::SetUp();
        if (!have_command("sox")) GTEST_SKIP() << "no sox";
    }
    // Two channels of `seconds` at `rate` made by the sox effects.
    BodyEstimate estimate(double rate, const std::string& effects, double seconds = 1) {
        // With two channels, synth takes one waveform per channel, which is why the effect strings
        // name each tone twice.
        const auto stereo = sox_samples(dir_.string(), rate, 2,
                                        fmt::format("synth {} {}", seconds, effects));
        // EXPECT does not stop the test: after a failure here the helper still returns, at worst
        // with a default estimate. Callers therefore ASSERT the number of sources before indexing
        // them.
        EXPECT_FALSE(stereo.empty()) << effects;
        const auto c = split(stereo);
        auto r = body_estimate_from_audio(c.left, c.right, static_cast<float>(rate), BodyRecipe{});
        // The streamed message is evaluated only when the expectation fails, so error() is not
        // called on a result that holds a value.
        EXPECT_TRUE(r) << r.error();
        return r ? *r : BodyEstimate{};
    }
    static double param(const BodyEstimate& e, const char* name) {
        return body_params_get(e.recipe.params, name);
    }
    const double height = body_params_get(body_params_default(), "height");
    const double arm = body_params_get(body_params_default(), "arm_span");
};

TEST_F(BodyEstimateTest, ToneInBothChannels) {
    const BodyEstimate e = estimate(44100, "sine 440 sine 440 vol 0.5");
    ASSERT_GE(e.recipe.sources.size(), 1u);
    const BodySource& s = e.recipe.sources[0];
    EXPECT_EQ(s.name, "peak0");
    EXPECT_EQ(s.wave, 0);  // ricker: the windowed peak is about three bins wide
    // The tolerance is a quarter of a 2048-point bin, about 5.4 Hz. The nearest bin centre, 20 *
    // 21.53 = 430.7 Hz, is 9.3 Hz away, so a peak merely rounded to its bin would fail.
    EXPECT_NEAR(s.freq, 440, 0.25 * 44100 / 2048.0);
    EXPECT_NEAR(s.amp, 1, 1e-6);
    EXPECT_NEAR(s.x, 0, 1e-3);
    EXPECT_NEAR(s.y / height, 0.523, 0.002);
    EXPECT_EQ(s.z, 0);
    EXPECT_EQ(param(e, "sr"), 44100);
    EXPECT_EQ(param(e, "steps"), 0.25 * 44100);
    // A level of 0.5 gives 0.5 * 2 + 0.5 = 1.5; silence, tested below, leaves just the 0.5.
    EXPECT_NEAR(param(e, "coupling"), 0.5 * 2 + 0.5, 0.01);
    // A steady tone has no decay: damping stays, no decay line.
    EXPECT_EQ(param(e, "damping"), body_params_get(body_params_default(), "damping"));
    ASSERT_FALSE(e.notes.empty());
    EXPECT_TRUE(e.notes[0].starts_with("peak 440.")) << e.notes[0];
    EXPECT_TRUE(e.notes[0].ends_with("  level 1.00  ricker")) << e.notes[0];
    EXPECT_TRUE(e.notes.back().starts_with("centroid ")) << e.notes.back();
    for (const auto& note : e.notes) EXPECT_FALSE(note.starts_with("decay")) << note;
}

TEST_F(BodyEstimateTest, ToneInTheLeftChannelOnly) {
    const BodyEstimate e = estimate(44100, "sine 440 sine 440 vol 0.5 remix 1 0");
    ASSERT_GE(e.recipe.sources.size(), 1u);
    // A source heard on the left sits at positive x, while equal channels give x near 0.
    EXPECT_NEAR(e.recipe.sources[0].x, 0.9 * 0.51 * height * arm, 1e-4);
}

TEST_F(BodyEstimateTest, NarrowHighToneIsASineBurst) {
    const BodyEstimate e = estimate(44100, "sine 8000 sine 8000 vol 0.5");
    ASSERT_GE(e.recipe.sources.size(), 1u);
    // The chain differs from ToneInBothChannels in frequency alone, yet the waveform changes.
    // Three bins, about 65 Hz, are 15 % of 440 Hz but under 1 % of 8000 Hz.
    EXPECT_EQ(e.recipe.sources[0].wave, 1);
    EXPECT_NEAR(e.recipe.sources[0].freq, 8000, 5);
    EXPECT_TRUE(e.notes[0].ends_with("sine_burst")) << e.notes[0];
}

TEST_F(BodyEstimateTest, NoiseAddsAnImpulseAtTheChest) {
    const BodyEstimate e = estimate(44100, "whitenoise whitenoise vol 0.5");
    ASSERT_FALSE(e.recipe.sources.empty());
    // The impulse is expected last in the list, after whatever peaks the noise happens to give.
    const BodySource& s = e.recipe.sources.back();
    EXPECT_EQ(s.name, "impulse");
    EXPECT_EQ(s.wave, 2);
    EXPECT_NEAR(s.y, 0.72 * height, 1e-5);
    EXPECT_EQ(s.freq, 1000);
    // An exact comparison needs the float constant, since the double 0.02 is a different value.
    EXPECT_EQ(s.duration, 0.02f);
    bool noted = false;
    // The number of peak notes is not fixed for noise, so the whole list is searched, and the
    // flatness digits are left open.
    for (const auto& note : e.notes)
        noted = noted || (note.starts_with("broadband energy (flatness 0.") &&
                          note.ends_with(") → impulse at chest"));
    EXPECT_TRUE(noted);
}

TEST_F(BodyEstimateTest, SilenceGivesOnlyTheImpulse) {
    const BodyEstimate e = estimate(44100, "sine 440 sine 440 vol 0");
    ASSERT_EQ(e.recipe.sources.size(), 1u);
    EXPECT_EQ(e.recipe.sources[0].name, "impulse");
    EXPECT_EQ(e.recipe.sources[0].start, 0);
    EXPECT_EQ(param(e, "tension"), 0.2);
    EXPECT_EQ(param(e, "coupling"), 0.5);
    // Comparing the whole list pins the order and also shows that silence yields no peak or decay
    // note.
    EXPECT_EQ(e.notes, (std::vector<std::string>{
                           "broadband energy (flatness 0.00) → impulse at chest",
                           "centroid 0 Hz → tension 0.20"}));
}

TEST_F(BodyEstimateTest, RatesAreHeldToTheSimulationsRange) {
    const BodyEstimate low = estimate(4000, "sine 440 sine 440 vol 0.5");
    EXPECT_EQ(param(low, "sr"), 8000);
    const BodyEstimate high = estimate(192000, "sine 50000 sine 50000 vol 0.5");
    EXPECT_EQ(param(high, "sr"), 96000);
    ASSERT_FALSE(high.recipe.sources.empty());
    // 38400 is 0.4 * 96000, the limited rate. With the recording's own rate the bound would be
    // 76800 and the 50000 Hz tone would pass unchanged.
    EXPECT_EQ(high.recipe.sources[0].freq, 38400);
}

TEST_F(BodyEstimateTest, PeaksSeventyHertzApartAreBothKept) {
    // The remix puts both tones into both channels, so neither is told apart by its side.
    const BodyEstimate e = estimate(44100, "sine 1000 sine 1070 vol 0.4 remix 1,2 1,2");
    ASSERT_GE(e.recipe.sources.size(), 2u);
    // The tones are equally loud, so either may be selected first; min and max make the check
    // independent of that order.
    EXPECT_NEAR(std::min(e.recipe.sources[0].freq, e.recipe.sources[1].freq), 1000, 5);
    EXPECT_NEAR(std::max(e.recipe.sources[0].freq, e.recipe.sources[1].freq), 1070, 5);
}

TEST_F(BodyEstimateTest, DecayingToneSetsTheDamping) {
    // A tone fading out over the second.
    const BodyEstimate e = estimate(44100, "sine 440 sine 440 vol 0.5 fade l 0 1 1", 1);
    bool noted = false;
    for (const auto& note : e.notes) noted = noted || note.starts_with("decay ");
    EXPECT_TRUE(noted);
    EXPECT_NE(param(e, "damping"), body_params_get(body_params_default(), "damping"));
}

TEST(BodyEstimate, SixtyFourFramesAreTheLeast) {
    std::vector<float> left(63, 0.25f), right(63, 0.25f);
    auto short_one = body_estimate_from_audio(left, right, 44100, BodyRecipe{});
    ASSERT_FALSE(short_one);
    EXPECT_EQ(short_one.error(), "audio is too short to analyse");
    left.push_back(0.25f);
    right.push_back(0.25f);
    auto enough = body_estimate_from_audio(left, right, 44100, BodyRecipe{});
    ASSERT_TRUE(enough);
    // Even 64 frames, about 1.5 ms, give 200 steps, so the step count does not simply follow the
    // length of the recording.
    EXPECT_EQ(body_params_get(enough->recipe.params, "steps"), 200);
    // The other channel's extra frames do not count.
    right.resize(10);
    EXPECT_FALSE(body_estimate_from_audio(left, right, 44100, BodyRecipe{}));
}

// Peak selection on a spectrum of 1 Hz bins: a peak within max(6 %, 40 Hz) of a stronger one
// selected earlier is dropped.
TEST(BodyEstimate, PeakSelection) {
    // Each row is two peaks as frequency and power, then how many must survive. The tolerance
    // follows the stronger peak: 1000 and 1060 Hz merge because 6 % of 1060 is 63.6, though 6 % of
    // 1000 is exactly 60.
    const struct {
        float f1, p1, f2, p2;
        std::size_t kept;
    } cases[] = {
        {1000, 4, 1030, 2, 1},  // 30 Hz apart
        {1000, 4, 1070, 2, 2},  // beyond 60 Hz
        {1000, 2, 1070, 4, 2},  // beyond 64.2 Hz, the stronger one's tolerance
        {1000, 2, 1060, 4, 1},  // within 63.6 Hz
        {200, 4, 239, 2, 1},    // the 40 Hz floor
    };
    constexpr std::size_t n = 8192;
    for (const auto& c : cases) {
        std::vector<float> power(n / 2 + 1, 0.0f);
        for (auto [f, p] : {std::pair{c.f1, c.p1}, std::pair{c.f2, c.p2}}) {
            const auto bin = static_cast<std::size_t>(f);
            // Equal shoulders make each peak symmetric about its bin, so interpolation between
            // bins has no reason to move it and the frequency can be checked to 1e-3.
            power[bin] = p, power[bin - 1] = p / 4, power[bin + 1] = p / 4;
        }
        // Passing n as the sample rate makes a bin n / n = 1 Hz wide, so a bin's index is its
        // frequency.
        const auto peaks = spectral_peaks(power, n, static_cast<float>(n));
        ASSERT_EQ(peaks.size(), c.kept) << c.f1 << " " << c.f2;
        // The strongest peak comes first, whichever of the two has the lower frequency.
        EXPECT_EQ(peaks[0].power, std::max(c.p1, c.p2));
        EXPECT_NEAR(peaks[0].freq, c.p1 > c.p2 ? c.f1 : c.f2, 1e-3);
    }
    // A transform of 198 has 198 / 2 + 1 = 100 bins, matching the vector. Neither zeros nor NaNs
    // may count as a peak.
    EXPECT_TRUE(spectral_peaks(std::vector<float>(100, 0.0f), 198, 44100).empty());
    EXPECT_TRUE(spectral_peaks(std::vector<float>(100, NAN), 198, 44100).empty());
}

}  // namespace
}  // namespace zunt::body
