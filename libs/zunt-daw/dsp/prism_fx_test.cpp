/*
 * Checks the effect chain frame by frame and the whole instrument's output stage. The effect tests
 * build a PrismEffects with zeroed lines, derive the settings from a parameter set and compare the
 * output, or the state left behind, with values worked out by hand. The output tests go through
 * PrismInstrument instead, setting parameters by name, rendering 64-frame stereo blocks and
 * reading its mix, LFOs, random state and silence count. Several comparisons are exact, so they
 * also depend on the order of the float operations in the code under test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "prism.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kPrismFxRate = 48000.0f;

// The chorus and echo lines have to be sized before their effects run, since a write wraps by the
// line's size. The longest chorus tap, 23.5 ms, fits well inside 60 ms.
PrismEffects fresh_effects(float rate) {
    PrismEffects fx;
    for (auto& pair : fx.harmoniser) pair = stereo_delay_lines_new(rate);
    for (auto& line : fx.chorus) line.buffer.assign(static_cast<std::size_t>(0.06f * rate), 0.0f);
    for (auto& line : fx.echo) line.buffer.assign(static_cast<std::size_t>(2.2f * rate), 0.0f);
    return fx;
}

// The effect chain's output for an impulse on the left channel at frame 0.
std::vector<std::array<float, 2>> impulse_through(PrismParams p, std::size_t frames) {
    PrismEffects fx = fresh_effects(kPrismFxRate);
    const PrismFxValues values = prism_fx_values(p, kPrismFxRate);
    std::vector<std::array<float, 2>> out(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        float left = f == 0 ? 1.0f : 0.0f, right = 0.0f;
        prism_effects_frame(fx, values, left, right);
        out[f] = {left, right};
    }
    return out;
}

// Each test switches on just the effect it measures, so nothing else in the chain colours the
// result.
PrismParams quiet_params() {
    PrismParams p = prism_param_table().defaults;
    for (auto i : {kPmHzMix, kPmPhMix, kPmChMix, kPmDlMix, kPmRvMix}) p[i] = 0.0f;
    return p;
}

TEST(PrismEffects, HarmoniserAtRatioOneIsAPlainDelay) {
    PrismParams p = quiet_params();
    p[kPmHzMix] = 1.0f;
    p[kPmHz1] = 0.5f;
    p[kPmHz2] = 0.5f;
    // Both voices at ratio 1: the window phase stays 0, the second tap alone is heard, 4 + 0.5 W
    // samples behind the write position (the newest sample is one behind it).
    const auto out = impulse_through(p, 1200);
    // That is frame 963: W is 0.04 × 48000 = 1920, and a delay of 1 already means the current
    // frame.
    const std::size_t delay = 4 + 960 - 1;
    // At full mix the dry part is 1 - 0.35, and no tap has reached the impulse yet.
    EXPECT_FLOAT_EQ(out[0][0], 0.65f);
    for (std::size_t f = 1; f < out.size(); ++f) {
        const float expected = f == delay ? 1.0f : 0.0f;  // 0.5 × (1 + 1)
        ASSERT_EQ(out[f][0], expected) << f;
        ASSERT_EQ(out[f][1], 0.0f) << f;
    }
    PrismEffects fx = fresh_effects(kPrismFxRate);
    // Ratio 1 makes the step exactly 0, so the phase must not move for a signal on both channels
    // either.
    float l = 0.3f, r = 0.1f;
    prism_effects_frame(fx, prism_fx_values(p, kPrismFxRate), l, r);
    EXPECT_EQ(fx.harmoniser[0].left.state, 0.0f);
}

TEST(PrismEffects, EchoFollowsItsOwnTempo) {
    struct Case {
        float feedback;
        bool repeats;
    };
    for (const Case& c : {Case{0.0f, false}, Case{0.5f, true}}) {
        SCOPED_TRACE(c.feedback);
        PrismParams p = quiet_params();
        p[kPmDlMix] = 0.5f;
        p[kPmDlFb] = c.feedback;
        // The expected delay rests on these defaults: 0.57 × 7 = 3.99 picks entry 4, one beat, and
        // 60 + 140 × 0.57 gives tempo 139.8.
        ASSERT_EQ(p[kPmDlTime], 0.57f);
        ASSERT_EQ(p[kPmTempo], 0.57f);
        const float delay = prism_fx_values(p, kPrismFxRate).echo_delay;
        EXPECT_NEAR(delay / kPrismFxRate, 60.0f / 139.8f, 1e-5f);  // one beat: 0.429 s
        // Three beats leave room for the crossed repeat on the right, which comes after two.
        const auto out = impulse_through(p, 3 * 20602);
        const auto d = static_cast<std::size_t>(delay);
        // The first repeat on its own channel, at 0.7 × mix, spread over the two samples around
        // the fractional delay.
        EXPECT_NEAR(out[d][0] + out[d + 1][0], 0.7f * 0.5f, 5e-3f);
        // The input is on the left alone, so the right channel can sound only through the feedback
        // path. At 0.5 the loop factor is 0.45 and the right sum comes to about 0.5 × 0.45 × 0.7 =
        // 0.16.
        float later_left = 0, right = 0;
        for (std::size_t f = 0; f < out.size(); ++f) {
            right += std::fabs(out[f][1]);
            if (f > d + 2) later_left += std::fabs(out[f][0]);
        }
        // With feedback the repeats cross to the other channel; with none they stop.
        EXPECT_EQ(right > 0.01f, c.repeats);
        if (!c.repeats) {
            // Exact zero is right here: a feedback factor of 0 writes nothing but the input, which
            // is silent after frame 0.
            EXPECT_EQ(later_left, 0.0f);
        }
    }
}

TEST(PrismEffects, EffectsAtMixZeroAreFrozen) {
    // These are the plain defaults, so the unchanged output checked below also relies on the
    // harmoniser being off by default. An echo would not show, as its default delay is far longer
    // than 501 frames.
    PrismParams p = prism_param_table().defaults;
    p[kPmPhMix] = 0.8f;
    p[kPmChMix] = 0.8f;
    PrismEffects fx = fresh_effects(kPrismFxRate);
    for (int f = 0; f < 500; ++f) {
        float l = std::sin(0.01f * f), r = 0.5f;
        prism_effects_frame(fx, prism_fx_values(p, kPrismFxRate), l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
    }
    // The 500 frames before this move the phases and fill the lines, and these copies then serve
    // as the reference.
    const float phaser = fx.phaser_phase, chorus = fx.chorus_phase;
    const auto stages = fx.phaser_stages;
    const auto line = fx.chorus[0].buffer;
    // The threshold itself counts as off, because the chain compares with a strict greater-than.
    p[kPmPhMix] = 0.001f;
    p[kPmChMix] = 0.0f;
    float l = 1.0f, r = -1.0f;
    prism_effects_frame(fx, prism_fx_values(p, kPrismFxRate), l, r);
    EXPECT_EQ(l, 1.0f);
    EXPECT_EQ(r, -1.0f);
    EXPECT_EQ(fx.phaser_phase, phaser);
    EXPECT_EQ(fx.chorus_phase, chorus);
    EXPECT_EQ(fx.phaser_stages, stages);
    EXPECT_EQ(fx.chorus[0].buffer, line);
}

TEST(PrismOutput, WithEveryMixOffTheOutputIsASoftClippedGain) {
    PrismInstrument inst(kPrismFxRate);
    for (const char* name : {"hz mix", "ph mix", "ch mix", "dl mix", "rv mix"})
        inst.set_param(name, 0.0f);
    // A full oscillator level, full drive and five notes give the clipper a strong signal.
    inst.set_param("a lvl", 1.0f);
    inst.set_param("drive", 1.0f);
    for (std::uint8_t k : {48, 55, 60, 64, 67}) inst.note_on(k, 1.0f);
    std::vector<float> out(2 * 64);
    for (int block = 0; block < 40; ++block) {
        // The nonzero fill shows that render adds to the buffer.
        std::fill(out.begin(), out.end(), 0.25f);
        inst.render(out);
        const auto mix = inst.last_mix();
        ASSERT_EQ(mix.size(), out.size());
        // The gain is 2.2 × 0.7² = 1.078, which assumes a default output level of 0.7. The product
        // is written in the same order as in the code, so the floats match exactly.
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0.25f + std::tanh(2.2f * 0.7f * 0.7f * mix[i])) << i;
    }
}

TEST(PrismOutput, SilenceStopsTheWorkAfterEightSeconds) {
    PrismInstrument inst(kPrismFxRate);
    // Without the reverb no tail outlasts the voice, and the release parameter at 0 gives the
    // shortest release.
    inst.set_param("rv mix", 0.0f);
    inst.set_param("amp r", 0.0f);
    inst.note_on(60, 1.0f);
    std::vector<float> block(2 * 64);
    for (int i = 0; i < 100; ++i) inst.render(block);
    inst.note_off(60);
    int calls = 0;
    // The call limit ends the loop if the count never grows.
    while (inst.silent_frames() <= 8 * 48000 && calls < 20000) {
        std::fill(block.begin(), block.end(), 0.0f);
        inst.render(block);
        ++calls;
        if (inst.voice(0).active) {
            EXPECT_EQ(inst.silent_frames(), 0u);
        }
    }
    ASSERT_GT(inst.silent_frames(), 8u * 48000u);
    // The count passes 384000 frames after 6001 silent blocks; the release, about 1000 frames from
    // full level, adds some 16 more.
    EXPECT_LT(calls, 6100);  // 8 s of 64-frame calls and the release's end
    // A working render advances the LFOs every frame, so an unchanged phase, together with an
    // untouched buffer, shows that the call was skipped.
    const auto lfo = inst.lfo(0);
    const std::uint32_t random = inst.random_state();
    std::fill(block.begin(), block.end(), 0.5f);
    inst.render(block);
    for (float s : block) EXPECT_EQ(s, 0.5f);
    EXPECT_EQ(inst.lfo(0).phase, lfo.phase);
    EXPECT_EQ(inst.random_state(), random);
    // The next note starts the work again.
    inst.note_on(64, 1.0f);
    // The active voice resets the count, and the LFO phase moves again.
    std::fill(block.begin(), block.end(), 0.0f);
    inst.render(block);
    EXPECT_NE(inst.lfo(0).phase, lfo.phase);
    EXPECT_EQ(inst.silent_frames(), 0u);
}

}  // namespace
}  // namespace zunt::daw::dsp
