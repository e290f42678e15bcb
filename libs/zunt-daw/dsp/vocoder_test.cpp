/*
 * Checks the vocoder on two levels: the pure functions for band layout and mode choice against
 * worked values, and the whole effect by feeding it audio and reading its accessors. Most audio
 * tests make an effect at 48 kHz, build a sawtooth chord as the carrier and push it through in
 * place in short blocks, with a modulator handed over before each block where one is wanted. The
 * results are then judged by level, by envelope or by spectrum.
 */
#include "vocoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "zunt/daw/testing/fx_made.hpp"
#include "zunt/music/fft.hpp"

namespace zunt::daw::dsp {
namespace {

// The sample counts expected below rest on this rate, e.g. 6,000 frames for an eighth of a second.
constexpr float kVocRate = 48000.0f;

using MadeVocoder = testing::FxMade<VocoderEffect>;

MadeVocoder made_vocoder() {
    return testing::fx_made<VocoderEffect>("Vocoder", kVocRate);
}

// A sustained A major chord of sawtooth waves (110, 138.6, 164.8 Hz), rich in harmonics.
std::vector<float> saw_chord(std::size_t frames, float level = 0.2f) {
    std::vector<float> out(2 * frames);
    const float notes[] = {110.0f, 138.59f, 164.81f};
    for (std::size_t f = 0; f < frames; ++f) {
        float s = 0.0f;
        for (float hz : notes) {
            // `p` counts cycles, and its fractional part becomes a ramp from -1 to 1. Three notes
            // at level 0.2 stay within ±0.6.
            const float p = hz * static_cast<float>(f) / kVocRate;
            s += level * (2.0f * (p - std::floor(p)) - 1.0f);
        }
        out[2 * f] = out[2 * f + 1] = s;
    }
    return out;
}

// Processes the buffer in place in blocks of 512 interleaved samples, i.e. 256 frames; the last
// block may be shorter. A modulator must be at least as long as the buffer, because it is read at
// the same offsets.
void run_blocks(VocoderEffect& fx, std::vector<float>& buffer,
                std::optional<std::vector<float>> modulator = std::nullopt) {
    constexpr std::size_t kBlock = 512;
    for (std::size_t at = 0; at < buffer.size(); at += kBlock) {
        const std::size_t len = std::min(kBlock, buffer.size() - at);
        // Repeated for every block, since `process` drops the modulator's presence when it ends.
        if (modulator) fx.set_modulator(std::span<const float>(modulator->data() + at, len));
        fx.process(std::span<float>(buffer.data() + at, len));
    }
}

double rms(std::span<const float> x) {
    double s = 0;
    for (float v : x) s += double{v} * v;
    // The lower bound of 1 turns an empty span into 0 instead of a division by zero.
    return std::sqrt(s / static_cast<double>(std::max<std::size_t>(x.size(), 1)));
}

TEST(Vocoder, BandSetsFromBandsLoAndHi) {
    struct Case {
        float bands, lo, hi;
        unsigned count;
        float lowest, highest;
    };
    // The highest centre is max(f_hi, 2 f_lo).
    const Case cases[] = {
        {0.0f, 0.3f, 0.6f, 8, 85.336f, 7614.6f},   {0.5f, 0.3f, 0.6f, 20, 85.336f, 7614.6f},
        {1.0f, 0.3f, 0.6f, 32, 85.336f, 7614.6f},  {0.5f, 0.0f, 0.6f, 20, 40.0f, 7614.6f},
        {0.5f, 0.5f, 0.6f, 20, 141.42f, 7614.6f},  {0.5f, 1.0f, 0.6f, 20, 500.0f, 7614.6f},
        {0.5f, 0.3f, 0.0f, 20, 85.336f, 2500.0f},  {0.5f, 0.3f, 0.5f, 20, 85.336f, 6324.6f},
        {0.5f, 0.3f, 1.0f, 20, 85.336f, 16000.0f},
    };
    // The expected ends follow from the formulas, e.g. 40 × 12.5^0.3 ≈ 85.336 Hz and 2,500 ×
    // 6.4^0.6 ≈ 7,614.6 Hz. The band count must not move them.
    for (const Case& c : cases) {
        const VocoderBandSet set = vocoder_band_set(c.bands, c.lo, c.hi, 0.5f, 0.5f, kVocRate);
        SCOPED_TRACE(::testing::Message() << c.bands << " " << c.lo << " " << c.hi);
        EXPECT_EQ(set.count, c.count);
        EXPECT_NEAR(set.analysis_hz[0], c.lowest, c.lowest * 1e-4f);
        EXPECT_NEAR(set.analysis_hz[set.count - 1], c.highest, c.highest * 1e-4f);
        EXPECT_EQ(set.synthesis_hz[0], set.analysis_hz[0]) << "formant 0.5 shifts nothing";
    }
    // An octave up with "formant" 1; the lowest centre of "lo" 1 stops at 0.3 × rate.
    const VocoderBandSet up = vocoder_band_set(0.5f, 0.3f, 0.6f, 0.5f, 1.0f, kVocRate);
    EXPECT_NEAR(up.synthesis_hz[0], 2.0f * 85.336f, 0.02f);
    // 0.3 × 1,600 = 480 lies below the 500 Hz that "lo" 1 asks for. The function is called
    // directly because the effect's constructor would raise such a rate to 8,000.
    EXPECT_FLOAT_EQ(vocoder_band_set(0.5f, 1.0f, 0.0f, 0.5f, 0.5f, 1600.0f).analysis_hz[0], 480.0f);
}

TEST(Vocoder, MeterHasOneValuePerBandAndBadValuesTakeTheDefault) {
    MadeVocoder v = made_vocoder();
    EXPECT_EQ(v.fx.meter().size(), 20u);
    // No block runs between these changes and the readings, which shows that the meter's length
    // comes from the parameter and not from the running band set.
    v.fx.set_param("bands", 0.0f);
    EXPECT_EQ(v.fx.meter().size(), 8u);
    v.fx.set_param("bands", 1.0f);
    EXPECT_EQ(v.fx.meter().size(), 32u);
    std::vector<float> block(512, 0.0f);
    // The first block applies the pending band set and clears the flag, which the following checks
    // start from.
    v.fx.process(block);
    EXPECT_EQ(v.fx.band_count(), 32u);
    EXPECT_FALSE(v.fx.band_set_dirty());
    v.fx.set_param("bands", 1.0f);
    EXPECT_FALSE(v.fx.band_set_dirty()) << "an equal value changes nothing";
    v.fx.set_param("hi", std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(v.fx.band_set_dirty()) << "NaN takes the default 0.6, already stored";
    // The default 0.5 differs from the stored 1, so unlike the NaN above this one does mark the
    // bands for an update.
    v.fx.set_param("bands", std::numeric_limits<float>::infinity());
    EXPECT_EQ(v.fx.param(VocoderParam::Bands), 0.5f);
    EXPECT_TRUE(v.fx.band_set_dirty());
    v.fx.set_param("pitch", 7.0f);
    EXPECT_EQ(v.fx.param(VocoderParam::Pitch), 1.0f);
    v.fx.set_param("ratio", 0.9f);  // another effect's name
    EXPECT_EQ(v.fx.modulator_room(), 16384u);
}

TEST(Vocoder, ModesChooseTheModulatorAndTheVoice) {
    struct Case {
        float source;
        bool present;
        unsigned mode;
        VocoderModeChoice want;
    };
    // The wanted values are outside, shape, vibrato, noise and gate, for a shape of 0.5 and a gate
    // of 0.2. The sources sit inside or on the edge of a sixth: 0.17 × 6 = 1.02 gives mode 1,
    // while 1.0 × 6 = 6 is brought back to 5.
    const Case cases[] = {
        {0.0f, true, 0, {true, 0.5f, true, false, 0.2f}},
        {0.0f, false, 0, {false, 0.5f, true, false, 0.2f}},
        {0.17f, false, 1, {true, 0.5f, true, false, 0.2f}},
        {0.4f, true, 2, {false, 0.5f, true, false, 0.2f}},
        {0.5f, false, 3, {false, 0.85f, false, false, 0.2f}},
        {0.75f, false, 4, {false, 0.5f, true, true, 0.2f}},
        {1.0f, false, 5, {false, 0.5f, true, false, 0.9f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(vocoder_mode(c.source), c.mode);
        const VocoderModeChoice got = vocoder_mode_choice(c.mode, c.present, 0.5f, 0.2f);
        EXPECT_EQ(got.outside, c.want.outside);
        EXPECT_EQ(got.shape, c.want.shape);
        EXPECT_EQ(got.vibrato, c.want.vibrato);
        EXPECT_EQ(got.noise, c.want.noise);
        EXPECT_EQ(got.gate, c.want.gate);
    }
    // Mode 5 sets a floor of 0.9, so a deeper gate passes unchanged.
    EXPECT_EQ(vocoder_mode_choice(5, false, 0.5f, 0.95f).gate, 0.95f);
}

TEST(Vocoder, AnOutsideModulatorDrivesTheBandsForOneBlockOnly) {
    // Mode 0 sings by itself without a modulator, and follows a silent one when it is routed in.
    std::vector<float> own = saw_chord(24000);
    MadeVocoder a = made_vocoder();
    run_blocks(a.fx, own);
    // The first 24,000 samples, a quarter of a second, are left out so that the onset does not
    // count.
    EXPECT_GT(rms(std::span(own).subspan(24000)), 0.01);

    std::vector<float> routed = saw_chord(24000);
    MadeVocoder b = made_vocoder();
    // A silent signal still counts as present, so mode 0 follows it instead of singing.
    run_blocks(b.fx, routed, std::vector<float>(routed.size(), 0.0f));
    EXPECT_LT(rms(std::span(routed).subspan(24000)), 1e-4);

    // "source" 1 without a routed signal decays to the dry share.
    std::vector<float> dry = saw_chord(48000);
    std::vector<float> out = dry;
    MadeVocoder c = made_vocoder();
    // 0.2 × 6 = 1.2 selects mode 1. No modulator has ever been handed to this effect, so its list
    // is empty and each frame reads 0.
    c.fx.set_param("source", 0.2f);
    c.fx.set_param("mix", 0.25f);
    run_blocks(c.fx, out);
    // The odd stride makes the checks alternate between left and right samples.
    for (std::size_t i = 90000; i < out.size(); i += 101)
        EXPECT_NEAR(out[i], 0.75f * dry[i], 1e-4f);
}

TEST(Vocoder, TheSequencerStepsEveryEighthSecondWithABurst) {
    MadeVocoder v = made_vocoder();
    v.fx.set_param("rate", 1.0f);
    v.fx.set_param("cons", 0.5f);
    // One frame per call, so the vowel and the burst can be read after each single step.
    std::vector<float> frame(2, 0.1f);
    std::vector<std::size_t> changes;
    unsigned vowel = v.fx.vowel_index();
    for (std::size_t f = 0; f < 30000; ++f) {
        v.fx.process(frame);
        if (v.fx.vowel_index() != vowel) {
            changes.push_back(f);
            EXPECT_EQ(v.fx.vowel_index(), (vowel + 1) % 8);
            // The envelope is set to 1 and decays once within the same frame, to about 0.9993 at
            // 48 kHz.
            EXPECT_GT(v.fx.consonant_envelope(), 0.99f) << "a burst at each change";
            vowel = v.fx.vowel_index();
        }
    }
    // 30,000 frames hold five steps of 6,000, but the fifth change falls right at the end and may
    // be missed.
    ASSERT_GE(changes.size(), 4u);
    // The margin of 24 frames covers the rounding of the single-precision phase, whose increment
    // is about 0.00017 on a value of up to 8.
    for (std::size_t i = 1; i < changes.size(); ++i)
        EXPECT_NEAR(static_cast<double>(changes[i] - changes[i - 1]), 6000.0, 24.0);

    // Below 0.02 the sequencer is off: the "vowel" position holds.
    MadeVocoder off = made_vocoder();
    off.fx.set_param("rate", 0.019f);
    off.fx.set_param("vowel", 3.0f / 7.0f);
    for (std::size_t f = 0; f < 20000; ++f) {
        off.fx.process(frame);
        ASSERT_EQ(off.fx.vowel_index(), 3u);
    }
    // The move from vowel 0 to 3 on the first frame raises no burst, because the index is compared
    // only while the sequencer runs.
    EXPECT_EQ(off.fx.consonant_envelope(), 0.0f);
}

TEST(Vocoder, FreezeHoldsTheEnvelopesWhileTheCarrierSounds) {
    MadeVocoder v = made_vocoder();
    std::vector<float> chord = saw_chord(9600);
    run_blocks(v.fx, chord);
    v.fx.set_param("freeze", 1.0f);
    std::vector<float> held(32);
    // All 32 slots are compared, including those past the running count, which stay at 0.
    for (std::size_t i = 0; i < 32; ++i) held[i] = v.fx.envelope(i);
    std::vector<float> more = saw_chord(9600, 0.05f);
    // A silent modulator would let the envelopes fall if they still followed it. The comparison is
    // exact because the frozen loop does not write them.
    run_blocks(v.fx, more, std::vector<float>(more.size(), 0.0f));
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(v.fx.envelope(i), held[i]) << i;
    EXPECT_GT(rms(more), 0.005) << "the frozen bands still pass the carrier";
}

TEST(Vocoder, TheWetPathStaysWithinOne) {
    MadeVocoder v = made_vocoder();
    // Full settings: +12 dB on the output and +24 dB on both carrier and modulator, enough to
    // drive the clipper hard.
    for (const char* p : {"out", "cargain", "modgain"}) v.fx.set_param(p, 1.0f);
    std::vector<float> loud = saw_chord(24000, 5.0f);
    // Both channels of frame 500. The later frames must come out finite, which shows that the bad
    // values did not enter the filter states.
    loud[1000] = std::numeric_limits<float>::infinity();
    loud[1001] = std::numeric_limits<float>::quiet_NaN();
    run_blocks(v.fx, loud);
    float peak = 0.0f;
    for (std::size_t i = 0; i < loud.size(); ++i) {
        // The dry share of a non-finite input stays so with "mix" 1 (0 × inf): the host mends it.
        if (i == 1000 || i == 1001) continue;
        const float x = loud[i];
        ASSERT_TRUE(std::isfinite(x)) << i;
        peak = std::max(peak, std::fabs(x));
    }
    EXPECT_LE(peak, 1.0f);
    // Without a lower bound a silent output would pass too.
    EXPECT_GT(peak, 0.9f);
}

// The default vocoder sings its first vowel ("ah", F1 800 Hz, F2 1,150 Hz) on a chord: its
// spectrum peaks near both formants and dips between them and the third.
TEST(Vocoder, TheDefaultSingsAnAhOnAChord) {
    MadeVocoder v = made_vocoder();
    std::vector<float> out = saw_chord(14400);  // 0.3 s: the first vowel is held 0.29 s
    run_blocks(v.fx, out);
    constexpr std::size_t kN = 8192;
    music::RealFft fft(kN);
    const std::vector<float> window = music::hann_window(kN);
    // Every second sample is the left channel. The window covers frames 5,000 to 13,191, past the
    // onset and within the first vowel.
    for (std::size_t i = 0; i < kN; ++i) fft.input()[i] = out[2 * (5000 + i)] * window[i];
    std::vector<float> mag(kN / 2 + 1);
    fft.magnitudes(mag);
    // Energy in a band of ±60 Hz around a frequency.
    auto energy = [&](float hz) {
        double e = 0;
        // About 5.86 Hz per bin, so a band of 120 Hz sums some 20 bins and catches chord harmonics
        // that do not fall exactly on the formant.
        const float bin = kVocRate / kN;
        for (auto k = static_cast<std::size_t>((hz - 60.0f) / bin);
             k <= static_cast<std::size_t>((hz + 60.0f) / bin); ++k)
            e += double{mag[k]} * mag[k];
        return 10.0 * std::log10(e + 1e-30);
    };
    const double f1 = energy(800.0f), f2 = energy(1150.0f), dip = energy(2000.0f);
    EXPECT_GT(f1, dip + 10.0);
    EXPECT_GT(f2, dip + 10.0);
    // Points below F1 and above F2 must be weaker as well, so the two are real peaks and not just
    // part of a falling spectrum.
    EXPECT_GT(f1, energy(450.0f));
    EXPECT_GT(f2, energy(1500.0f));
    EXPECT_GT(energy(2900.0f), dip) << "the third formant rises again past the dip";
}

}  // namespace
}  // namespace zunt::daw::dsp
