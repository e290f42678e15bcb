/*
 * Plays test signals through the growl effect and checks the samples, levels and counters that
 * come out. A test makes a fresh effect at 48 kHz, sets parameters, then runs an interleaved
 * stereo buffer through it in place, so the same vector holds first the input and then the output.
 * Output lags input by 2,048 frames, and level checks start well after that. Indexes into buffers
 * count floats, two per frame. The file tests write small WAVs into a temporary folder and load
 * them as the effect's source.
 */
#include "vurorez.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "zunt/common/test_dir.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/testing/fx_made.hpp"
#include "zunt/music/fft.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kVzRate = 48000.0f;

using MadeVurorez = testing::FxMade<VurorezEffect>;

// Each call gives an effect with default parameters and no history, so one test's delay line or
// filter state can't colour another's result.
MadeVurorez made_vurorez() {
    return testing::fx_made<VurorezEffect>("Vurorez Uviziredur", kVzRate);
}

// A stereo signal: a sine on the left, another on the right.
std::vector<float> two_sines(std::size_t frames, float hz_l, float hz_r, float level = 0.3f) {
    // Interleaved: frame f has its left sample at 2f and its right at 2f + 1, hence twice as many
    // floats as frames.
    std::vector<float> out(2 * frames);
    for (std::size_t f = 0; f < frames; ++f) {
        const float t = static_cast<float>(f) / kVzRate;
        out[2 * f] = level * std::sin(2.0f * std::numbers::pi_v<float> * hz_l * t);
        out[2 * f + 1] = level * std::sin(2.0f * std::numbers::pi_v<float> * hz_r * t);
    }
    return out;
}

// `block` counts floats, so the default 512 is 256 frames. It must be even, or a block would end
// between the left and right sample of a frame.
void run_vz(VurorezEffect& fx, std::vector<float>& buffer, std::size_t block = 512) {
    // The last block is cut to what remains: 24,000 floats at 512 make 46 full blocks and one of
    // 448.
    for (std::size_t at = 0; at < buffer.size(); at += block)
        fx.process(std::span<float>(buffer.data() + at, std::min(block, buffer.size() - at)));
}

// Sums in double so that long buffers of small squares don't lose precision. An empty span divides
// by 1 and gives 0.
double rms_of(std::span<const float> x) {
    double s = 0;
    for (float v : x) s += double{v} * v;
    return std::sqrt(s / static_cast<double>(std::max<std::size_t>(x.size(), 1)));
}

TEST(Vurorez, MixZeroGivesTheInputDelayedByTheStage) {
    MadeVurorez v = made_vurorez();
    v.fx.set_param("mix", 0.0f);
    // The grains are turned up on purpose: with "mix" at 0 nothing of them may reach the output.
    v.fx.set_param("gmix", 0.8f);
    const std::vector<float> in = two_sines(9000, 220.0f, 330.0f);
    std::vector<float> out = in;
    run_vz(v.fx, out, 300);
    // The delay of 2,048 frames is 4,096 floats, and until the first input sample emerges the
    // output must be exact zeros.
    for (std::size_t i = 0; i < 2 * 2048; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    for (std::size_t i = 2 * 2048; i < out.size(); ++i) {
        // Compares bits rather than values, so the dry path may not round at all, and even a zero
        // of the other sign would fail.
        ASSERT_EQ(std::memcmp(&out[i], &in[i - 2 * 2048], sizeof(float)), 0) << i;
    }
}

TEST(Vurorez, WidthZeroIsMonoAndAHalfKeepsBothSides) {
    for (float width : {0.0f, 0.5f}) {
        MadeVurorez v = made_vurorez();
        v.fx.set_param("width", width);
        std::vector<float> out = two_sines(12000, 220.0f, 700.0f);
        run_vz(v.fx, out);
        double differ = 0;
        // Starts at frame 4,096, past the silent start, where both sides are equal at every width.
        // Over the 7,904 frames left, a sum of 100 is a mean difference of about 0.013.
        for (std::size_t f = 4096; f < 12000; ++f) differ += std::fabs(out[2 * f] - out[2 * f + 1]);
        if (width == 0.0f)
            EXPECT_EQ(differ, 0.0);
        else
            EXPECT_GT(differ, 100.0);
    }
}

TEST(Vurorez, TheCrusherQuantisesAndHolds) {
    VurorezCrusher crush;
    std::vector<float> got;
    // The inputs climb from 0.30 to 0.71, so a crusher that failed to hold would give itself away
    // by following them.
    for (int i = 0; i < 42; ++i)
        got.push_back(crush.step(0.3f + 0.01f * static_cast<float>(i), 1.0f));
    // Four steps per unit: 0.3 becomes 0.25, held for 20 further samples; 0.51 becomes 0.5.
    for (int i = 0; i <= 20; ++i) EXPECT_EQ(got[i], 0.25f) << i;
    // At i = 21 the hold has run out and a new sample is taken: 0.51 * 4 = 2.04, rounded to 2,
    // gives 0.5.
    EXPECT_EQ(got[21], 0.5f);
    // The second hold lasts to i = 41, though the input has reached 0.71 there, which alone would
    // round to 0.75.
    for (int i = 21; i <= 41; ++i) EXPECT_EQ(got[i], 0.5f) << i;
    // A half rounds away from zero.
    VurorezCrusher halves;
    // -0.125 * 4 is -0.5, which goes to -1 and so to -0.25. Rounding halves to even would give
    // zero instead.
    EXPECT_EQ(halves.step(-0.125f, 1.0f), -0.25f);
    // A new crusher, since `halves` is still holding its last value.
    EXPECT_EQ(VurorezCrusher{}.step(0.3f, 0.0005f), 0.3f) << "off at 0.001 and below";
}

TEST(Vurorez, ShapeAndTableChoices) {
    MadeVurorez v = made_vurorez();
    EXPECT_EQ(v.fx.table_a(), 8u) << "the default 0.7083";
    v.fx.set_param("table", 1.0f);
    EXPECT_EQ(v.fx.table_a(), 11u) << "the bars, not a twelfth shape";
    // 0.79 and 0.8 lie on either side of the step at four fifths, so this pins the boundary itself
    // to the upper shape.
    v.fx.set_param("shape", 0.79f);
    EXPECT_EQ(v.fx.lfo_shape(), 3u);
    v.fx.set_param("shape", 0.8f);
    EXPECT_EQ(v.fx.lfo_shape(), 4u);
    // The random step LFO jumps once per cycle: at "rate" 1 ten times a second.
    v.fx.set_param("rate", 1.0f);
    // 256 frames per block, so 375 blocks are 96,000 frames, or two seconds, and about 20 jumps
    // are due. Only the LFO is read here; what the buffer holds doesn't matter.
    std::vector<float> silence(2 * 256, 0.0f);
    int jumps = 0;
    float last = v.fx.lfo_output();
    for (int b = 0; b < 375; ++b) {  // two seconds
        v.fx.process(silence);
        // The LFO is sampled once per block, every 5.3 ms. Jumps are 100 ms apart, so two can't
        // fall into one block and be counted as one.
        if (v.fx.lfo_output() != last) ++jumps;
        last = v.fx.lfo_output();
    }
    // One jump of slack each way covers where the two seconds begin and end within a cycle.
    EXPECT_GE(jumps, 19);
    EXPECT_LE(jumps, 21);
}

TEST(Vurorez, TheTwelveShapesAtFixedPoints) {
    struct Case {
        unsigned shape;
        float want[3];
    };
    // At (x, m) = (0.3, 0.4), (0.75, 0.9) and (0.5, 0.1).
    const Case cases[] = {
        {0, {1.434034f, 0.069782f, 0.580705f}},  {1, {0.261122f, 1.362318f, 0.197110f}},
        {2, {0.022721f, 0.045000f, 0.020000f}},  {3, {0.650366f, 0.902351f, 1.000000f}},
        {4, {0.205960f, 0.046007f, 0.564447f}},  {5, {1.144404f, 0.020000f, 0.020000f}},
        {6, {0.870000f, 1.350000f, 0.750000f}},  {7, {0.048696f, 0.020175f, 0.020000f}},
        {8, {1.319660f, 0.816644f, 0.487482f}},  {9, {0.592320f, 1.200000f, 0.342596f}},
        {10, {1.082361f, 1.099892f, 0.929674f}}, {11, {1.300000f, 0.030000f, 0.030000f}},
    };
    // The order must match the columns of `want`: want[p] belongs to points[p]. The wanted values
    // have six decimals, so the tolerance of 2e-5 leaves room for float rounding but not for a
    // changed formula.
    const float points[3][2] = {{0.3f, 0.4f}, {0.75f, 0.9f}, {0.5f, 0.1f}};
    for (const Case& c : cases)
        for (int p = 0; p < 3; ++p)
            EXPECT_NEAR(vurorez_shape(c.shape, points[p][0], points[p][1]), c.want[p], 2e-5f)
                << c.shape << " at " << p;
}

TEST(Vurorez, FocusAndShiftOfTheSpectralStage) {
    // The ends of both ranges and the middle of the shift are pinned: focus runs from 42 bins down
    // to 2 as it rises, and the shift runs from -40 to 40 with no shift at exactly 0.5.
    EXPECT_EQ(vurorez_focus_bins(1.0f), 2u);
    EXPECT_EQ(vurorez_focus_bins(0.0f), 42u);
    EXPECT_EQ(vurorez_bin_shift(0.5f), 0);
    EXPECT_EQ(vurorez_bin_shift(0.0f), -40);
    EXPECT_EQ(vurorez_bin_shift(1.0f), 40);

    // With "sshift" 0 every bin takes the one 40 above: the top 40 bins fall silent, and a tone
    // comes out 40 bins (937.5 Hz) lower.
    auto spectrum_peak = [](float sshift) {
        // A new effect per call, so the two shifts are measured from the same starting state.
        MadeVurorez v = made_vurorez();
        v.fx.set_param("sshift", sshift);
        // Drive, fold and body are turned off and the input is quiet, so that added partials don't
        // rival the moved tone as the highest peak.
        v.fx.set_param("drive", 0.0f);
        v.fx.set_param("fold", 0.0f);
        v.fx.set_param("body", 0.0f);
        std::vector<float> out = two_sines(24000, 3000.0f, 3000.0f, 0.05f);
        run_vz(v.fx, out);
        music::RealFft fft(8192);
        const std::vector<float> w = music::hann_window(8192);
        // Takes the left channel from frame 12,000, long after the delay. The Hann window keeps
        // the tone's energy near its own bin, as the peak search needs.
        for (std::size_t i = 0; i < 8192; ++i) fft.input()[i] = out[2 * (12000 + i)] * w[i];
        std::vector<float> mag(4097);
        fft.magnitudes(mag);
        // Turns the index of the largest bin into Hz. Bins here are 48000 / 8192 = 5.86 Hz apart,
        // so the tolerance of 12 Hz is about two bins.
        return static_cast<float>(std::max_element(mag.begin(), mag.end()) - mag.begin()) *
               kVzRate / 8192.0f;
    };
    EXPECT_NEAR(spectrum_peak(0.5f), 3000.0f, 12.0f);
    // 40 bins over 937.5 Hz are 23.4375 Hz each, so 3000 Hz sits exactly on the stage's bin 128
    // and lands on bin 88: 88 * 23.4375 = 2062.5.
    EXPECT_NEAR(spectrum_peak(0.0f), 2062.5f, 12.0f);
}

TEST(Vurorez, FreezeHoldsTheLastSpectrum) {
    MadeVurorez v = made_vurorez();
    std::vector<float> tone = two_sines(24000, 300.0f, 300.0f);
    run_vz(v.fx, tone);
    // Set only after half a second of tone, so that there is a spectrum to hold. Freezing at the
    // start would hold silence.
    v.fx.set_param("freeze", 1.0f);
    std::vector<float> silence(2 * 96000, 0.0f);
    run_vz(v.fx, silence);
    // Measures the second half of the two seconds of silence, when any ordinary tail has died
    // away.
    EXPECT_GT(rms_of(std::span(silence).subspan(2 * 48000)), 0.01) << "sounds on two seconds later";

    // The same run without the freeze. It shows that the sound above comes from the held spectrum
    // and not from a long decay.
    MadeVurorez thawed = made_vurorez();
    std::vector<float> tone2 = two_sines(24000, 300.0f, 300.0f);
    run_vz(thawed.fx, tone2);
    std::vector<float> quiet(2 * 96000, 0.0f);
    run_vz(thawed.fx, quiet);
    EXPECT_LT(rms_of(std::span(quiet).subspan(2 * 48000)), 1e-4);
}

TEST(Vurorez, NonFiniteInputCountsAsSilenceAndARunawayStageResets) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    // The reference run has plain zeros where the other has bad values; equal outputs then prove
    // that those values were taken as silence.
    MadeVurorez ref = made_vurorez();
    std::vector<float> want = two_sines(12000, 220.0f, 330.0f);
    for (std::size_t i = 3000; i < 3006; ++i) want[i] = 0.0f;
    run_vz(ref.fx, want);
    MadeVurorez v = made_vurorez();
    std::vector<float> got = two_sines(12000, 220.0f, 330.0f);
    // Six floats are three frames, and i % 3 against two channels puts each of the three bad
    // values once on the left and once on the right.
    for (std::size_t i = 3000; i < 3006; ++i) got[i] = bad[i % 3];
    run_vz(v.fx, got);
    for (std::size_t i = 0; i < got.size(); ++i) {
        // The dry share of the bad samples themselves is the only difference: 2,048 frames later.
        if (i >= 3000 + 4096 && i < 3006 + 4096) continue;
        ASSERT_EQ(got[i], want[i]) << i;
    }

    // Damages the effect that has just played, so recovery is tested from a running state and not
    // from a fresh one.
    v.fx.corrupt_for_tests();
    std::vector<float> more = two_sines(12000, 220.0f, 330.0f);
    run_vz(v.fx, more);
    for (float x : more) ASSERT_TRUE(std::isfinite(x));
    // Finite output alone would also pass for an effect that had gone silent. The level is taken
    // from frame 8,000 on, well after the delay.
    EXPECT_GT(rms_of(std::span(more).subspan(2 * 8000)), 0.01) << "it plays on after the reset";
}

class VurorezFiles : public TempDirTest {
  protected:
    // A stereo 16-bit WAV of `frames` frames of a 440 Hz tone at `rate`.
    std::string wav(const std::string& name, std::size_t frames, int rate = 48000) {
        std::vector<std::uint64_t> samples;
        for (std::size_t f = 0; f < frames; ++f) {
            // The peak of 8000 is about 0.24 of full scale, clearly under the 0.7 that a loaded
            // source is expected to have, so the scaling shows.
            const auto s = static_cast<std::int16_t>(
                8000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(f) / rate));
            // Goes through uint16 so that a negative sample keeps only its 16 bits: -1 becomes
            // 0xFFFF, not 64 set bits.
            samples.push_back(static_cast<std::uint16_t>(s));
            samples.push_back(static_cast<std::uint16_t>(s));
        }
        const auto bytes =
            music::testing::wav_file(music::testing::WavFormat::Pcm, 16, 2, rate, samples);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete on disk before its path is returned.
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }
};

TEST_F(VurorezFiles, LoadingReplacesTheSourceOrKeepsTheOldOne) {
    MadeVurorez v = made_vurorez();
    EXPECT_EQ(v.fx.status_text(), "");
    EXPECT_EQ(v.fx.source().samples.size(), 3u * 48000u);
    EXPECT_EQ(v.fx.meter().size(), 51u);

    const std::string tone = wav("tone.wav", 24000, 24000);
    ASSERT_TRUE(v.fx.load_audio_file(tone));
    EXPECT_EQ(v.fx.status_text(), tone);
    // 24,000 samples at twice the rate give (24,000 - 1) * 2 + 1 = 47,999: nothing is made up
    // beyond the last input sample.
    EXPECT_EQ(v.fx.source().samples.size(), 47999u) << "resampled to the effect's rate";
    float peak = 0.0f;
    for (float x : v.fx.source().samples) peak = std::max(peak, std::fabs(x));
    EXPECT_FLOAT_EQ(peak, 0.7f);

    // 63 frames are one too few, and the 64 below just suffice. A failed load must leave both the
    // source and the status text as they were.
    EXPECT_FALSE(v.fx.load_audio_file(wav("short.wav", 63)));
    EXPECT_FALSE(v.fx.load_audio_file(path("missing.wav")));
    EXPECT_EQ(v.fx.status_text(), tone);
    EXPECT_TRUE(v.fx.load_audio_file(wav("just.wav", 64)));

    // A minute at 8 kHz is cut to 20 seconds at the effect's rate, 960,000 samples. The 380 to 385
    // frames wanted below mean one for about every 2,500 samples.
    ASSERT_TRUE(v.fx.load_audio_file(wav("long.wav", 60 * 8000, 8000)));
    EXPECT_EQ(v.fx.source().samples.size(), 20u * 48000u);
    EXPECT_GE(v.fx.source().frames, 380u);
    EXPECT_LE(v.fx.source().frames, 385u);
    EXPECT_EQ(v.fx.meter().size(), 51u);

    ASSERT_TRUE(v.fx.load_audio_file(""));
    EXPECT_EQ(v.fx.status_text(), "");
    EXPECT_EQ(v.fx.source().samples.size(), 3u * 48000u);
}

// A source file with one sample no sound has is repaired as every decoded file is: the vocoder
// of its spectrum plays as loud as from the clean file, whatever that sample was.
TEST_F(VurorezFiles, ABadSampleInTheSourceIsRepaired) {
    auto played_rms = [&](float bad) {
        std::vector<std::uint64_t> samples;
        for (std::size_t f = 0; f < 24000; ++f) {
            const float s = 0.25f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f *
                                             static_cast<float>(f) / kVzRate);
            // Only the left sample of frame 1,000 is replaced, so a repair that discarded more
            // than it had to would show in the level.
            const float left = f == 1000 ? bad : s;
            // The WAV builder takes raw bit patterns, so a NaN or infinity reaches the file
            // unchanged.
            samples.push_back(std::bit_cast<std::uint32_t>(left));
            samples.push_back(std::bit_cast<std::uint32_t>(s));
        }
        const auto bytes =
            music::testing::wav_file(music::testing::WavFormat::Float, 32, 2, 48000, samples);
        std::ofstream(path("bad.wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        MadeVurorez v = made_vurorez();
        EXPECT_TRUE(v.fx.load_audio_file(path("bad.wav")));
        for (float x : v.fx.source().samples) EXPECT_TRUE(std::isfinite(x));
        v.fx.set_param("xsyn", 0.9f);
        v.fx.set_param("smix", 0.35f);
        v.fx.set_param("mix", 1.0f);
        std::vector<float> tone = two_sines(48000, 110.0f, 110.0f);
        run_vz(v.fx, tone);
        for (float x : tone) EXPECT_TRUE(std::isfinite(x));
        // Skips the first half second, where the delay and the start of the tone would lower the
        // level.
        return rms_of(std::span(tone).subspan(2 * 24000));
    };
    // The baseline has a zero in the same place, so the runs differ in nothing but the value of
    // that one sample.
    const double clean = played_rms(0.0f);
    EXPECT_GT(clean, 0.01);
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // 3e38 is finite and so passes a plain finiteness check, yet scaling the source to such a peak
    // would shrink the rest to nothing.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), kInf, -kInf, 3e38f})
        EXPECT_GT(played_rms(bad), 0.5 * clean) << bad;
}

TEST_F(VurorezFiles, APreparedSourceIsSwappedInAndStopsTheGrains) {
    MadeVurorez v = made_vurorez();
    // Grains must be sounding when the source changes, or the count of zero after the swap would
    // prove nothing.
    v.fx.set_param("gmix", 1.0f);
    v.fx.set_param("gdens", 1.0f);
    std::vector<float> tone = two_sines(4800, 220.0f, 330.0f);
    run_vz(v.fx, tone);
    EXPECT_GT(v.fx.active_grains(), 0u);
    const auto ready = fx_prepare_source("Vurorez Uviziredur", wav("tone.wav", 4800), kVzRate);
    // Two layers: the outer one says that the effect takes a source at all, the inner pointer that
    // this file gave one. "EQ" below fails the first, a missing file only the second.
    ASSERT_TRUE(ready && *ready);
    EXPECT_FALSE(v.fx.install_source(*fx_prepare_source("Vurorez Uviziredur", "", 44100.0f)))
        << "a source made at another rate";
    ASSERT_TRUE(v.fx.install_source(*ready));
    // Read with no block processed in between, so it is the swap itself that ends the grains.
    EXPECT_EQ(v.fx.active_grains(), 0u);
    EXPECT_EQ(v.fx.status_text(), path("tone.wav"));
    EXPECT_FALSE(fx_prepare_source("EQ", path("tone.wav"), kVzRate).has_value());
    const auto none = fx_prepare_source("Vurorez Uviziredur", path("missing.wav"), kVzRate);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, nullptr);
}

TEST(Vurorez, TheMeterReadsBandsLfoGrainsProfileAndScan) {
    MadeVurorez v = made_vurorez();
    std::vector<float> tone = two_sines(4800, 220.0f, 330.0f);
    run_vz(v.fx, tone);
    // Entry 24 is the LFO and entry 25 the grains, behind 24 values for the bands; the other 25
    // hold the profile and the scan position.
    const std::vector<float> m = v.fx.meter();
    ASSERT_EQ(m.size(), 51u);
    for (float x : m) {
        // Both comparisons are false for NaN, so this also catches a value that isn't a number.
        EXPECT_GE(x, 0.0f);
        EXPECT_LE(x, 1.0f);
    }
    EXPECT_EQ(m[24], v.fx.lfo_output());
    EXPECT_EQ(m[25], 0.0f) << "no grains while \"gmix\" is 0";
}

}  // namespace
}  // namespace zunt::daw::dsp
