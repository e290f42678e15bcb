#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "basic_fx.hpp"
#include "zunt/daw/fx_hosting.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kFxRate = 48000.0f;

// A slot built by the factory with its defaults, and its effect as the concrete type.
template <class E>
struct Made {
    FxSlot slot;
    E& fx;
};

template <class E>
Made<E> made(std::string_view name, float rate = kFxRate) {
    std::optional<FxSlot> slot = fx_create(name, rate);
    EXPECT_TRUE(slot.has_value()) << name;
    E* fx = dynamic_cast<E*>(slot->effect.get());
    EXPECT_NE(fx, nullptr) << name;
    return {std::move(*slot), *fx};
}

std::vector<float> sine_block(float hz, std::size_t frames) {
    std::vector<float> b(frames * 2);
    for (std::size_t f = 0; f < frames; ++f)
        b[2 * f] = b[2 * f + 1] = 0.25f * std::sin(2.0f * std::numbers::pi_v<float> * hz *
                                                   static_cast<float>(f) / kFxRate);
    return b;
}

// The level of the second half of a block relative to the same part of another, in dB.
float level_change_db(const std::vector<float>& out, const std::vector<float>& in) {
    double so = 0, si = 0;
    for (std::size_t i = out.size() / 2; i < out.size(); ++i) {
        so += double{out[i]} * out[i];
        si += double{in[i]} * in[i];
    }
    return static_cast<float>(10.0 * std::log10(so / si));
}

TEST(BasicFx, TheFactoryMakesTheSixByTheirExactNames) {
    for (std::string_view name : {"EQ", "Compressor", "Drive", "Chorus", "Delay", "Reverb"}) {
        std::optional<FxSlot> slot = fx_create(name, kFxRate);
        ASSERT_TRUE(slot.has_value()) << name;
        EXPECT_EQ(slot->effect->name(), name);
    }
    EXPECT_FALSE(fx_create("compressor", kFxRate).has_value());
    EXPECT_FALSE(fx_create("Eq", kFxRate).has_value());
}

TEST(BasicFx, DefaultsMapToTheirUnits) {
    auto eq = made<EqEffect>("EQ");
    EXPECT_EQ(eq.fx.gains_db(), (std::array<float, 3>{0, 0, 0}));
    auto comp = made<CompressorEffect>("Compressor");
    EXPECT_FLOAT_EQ(comp.fx.settings().threshold_db, -18.0f);
    EXPECT_FLOAT_EQ(comp.fx.settings().ratio, 4.8f);
    EXPECT_FLOAT_EQ(comp.fx.settings().attack_s, 0.00498f);
    EXPECT_FLOAT_EQ(comp.fx.settings().release_s, 0.1189f);
    EXPECT_FLOAT_EQ(comp.fx.settings().makeup_db, 3.0f);
    auto drive = made<DriveEffect>("Drive");
    EXPECT_FLOAT_EQ(drive.fx.amount(), 0.3f);
    EXPECT_FLOAT_EQ(drive.fx.mix(), 1.0f);
    auto chorus = made<ChorusEffect>("Chorus");
    EXPECT_FLOAT_EQ(chorus.fx.rate_hz(), 1.1f);
    EXPECT_FLOAT_EQ(chorus.fx.depth(), 0.5f);
    EXPECT_FLOAT_EQ(chorus.fx.mix(), 0.5f);
    auto delay = made<DelayEffect>("Delay");
    EXPECT_FLOAT_EQ(delay.fx.time_s(), 0.32f);
    EXPECT_FLOAT_EQ(delay.fx.feedback(), 0.38f);
    EXPECT_FLOAT_EQ(delay.fx.mix(), 0.3f);
    EXPECT_EQ(delay.fx.line_length(), 96000u);
    auto reverb = made<ReverbEffect>("Reverb");
    EXPECT_FLOAT_EQ(reverb.fx.reverb().wet, 0.25f);
    EXPECT_FLOAT_EQ(reverb.fx.reverb().feedback, 0.788f);
    EXPECT_FLOAT_EQ(reverb.fx.reverb().damping, 0.4f);
}

TEST(BasicFx, RangeEndsAndForeignNames) {
    auto eq = made<EqEffect>("EQ");
    eq.fx.set_param("low", 0.0f);
    eq.fx.set_param("high", 1.0f);
    eq.fx.set_param("Mid", 0.0f);
    EXPECT_EQ(eq.fx.gains_db(), (std::array<float, 3>{-12, 0, 12}));
    auto delay = made<DelayEffect>("Delay");
    delay.fx.set_param("time", 1.0f);
    delay.fx.set_param("feedback", 1.0f);
    EXPECT_FLOAT_EQ(delay.fx.time_s(), 1.52f);
    EXPECT_FLOAT_EQ(delay.fx.feedback(), 0.95f);
    auto reverb = made<ReverbEffect>("Reverb");
    reverb.fx.set_param("size", 1.0f);
    EXPECT_FLOAT_EQ(reverb.fx.reverb().feedback, 0.98f);
}

TEST(BasicFx, FlatEqReturnsItsInputBitForBit) {
    auto eq = made<EqEffect>("EQ");
    std::vector<float> b = sine_block(440.0f, 4096);
    for (std::size_t i = 0; i < b.size(); i += 3) b[i] += 0.1f;
    const std::vector<float> in = b;
    eq.fx.process(b);
    EXPECT_EQ(b, in);
}

TEST(BasicFx, EqShelvesCutTheLowsAndLiftTheHighs) {
    struct Case {
        std::string_view param;
        float value, hz, db, within;
    };
    // One-pole band splits leak a little of the neighbouring band, most near the top.
    for (const Case c : {Case{"low", 0.0f, 40.0f, -12.0f, 1.5f},
                         Case{"high", 1.0f, 16000.0f, 12.0f, 2.0f},
                         Case{"high", 1.0f, 60.0f, 0.0f, 0.5f},
                         Case{"low", 0.0f, 16000.0f, 0.0f, 0.5f}}) {
        SCOPED_TRACE(c.hz);
        auto eq = made<EqEffect>("EQ");
        eq.fx.set_param(c.param, c.value);
        const std::vector<float> in = sine_block(c.hz, 24000);
        std::vector<float> out = in;
        eq.fx.process(out);
        EXPECT_NEAR(level_change_db(out, in), c.db, c.within);
    }
}

TEST(BasicFx, AKeyedCompressorFollowsTheKeyAlone) {
    auto comp = made<CompressorEffect>("Compressor");
    const float makeup = std::pow(10.0f, 3.0f / 20.0f);
    // A near-silent block under a loud key is turned down far below its makeup level.
    comp.fx.key_level(1.0f);
    std::vector<float> quiet(2 * 4800, 0.001f);
    comp.fx.process(quiet);
    EXPECT_LT(quiet[quiet.size() - 2], 0.001f * makeup * 0.2f);
    // A loud block under a quiet key passes with the makeup alone once the envelope has fallen.
    auto fresh = made<CompressorEffect>("Compressor");
    fresh.fx.key_level(0.0001f);
    std::vector<float> loud(2 * 480, 0.9f);
    fresh.fx.process(loud);
    for (float v : loud) ASSERT_FLOAT_EQ(v, 0.9f * makeup);
}

TEST(BasicFx, CompressorAtRatioOneAppliesOnlyTheMakeup) {
    auto comp = made<CompressorEffect>("Compressor");
    comp.fx.set_param("ratio", 0.0f);
    std::vector<float> b = sine_block(100.0f, 4800);
    for (float& v : b) v *= 3.5f;
    const std::vector<float> in = b;
    comp.fx.process(b);
    const float makeup = std::pow(10.0f, 3.0f / 20.0f);
    for (std::size_t i = 0; i < b.size(); ++i) ASSERT_FLOAT_EQ(b[i], in[i] * makeup) << i;
}

TEST(BasicFx, CompressorUnkeyedPullsALoudSignalDown) {
    auto comp = made<CompressorEffect>("Compressor");
    std::vector<float> b(2 * 9600, 0.9f);
    b[1] = std::nanf("");  // one side NaN: the detector takes the other
    comp.fx.process(b);
    // 0.9 is about -0.9 dB, 17.1 dB over the threshold; at ratio 4.8 that leaves 3.6 dB, +3 makeup.
    const float expect = 0.9f * std::pow(10.0f, (-17.085f * (1.0f - 1.0f / 4.8f) + 3.0f) / 20.0f);
    EXPECT_NEAR(b[b.size() - 2], expect, 0.01f);
}

// The compressor's frame formula written out plainly: every frame through the logarithm. A new
// compressor is at rest: its envelope rises at once (an attack of zero) until 2,400 frames (50 ms)
// after the first frame detected over the floor, and only then at its attack.
std::vector<float> compressed_plainly(std::vector<float> b, const CompressorSettings& s,
                                      std::optional<float> key = std::nullopt) {
    const float a_att = std::exp(-1.0f / (s.attack_s * kFxRate));
    const float a_rel = std::exp(-1.0f / (s.release_s * kFxRate));
    const float slope = 1.0f - 1.0f / s.ratio;
    const float makeup = std::pow(10.0f, s.makeup_db / 20.0f);
    float envelope = 0;
    bool heard = false;
    std::size_t rising = 2400;
    for (std::size_t f = 0; f < b.size() / 2; ++f) {
        const float d = key.value_or(std::fmax(std::fabs(b[2 * f]), std::fabs(b[2 * f + 1])));
        heard = heard || d > 0.000001f;
        const float attack = rising > 0 ? 0.0f : a_att;
        if (heard && rising > 0) --rising;
        envelope = d + (envelope - d) * (envelope < d ? attack : a_rel);
        const float level_db = 20.0f * std::log10(std::max(envelope, 0.000001f));
        const float over = std::max(level_db - s.threshold_db, 0.0f);
        const float gain = std::pow(10.0f, -over * slope / 20.0f) * makeup;
        b[2 * f] *= gain;
        b[2 * f + 1] *= gain;
    }
    return b;
}

// The first sample whose bits differ, the size when none does. Two NaNs count as the same: a
// product of two NaNs keeps either one, as the compiler orders the operands.
std::size_t first_difference(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool both_nan = std::isnan(a[i]) && std::isnan(b[i]);
        if (!both_nan && std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return i;
    }
    return a.size();
}

TEST(BasicFx, CompressorQuietFramesGiveTheBitsOfTheFullFormula) {
    // A swell from silence through the threshold and back, with NaN and infinity in it.
    std::vector<float> swell;
    for (int f = 0; f < 48000; ++f) {
        const float env = std::sin(static_cast<float>(f) / 48000.0f * 3.14159f);
        const float v = env * env * 1.5f * std::sin(static_cast<float>(f) * 0.031f);
        swell.push_back(v);
        swell.push_back(-0.7f * v);
    }
    swell[20000] = std::nanf("");  // a left sample: the envelope follows the right one
    swell[30001] = std::nanf("");
    swell[40000] = INFINITY;
    const struct {
        const char* param;
        float value;
    } cases[] = {
        {"threshold", 0.7f}, {"threshold", 0.0f},  {"threshold", 1.0f},  {"threshold", 40.0f},
        {"threshold", -9.0f}, {"threshold", NAN},  {"ratio", -0.05263158f}, {"ratio", NAN},
        {"makeup", 0.5f},     {"attack", 0.0f},    {"release", 1.0f},
    };
    for (const auto& c : cases) {
        auto comp = made<CompressorEffect>("Compressor");
        comp.fx.set_param(c.param, c.value);
        const std::vector<float> want = compressed_plainly(swell, comp.fx.settings());
        std::vector<float> got = swell;
        for (std::size_t at = 0; at < got.size(); at += 128)
            comp.fx.process(std::span<float>(got).subspan(at, std::min<std::size_t>(128, got.size() - at)));
        ASSERT_EQ(first_difference(want, got), want.size()) << c.param << " " << c.value;
    }
}

TEST(BasicFx, CompressorBlocksOfAnyLengthGiveThePlainBits) {
    // Levels from far under the floor to far over the threshold, each held long enough for the
    // envelope to settle on it, with both infinities and NaN, cut into blocks that end inside and
    // on the edges of eight-frame groups; keyed too, by a level over and one under the threshold.
    std::vector<float> steps;
    for (int k = -70; k <= 30; ++k) {
        const float level = std::pow(10.0f, static_cast<float>(k) / 10.0f);
        for (int f = 0; f < 300; ++f) {
            steps.push_back(f % 2 ? level : -level);
            steps.push_back(0.5f * level);
        }
    }
    steps[3001] = INFINITY;
    steps[9000] = -INFINITY;
    steps[12000] = NAN;  // one side: the detector takes the other
    steps[60000] = NAN;  // both sides, near the end: the envelope is lost from here on
    steps[60001] = NAN;
    constexpr std::size_t kSizes[] = {0, 2, 14, 16, 18, 126, 128, 130, 1022, 4098};
    const struct {
        std::optional<float> key;
        float ratio;
    } cases[] = {{std::nullopt, 0.2f}, {std::nullopt, NAN}, {0.5f, 0.2f}, {0.01f, 0.2f}};
    for (const auto& c : cases) {
        auto comp = made<CompressorEffect>("Compressor");
        comp.fx.set_param("ratio", c.ratio);
        comp.fx.key_level(c.key);
        const std::vector<float> want = compressed_plainly(steps, comp.fx.settings(), c.key);
        std::vector<float> got = steps;
        for (std::size_t at = 0, k = 0; at < got.size(); at += kSizes[k++ % std::size(kSizes)]) {
            const std::size_t n = std::min(kSizes[k % std::size(kSizes)], got.size() - at);
            comp.fx.process(std::span<float>(got).subspan(at, n));
        }
        ASSERT_EQ(first_difference(want, got), want.size())
            << c.key.value_or(-1.0f) << " " << c.ratio;
    }
}

TEST(BasicFx, CompressorEnvelopeGivesThePlainBitsForAnyAttackAndRelease) {
    // The envelope takes the attack's or the release's product as the larger or smaller of the two
    // when both coefficients are positive and finite: attacks faster, slower and equal to the
    // release, and coefficients of zero, above one, infinite and not a number (from times of zero,
    // negative and NaN), over a signal that jumps between silence, tiny and loud levels, odd run
    // lengths, and ends on an infinity and a NaN (the envelope never comes back from either).
    std::vector<float> jumps;
    const float levels[] = {0.0f, 1e-30f, 0.8f, -0.0f, 3.0f, 1e-6f, 0.2f, 0.5f, 1e-40f, 0.3f};
    for (int k = 0; k < 62; ++k) {
        const float level = k == 60 ? INFINITY : k == 61 ? NAN : levels[k % std::size(levels)];
        for (int f = 0; f < 97 + k; ++f) {
            jumps.push_back(f % 2 ? level : -level);
            jumps.push_back(0.25f * level);
        }
    }
    const struct {
        float attack, release;
    } cases[] = {
        {0.0f, 1.0f},  {1.0f, 0.0f},  {0.5f, 0.1f},           {0.04522613f, 0.0f},
        {NAN, 0.5f},   {0.5f, NAN},   {-1.0f / 199.0f, 0.5f}, {-0.02f, 0.5f},
        {0.5f, -0.2f}, {2e9f, 0.5f},
    };
    for (const auto& c : cases) {
        auto comp = made<CompressorEffect>("Compressor");
        comp.fx.set_param("attack", c.attack);
        comp.fx.set_param("release", c.release);
        const std::vector<float> want = compressed_plainly(jumps, comp.fx.settings());
        std::vector<float> got = jumps;
        for (std::size_t at = 0; at < got.size(); at += 130)
            comp.fx.process(std::span<float>(got).subspan(at, std::min<std::size_t>(130, got.size() - at)));
        ASSERT_EQ(first_difference(want, got), want.size()) << c.attack << " " << c.release;
    }
}

// The rms of the stereo frames [from, from + n).
double frames_rms(const std::vector<float>& b, std::size_t from, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 2 * from; i < 2 * (from + n); ++i) sum += double{b[i]} * b[i];
    return std::sqrt(sum / static_cast<double>(2 * n));
}

TEST(BasicFx, ACompressorAtRestMeetsItsFirstSoundAtItsLevelAndLaterOnesAtItsAttack) {
    // A new compressor hears 0.1 s of silence, then a loud tone: its first 10 ms are no louder than
    // the tone a second on. After the tone, 1 s of silence and the tone again: a compressor that
    // has played keeps its attack, and lets the new start through louder, as a compressor does.
    constexpr std::size_t kSilence = 4800, kTone = 48000, kPause = 48000, k10ms = 480;
    std::vector<float> b(2 * (kSilence + kTone + kPause + kTone), 0.0f);
    const std::vector<float> tone = sine_block(1000.0f, kTone);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        b[2 * kSilence + i] = 3.0f * tone[i];
        b[2 * (kSilence + kTone + kPause) + i] = 3.0f * tone[i];
    }
    for (const std::size_t block : {std::size_t{64}, std::size_t{4096}}) {
        auto comp = made<CompressorEffect>("Compressor");
        comp.fx.set_param("attack", 0.2f);  // 40.8 ms
        std::vector<float> out = b;
        for (std::size_t at = 0; at < out.size(); at += 2 * block)
            comp.fx.process(
                std::span<float>(out).subspan(at, std::min(2 * block, out.size() - at)));
        const double steady = frames_rms(out, kSilence + kTone - 24000, 24000);
        EXPECT_EQ(frames_rms(out, 0, kSilence), 0.0);
        EXPECT_LE(frames_rms(out, kSilence, k10ms), steady * 1.01) << block;
        EXPECT_GT(frames_rms(out, kSilence + kTone + kPause, k10ms), steady * 1.5) << block;
    }
}

TEST(BasicFx, DriveAtMixZeroIsTheIdentityAndAtAmountZeroTanh) {
    auto drive = made<DriveEffect>("Drive");
    std::vector<float> in = sine_block(300.0f, 512);
    in.push_back(0.7f);  // odd: the drive works on every sample
    drive.fx.set_param("mix", 0.0f);
    std::vector<float> b = in;
    drive.fx.process(b);
    EXPECT_EQ(b, in);
    drive.fx.set_param("mix", 1.0f);
    drive.fx.set_param("amount", 0.0f);
    for (float& v : in) v *= 4.0f;
    b = in;
    drive.fx.process(b);
    for (std::size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b[i], std::tanh(in[i])) << i;
}

TEST(BasicFx, TheDefaultDelayEchoesAnImpulseAtThreeTenths) {
    auto delay = made<DelayEffect>("Delay");
    const std::size_t echo = static_cast<std::size_t>(0.32f * kFxRate);
    ASSERT_EQ(echo, 15360u);
    std::vector<float> b(2 * 2 * echo + 2, 0.0f);
    b[0] = 1.0f;
    delay.fx.process(b);
    EXPECT_EQ(b[0], 1.0f);
    for (std::size_t f = 1; f < echo; ++f) ASSERT_EQ(b[2 * f], 0.0f) << f;
    EXPECT_FLOAT_EQ(b[2 * echo], 0.3f);
    EXPECT_EQ(b[2 * echo + 1], 0.0f);
    EXPECT_FLOAT_EQ(b[2 * 2 * echo], 0.3f * 0.38f);
}

TEST(BasicFx, ALongDelayFitsItsLines) {
    auto delay = made<DelayEffect>("Delay");
    delay.fx.set_param("time", 1.0f);
    delay.fx.set_param("mix", 1.0f);
    const std::size_t echo = static_cast<std::size_t>(1.52f * kFxRate);
    std::vector<float> b(2 * (echo + 1), 0.0f);
    b[1] = 1.0f;
    delay.fx.process(b);
    EXPECT_FLOAT_EQ(b[2 * echo + 1], 1.0f);
}

TEST(BasicFx, ChorusAtDepthZeroIsAFixedTwelveMilliseconds) {
    auto chorus = made<ChorusEffect>("Chorus");
    chorus.fx.set_param("depth", 0.0f);
    chorus.fx.set_param("mix", 1.0f);
    std::vector<float> b(2 * 1000, 0.0f);
    b[0] = b[1] = 1.0f;
    chorus.fx.process(b);
    EXPECT_FLOAT_EQ(b[0], 0.5f);
    for (std::size_t f = 1; f < 1000; ++f) {
        const float want = f == 576 ? 0.8f : 0.0f;
        ASSERT_NEAR(b[2 * f], want, 1e-4f) << f;
        ASSERT_NEAR(b[2 * f + 1], want, 1e-4f) << f;
    }
}

TEST(BasicFx, ChorusRightChannelRunsHalfACycleBehind) {
    auto chorus = made<ChorusEffect>("Chorus");
    chorus.fx.set_param("depth", 1.0f);
    chorus.fx.set_param("mix", 1.0f);
    chorus.fx.set_param("rate", 1.0f);
    // A ramp on both channels: the wet part reads the ramp back at the current delay.
    const std::size_t frames = 6000;
    std::vector<float> b(2 * frames);
    for (std::size_t f = 0; f < frames; ++f) b[2 * f] = b[2 * f + 1] = static_cast<float>(f);
    chorus.fx.process(b);
    float spread = 0.0f;
    for (std::size_t f = 1000; f < frames; ++f) {
        const float x = static_cast<float>(f);
        const float d_left = x - (b[2 * f] - 0.5f * x) / 0.8f;
        const float d_right = x - (b[2 * f + 1] - 0.5f * x) / 0.8f;
        ASSERT_NEAR(d_left + d_right, 2.0f * 0.012f * kFxRate, 0.5f) << f;
        spread = std::max(spread, std::fabs(d_left - d_right));
    }
    EXPECT_NEAR(spread, 2.0f * 0.006f * kFxRate, 2.0f);
    EXPECT_NEAR(chorus.fx.phase(), std::fmod(frames * 4.1f / kFxRate, 1.0f), 1e-3f);
}

TEST(BasicFx, FrameEffectsLeaveAnOddLastSample) {
    for (std::string_view name : {"EQ", "Compressor", "Chorus", "Delay", "Reverb"}) {
        SCOPED_TRACE(name);
        std::optional<FxSlot> slot = fx_create(name, kFxRate);
        ASSERT_TRUE(slot.has_value());
        slot->effect->set_param("low", 1.0f);
        std::vector<float> b = sine_block(200.0f, 300);
        b.push_back(0.75f);
        slot->effect->process(b);
        EXPECT_EQ(b.back(), 0.75f);
    }
}

TEST(BasicFx, TheReverbEffectIsTheSharedReverbWithItsMapping) {
    auto fx = made<ReverbEffect>("Reverb");
    fx.fx.set_param("mix", 0.5f);
    fx.fx.set_param("size", 0.25f);
    fx.fx.set_param("damp", 0.1f);
    Reverb ref = reverb_new(kFxRate);
    ref.wet = 0.5f;
    ref.feedback = 0.25f * 0.48f + 0.5f;
    ref.damping = 0.1f;
    std::vector<float> a = sine_block(220.0f, 3000);
    std::vector<float> b = a;
    fx.fx.process(a);
    reverb_process(ref, b);
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace zunt::daw::dsp
