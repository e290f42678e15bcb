/*
 * Looks inside the Prism voices, beneath the host's calls. The first tests check the pure
 * functions: tuning, fast tanh and sine, and envelopes. The next ones follow notes through the
 * instrument: a note-on picks and sets up a voice, and rendering then moves its modulation, pitch,
 * filter and phases on. Tests that read such derived values therefore render at least one frame
 * first, often with drift set to 0 so that the numbers can be worked out by hand. The last tests
 * push the settings to their limits and compare the two ways of rendering voices bit for bit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

#include "prism.hpp"
#include "vector_build_testing.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kPrismVoiceRate = 48000.0f;

// Takes a count of frames, not seconds, so that tests can stop on an exact frame. The instrument
// gets at most 64 frames a call.
std::vector<float> render_frames(PrismInstrument& inst, std::size_t frames) {
    std::vector<float> out(2 * frames, 0.0f);
    for (std::size_t at = 0; at < out.size(); at += 128)
        inst.render(std::span<float>(out).subspan(at, std::min<std::size_t>(128, out.size() - at)));
    return out;
}

// Builds a tuning straight from the default parameters with three of them replaced; no instrument
// is needed.
PrismTuning tuning_with(float scale, float root, float stretch) {
    PrismParams p = prism_param_table().defaults;
    p[kPmScale] = scale;
    p[kPmRoot] = root;
    p[kPmStretch] = stretch;
    return prism_tuning_from(p);
}

TEST(PrismTuning, KeysToFrequencies) {
    struct Case {
        const char* what;
        float scale, root, stretch, pitch, reference_pitch, ratio;
    };
    // Each case: frequency(pitch) = ratio × frequency(reference), or = ratio Hz when the
    // reference is 0.
    const Case cases[] = {
        {"equal temperament A4", 0.0f, 0, 0.5f, 69, 0, 440.0f},
        {"19 steps: key 79 an octave above 60", 1.0f / 15, 0, 0.5f, 79, 60, 2.0f},
        {"tritave: key 73 three times 60", 10.0f / 15, 0, 0.5f, 73, 60, 3.0f},
        {"root 11: key 71 is the root", 0.0f, 1.0f, 0.5f, 71, 0, 440.0f * std::exp2(2.0f / 12)},
        {"stretch 1: the octave is 30 cents wider", 0.0f, 0, 1.0f, 72, 60,
         std::exp2(1230.0f / 1200)},
        {"below the root", 0.0f, 0, 0.5f, 48, 60, 0.5f},
        {"a fraction between steps", 11.0f / 15, 0, 0.5f, 60.5f, 60, std::exp2(120.0f / 1200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PrismTuning t = tuning_with(c.scale, c.root, c.stretch);
        const float f = prism_pitch_frequency(t, c.pitch);
        const float expected = c.reference_pitch == 0
                                   ? c.ratio
                                   : c.ratio * prism_pitch_frequency(t, c.reference_pitch);
        // Comparing the quotient with 1 makes the tolerance relative, so low and high pitches are
        // held to the same accuracy.
        EXPECT_NEAR(f / expected, 1.0f, 2e-6f);
    }
    const PrismTuning stretched = tuning_with(0.0f, 0, 1.0f);
    EXPECT_FLOAT_EQ(stretched.period, 1230.0f);
    // Stretch is spread over the steps in proportion: step 5 of 12 gets 12.5 of the 30 extra
    // cents.
    EXPECT_FLOAT_EQ(stretched.steps[5], 500.0f + 30.0f * 5 / 12);
    EXPECT_EQ(tuning_with(1.0f / 15, 0, 0.5f).steps[1], 63.157894f);
    EXPECT_EQ(tuning_with(1.0f, 0, 0.5f).count, 6u);
    EXPECT_EQ(tuning_with(13.0f / 15, 0, 0.5f).steps[7], 1088.2687f);
}

TEST(PrismVoices, FastTanhAndSineStayCloseToTheLibrary) {
    float worst_tanh = 0, worst_sine = 0;
    for (float x = -12.0f; x < 12.0f; x += 0.00037f) {
        const float t = std::tanh(x);
        // The error is relative to the true value, because tanh is tiny near 0; the floor of 1e-30
        // avoids a division by zero.
        worst_tanh =
            std::max(worst_tanh, std::fabs(prism_tanh(x) - t) / std::max(std::fabs(t), 1e-30f));
    }
    // These are points the sweep may miss: values near 0, where relative accuracy is hardest, and
    // huge ones, which must settle at ±1. At exactly 0 the tolerance is 0 too.
    for (float x : {0.0f, 1e-9f, -3e-5f, 0.0004f, 1e30f, -1e30f})
        EXPECT_NEAR(prism_tanh(x), std::tanh(x), 4e-7f * std::fabs(std::tanh(x))) << x;
    for (float phase = 0.0f; phase < 1.0f; phase += 0.000113f)
        worst_sine = std::max(
            worst_sine, std::fabs(prism_cycle_sine(phase) -
                                  static_cast<float>(std::sin(2.0 * std::numbers::pi * phase))));
    EXPECT_LT(worst_tanh, 4e-7f);
    EXPECT_LT(worst_sine, 1.2e-7f);
    EXPECT_EQ(prism_cycle_sine(0.25f), 1.0f);
    EXPECT_EQ(prism_cycle_sine(0.75f), -1.0f);
}

TEST(PrismModulation, Envelopes) {
    std::array<float, kPrismEnvelopeParams> e{};
    // Sets the four leading entries. The 16 x values follow from index 4 and the 16 y values from
    // index 20.
    const auto set = [&](float len, float time, float loop, float curve) {
        e[0] = len, e[1] = time, e[2] = loop, e[3] = curve;
    };
    // len 0: two points, (0, 0) to (x1, 1), T = 0.05 × 2^(8.3 × 0) = 0.05 s.
    set(0, 0, 0, 0.5f);
    // The last point in use marks the end of the envelope wherever it lies: with x1 at 0.5 the
    // line still takes the full 0.05 s, so 0.025 s is half way and gives 0.5.
    e[4] = 0, e[5] = 0.5f, e[20] = 0, e[21] = 1;
    struct Case {
        float loop, curve, time, value;
    };
    // Loop 0, 0.5 and 1 mean once, repeat, and back and forth; curve 0, 0.5 and 1 mean steps,
    // lines and a cosine ease. For the repeat, 0.0625 s is 0.0125 s into the second cycle, a
    // quarter of it. The ease at a quarter gives 0.5 - 0.5 × cos(π / 4) = 0.146.
    const Case cases[] = {
        {0, 0.5f, 0.025f, 0.5f},  // lines, half way
        {0, 0.0f, 0.025f, 0.0f},  // steps hold the first value
        {0, 1.0f, 0.0125f, 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * 0.25f)},
        {0, 0.5f, 0.2f, 1.0f},         // once: stays at the end
        {0.5f, 0.5f, 0.0625f, 0.25f},  // repeat: a quarter into the second cycle
        {1.0f, 0.5f, 0.075f, 0.5f},    // back and forth: half way back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.loop) + " " + std::to_string(c.curve) + " " +
                     std::to_string(c.time));
        e[2] = c.loop, e[3] = c.curve;
        EXPECT_NEAR(prism_mod_envelope(e.data(), c.time), c.value, 1e-5f);
    }
    // Every x at 0: X = 0.001 and the last segment from the start.
    set(1.0f, 0, 0, 0.5f);
    // With every x at 0 the envelope would have no length to divide by, hence the floor of 0.001.
    // Time 0 must then give the last of the 16 y values, 15 / 15 = 1.
    for (std::size_t j = 0; j < 16; ++j) e[4 + j] = 0, e[20 + j] = static_cast<float>(j) / 15;
    EXPECT_FLOAT_EQ(prism_mod_envelope(e.data(), 0.0f), 1.0f);
}

TEST(PrismModulation, HeldRandomLfoChangesOnlyAtItsWrap) {
    PrismInstrument inst(kPrismVoiceRate);
    inst.set_param("l1 shp", 1.0f);
    inst.set_param("l1 rate", 0.0f);  // 0.05 Hz: one wrap in 20 s
    inst.set_param("amp r", 1.0f);
    inst.note_on(60, 1.0f);
    // 19 s at 0.05 Hz is 0.95 of a cycle. No value is drawn before the first wrap, so the output
    // is still exactly 0.
    render_frames(inst, 19 * 48000);
    EXPECT_EQ(inst.lfo(0).out, 0.0f);
    EXPECT_GT(inst.lfo(0).phase, 0.9f);
    // Now 21 s in all, or 1.05 cycles: the phase has wrapped to about 0.05, and the value drawn at
    // the wrap is the output.
    render_frames(inst, 2 * 48000);
    EXPECT_LT(inst.lfo(0).phase, 0.1f);
    EXPECT_NE(inst.lfo(0).out, 0.0f);
    EXPECT_EQ(inst.lfo(0).out, inst.lfo(0).held);
}

TEST(PrismVoices, PanIsIgnored) {
    PrismInstrument a(kPrismVoiceRate), b(kPrismVoiceRate);
    a.note_on_pan(60, 0.8f, 0.0f, 0.5f, 0.5f);
    b.note_on_pan(60, 0.8f, 1.0f, 0.1f, 0.9f);
    const auto ra = render_frames(a, 4800), rb = render_frames(b, 4800);
    // Compares bytes, which is stricter than float equality: 0 and -0 would count as different.
    EXPECT_EQ(0, std::memcmp(ra.data(), rb.data(), ra.size() * sizeof(float)));
}

TEST(PrismVoices, RetriggerKeepsTheVoiceSounding) {
    PrismInstrument inst(kPrismVoiceRate);
    inst.note_on(60, 1.0f);
    render_frames(inst, 2000);
    // A copy, while "after" below is a reference into the instrument, so the two show the voice
    // before and after the second note.
    const PrismVoice before = inst.voice(0);
    inst.note_on(60, 0.5f);
    const PrismVoice& after = inst.voice(0);
    EXPECT_FALSE(inst.voice(1).active);
    // The envelope goes back to its attack from the level it had, and phases and filter state
    // carry on, so the wave does not jump. Only the velocity, the note's time and its stamp start
    // anew.
    EXPECT_EQ(after.amp.level, before.amp.level);
    EXPECT_GT(after.amp.level, 0.5f);
    EXPECT_EQ(after.amp.stage, kPrismAttack);
    EXPECT_EQ(after.phase_a, before.phase_a);
    EXPECT_EQ(after.svf, before.svf);
    EXPECT_EQ(after.velocity, 0.5f);
    EXPECT_EQ(after.time, 0.0f);
    EXPECT_EQ(after.stamp, 2u);
}

TEST(PrismVoices, VoiceChoice) {
    // A 17th held note takes the oldest note's voice.
    PrismInstrument full(kPrismVoiceRate);
    // Fills all 16 voices with stamps 1 to 16, so voice 0 is the oldest when the next note comes.
    for (std::uint8_t k = 0; k < 16; ++k) full.note_on(static_cast<std::uint8_t>(40 + k), 1.0f);
    render_frames(full, 64);
    full.note_on(90, 1.0f);
    EXPECT_EQ(full.voice(0).note, 90);
    EXPECT_EQ(full.voice(0).stamp, 17u);
    // A new note while voices release takes the quietest releasing one.
    PrismInstrument releasing(kPrismVoiceRate);
    for (std::uint8_t k = 0; k < 16; ++k)
        releasing.note_on(static_cast<std::uint8_t>(40 + k), 1.0f);
    render_frames(releasing, 4800);
    // Keys 40 and up went to voices 0 and up, so 45 is voice 5 and 43 is voice 3. Voice 5 has been
    // fading for 4800 frames longer and is quieter, though voice 3 holds the older note: level
    // decides here, not age.
    releasing.note_off(45);
    render_frames(releasing, 4800);
    releasing.note_off(43);
    render_frames(releasing, 480);
    ASSERT_LT(releasing.voice(5).amp.level, releasing.voice(3).amp.level);
    releasing.note_on(91, 1.0f);
    EXPECT_EQ(releasing.voice(5).note, 91);
    EXPECT_EQ(releasing.voice(3).note, 43);
    // A released voice whose envelope ends is free again, first in order.
    PrismInstrument ends(kPrismVoiceRate);
    ends.note_on(60, 1.0f);
    ends.note_on(64, 1.0f);
    ends.note_off(60);
    // One second is enough for the default release to end, so voice 0 is free while the held voice
    // 1 goes on.
    render_frames(ends, 48000);
    EXPECT_FALSE(ends.voice(0).active);
    EXPECT_TRUE(ends.voice(1).active);
    ends.note_on(67, 1.0f);
    EXPECT_EQ(ends.voice(0).note, 67);
    // A free voice starts from silence, unlike a key struck again, which keeps its level.
    EXPECT_EQ(ends.voice(0).amp.level, 0.0f);
}

TEST(PrismVoices, Glide) {
    // Without glide the second note starts on its own pitch; with glide it starts from the last
    // one, 60, and moves to 67.
    for (const auto& [glide, start] : {std::pair{0.0f, 67.0f}, {0.5f, 60.0f}}) {
        SCOPED_TRACE(glide);
        PrismInstrument inst(kPrismVoiceRate);
        inst.set_param("glide", glide);
        inst.note_on(60, 1.0f);
        render_frames(inst, 64);
        inst.note_on(67, 1.0f);
        // Read before any more rendering, which would already move the pitch towards its target.
        EXPECT_EQ(inst.voice(1).pitch, start);
        EXPECT_EQ(inst.voice(1).target, 67.0f);
    }
}

TEST(PrismVoices, UnisonCopies) {
    const float d = 0.25f;  // "a det"
    struct Case {
        float uni;
        std::uint32_t copies;
    };
    // The counts fit 1 + 6 × uni, rounded: 0.34 gives 3.04, so 3 copies.
    for (const Case& c : {Case{0.0f, 1}, Case{1.0f, 7}, Case{0.34f, 3}}) {
        SCOPED_TRACE(c.uni);
        PrismInstrument inst(kPrismVoiceRate);
        inst.set_param("a uni", c.uni);
        inst.set_param("drift", 0.0f);
        inst.note_on(60, 1.0f);
        render_frames(inst, 1);
        const PrismVoice& v = inst.voice(0);
        const float root = std::sqrt(static_cast<float>(c.copies));
        for (std::uint32_t m = 0; m < c.copies; ++m) {
            // Copies are spread evenly from -1 to 1; a single copy sits at 0, since the division
            // by copies - 1 would fail for it.
            const float pos = c.copies == 1 ? 0.0f : 2.0f * m / (c.copies - 1) - 1.0f;
            const float q = 0.5f + 0.5f * pos * 0.6f;
            // The first term spreads the copies and the second adds a small uneven offset. With d
            // = 0.25 and 7 copies, copy 0 gets 60 × 0.0625 × -1 + 0.1 × (0 - 2) = -3.95, and copy
            // 1 gets -2.5 + 0.1 × (2 - 2) = -2.5.
            EXPECT_NEAR(v.detune_a[m], 60 * d * d * pos + 0.4f * d * ((7 * m) % 5 - 2.0f), 1e-5f);
            // The gains have constant power: for each copy, left² + right² is 1 / copies, so more
            // copies do not add power.
            EXPECT_NEAR(v.left_a[m], std::sin((1 - q) * std::numbers::pi_v<float> / 2) / root,
                        1e-6f);
            EXPECT_NEAR(v.right_a[m], std::sin(q * std::numbers::pi_v<float> / 2) / root, 1e-6f);
        }
        if (c.copies == 1) {
            EXPECT_NEAR(v.left_a[0], std::sqrt(0.5f), 1e-7f);
        }
    }
}

TEST(PrismVoices, OscillatorBRunsOnlyWhenHeard) {
    struct Case {
        float mode, level;
        bool runs;
    };
    // The phases a new voice gives oscillator B. Each is the one before plus 0.618, wrapped at 1:
    // 0.868 + 0.618 = 1.486, so 0.486.
    const std::array<float, 7> start = {0.25f, 0.868f, 0.486f, 0.104f, 0.722f, 0.34f, 0.958f};
    for (const Case& c : {Case{0, 0, false}, Case{0, 0.3f, true}, Case{0.6f, 0, true}}) {
        SCOPED_TRACE(c.mode);
        PrismInstrument inst(kPrismVoiceRate);
        inst.set_param("mode", c.mode);
        inst.set_param("b lvl", c.level);
        inst.note_on(60, 1.0f);
        render_frames(inst, 256);
        // Phases that have not moved show that the oscillator was skipped. It has to run when its
        // level is above 0, and also at level 0 when the mode combines it with oscillator A.
        EXPECT_EQ(inst.voice(0).phase_b != start, c.runs);
    }
}

TEST(PrismVoices, DefaultFilterAndPitch) {
    PrismInstrument inst(kPrismVoiceRate);
    inst.set_param("drift", 0.0f);
    inst.note_on(69, 1.0f);
    render_frames(inst, 1);
    const PrismVoice& v = inst.voice(0);
    // The filter envelope is still at 0 at the first update: c = 0.7, 2,560 Hz.
    EXPECT_NEAR(v.g, std::tan(std::numbers::pi_v<float> * 2560.0f / kPrismVoiceRate), 1e-6f);
    // The default resonance is 0.2, which gives k = 2 - 1.97 × 0.447 = 1.119.
    EXPECT_NEAR(v.k, 2.0f - 1.97f * std::sqrt(0.2f), 1e-6f);
    // A held A4 at 440 Hz: the sub oscillator (a sine an octave down) moves 220 cycles a second.
    inst.set_param("a lvl", 0.0f);
    // One frame was rendered above, so the phase below counts 48001 frames: 220.0046 cycles, which
    // wrap to 0.0046.
    const auto out = render_frames(inst, 48000);
    (void)out;
    EXPECT_NEAR(inst.voice(0).sub_phase, std::fmod(220.0f * 48001 / kPrismVoiceRate, 1.0f), 0.01f);
}

}  // namespace
}  // namespace zunt::daw::dsp

namespace zunt::daw::dsp {
namespace {

TEST(PrismModulation, TrancePluckOpensItsFilterWithAnEnvelope) {
    PrismInstrument inst(kPrismVoiceRate);
    inst.load_preset("Trance Pluck");
    inst.note_on(60, 1.0f);
    render_frames(inst, 1);
    // m1 starts at 1 and the cell 0.81 routes it to the cutoff at 2 × (0.81 - 0.5).
    EXPECT_NEAR(inst.voice(0).dest[kDCut], 0.62f, 1e-5f);
    // T = 0.05 × 2^(8.3 × 0.3525) = 0.3786 s; the points (0, 1), (0.25, 0.35), (0.6, 0.1), (1, 0):
    // 0.1893 s in is half way from the second point to the third.
    render_frames(inst, static_cast<std::size_t>(0.18928f * kPrismVoiceRate) - 1);
    // Half of T lies 0.25 / 0.35 = 0.714 of the way between the points at 0.25 and 0.6, so the
    // envelope is at 0.35 - 0.25 × 0.714 = 0.171 and the cutoff moves by 0.62 × 0.171 = 0.106.
    const float half = 0.35f + (0.1f - 0.35f) * (0.5f - 0.25f) / (0.6f - 0.25f);
    EXPECT_NEAR(inst.voice(0).dest[kDCut], 0.62f * half, 2e-3f);
    // Another half second takes the time to about 0.69 s, well past the end of the envelope.
    render_frames(inst, 24000);
    EXPECT_NEAR(inst.voice(0).dest[kDCut], 0.0f, 1e-6f);  // once: held at the last point
}

TEST(PrismVoices, AHeldNoteFollowsANewTuning) {
    PrismInstrument inst(kPrismVoiceRate);
    inst.set_param("drift", 0.0f);
    inst.note_on(79, 1.0f);
    render_frames(inst, 4800);
    EXPECT_FLOAT_EQ(inst.voice(0).memo_freq, prism_pitch_frequency(inst.tuning(), 79.0f));
    // The note's pitch stays at 79, but the remembered frequency must still be worked out again
    // for the new tuning. With 19 steps to the octave, key 79 is 19 steps above 60 and so twice
    // its frequency.
    inst.set_param("scale", 1.0f / 15.0f);
    render_frames(inst, 64);
    ASSERT_EQ(inst.tuning().count, 19u);
    EXPECT_FLOAT_EQ(inst.voice(0).memo_freq, 2.0f * prism_pitch_frequency(inst.tuning(), 60.0f));
}

TEST(PrismVoices, EverySettingAtItsEndsStaysFinite) {
    const PrismParamTable& table = prism_param_table();
    // A fixed seed makes the random rounds the same on each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // Takes the upper 24 bits, which a float holds exactly, and scales them to the range from
        // 0 up to but not including 1.
        return static_cast<float>(seed >> 8) * 0x1p-24f;
    };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        PrismInstrument inst(kPrismVoiceRate);
        for (std::size_t i = 0; i < kPrismParamCount; ++i) {
            // Round 0 puts every setting at 0 and round 1 at 1; the other four rounds mix random
            // values.
            const float v = round == 0 ? 0.0f : round == 1 ? 1.0f : next();
            inst.set_param(table.names[i], v);
        }
        // 20 notes for 16 voices, so voices are also taken over under these settings.
        for (std::uint8_t k = 0; k < 20; ++k) inst.note_on(static_cast<std::uint8_t>(k * 6), 1.0f);
        std::vector<float> block(2 * 64);
        for (int b = 0; b < 750; ++b) {
            std::fill(block.begin(), block.end(), 0.0f);
            inst.render(block);
            for (float s : block) ASSERT_TRUE(std::isfinite(s) && std::fabs(s) <= 1.0f) << b;
            // The 750 blocks last one second; letting go after block 400 leaves 349 blocks to
            // check the releases.
            if (b == 400) inst.all_notes_off();
        }
    }
}

// The lanes step eight voices at once; the voice loop is the plain form. Over patches that reach
// every way of combining, warp, unison, noise colours, hum, comb, filter types, glide, drift and
// routes that differ from voice to voice, with notes ending, starting again and stolen between
// calls of odd lengths, both give the same bits, in each vector build.
using PrismLanesTest = VectorBuildTest;

TEST_P(PrismLanesTest, LanesSoundAsTheVoiceLoop) {
    using Setting = std::pair<const char*, float>;
    // clang-format off
    const std::vector<std::vector<Setting>> patches = {
        {},
        {{"a uni", 1.0f}, {"b uni", 1.0f}, {"b lvl", 0.05f}, {"a warp", 0.6f}, {"b warp", 0.3f},
         {"x keyblv", 0.35f}, {"x l1awv", 0.8f}, {"x l2pan", 0.1f}, {"x velcut", 0.7f}},
        {{"mode", 0.2f}, {"b lvl", 0.6f}, {"a uni", 0.5f}, {"noise", 0.6f}, {"noise c", 0.5f},
         {"x l1amt", 0.9f}, {"x keyspr", 0.9f}, {"x l2det", 0.2f}, {"ftype", 0.0f}},
        {{"mode", 0.4f}, {"b lvl", 0.7f}, {"b uni", 0.5f}, {"hum", 0.5f}, {"comb", 0.7f},
         {"ftype", 0.5f}, {"x keyhum", 0.2f}, {"x l1bwp", 0.9f}, {"noise", 0.3f}, {"noise c", 1.0f}},
        {{"mode", 0.6f}, {"amt", 0.8f}, {"b lvl", 0.5f}, {"b semi", 0.7f}, {"x l1amt", 0.2f},
         {"sub w", 1.0f}, {"ftype", 0.75f}, {"drift", 1.0f}, {"glide", 0.5f}, {"x l1pit", 0.6f}},
        {{"mode", 0.8f}, {"b lvl", 0.9f}, {"a uni", 0.7f}, {"noise", 0.5f}, {"noise c", 0.0f},
         {"x velnos", 0.1f}, {"x keydrv", 0.9f}, {"res", 0.9f}},
        {{"mode", 1.0f}, {"b lvl", 0.4f}, {"ftype", 1.0f}, {"drive", 0.8f}, {"amp a", 0.0f},
         {"amp r", 0.0f}, {"comb", 0.4f}, {"x velcmb", 0.9f}, {"x keysub", 0.1f}, {"hum", 0.2f}},
    };
    // clang-format on
    const auto play = [](PrismInstrument& inst) {
        std::vector<float> out;
        // The lengths are used in turn and the count runs on between stages, so calls end at
        // uneven places. It starts at 0 for each play, so both instruments get the same cuts.
        const std::size_t lengths[] = {64, 100, 37, 128, 8, 1};
        std::size_t call = 0;
        const auto run = [&](std::size_t frames) {
            for (std::size_t done = 0; done < frames;) {
                const std::size_t n = std::min(lengths[call++ % std::size(lengths)], frames - done);
                std::vector<float> block(2 * n, 0.0f);
                inst.render(block);
                out.insert(out.end(), block.begin(), block.end());
                done += n;
            }
        };
        // 14 notes are not a multiple of eight, so the voices cannot fill every lane.
        for (std::uint8_t k = 0; k < 14; ++k)
            inst.note_on(static_cast<std::uint8_t>(34 + 5 * k), 0.3f + 0.05f * k);
        run(2500);
        for (std::uint8_t k = 0; k < 14; k += 2)
            inst.note_off(static_cast<std::uint8_t>(34 + 5 * k));
        run(3000);
        // Key 54 was among the notes just let go and is struck again here; the other five keys are
        // new and need voices of their own.
        for (std::uint8_t k = 0; k < 6; ++k)
            inst.note_on(static_cast<std::uint8_t>(40 + 7 * k), 0.9f);
        run(2500);
        inst.all_notes_off();
        run(2000);
        return out;
    };
    for (std::size_t n = 0; n < patches.size(); ++n) {
        SCOPED_TRACE(n);
        PrismInstrument lanes(kPrismVoiceRate), loop(kPrismVoiceRate);
        // This is the only difference between the two instruments: the settings, notes and call
        // lengths below are the same for both.
        loop.use_voice_loop(true);
        for (auto [name, value] : patches[n]) {
            lanes.set_param(name, value);
            loop.set_param(name, value);
        }
        const std::vector<float> want = play(loop), got = play(lanes);
        ASSERT_EQ(got.size(), want.size());
        float loudest = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Compares the bits themselves, so 0 against -0 fails too.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
                << "sample " << i << ": " << got[i] << " against " << want[i];
            // Two silent outputs would also agree, so the loudest sample is kept to show that the
            // patch was heard.
            loudest = std::max(loudest, std::fabs(want[i]));
        }
        EXPECT_GT(loudest, 0.01f);  // the patch sounds
    }
}

// Runs the whole comparison once for each vector build, with the build named in the test's name.
INSTANTIATE_TEST_SUITE_P(Builds, PrismLanesTest, kEveryVectorBuild, vector_build_test_name);

}  // namespace
}  // namespace zunt::daw::dsp
