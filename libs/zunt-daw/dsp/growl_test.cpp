/*
 * Checks the growl from the outside: parameters are set by name, notes are played, blocks are
 * rendered, and then either the audio or a read-only view such as the pitch, a lane output or an
 * envelope stage is compared with a value worked out by hand. Most timings are frame counts at one
 * fixed sample rate. The later tests cover the seeded randomiser, by repeating its arithmetic and
 * by sweeping many seeds, and the preset bank, first as text and then by ear through an external
 * pitch tool. An instrument keeps its state between renders, so the order of steps within a test
 * matters.
 */
#include "growl.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "zunt/daw/testing/alloc_count_for_tests.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/testing/heard.hpp"
#include "zunt/daw/testing/instrument_conformance.hpp"

namespace zunt::daw::dsp {
namespace {

// The frame counts below rest on this rate: 4800 frames are 0.1 s, and 750 blocks of 64 frames
// make one second.
constexpr float kGrowlRate = 48000.0f;

// Renders `frames` frames in blocks of at most 64, as the engine does; returns the interleaved
// output.
std::vector<float> growl_frames(GrowlInstrument& g, std::size_t frames) {
    // A frame is two floats, hence the doubled offsets. Consecutive calls on one instrument
    // continue the same stretch of sound. A count that is no multiple of 64 ends in a short block:
    // 618 frames are nine blocks of 64 and one of 42.
    std::vector<float> out(2 * frames, 0.0f);
    for (std::size_t at = 0; at < frames; at += 64) {
        const std::size_t n = std::min<std::size_t>(64, frames - at);
        g.render(std::span<float>(out.data() + 2 * at, 2 * n));
    }
    return out;
}

// The amplitude of harmonic n in one cycle (a sine-phase Fourier coefficient).
double harmonic(const WaveCycle& w, std::size_t n) {
    // Sine and cosine sums are both taken and joined by hypot, so the result depends on neither
    // the phase nor the sign of the harmonic. The factor 2 / kWaveSize makes a sine of height 1
    // measure 1.
    double s = 0, c = 0;
    for (std::size_t i = 0; i < kWaveSize; ++i) {
        const double a = 2 * std::numbers::pi * static_cast<double>(n * i) / kWaveSize;
        s += w[i] * std::sin(a);
        c += w[i] * std::cos(a);
    }
    return std::hypot(s, c) * 2 / kWaveSize;
}

TEST(Growl, Conforms) {
    testing::check_instrument_conformance(
        [] { return std::make_unique<GrowlInstrument>(kGrowlRate); }, {.defines_presets = true,
                                                                       .defines_curve = true,
                                                                       .defines_randomize = true,
                                                                       .saves_changes_only = true});
}

TEST(Growl, TheFactoryBuildsItWithItsNamesDefaultsAndBank) {
    const auto inst = instrument_create("growl", kGrowlRate);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->name(), "Zunt Growl");
    const auto params = inst->params();
    ASSERT_EQ(params.size(), 207u);
    // The indexes sit on the borders of the blocks, where a wrong offset would show: 33 + 4 = 37
    // is lane 1's first step, 33 + 20 = 53 starts lane 2, 33 + 80 = 113 starts the amounts and 113
    // + 70 = 183 is "talk".
    const std::pair<std::size_t, std::string_view> names[] = {
        {0, "table"},    {32, "hold"},   {33, "l1 len"}, {37, "l1 p0"},   {53, "l2 len"},
        {112, "l4 p15"}, {113, "m l1p"}, {122, "m l1r"}, {182, "m whlr"}, {183, "talk"},
        {189, "sync"},   {190, "s mod"}, {191, "t s0"},  {206, "t s15"}};
    for (const auto& [i, name] : names) EXPECT_EQ(params[i].name, name) << i;
    // Compared exactly, so the stored defaults must be the floats nearest to these decimals; "b
    // rat", for instance, is 1/7.
    const std::pair<std::string_view, float> defaults[] = {
        {"b rat", 0.1428571f}, {"tempo", 0.5714286f}, {"l3 loop", 1.0f}, {"l4 len", 0.2f},
        {"l2 int", 0.5f},      {"m envq", 0.5f},      {"t len", 1.0f},   {"t s3", 0.75f},
        {"t s15", 0.0f},       {"verb", 0.1f}};
    for (const auto& [name, value] : defaults) EXPECT_EQ(inst->get_param(name), value) << name;
    // Nothing has been changed yet, so this is the number of entries that even a default patch
    // saves.
    EXPECT_EQ(inst->save_params().size(), 49u);
    const auto presets = inst->preset_names();
    ASSERT_EQ(presets.size(), 106u);
    EXPECT_EQ(presets.front(), "wobble");
    EXPECT_EQ(presets.back(), "golden stab");
    EXPECT_EQ(growl_presets().size(), 106u);
    // The name list and the preset list must run in parallel, since an index into one is used for
    // the other.
    for (std::size_t i = 0; i < presets.size(); ++i) EXPECT_EQ(growl_presets()[i].name, presets[i]);
}

TEST(Growl, Wavetables) {
    const WaveCycle& saw = growl_wave(0, false, 0);
    // A sum of sines starts at zero, and the cycle is scaled so that its largest sample is 1.
    EXPECT_EQ(saw[0], 0.0f);
    float peak = 0;
    for (float v : saw) peak = std::max(peak, std::fabs(v));
    EXPECT_FLOAT_EQ(peak, 1.0f);
    // The top level of every frame is its first harmonic alone.
    for (std::size_t t = 0; t < 4; ++t)
        for (bool b : {false, true}) {
            const WaveCycle& top = growl_wave(t, b, 5);
            const double h1 = harmonic(top, 1);
            // A stride of 97 shares no factor with 2048, so the samples fall on varied phases.
            // Absolute values are compared because the harmonic may have either sign.
            for (std::size_t i = 0; i < kWaveSize; i += 97)
                EXPECT_NEAR(std::fabs(top[i]),
                            h1 * std::fabs(std::sin(2 * std::numbers::pi * i / kWaveSize)), 1e-5);
            EXPECT_NEAR(harmonic(top, 2), 0.0, 1e-5);
        }
    // Table 3's frame B: 0.04 at harmonic 4, 1/sqrt(5) at 5, relative to the first.
    const WaveCycle& b3 = growl_wave(3, true, 0);
    // Ratios to the first harmonic are used because scaling the cycle to its peak changes all the
    // amplitudes by the same factor.
    EXPECT_NEAR(harmonic(b3, 4) / harmonic(b3, 1), 0.04, 1e-4);
    EXPECT_NEAR(harmonic(b3, 5) / harmonic(b3, 1), 1 / std::sqrt(5.0), 1e-4);
    // The wave curve mixes the frames with equal power.
    GrowlInstrument g(kGrowlRate);
    const WaveCycle& a0 = growl_wave(0, false, 0);
    const WaveCycle& b0 = growl_wave(0, true, 0);
    for (float pos : {0.0f, 0.5f, 1.0f}) {
        g.set_param("pos", pos);
        const auto wave = g.curve("wave", 1024);
        ASSERT_EQ(wave.size(), 1024u);
        // At the ends one frame sounds alone. In the middle both weigh 0.7071, the square root of
        // one half, so their squares still add up to 1; a linear mix would give 0.5 each. The
        // curve has 1024 points for 2048 samples, so point i is sample 2i.
        const float wa = pos == 0.5f ? 0.70710678f : 1 - pos, wb = pos == 0.5f ? 0.70710678f : pos;
        for (std::size_t i = 0; i < 1024; i += 61)
            EXPECT_NEAR(wave[i], wa * a0[2 * i] + wb * b0[2 * i], 1e-5) << pos << " " << i;
    }
}

TEST(Growl, ParametersSavesAndPresets) {
    GrowlInstrument g(kGrowlRate);
    // The values run 0.05, 0.427, 0.804, 0.181 and so on, so neighbouring parameters differ and a
    // swapped pair would show after the round trip.
    float v = 0.05f;
    for (const Param& p : g.params()) {
        g.set_param(p.name, v);
        v = std::fmod(v + 0.377f, 1.0f);
    }
    g.set_param("t rate", 0.5004f);  // within 0.001 of its default: left out, restored
    GrowlInstrument copy(kGrowlRate);
    copy.load_params(g.save_params());
    // The tolerance is as wide as the saving rule: a value left out of the save comes back as its
    // default, which may be up to 0.001 away.
    for (std::size_t i = 0; i < Gp::Count; ++i)
        EXPECT_NEAR(copy.values()[i], g.values()[i], 0.001) << i;

    // Setting accepts an underscore in place of the space, while reading needs the exact name.
    g.set_param("b_fm", 0.5f);
    EXPECT_EQ(g.get_param("b fm"), g.values()[Gp::BFm]);
    EXPECT_EQ(g.get_param("b_fm"), std::nullopt);

    // The vector still holds the spread of values set above, so this also fails if an unknown id
    // resets the patch to the defaults.
    g.load_preset("Wobble");
    EXPECT_NE(g.values(), growl_default_params()) << "preset ids match exactly";
    g.load_preset("wobble");
    const std::pair<std::string_view, float> wobble[] = {
        {"pos", 0.15f},   {"cut", 0.2f},   {"l1 int", 1.0f}, {"l1 p3", 0.875f},
        {"l3 len", 0.6f}, {"m l1c", 1.0f}, {"m l3r", 1.0f},  {"m whlc", 0.75f},
        {"table", 0.0f},  {"talk", 0.0f},  {"m l2c", 0.5f},  {"t s2", 1.0f}};
    for (const auto& [name, value] : wobble) EXPECT_EQ(g.get_param(name), value) << name;
    // Loaded straight after "wobble", which had "l1 int" at 1 and "t s2" at 1, so values left over
    // from the earlier preset would be caught here.
    g.load_preset("talkbox");
    EXPECT_EQ(g.get_param("talk"), 1.0f);
    EXPECT_EQ(g.get_param("t s2"), 0.0f);
    EXPECT_EQ(g.get_param("l1 int"), 0.5f);
    g.load_preset("golden stab");
    EXPECT_NE(g.values(), growl_default_params());
    EXPECT_EQ(g.get_param("talk"), 0.0f) << "a preset applies over the defaults";

    // Requests for 0 or 1 points give 2, a request for 5000 gives 1024, and an unknown curve name
    // gives an empty result.
    const std::pair<std::string_view, std::size_t> sizes[] = {
        {"filter", 0}, {"filter", 1}, {"filter", 3}, {"filter", 5000}, {"wave", 2}, {"none", 8}};
    const std::size_t expected[] = {2, 2, 3, 1024, 2, 0};
    for (std::size_t i = 0; i < std::size(sizes); ++i)
        EXPECT_EQ(g.curve(sizes[i].first, sizes[i].second).size(), expected[i]) << i;
}

TEST(Growl, TheFilterCurveFollowsTheMode) {
    GrowlInstrument g(kGrowlRate);
    // 101 points: point i at 20 x 1000^(i/100) Hz. The default low-pass (cut 0.4: 385 Hz) passes
    // the bass and stops the top; the high-pass does the reverse.
    auto lp = g.curve("filter", 101);
    // Point 0 is 20 Hz and point 100 is 20 kHz, far enough from the 385 Hz cutoff on both sides
    // for the plain pass and stop levels. A passed frequency is drawn at 0.5, not at 1.
    EXPECT_NEAR(lp[0], 0.5f, 0.01f);
    EXPECT_LT(lp[100], 0.01f);
    g.set_param("ftype", 0.5f);
    auto hp = g.curve("filter", 101);
    EXPECT_LT(hp[0], 0.01f);
    EXPECT_NEAR(hp[100], 0.5f, 0.01f);
    // The vowel mode peaks near the first formant of "a" (730 Hz at cut 0.5).
    g.set_param("ftype", 1.0f);
    g.set_param("cut", 0.5f);
    auto vowel = g.curve("filter", 101);
    // The search ends at point 69, about 2350 Hz, which keeps the third formant at 2440 Hz out.
    // Neighbouring points are about 7% apart in frequency, so the 8% tolerance allows an error of
    // roughly one point.
    const auto top = std::max_element(vowel.begin(), vowel.begin() + 70) - vowel.begin();
    const double f = 20 * std::pow(1000.0, top / 100.0);
    EXPECT_NEAR(f, 730, 730 * 0.08);
}

TEST(Growl, DepthsFollowAmountsAtTheNextRender) {
    // The amount has a dead zone around its centre: 0.55 still gives no depth, while 0.5625
    // already gives 600. The two signs mirror each other.
    const std::pair<float, float> cases[] = {{1.0f, 6000},    {0.0f, -6000}, {0.5625f, 600},
                                             {0.4375f, -600}, {0.5f, 0},     {0.55f, 0}};
    for (const auto& [amount, depth] : cases) {
        GrowlInstrument g(kGrowlRate);
        std::vector<float> one(1, 0.0f);
        // This render works off the pending update of a new instrument, so the checks below see
        // only the change made by set_param.
        g.render(one);
        EXPECT_FALSE(g.depths_dirty());
        g.set_param("m l1c", amount);
        // Setting an amount does not touch the depth by itself; until the next render the old
        // depth stays in force.
        EXPECT_EQ(g.depth(0, 3), 0.0f);
        g.render(one);  // one float: no frame, but the depths are brought up to date
        EXPECT_EQ(one[0], 0.0f);
        EXPECT_EQ(g.depth(0, 3), depth) << amount;
    }
    GrowlInstrument g(kGrowlRate);
    g.set_param("m whlr", 1.0f);
    g.set_param("m envq", 0.0f);
    growl_frames(g, 1);
    // The full range depends on the destination: 6000 for destination 3 above, 2400 for 9 and 16
    // for 4. Source 6 is the wheel and source 4 the envelope.
    EXPECT_EQ(g.depth(6, 9), 2400.0f);
    EXPECT_EQ(g.depth(4, 4), -16.0f);
}

TEST(Growl, LanesCountBeatsOfTheGrowlsTempo) {
    // A looping stepped lane of one beat at 140 bpm: step 0 comes back after 20571.4 frames.
    GrowlInstrument g(kGrowlRate);
    // With int at 0 the output is the bare step value, so it can be compared with exactly 1.
    g.set_param("l1 int", 0.0f);
    g.set_param("l1 p0", 1.0f);
    std::vector<float> one(2, 0.0f);
    std::size_t returned = 0;
    // One frame is rendered at a time to find the exact frame of the return. Step 0 lasts 20571.4
    // / 16, about 1286 frames, so looking only after frame 2000 skips its first pass. The loop
    // ends at 30000 even if the step never comes back.
    for (std::size_t frame = 1; frame < 30000 && !returned; ++frame) {
        g.render(one);
        if (frame > 2000 && g.lane_output(0) == 1.0f) returned = frame;
    }
    EXPECT_TRUE(returned == 20571 || returned == 20572) << returned;

    // "sub drop": a one-shot lane falling once over its length and holding its last step.
    GrowlInstrument drop(kGrowlRate);
    drop.set_param("l2 loop", 0.0f);
    drop.set_param("l2 int", 0.5f);
    drop.set_param("l2 len", 0.0f);  // half a beat: 10285.7 frames
    // Sixteenths are exact in binary, so the last step can be compared with exactly 1 - 15/16 =
    // 0.0625.
    for (int i = 0; i < 16; ++i)
        drop.set_param(fmt::format("l2 p{}", i), 1.0f - static_cast<float>(i) / 16.0f);
    drop.note_on(40, 1.0f);
    // Starts above the highest possible step so that the first comparison passes.
    float last = 2;
    // 170 blocks are 10880 frames, just past the lane's length of 10285.7.
    for (int block = 0; block < 170; ++block) {
        growl_frames(drop, 64);
        EXPECT_LE(drop.lane_output(1), last);
        last = drop.lane_output(1);
    }
    EXPECT_EQ(last, 0.0625f);
    // Another 48000 frames are more than four lane lengths, so a lane that looped after all would
    // show a different step.
    growl_frames(drop, 48000);
    EXPECT_EQ(drop.lane_output(1), 0.0625f);

    // Lane 1 at an output of 1 speeds itself up 2400 cents through "m l1r": four times faster.
    GrowlInstrument fast(kGrowlRate), slow(kGrowlRate);
    for (GrowlInstrument* x : {&fast, &slow})
        for (int i = 0; i < 16; ++i) x->set_param(fmt::format("l1 p{}", i), 1.0f);
    fast.set_param("m l1r", 1.0f);
    growl_frames(fast, 4800);
    growl_frames(slow, 4800);
    // The phases are in beats: 0.1 s at 140 bpm is 0.2333, and four times that is 0.9333, still
    // short of one beat, so no wrap disturbs the comparison. The tolerance is one frame at the
    // fast speed.
    EXPECT_NEAR(fast.lane_phase(0), 4 * slow.lane_phase(0), 4 * 140.0 / 60 / kGrowlRate);
    EXPECT_NEAR(slow.lane_phase(0), 4800 * 140.0 / 60 / kGrowlRate, 1e-6);
}

TEST(Growl, TheTalkSequencerUsesItsStepCount) {
    // Eight steps a beat; step 0 holds 0.2, the others 1.
    for (const float len : {0.0f, 1.0f}) {
        GrowlInstrument g(kGrowlRate);
        g.set_param("talk", 1.0f);
        g.set_param("t rate", 1.0f);
        g.set_param("t glid", 0.0f);
        g.set_param("t len", len);
        g.set_param("t s0", 0.2f);
        for (int i = 1; i < 16; ++i) g.set_param(fmt::format("t s{}", i), 1.0f);
        g.note_on(45, 1.0f);
        float most = 0;
        // 600 blocks are 0.8 s, about 1.87 beats or nearly 15 steps, so a sequence longer than one
        // step is sure to reach a step holding 1.
        for (int block = 0; block < 600; ++block) {
            growl_frames(g, 64);
            most = std::max(most, g.talk_value());
        }
        // At length 0 only step 0 may play, so the largest value stays at 0.2; at length 1 the
        // later steps come in.
        if (len == 0.0f)
            EXPECT_NEAR(most, 0.2f, 1e-4f);
        else
            EXPECT_GT(most, 0.99f);
    }
}

TEST(Growl, OverlappingNotesGlideWithoutRetrigger) {
    GrowlInstrument g(kGrowlRate);
    g.note_on(45, 1.0f);
    // 0.1 s lets the first note reach its sustain, stage 3, so that a new attack would show as a
    // change of stage.
    growl_frames(g, 4800);
    EXPECT_EQ(g.pitch(), 45.0f);
    g.note_on(57, 0.5f);
    EXPECT_EQ(g.amp_env().stage, 3) << "legato: no new attack";
    // glid 0.15: a time constant of 0.15^2 x 0.35 + 0.005 = 0.012875 s.
    growl_frames(g, 618);
    EXPECT_NEAR(g.pitch(), 45 + 12 * (1 - std::exp(-1.0)), 0.05);
    growl_frames(g, 4800);
    EXPECT_NEAR(g.pitch(), 57.0f, 0.01f);  // the f32 glide stalls within a cent
    // Key 45 is still down, so lifting 57 sends the glide back to it and the gate stays open. Only
    // lifting the last key starts the release, stage 4.
    g.note_off(57);
    EXPECT_EQ(g.target(), 45.0f);
    EXPECT_TRUE(g.gate());
    growl_frames(g, 4800);
    EXPECT_NEAR(g.pitch(), 45.0f, 0.01f);
    EXPECT_EQ(g.amp_env().stage, 3);
    g.note_off(45);
    EXPECT_FALSE(g.gate());
    EXPECT_EQ(g.amp_env().stage, 4);

    // "hold": the sound stays after the last key; a key then is legato; lowering "hold" releases.
    GrowlInstrument h(kGrowlRate);
    h.set_param("hold", 1.0f);
    h.note_on(40, 1.0f);
    growl_frames(h, 4800);
    h.note_off(40);
    EXPECT_TRUE(h.gate());
    EXPECT_EQ(h.amp_env().stage, 3);
    // No key is down at this point, yet "hold" has kept the gate open, so the note counts as an
    // overlap. Nothing is rendered before the check, so the pitch has not begun to move.
    h.note_on(43, 1.0f);
    EXPECT_EQ(h.pitch(), 40.0f) << "glides from the held note";
    EXPECT_EQ(h.amp_env().stage, 3);
    h.note_off(43);
    // The release follows from set_param itself, without a render, because no key is left to keep
    // the gate open.
    h.set_param("hold", 0.0f);
    EXPECT_FALSE(h.gate());
    EXPECT_EQ(h.amp_env().stage, 4);
    // all_notes_off releases whatever "hold" says.
    h.set_param("hold", 1.0f);
    h.note_on(40, 1.0f);
    h.all_notes_off();
    EXPECT_FALSE(h.gate());
}

TEST(Growl, TheVowelFilterTakesItsFormants) {
    // "vow" runs over the five rows of kGrowlVowels: 0 is the first, 0.5 the third and 1 the last.
    // At cut 0.5 the formants come out unscaled.
    const std::pair<float, std::array<float, 3>> cases[] = {
        {0.0f, {300, 870, 2240}}, {1.0f, {270, 2290, 3010}}, {0.5f, {730, 1090, 2440}}};
    for (const auto& [vow, formants] : cases) {
        GrowlInstrument g(kGrowlRate);
        g.set_param("ftype", 1.0f);
        g.set_param("cut", 0.5f);
        g.set_param("vow", vow);
        g.note_on(45, 1.0f);
        growl_frames(g, 64);
        for (std::size_t j = 0; j < 3; ++j)
            EXPECT_NEAR(g.vowel_centres()[j], formants[j], 0.01f) << vow << " " << j;
    }
}

TEST(Growl, SyncResetsTheStackOnlyAboveItsThreshold) {
    for (const float sync : {0.005f, 1.0f}) {
        GrowlInstrument g(kGrowlRate);
        // With no detune the three phases should not drift into one another, so the test takes
        // equal phases as the mark of a reset.
        g.set_param("detn", 0.0f);
        g.set_param("sync", sync);
        g.note_on(45, 1.0f);
        int together = 0;
        for (int frame = 0; frame < 24000; ++frame) {
            growl_frames(g, 1);
            const auto& ph = g.stack_phases();
            together += ph[0] == ph[1] && ph[1] == ph[2];
        }
        if (sync == 0.005f)
            EXPECT_EQ(together, 0);
        else
            EXPECT_GT(together, 50);  // a reset every cycle of the note, 110 per second
    }
}

TEST(Growl, TheReverbHoldsItsTailWhileTheSendIsOff) {
    GrowlInstrument g(kGrowlRate);
    g.set_param("verb", 1.0f);
    // The shortest release, so that the dry voice is gone before the send is switched off and what
    // is heard later can only be the reverb.
    g.set_param("amp r", 0.0f);
    g.note_on(45, 1.0f);
    growl_frames(g, 9600);
    g.note_off(45);
    growl_frames(g, 9600);  // the voice and chorus have ended; the reverb rings
    g.set_param("verb", 0.0f);
    const auto off = growl_frames(g, 4800);
    // Exact zeros are required, so the tail must be cut from the output completely and not merely
    // faded low.
    for (float v : off) ASSERT_EQ(v, 0.0f);
    g.set_param("verb", 1.0f);
    // No note has been played since, so any sound here was still stored in the reverb; a reverb
    // cleared by the switch would stay silent.
    const auto on = growl_frames(g, 480);
    float most = 0;
    for (float v : on) most = std::max(most, std::fabs(v));
    EXPECT_GT(most, 1e-4f) << "the frozen tail resumes";
}

TEST(Growl, SilenceStopsTheWorkAfterSixSeconds) {
    GrowlInstrument g(kGrowlRate);
    g.note_on(45, 1.0f);
    growl_frames(g, 4800);
    g.note_off(45);
    std::vector<float> block(128, 0.0f);
    std::uint32_t last = 0;
    // At 750 blocks a second this allows 20 s, a bound that ends the loop if the count never
    // passes the limit of 288000 frames.
    for (int i = 0; i < 20 * 750; ++i) {
        g.render(block);
        if (g.silent_frames() > 6 * kGrowlRate) break;
        last = g.silent_frames();
    }
    const std::uint32_t stopped = g.silent_frames();
    EXPECT_GT(stopped, 6 * kGrowlRate);
    // The count moves on by whole blocks, so it may overshoot the limit by up to 64 frames.
    EXPECT_LE(stopped, 6 * kGrowlRate + 64);
    // The count was seen above zero before it stopped, so it really climbed there.
    EXPECT_GT(last, 0u);
    growl_frames(g, 4800);
    EXPECT_EQ(g.silent_frames(), stopped) << "no work once past the limit";
    g.note_on(45, 1.0f);
    growl_frames(g, 64);
    EXPECT_EQ(g.silent_frames(), 0u);
}

TEST(Growl, APanArgumentIsIgnored) {
    GrowlInstrument g(kGrowlRate);
    // Both settings would make the sides differ without any panning and hide what the test looks
    // for.
    g.set_param("wide", 0.0f);  // the chorus taps and the reverb differ between the sides
    g.set_param("verb", 0.0f);
    g.note_on_pan(45, 1.0f, -1.0f, 0.5f, 0.5f);
    const auto out = growl_frames(g, 4800);
    float most = 0;
    for (std::size_t i = 0; i < out.size(); i += 2) {
        ASSERT_EQ(out[i], out[i + 1]);
        most = std::max(most, std::fabs(out[i]));
    }
    // Without this, a silent output would pass the equality check above.
    EXPECT_GT(most, 0.05f);
}

TEST(Growl, RenderingAllocatesNothing) {
    for (std::string_view preset : {"wobble", "talkbox"}) {
        GrowlInstrument g(kGrowlRate);
        g.load_preset(preset);
        std::vector<float> out(128);
        // One render before counting takes the work done only on first use, such as building the
        // shared tables, out of the measurement.
        g.render(out);
        testing_alloc::count() = 0;
        testing_alloc::counting() = true;
        for (int round = 0; round < 4; ++round) {
            g.note_on(36, 1.0f);
            // The second key overlaps the first, so each round covers a fresh note, a legato note
            // and the return to the lower key.
            g.note_on(43, 0.7f);
            for (int i = 0; i < 200; ++i) g.render(out);
            g.note_off(43);
            g.note_off(36);
            for (int i = 0; i < 50; ++i) g.render(out);
        }
        // Counting stops before the check so that the test framework's own allocations stay out of
        // it.
        testing_alloc::counting() = false;
        EXPECT_EQ(testing_alloc::count(), 0) << preset;
    }
}

// The parameter vector as plain values.
std::vector<float> growl_vector(const GrowlInstrument& g) {
    return {g.values().begin(), g.values().end()};
}

TEST(GrowlRandom, OneSeedGivesOnePatchWhateverCameBefore) {
    GrowlInstrument fresh(kGrowlRate), used(kGrowlRate);
    // The second instrument gets a preset, single edits in two blocks and another seed first. The
    // vectors are compared whole, the five kept values included, so this preparation must leave
    // those at their defaults.
    used.load_preset("talkbox");
    used.set_param("m l4r", 0.1f);
    used.set_param("l2 p7", 0.9f);
    used.randomize(99);
    EXPECT_TRUE(fresh.randomize(42));
    EXPECT_TRUE(used.randomize(42));
    EXPECT_EQ(growl_vector(fresh), growl_vector(used));
    EXPECT_TRUE(used.depths_dirty());
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(used.lane_phase(k), 0.0) << k;
    used.randomize(43);
    EXPECT_NE(growl_vector(fresh), growl_vector(used));
}

TEST(GrowlRandom, TheSeedThatWouldStartAtZeroStartsAtOne) {
    // The seed s with s * 0x9E3779B1 + 0x9E3779B9 == 0: the inverse of the odd multiplier by
    // Newton's iteration.
    std::uint32_t inv = 0x9E3779B1u;
    // An odd number is its own inverse modulo 8, so the start is right in 3 bits. Each round
    // doubles the correct bits, 6, 12, 24, 48, so five rounds are more than enough for 32.
    for (int i = 0; i < 5; ++i) inv *= 2u - 0x9E3779B1u * inv;
    // Solves the seed equation for zero: the negated offset times the inverse, all modulo 2^32.
    const std::uint32_t seed = (0u - 0x9E3779B9u) * inv;
    ASSERT_EQ(seed * 0x9E3779B1u + 0x9E3779B9u, 0u);
    // The generator is written out again here so that the expected values do not come from the
    // code under test. The float expression keeps the same order of operations, since the results
    // are compared exactly.
    std::uint32_t x = 1;
    const auto draw = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return ((static_cast<float>(x) * 2.3283064e-10f * 2.0f - 1.0f) + 1.0f) * 0.5f;
    };
    for (int i = 0; i < 6; ++i) draw();
    const auto pick = [&](std::size_t n) {
        return std::min(static_cast<std::size_t>(std::floor(static_cast<float>(n) * draw())),
                        n - 1);
    };
    // The draws follow the order in randomize: style, then table, then position. Swapping two
    // lines would test different values.
    const std::size_t style = pick(10);
    const float table = static_cast<float>(pick(4)) / 3.0f;
    const float pos = 0.7f * draw();
    EXPECT_EQ(growl_random_style(seed), style);
    GrowlInstrument g(kGrowlRate);
    g.randomize(seed);
    EXPECT_EQ(g.values()[Gp::Pos], pos);
    // The drop style writes table and pos over the common draws.
    if (style != 7) {
        EXPECT_EQ(g.values()[Gp::Table], table);
    }
}

TEST(GrowlRandom, KeepsThePerformanceValuesAndTouchesOnlyItsStylesAmounts) {
    // The amounts each style may name, besides the tail's "m veld" and "m whlc".
    const std::vector<std::string_view> named[10] = {{"m l1c", "m l2w", "m l1d"},
                                                     {},
                                                     {"m l1c"},
                                                     {"m l1a", "m l2c"},
                                                     {"m l1p"},
                                                     {"m l1c"},
                                                     {"m envc"},
                                                     {"m l1p"},
                                                     {"m envf", "m l1f"},
                                                     {"m l1v"}};
    const bool sets_lanes[10] = {true, false, true, true, true, true, false, true, true, true};
    const std::pair<std::string_view, float> kept[] = {
        {"out", 0.3f}, {"tempo", 0.9f}, {"bend", 0.2f}, {"whl", 0.6f}, {"hold", 0.7f}};
    const auto names = growl_param_names();
    const GrowlParams& def = growl_default_params();
    std::array<int, 10> reached{};
    // A thousand seeds give each of the ten styles about a hundred chances, which makes the check
    // on reached styles at the end a fair one.
    for (std::uint32_t seed = 0; seed < 1000; ++seed) {
        GrowlInstrument g(kGrowlRate);
        for (const auto& [name, value] : kept) g.set_param(name, value);
        g.randomize(seed);
        const std::size_t style = growl_random_style(seed);
        ASSERT_LT(style, 10u);
        ++reached[style];
        for (const auto& [name, value] : kept) EXPECT_EQ(g.get_param(name), value) << name;
        EXPECT_EQ(g.get_param("m whlc"), 0.75f) << seed;
        for (std::size_t i = Gp::Amounts; i < Gp::Talk; ++i) {
            const float v = g.values()[i];
            // The check runs one way: an amount off 0.5 must be on the style's list, but a listed
            // one may be absent, since some are set only for part of the seeds.
            if (v == 0.5f || names[i] == "m whlc" || names[i] == "m veld") continue;
            EXPECT_NE(std::find(named[style].begin(), named[style].end(), names[i]),
                      named[style].end())
                << "seed " << seed << " style " << style << " set " << names[i];
        }
        // The condition includes the style, so the loop is skipped for styles that fill lanes. For
        // the others all 80 lane values must equal the defaults exactly.
        for (std::size_t i = Gp::Lanes; i < Gp::Amounts && !sets_lanes[style]; ++i)
            EXPECT_EQ(g.values()[i], def[i]) << seed << " " << names[i];
        // Written as two passing comparisons, so a NaN fails as well.
        for (float v : g.values()) ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << seed;
    }
    for (std::size_t s = 0; s < 10; ++s) EXPECT_GT(reached[s], 0) << "style " << s;
}

TEST(GrowlRandom, EveryPatchPlays) {
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        GrowlInstrument g(kGrowlRate);
        g.randomize(seed);
        g.note_on(36, 0.9f);
        // The window covers the first second of a low note, and the peak must lie between -30 and
        // 0 dBFS.
        const auto db = testing::peak_dbfs(growl_frames(g, 48000));
        ASSERT_TRUE(db.has_value()) << seed;
        EXPECT_GE(*db, -30.0f) << "seed " << seed << " style " << growl_random_style(seed);
        EXPECT_LE(*db, 0.0f) << seed;
    }
}

TEST(GrowlBank, EveryPresetIsWellFormedAndItsOwn) {
    const std::string_view text = growl_preset_bank_text();
    // Values carry at most three decimals and lie in 0..1.
    std::size_t tokens = 0;
    for (std::size_t at = 0; at < text.size();) {
        // The last line may lack a newline; find then returns npos, and the min turns it into the
        // end of the text.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line[0] == '[' || line[0] == '#' || line.starts_with("name =") ||
            line == "type = growl")
            continue;
        for (std::size_t t = 0; t < line.size();) {
            // Tokens are split at single spaces, so a name written with a space, or a doubled
            // space, leaves a piece without "=" and fails the assertion below.
            const std::size_t stop = std::min(line.find(' ', t), line.size());
            const std::string_view token = line.substr(t, stop - t);
            t = stop + 1;
            const std::size_t eq = token.find('=');
            ASSERT_NE(eq, std::string_view::npos) << token;
            const std::string_view value = token.substr(eq + 1);
            // For "cut=0.125" the value has 5 characters and its dot is at 1, so 5 - 1 - 1 = 3
            // decimals.
            const std::size_t dot = value.find('.');
            EXPECT_TRUE(dot == std::string_view::npos || value.size() - dot - 1 <= 3) << token;
            ++tokens;
        }
    }
    // Shows that the loop really met values, at more than eight per preset on average, and did not
    // skip the text as headers.
    EXPECT_GT(tokens, 106u * 8);
    const auto presets = growl_presets();
    ASSERT_EQ(presets.size(), 106u);
    for (std::size_t i = 0; i < presets.size(); ++i) {
        EXPECT_GE(presets[i].pairs.size(), 8u) << presets[i].name;
        for (const SavedParam& pair : presets[i].pairs) {
            // An unknown name gives Gp::Count, so this catches misspelt parameters.
            EXPECT_LT(growl_param_index(pair.name), static_cast<std::size_t>(Gp::Count))
                << presets[i].name << ": " << pair.name;
            EXPECT_TRUE(pair.value >= 0.0f && pair.value <= 1.0f) << presets[i].name;
        }
        // Compares the loaded vectors of all 5565 pairs, so two presets that differ in text but
        // lead to the same values also fail.
        for (std::size_t j = 0; j < i; ++j) {
            GrowlInstrument a(kGrowlRate), b(kGrowlRate);
            a.load_preset(presets[i].name);
            b.load_preset(presets[j].name);
            EXPECT_NE(growl_vector(a), growl_vector(b))
                << presets[i].name << " " << presets[j].name;
        }
    }
}

// Each preset plays four beats at 120 BPM: basses key 36, the others key 60; leads, plucks and
// basses hold their pitch class.
TEST(GrowlBank, EveryPresetPlaysFourBeats) {
    if (!testing::Listening::tools_installed()) GTEST_SKIP() << "aubiopitch is missing";
    // Matches parts of a name: "wobble" contains "wob" and plays key 36, while "talkbox" matches
    // no word and plays key 60.
    const auto holds = [](std::string_view id, std::initializer_list<std::string_view> words) {
        return std::ranges::any_of(words, [id](std::string_view w) { return id.contains(w); });
    };
    testing::Listening listening;
    for (std::string_view id : growl_preset_names()) {
        GrowlInstrument g(kGrowlRate);
        g.load_preset(id);
        const bool low =
            holds(id, {"bass", "drop", "boom", "808", "reese", "wob", "wub", "riddim", "growl"});
        const std::uint8_t key = low ? 36 : 60;
        g.note_on(key, 0.9f);
        // Not the same choice as the low key: a "drop" plays low but has no fixed pitch to check,
        // and an empty optional says so.
        const bool pitched = holds(id, {"lead", "pluck", "bass"});
        listening.add(std::string(id), growl_frames(g, 96000), kGrowlRate,
                      pitched ? std::optional<std::uint8_t>(key) : std::nullopt);
    }
    // All the presets are rendered first and then analysed in a single call, whose results carry
    // the id for the checks.
    for (const testing::Heard& h : listening.listen()) {
        ASSERT_TRUE(h.finite) << h.id;
        ASSERT_TRUE(h.peak_db.has_value()) << h.id;
        EXPECT_GE(*h.peak_db, -30.0f) << h.id;
        EXPECT_LE(*h.peak_db, 0.0f) << h.id;
        if (!holds(h.id, {"lead", "pluck", "bass"})) continue;
        ASSERT_TRUE(h.pitch_cents.has_value()) << h.id << " has no clear pitch";
        // 50 cents is half a semitone, so the pitch heard must be nearer to the key's own note
        // than to a neighbour.
        EXPECT_LT(std::fabs(*h.pitch_cents), 50.0) << h.id;
    }
}

}  // namespace
}  // namespace zunt::daw::dsp
