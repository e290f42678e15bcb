/*
 * Checks the rig's effect nodes from the outside: a node is built by kind, its default parameters
 * are overridden by name, and a synthetic signal is run through it. The output is then compared
 * with a closed formula, a reference filter or a bound on level, delay or energy. Tones suit gain
 * measurements, impulses expose delays and feedback, and a constant input of 1 makes the output
 * equal to the gain. A node keeps its state and its frame count from one run to the next, which
 * several tests rely on to settle or prime it before measuring. The reverb's tuning function is
 * also tested directly, without a node.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string_view>
#include <utility>
#include <vector>

#include "guitar_blocks.hpp"
#include "guitar_nodes.hpp"
#include "guitar_space.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kGuitarFxRate = 48000.0f;
constexpr float kFxPi = std::numbers::pi_v<float>;

using Setting = std::pair<std::string_view, float>;

// One node of a kind with its parameters, run frame by frame over a stereo signal with an update
// every 128 frames, as the rig runs it.
struct RigFxNode {
    // Doubles as an index into rig_node_kinds(), so the table must be in the order of the kind
    // constants.
    int kind;
    float fs;
    std::vector<float> params;
    std::unique_ptr<NodeDsp> dsp;
    // Never reset, so the update rhythm carries on across separate run() calls.
    std::size_t frame = 0;

    explicit RigFxNode(int k, std::initializer_list<Setting> settings = {},
                       float rate = kGuitarFxRate)
        : kind(k), fs(rate), dsp(rig_node_dsp(k, rate)) {
        // Defaults go in first, in table order, since update() receives the values by position;
        // the named settings then overwrite single entries.
        for (const RigParamSpec& p : rig_node_kinds()[static_cast<std::size_t>(k)].params)
            params.push_back(p.def);
        for (const Setting& s : settings) set(s.first, s.second);
    }
    // Stores the value only; the node sees it at the next update. An unknown name fails the test
    // but lets it continue with the parameters unchanged.
    void set(std::string_view name, float v) {
        const auto specs = rig_node_kinds()[static_cast<std::size_t>(kind)].params;
        for (std::size_t i = 0; i < specs.size(); ++i)
            if (specs[i].name == name) {
                params[i] = v;
                return;
            }
        ADD_FAILURE() << "no parameter " << name;
    }
    RigFrame step(float l, float r) {
        // The first call updates before any audio is processed, then frames 128, 256 and so on do.
        // A set() after 24000 frames is picked up at frame 24064.
        if (frame++ % 128 == 0) dsp->update(params, fs);
        return dsp->process(l, r);
    }
    std::vector<RigFrame> run(const std::vector<RigFrame>& in) {
        std::vector<RigFrame> out;
        out.reserve(in.size());
        for (const RigFrame& f : in) out.push_back(step(f.l, f.r));
        return out;
    }
    // Feeds the same sample to both sides and keeps only the left output.
    std::vector<float> run_mono(const std::vector<float>& in) {
        std::vector<float> out;
        out.reserve(in.size());
        for (float x : in) out.push_back(step(x, x).l);
        return out;
    }
};

std::vector<float> fx_sine(float hz, float amplitude, std::size_t n, float fs = kGuitarFxRate) {
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = amplitude * std::sin(2.0f * kFxPi * hz * static_cast<float>(i) / fs);
    return s;
}

// A busy stereo test signal: two tones a side and a burst, different on each side.
std::vector<RigFrame> fx_music(std::size_t n) {
    std::vector<RigFrame> s(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / kGuitarFxRate;
        // Loud for 3000 samples out of 9000 and at 2% for the rest, so level-dependent nodes meet
        // both loud and quiet passages.
        const float burst = i % 9000 < 3000 ? 1.0f : 0.02f;
        s[i] = {
            burst * (0.4f * std::sin(2 * kFxPi * 110 * t) + 0.2f * std::sin(2 * kFxPi * 2900 * t)),
            burst * (0.3f * std::sin(2 * kFxPi * 330 * t) + 0.1f * std::sin(2 * kFxPi * 7100 * t))};
    }
    return s;
}

// Skips the first samples so that a settling transient does not count. The start index must be
// below the size, or the division has no valid count.
float fx_rms(const std::vector<float>& v, std::size_t from) {
    double sum = 0;
    for (std::size_t i = from; i < v.size(); ++i) sum += double{v[i]} * v[i];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(v.size() - from)));
}

TEST(RigEffects, NeutralSettingsPassTheInput) {
    struct Case {
        int kind;
        std::initializer_list<Setting> settings;
        float gain;
    };
    // Each row gives the settings meant to make the node transparent and the plain gain that
    // remains. Full feedback with the delay's mix at 0 also checks that no repeat leaks out; a
    // gate range of 0 puts its floor at a gain of 1, so closing changes nothing.
    const Case cases[] = {
        {kRigEq, {}, 1.0f},
        {kRigTremolo, {{"depth", 0}}, 1.0f},
        {kRigSlicer, {{"depth", 0}}, 1.0f},
        {kRigVolume, {{"volume", 1}, {"boost", 0}, {"pan", 0.5f}, {"swell", 0}}, 1.0f},
        {kRigOctaver, {{"sub", 0}, {"up", 0}, {"dry", 1}, {"level", 0.5f}}, 1.0f},
        {kRigDelay, {{"mix", 0}, {"feedback", 1}}, 1.0f},
        {kRigReverb, {{"mix", 0}}, 1.0f},
        {kRigGate, {{"range", 0}}, 1.0f},
        {kRigWah, {{"mix", 0}, {"level", 0.75f}}, rig_level(0.75f, 9.0f)},
    };
    const std::vector<RigFrame> in = fx_music(30000);
    for (const Case& c : cases) {
        RigFxNode node(c.kind, c.settings);
        const std::vector<RigFrame> out = node.run(in);
        float worst = 0;
        for (std::size_t i = 0; i < in.size(); ++i)
            worst = std::max({worst, std::fabs(out[i].l - in[i].l * c.gain),
                              std::fabs(out[i].r - in[i].r * c.gain)});
        EXPECT_LE(worst, 1e-6f) << rig_node_kinds()[static_cast<std::size_t>(c.kind)].name;
        EXPECT_EQ(node.dsp->reduction(), 0.0f);
    }
}

TEST(RigEffects, AWahAtFullPedalPeaksAtTwoPointTwoKilohertz) {
    // A fresh wah per frequency keeps one tone's ringing out of the next; the first 0.2 s is left
    // out of both levels.
    const auto gain_at = [](float hz) {
        RigFxNode wah(kRigWah, {{"pedal", 1}, {"auto", 0}});
        const std::vector<float> in = fx_sine(hz, 0.1f, 19200);
        return fx_rms(wah.run_mono(in), 9600) / fx_rms(in, 9600);
    };
    const float centre = gain_at(2200);
    EXPECT_NEAR(centre, 2.5f, 0.05f);  // the band-pass's peak, 2.5 k times Q
    for (float hz : {1900.0f, 2500.0f}) EXPECT_LT(gain_at(hz), 0.8f * centre) << hz;
}

TEST(RigEffects, AChorusNeverReadsUnderTwoMilliseconds) {
    // Impulses across several cycles of the fastest sweep: nothing comes back within 95 samples
    // (2 ms is 96), and the closest echo comes back close to 2 ms.
    RigFxNode chorus(kRigChorus, {{"delay", 0}, {"depth", 1}, {"rate", 1}, {"mix", 1}});
    // A start value far above the limit, so the last check fails if no echo is ever found.
    std::size_t closest = 100000;
    // The same node serves all the pulses, so its sweep moves on by 2048 samples each time and the
    // 40 pulses sample it over about 1.7 s.
    for (int pulse = 0; pulse < 40; ++pulse) {
        std::vector<float> in(2048, 0.0f);
        in[0] = 1.0f;
        const std::vector<float> out = chorus.run_mono(in);
        // (the previous pulse's filter tail has died to below 1e-17 by then)
        for (std::size_t i = 1; i < 96; ++i) ASSERT_LT(std::fabs(out[i]), 1e-12f) << i;
        for (std::size_t i = 96; i < out.size(); ++i)
            if (std::fabs(out[i]) > 1e-9f) {
                closest = std::min(closest, i);
                break;
            }
    }
    EXPECT_LE(closest, 110u);
}

TEST(RigEffects, AFlangerAtHalfFeedbackHasNoFeedbackPath) {
    // The control is neutral in its middle: 0.5 must leave exact silence after the longest read,
    // and 0.7 must not, which shows that the check can detect feedback.
    for (float feedback : {0.5f, 0.7f}) {
        RigFxNode flanger(kRigFlanger, {{"feedback", feedback}, {"mix", 1}});
        std::vector<float> in(4800, 0.0f);
        in[10] = 1.0f;
        // 4 ms times 1.54 is 6.16 ms, about 296 samples, so the 400 samples allowed after the
        // impulse at index 10 leave a margin.
        const std::vector<float> out = flanger.run_mono(in);
        // The longest read is 4 ms times 1.54; after 400 samples only recirculation is left.
        const bool quiet =
            std::all_of(out.begin() + 410, out.end(), [](float s) { return s == 0; });
        EXPECT_EQ(quiet, feedback == 0.5f) << feedback;
    }
}

TEST(RigEffects, PhaserStagesFollowTheStagesControl) {
    // With depth 0 the allpass chain stands still at 250 * 10^centre Hz; at mix 1 the output is
    // (x + chain(x)) / 2, whose gain at a tone depends on the number of stages.
    const float centre = 0.5f, fs = kGuitarFxRate,
                hz = 330.0f;  // a stage turns it about 45 degrees
    const float f0 = 250.0f * std::pow(10.0f, centre);
    const float t = std::tan(kFxPi * f0 / fs);
    // Coefficient of a first-order allpass that turns the phase by 90 degrees at f0, here about
    // 791 Hz.
    const float a = (t - 1) / (t + 1);
    const std::complex<float> zi = std::polar(1.0f, -2 * kFxPi * hz / fs);
    const std::complex<float> stage = (a + zi) / (1.0f + a * zi);
    // At 45 degrees a stage, four stages nearly cancel the dry signal (gain near 0), six give
    // about 0.7 and eight come back in phase (near 1).
    const auto expected = [&](int n) { return std::abs(1.0f + std::pow(stage, n)) / 2.0f; };
    // The control values sit on the edges of the steps: 0.24 must still give four stages and 0.25
    // already six, while 0.75 must already give eight.
    for (auto [control, stages] : {std::pair{0.24f, 4}, {0.25f, 6}, {0.75f, 8}, {1.0f, 8}}) {
        RigFxNode phaser(
            kRigPhaser,
            {{"depth", 0}, {"feedback", 0}, {"mix", 1}, {"center", centre}, {"stages", control}});
        const std::vector<float> in = fx_sine(hz, 0.5f, 9600);
        const float gain = fx_rms(phaser.run_mono(in), 4800) / fx_rms(in, 4800);
        // Guards the test itself: the other stage counts must predict gains more than 0.1 away, or
        // the 0.02 tolerance below could not tell them apart.
        for (int n : {4, 6, 8})
            EXPECT_TRUE(n == stages || std::fabs(expected(n) - expected(stages)) > 0.1f) << n;
        EXPECT_NEAR(gain, expected(stages), 0.02f) << control;
    }
}

TEST(RigEffects, SlicerPatternZeroOpensTheOddSteps) {
    // Two steps a second at 8 kHz: 4000 samples a step; the gain is read mid-step.
    RigFxNode slicer(kRigSlicer, {{"rate", 0}, {"depth", 1}, {"smooth", 0}, {"pattern", 0}},
                     8000.0f);
    const std::vector<float> out = slicer.run_mono(std::vector<float>(32000, 1.0f));
    // Reading 2000 samples into each step keeps clear of the edges, where the gain may still be
    // moving. Step 0 is closed and step 1 open.
    for (std::size_t k = 0; k < 8; ++k)
        EXPECT_NEAR(out[k * 4000 + 2000], k % 2 == 1 ? 1.0f : 0.0f, 1e-4f) << "step " << k;
}

TEST(RigEffects, SpreadOrStereoZeroMovesBothChannelsInStep) {
    struct Case {
        int kind;
        std::string_view wide;
    };
    const Case cases[] = {{kRigChorus, "spread"},  {kRigFlanger, "spread"}, {kRigPhaser, "spread"},
                          {kRigTremolo, "stereo"}, {kRigVibrato, "stereo"}, {kRigSlicer, "stereo"}};
    const std::vector<float> mono = fx_sine(440, 0.5f, 24000);
    for (const Case& c : cases)
        for (float wide : {0.0f, 0.25f}) {
            RigFxNode node(c.kind, {{"rate", 0.8f}});
            node.set(c.wide, wide);
            bool same = true;
            for (float x : mono) {
                const RigFrame y = node.step(x, x);
                same = same && y.l == y.r;
            }
            // Equality is exact: at zero width both sides must compute identical values on every
            // frame, while at 0.25 a single differing frame is enough.
            EXPECT_EQ(same, wide == 0.0f) << c.kind << " " << wide;
        }
}

TEST(RigEffects, AFullSineTremoloSwingsFromZeroToOne) {
    // A constant input of 1 makes the output the gain curve itself, so its extremes are the depth
    // limits.
    RigFxNode tremolo(kRigTremolo, {{"depth", 1}, {"shape", 0}, {"rate", 0.5f}});
    const std::vector<float> out = tremolo.run_mono(std::vector<float>(48000, 1.0f));
    const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
    EXPECT_NEAR(*lo, 0.0f, 1e-3f);
    EXPECT_NEAR(*hi, 1.0f, 1e-3f);
}

TEST(RigEffects, DelayRepeatsDieOutAtFullFeedback) {
    for (float mode : {0.0f, 0.5f, 1.0f}) {
        RigFxNode delay(kRigDelay,
                        {{"time", 0}, {"feedback", 1}, {"tone", 1}, {"mix", 1}, {"mode", mode}});
        std::vector<float> in(144000, 0.0f);
        in[0] = 0.9f;
        const std::vector<float> out = delay.run_mono(in);
        const auto peak = [&](std::size_t from, std::size_t to) {
            float p = 0;
            for (std::size_t i = from; i < to; ++i) p = std::max(p, std::fabs(out[i]));
            return p;
        };
        // Index 0 is skipped because the dry impulse is there. The first window covers the
        // earliest repeats and the late one the last half second of three.
        const float first = peak(1, 2000), late = peak(120000, 144000);
        // Makes sure there was a repeat to decay before the late level is compared with it.
        EXPECT_GT(first, 0.05f) << mode;
        EXPECT_LT(late, 0.05f * first) << mode;
    }
}

TEST(RigEffects, ADelayTimeChangeGlides) {
    // A slow ramp through a clean delay: the echo is the ramp read `time` samples back, so a jump
    // in the read point would be a jump in the echo.
    RigFxNode delay(kRigDelay, {{"time", 0.3f}, {"feedback", 0}, {"tone", 1}, {"mix", 1}});
    // Small enough that the ramp stays below 1 through all 96000 samples, ending near 0.96.
    constexpr float k = 1e-5f;
    // Takes the dry ramp off the output. With a delay of d samples the rest is k * (i - d), so its
    // steps show how the read point moves.
    const auto echo = [&](std::size_t i) {
        const float x = k * static_cast<float>(i);
        return delay.step(x, x).l - x;
    };
    float prev = 0;
    // Half a second at the old time fills the line and leaves prev as the reference for the first
    // step after the change.
    for (std::size_t i = 0; i < 24000; ++i) prev = echo(i);
    delay.set("time", 0.5f);
    float steepest = 0;
    for (std::size_t i = 24000; i < 96000; ++i) {
        const float e = echo(i);
        steepest = std::max(steepest, std::fabs(e - prev));
        prev = e;
    }
    EXPECT_LT(steepest, 4 * k);  // the read point moves under 2 samples a sample
    // For 0.5 this is about 155 ms, or 7436 samples. Dividing the last echo by k gives the index
    // it was read from, so 95999 minus that is the delay reached.
    const float target = 20.0f * std::pow(60.0f, 0.5f) * 0.001f * kGuitarFxRate;
    EXPECT_NEAR(95999.0f - prev / k, target, 0.02f * target);  // settled near the new time
}

TEST(RigEffects, ALargerReverbLowersEveryLineGain) {
    for (float type : {0.0f, 0.5f, 1.0f}) {
        // Only the second value, the size, differs between the two sets. At the same decay setting
        // a longer line is passed fewer times a second, so each pass has to lose more.
        const std::vector<float> small = {type, 0.2f, 0.5f, 0.5f, 0.1f, 0.3f, 0.2f, 0.3f};
        std::vector<float> large = small;
        large[1] = 0.9f;
        const RigReverbTuning a = rig_reverb_tuning(small, kGuitarFxRate);
        const RigReverbTuning b = rig_reverb_tuning(large, kGuitarFxRate);
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_GT(b.delay[i], a.delay[i]) << type << " " << i;
            EXPECT_LT(b.gain[i], a.gain[i]) << type << " " << i;
        }
    }
    // Tries the ends and middle of type, size and decay together, 27 combinations, as the input
    // scale must stay within its limits at the extremes too.
    for (float type : {0.0f, 0.5f, 1.0f})
        for (float size : {0.0f, 0.5f, 1.0f})
            for (float decay : {0.0f, 0.5f, 1.0f}) {
                const std::vector<float> p = {type, size, decay, 0.5f, 0.1f, 0.3f, 0.2f, 0.3f};
                const float scale = rig_reverb_tuning(p, kGuitarFxRate).input_scale;
                EXPECT_GE(scale, 0.02f);
                EXPECT_LE(scale, 0.5f);
            }
}

TEST(RigEffects, AReverbTailDecaysAndStaysFinite) {
    RigFxNode reverb(kRigReverb, {{"mix", 1}, {"decay", 0.3f}});
    std::vector<RigFrame> in(96000, RigFrame{0, 0});
    in[0] = {1.0f, 1.0f};
    const std::vector<RigFrame> out = reverb.run(in);
    // Sums both channels in double and checks each sample in its window for infinities and NaN,
    // which a plain energy comparison could report misleadingly.
    const auto energy = [&](std::size_t from, std::size_t to) {
        double e = 0;
        for (std::size_t i = from; i < to; ++i) {
            EXPECT_TRUE(std::isfinite(out[i].l) && std::isfinite(out[i].r));
            e += double{out[i].l} * out[i].l + double{out[i].r} * out[i].r;
        }
        return e;
    };
    const double early = energy(0, 9600), late = energy(86400, 96000);
    EXPECT_GT(early, 1e-4);
    // A thousandth of the energy is a drop of 30 dB between the first and last 0.2 s.
    EXPECT_LT(late, 1e-3 * early);
}

TEST(RigEffects, GateHysteresisKeepsTheGateAsItWas) {
    // A steady level between 0.7 t and t: an open gate stays open, a closed one stays closed.
    const float t = std::pow(10.0f, (60.0f * 0.5f - 80.0f) / 20.0f);
    for (bool opened : {true, false}) {
        RigFxNode gate(kRigGate);
        // The louder passage must go through the same gate, as the open state it leaves behind is
        // what is tested.
        if (opened) gate.run_mono(std::vector<float>(4800, 3 * t));
        // One second outlasts the longest possible hold of 300 ms. A new gate starts at a gain of
        // 1 though closed, so the closed case also needs this time to glide down to its floor.
        gate.run_mono(std::vector<float>(48000, 0.85f * t));
        EXPECT_NEAR(gate.dsp->reduction(), opened ? 0.0f : 1.0f, 1e-3f) << opened;
    }
}

TEST(RigEffects, CompressorAtSustainZero) {
    // At sustain 0 the threshold is -8 dB and the slope 1 - 1/3, so the makeup is 0.45 * 2/3 * 8 =
    // 2.4 dB, a factor of about 1.32, with the level control at its middle.
    const float makeup = std::pow(10.0f, (0.45f * (2.0f / 3.0f) * 8.0f) / 20.0f);
    // -20 dBFS stays under the knee: no reduction, only the makeup.
    RigFxNode comp(kRigCompressor, {{"sustain", 0}});
    const std::vector<float> quiet = fx_sine(1000, 0.1f, 24000);
    const std::vector<float> out = comp.run_mono(quiet);
    // The knee starts at -11 dB. Below it the decibel branch is skipped, so the reduction is
    // exactly 0 and not merely small.
    EXPECT_EQ(comp.dsp->reduction(), 0.0f);
    for (std::size_t i = 0; i < out.size(); i += 97) EXPECT_NEAR(out[i], quiet[i] * makeup, 1e-6f);

    // Blend 0: the tone shelf alone, however loud.
    RigFxNode dry(kRigCompressor, {{"sustain", 0}, {"blend", 0}, {"tone", 0.8f}});
    Biquad shelf;
    // Has to repeat the node's own expression, because the loop below demands bit-identical output
    // from both filters.
    shelf.c = rig_high_shelf(3000.0f, (0.8f - 0.5f) * 12.0f, kGuitarFxRate);
    const std::vector<float> loud = fx_sine(5000, 0.9f, 4800);
    const std::vector<float> shelved = dry.run_mono(loud);
    for (std::size_t i = 0; i < loud.size(); ++i) ASSERT_EQ(shelved[i], shelf.run(loud[i])) << i;

    // A steady level at the threshold (-8 dB) sits mid-knee: 0.75 dB over, 0.5 dB at ratio 3.
    RigFxNode knee(kRigCompressor, {{"sustain", 0}});
    // A constant input lets the envelope settle on the level itself. Zero dB over gives 3 * 3 / 12
    // = 0.75 through the knee; reduction() reports decibels divided by 20, hence the factor below.
    knee.run_mono(std::vector<float>(48000, std::pow(10.0f, -8.0f / 20.0f)));
    EXPECT_NEAR(knee.dsp->reduction() * 20.0f, 0.75f * (2.0f / 3.0f), 1e-3f);
}

TEST(RigEffects, VolumePanZeroSilencesTheRight) {
    RigFxNode volume(kRigVolume, {{"pan", 0}});
    for (const RigFrame& f : fx_music(4800)) {
        const RigFrame y = volume.step(f.l, f.r);
        // Exact because the gain jumps to its target on the first frame instead of gliding, and
        // the left pan factor is capped at 1.
        ASSERT_EQ(y.l, f.l);
        ASSERT_EQ(y.r, 0.0f);
    }
}

TEST(RigEffects, VolumeSwellFadesANoteIn) {
    RigFxNode volume(kRigVolume, {{"swell", 0.5f}});
    // The silence is needed: it drops the swell from its starting value of 1 to 0 and arms it for
    // the note.
    std::vector<float> in(4800, 0.0f);
    in.resize(48000, 0.5f);
    const std::vector<float> out = volume.run_mono(in);
    // A ramp of 0.05 * 80^0.5 = 0.45 s: quiet at its start, full after it.
    EXPECT_LT(std::fabs(out[4800 + 480]), 0.01f);
    EXPECT_NEAR(out[47999], 0.5f, 1e-4f);
}

TEST(RigEffects, TheOctaverSquareRunsAtHalfTheInputFrequency) {
    // With up and dry at 0 only the filtered square reaches the output, so its zero crossings can
    // be counted directly.
    RigFxNode octaver(kRigOctaver, {{"sub", 1}, {"up", 0}, {"dry", 0}});
    const std::vector<float> out = octaver.run_mono(fx_sine(110, 0.5f, 48000));
    int crossings = 0;
    // Counts sign changes between neighbouring samples, leaving out the first 0.1 s while the
    // envelope and filters settle.
    for (std::size_t i = 4801; i < out.size(); ++i) crossings += (out[i - 1] < 0) != (out[i] < 0);
    // 0.9 s of 110 Hz is 99 cycles; a square at 55 Hz crosses zero 99 times.
    EXPECT_NEAR(crossings, 99, 3);
}

}  // namespace
}  // namespace zunt::daw::dsp
