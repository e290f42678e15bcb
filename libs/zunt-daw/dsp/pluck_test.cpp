/*
 * Exercises the plucked instrument through its public calls and checks the result in two ways: by
 * reading voices, values and body coefficients through the inspection accessors, and by measuring
 * rendered sound. Each test builds its own instrument, so no state passes between them. Many
 * expected numbers are sample counts at 48000 Hz or follow from the default preset, so changing
 * the rate constant or the first preset row changes them too. Voice indices rely on notes filling
 * the voices from the first one up, in the order they are started.
 */
#include "pluck.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "zunt/daw/testing/alloc_count_for_tests.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/testing/instrument_conformance.hpp"
#include "zunt/daw/testing/instrument_render.hpp"

namespace zunt::daw::dsp {
namespace {

// The measuring helpers convert seconds with this constant, so they fit only sound rendered at
// this rate.
constexpr float kPluckRate = 48000.0f;

std::unique_ptr<PluckInstrument> make_pluck(float rate = kPluckRate) {
    return std::make_unique<PluckInstrument>(kPluckVoices, rate);
}

// Reads the left channel of interleaved frames, from `from_s` up to but not including `to_s`. The
// range must lie inside the buffer and hold at least one frame, or the division is by zero.
double pluck_rms(const std::vector<float>& stereo, double from_s, double to_s) {
    const auto a = static_cast<std::size_t>(from_s * kPluckRate),
               b = static_cast<std::size_t>(to_s * kPluckRate);
    double sum = 0;
    for (std::size_t i = a; i < b; ++i) sum += double(stereo[2 * i]) * stereo[2 * i];
    return std::sqrt(sum / double(b - a));
}

// The fundamental of the left channel between two times, from the autocorrelation's best lag
// (refined by a parabola through its neighbours).
double pluck_pitch(const std::vector<float>& stereo, double from_s, double to_s) {
    const auto a = static_cast<std::size_t>(from_s * kPluckRate),
               n = static_cast<std::size_t>((to_s - from_s) * kPluckRate);
    // Lags of 40 to 1200 samples cover 1200 Hz down to 40 Hz; a pitch outside that range cannot be
    // found.
    const std::size_t lo = 40, hi = 1200;
    // Two extra places let the parabola read a neighbour on each side even when the best lag is
    // the first or last one allowed.
    std::vector<double> r(hi + 2, 0.0);
    for (std::size_t lag = lo - 1; lag <= hi + 1; ++lag)
        for (std::size_t i = 0; i + lag < n; ++i)
            r[lag] += double(stereo[2 * (a + i)]) * stereo[2 * (a + i + lag)] / double(n - lag);
    // The strict comparison keeps the shorter lag when two are equal, which favours the
    // fundamental over a multiple of its period.
    std::size_t best = lo;
    for (std::size_t lag = lo; lag <= hi; ++lag)
        if (r[lag] > r[best]) best = lag;
    const double y0 = r[best - 1], y1 = r[best], y2 = r[best + 1];
    // Whole lags are too coarse for a check in cents: 440 Hz has a period of 109.09 samples, and
    // lag 109 alone would read 440.37 Hz, about 1.4 cents sharp. The shift leans towards the
    // higher neighbour.
    const double shift = 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2);
    return kPluckRate / (double(best) + shift);
}

TEST(Pluck, Conforms) {
    testing::check_instrument_conformance(
        [] { return make_pluck(); },
        {.defines_presets = true, .defines_curve = true, .defines_randomize = true});
}

TEST(Pluck, TheFactoryBuildsItWithItsNamesPresetsAndRateBounds) {
    const auto inst = instrument_create("pluck", kPluckRate);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->name(), "Zunt Pluck");
    const auto params = inst->params();
    ASSERT_EQ(params.size(), 23u);
    EXPECT_EQ(params[0].name, "type");
    EXPECT_EQ(params[9].name, "sympathetic");
    EXPECT_EQ(params[22].name, "root");
    // A new instrument holds the first preset, so these are Nylon Guitar's values.
    EXPECT_EQ(inst->get_param("level"), 0.7f);
    EXPECT_EQ(inst->get_param("strum"), 0.1f);
    const auto presets = inst->preset_names();
    ASSERT_EQ(presets.size(), 26u);
    EXPECT_EQ(presets[0], "Nylon Guitar");
    EXPECT_EQ(presets[11], "Sitar");
    EXPECT_EQ(presets[25], "Hammered Bell String");
    // The scales kept as written round to 1 and 2 steps.
    EXPECT_EQ(std::round(kPluckPresets[4].values[kPkScale] * 3), 1.0f);
    EXPECT_EQ(std::round(kPluckPresets[7].values[kPkScale] * 3), 2.0f);
    // A rate outside 8000 to 192000 Hz is moved to the nearer bound, not refused.
    for (const auto& [asked, kept] : {std::pair{1000.0f, 8000.0f}, {500000.0f, 192000.0f}}) {
        PluckInstrument p(1, asked);
        EXPECT_EQ(p.rate(), kept);
    }
}

// The write position is `counter & mask`, which needs a power of two. At 48000 Hz one period of 28
// Hz plus 5 % is 1800 samples, so the length is 2048; at 8000 Hz it is 300, so 512.
TEST(Pluck, StringLengthHoldsOnePeriodOf28Hz) {
    const std::pair<float, std::size_t> cases[] = {
        {8000.0f, 512}, {44100.0f, 2048}, {48000.0f, 2048}, {192000.0f, 8192}};
    for (const auto& [rate, length] : cases) {
        EXPECT_EQ(pluck_buffer_length(rate), length) << rate;
        PluckInstrument p(2, rate);
        EXPECT_EQ(p.buffer_length(), length);
        EXPECT_EQ(p.voices()[1].string2.buffer.size(), length);
    }
}

TEST(Pluck, AChordIsStrummedAndALaterNoteStartsAfresh) {
    auto p = make_pluck();
    // Nothing is rendered between the starts, so the three notes count as one chord.
    for (std::uint8_t key : {60, 64, 67}) p->note_on(key, 0.8f);
    EXPECT_EQ(p->voices()[0].strum_wait, 0u);
    EXPECT_EQ(p->voices()[1].strum_wait, 21u);
    // 43 and not twice 21: the step is 21.6 samples, and it is multiplied by the string's place in
    // the chord before the fraction is dropped.
    EXPECT_EQ(p->voices()[2].strum_wait, 43u);
    // 21 samples of silence for the second string, then its pluck.
    testing::render_in_blocks(*p, 720);  // 15 ms: the next note belongs to no chord
    p->note_on(72, 0.8f);
    EXPECT_EQ(p->voices()[3].strum_wait, 0u);
    EXPECT_EQ(p->strum_index(), 0u);
}

TEST(Pluck, AStrummedNoteStaysSilentForItsWait) {
    auto p = make_pluck();
    p->set_param("strum", 0.6f);  // 16.2 ms per string
    p->note_on(60, 1.0f);
    p->note_on(67, 0.0f);  // a velocity of 0 is a note off: nothing starts
    EXPECT_FALSE(p->voices()[1].active);
    // The wait is still a single step, which shows that the velocity-0 call did not take a place
    // in the strum.
    p->note_on(67, 1.0f);
    const std::uint32_t wait = p->voices()[1].strum_wait;
    // 16.2 ms at 48000 Hz is 777.6 samples, cut to 777.
    EXPECT_EQ(wait, 777u);
    // Rendering exactly the wait must not pluck yet; the next frame does, and `age` counts from
    // there.
    testing::render_in_blocks(*p, wait);
    EXPECT_FALSE(p->voices()[1].plucked);
    EXPECT_EQ(p->voices()[1].age, 0u);
    testing::render_in_blocks(*p, 1);
    EXPECT_TRUE(p->voices()[1].plucked);
    EXPECT_EQ(p->voices()[1].age, 1u);
}

TEST(Pluck, AFullSetTakesTheOldestReleasedVoiceThenTheOldest) {
    auto p = make_pluck();
    // Fills all twenty voices, key 40 in voice 0 up to key 59 in voice 19. No block is rendered,
    // so no voice can end and free its place.
    for (std::uint8_t key = 40; key < 60; ++key) p->note_on(key, 0.7f);
    // Key 50 is let go before key 45 on purpose: the choice among released voices goes by when a
    // note started, not by when it was released.
    p->note_off(50);
    p->note_off(45);
    p->note_on(80, 0.7f);  // the 21st: the released 45 is older than the released 50
    EXPECT_EQ(p->voices()[5].note, 80);
    p->note_on(81, 0.7f);
    EXPECT_EQ(p->voices()[10].note, 81);
    p->note_on(82, 0.7f);  // none released: the oldest held one, key 40
    EXPECT_EQ(p->voices()[0].note, 82);
    EXPECT_FALSE(p->voices()[0].released);
}

TEST(Pluck, NoteOffOfAnotherKeyLeavesTheLastNoteHeld) {
    auto p = make_pluck();
    p->note_on(60, 0.7f);
    p->note_on(64, 0.7f);
    // Only the key of the latest note ends the held state; this one merely releases its own voice.
    p->note_off(60);
    EXPECT_TRUE(p->held());
    EXPECT_TRUE(p->voices()[0].released);
    EXPECT_FALSE(p->voices()[1].released);
    p->note_off(64);
    EXPECT_FALSE(p->held());
}

TEST(Pluck, PresetNamesMatchWithoutAsciiCaseOnly) {
    const std::pair<std::string_view, bool> cases[] = {
        {"Sitar", true}, {"SITAR", true}, {"sitar", true}, {"Sitar ", false}, {"Sita", false}};
    for (const auto& [name, loads] : cases) {
        auto p = make_pluck();
        p->load_preset(name);
        EXPECT_EQ(p->values() == kPluckPresets[11].values, loads) << name;
        if (!loads) {
            // A name that does not match leaves every value as it was, here the defaults.
            EXPECT_EQ(p->values(), kPluckPresets[0].values) << name;
        }
    }
    // The body follows the preset: Sitar's bodytype 0.6 is model 3, its lowest mode 140 Hz.
    auto p = make_pluck();
    // The second instrument reaches the same settings one by one. Both then compute from equal
    // inputs, so the coefficients can be compared exactly.
    auto q = make_pluck();
    q->set_param("bodytype", 0.6f);
    q->set_param("scale", 0.667f);
    p->load_preset("sitar");
    EXPECT_EQ(p->body().filters[0].b0, q->body().filters[0].b0);
    // String 3 tells the scales apart: its offset is 5 semitones in Sitar's scale and 7 in the
    // default one. String 0 has offset 0 in every scale and would prove nothing.
    EXPECT_EQ(p->body().strings[3].a1, q->body().strings[3].a1);
}

TEST(Pluck, SetParamClampsIgnoresNotANumberAndComparesExactly) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::tuple<std::string_view, float, float> cases[] = {
        {"level", 2.0f, 1.0f}, {"level", nan, 0.7f}, {"Level", 0.5f, 0.7f}, {"level", -3.0f, 0.0f}};
    for (const auto& [name, value, level] : cases) {
        // A fresh instrument per case, so reading 0.7 means that the call changed nothing.
        auto p = make_pluck();
        p->set_param(name, value);
        EXPECT_EQ(p->get_param("level"), level) << name << " " << value;
    }
    EXPECT_EQ(make_pluck()->get_param("Level"), std::nullopt);
}

TEST(Pluck, TheWaveCurveIsOnePeriodScaledToAPeakOfNineTenths) {
    auto p = make_pluck();
    // No points and an unknown curve name both give an empty result.
    EXPECT_TRUE(p->curve("wave", 0).empty());
    EXPECT_TRUE(p->curve("shape", 64).empty());
    for (std::string_view preset : {"Nylon Guitar", "Kalimba", "Sitar"}) {
        p->load_preset(preset);
        const auto wave = p->curve("wave", 64);
        ASSERT_EQ(wave.size(), 64u);
        float peak = 0;
        for (float v : wave) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
        // The small margin allows for float rounding in the scaling.
        EXPECT_LE(peak, 0.9f + 1e-6f) << preset;
        EXPECT_GT(peak, 0.6f) << preset;
        EXPECT_EQ(p->curve("wave", 64), wave) << "the preview leaves the instrument as it was";
    }
}

TEST(Pluck, RandomizeDependsOnTheSeedAloneAndKeepsLevelAndRoot) {
    auto a = make_pluck();
    auto b = make_pluck();
    // The second instrument is moved far from the first, so equal results can only come from the
    // seed.
    b->load_preset("Banjo");
    b->set_param("level", 0.1f);
    b->set_param("root", 0.9f);
    EXPECT_TRUE(a->randomize(1234));
    EXPECT_TRUE(b->randomize(1234));
    EXPECT_EQ(a->values(), b->values());
    // Level and root must both match the same preset. The 0.1 and 0.9 set above do not survive, as
    // no preset has a level of 0.1.
    bool from_a_preset = false;
    for (const PluckPreset& preset : kPluckPresets)
        from_a_preset |= preset.values[kPkLevel] == a->values()[kPkLevel] &&
                         preset.values[kPkRoot] == a->values()[kPkRoot];
    EXPECT_TRUE(from_a_preset);
    // The floor on decay is above the table's lowest value, Pizzicato's 0.08, so a copied preset
    // row could fail this check.
    EXPECT_GE(a->values()[kPkDecay], 0.1f);
    EXPECT_LE(a->values()[kPkStrum], 0.6f);
    b->randomize(1235);
    EXPECT_NE(a->values(), b->values());
}

TEST(Pluck, BodyModelsSympatheticRootAndTheLimiter) {
    const std::pair<float, int> models[] = {{0.0f, 0}, {0.09f, 0}, {0.1f, 1}, {0.5f, 3}, {1.0f, 5}};
    // 0.1 times 5 is exactly the half-way case and goes up to model 1.
    for (const auto& [bodytype, model] : models) EXPECT_EQ(pluck_body_model(bodytype), model);
    EXPECT_EQ(pluck_root_note(0.0f), 48);
    EXPECT_EQ(pluck_root_note(1.0f), 59);

    // Setting "root" to 1 retunes the lowest sympathetic string to note 59 (246.94 Hz).
    auto p = make_pluck();
    p->set_param("root", 1.0f);
    // The same three-second decay as in `PluckBody::update`; the two formulas must change
    // together.
    const float pole = std::exp(-6.908f / (kPluckRate * 3.0f));
    const float w = 2.0f * std::numbers::pi_v<float> * 246.9417f / kPluckRate;
    EXPECT_NEAR(p->body().strings[0].a1, 2.0f * pole * std::cos(w), 1e-6f);

    // At 8000 Hz the right filter of model 1's fifth mode is held at 3200 Hz, like the left one
    // at 3120 Hz is not.
    PluckInstrument low(1, 8000.0f);
    // 0.2 times 5 selects model 1, whose fifth mode is 3200 Hz. The right side would be 3280 Hz,
    // above the limit of 0.4 times 8000.
    low.set_param("bodytype", 0.2f);
    PluckBody at_limit;
    at_limit.update(0.2f, 0, 0, 8000.0f);
    const float w_limit = 2.0f * std::numbers::pi_v<float> * 3200.0f / 8000.0f;
    // The divisor 8 is twice that mode's q of 4.
    const float alpha = std::sin(w_limit) / 8.0f;
    EXPECT_NEAR(low.body().filters[9].b0, alpha / (1 + alpha), 1e-6f);

    // Dry 3.0 at level 0.5 (times two) without body or strings: 1 + 2/3 after the limiter.
    PluckBody body;
    // With body and sympathetic amounts of 0 in the next call, the filters are skipped and only
    // level and limiter act.
    body.update(0, 0, 0, kPluckRate);
    bool reset = false;
    const auto out = body.post_mix(3.0f, -3.0f, 0.0f, 0.0f, 1.0f, reset);
    EXPECT_FLOAT_EQ(out[0], 1.0f + 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(out[1], -(1.0f + 2.0f / 3.0f));
    EXPECT_FALSE(reset);
    // The infinity also runs into the filter states, so `body` needs a `clear` before any further
    // use.
    const auto bad =
        body.post_mix(std::numeric_limits<float>::infinity(), 0.0f, 1.0f, 1.0f, 1.0f, reset);
    EXPECT_EQ(bad[0], 0.0f);
    EXPECT_TRUE(reset);
}

TEST(Pluck, NylonGuitarPlaysInTuneAndDecays) {
    const std::pair<std::uint8_t, double> notes[] = {{69, 440.0}, {40, 82.4069}};
    for (const auto& [key, hz] : notes) {
        auto p = make_pluck();
        p->note_on(key, 0.8f);
        const auto out = testing::render_in_blocks(*p, static_cast<std::size_t>(1.1 * kPluckRate));
        // Starts 0.1 s in to leave out the attack. The expected periods, about 109 and 582
        // samples, lie well inside the lag range.
        const double got = pluck_pitch(out, 0.1, 1.0);
        // The difference is in cents; 10 cents at 440 Hz is about 2.5 Hz.
        EXPECT_NEAR(1200 * std::log2(got / hz), 0.0, 10.0) << int(key) << " read " << got;
        if (key == 69) {
            // No note-off is sent, so this fall to under 1/316 in amplitude is the string's own
            // decay.
            EXPECT_LT(20 * std::log10(pluck_rms(out, 1.0, 1.1) / pluck_rms(out, 0.0, 0.1)), -50.0);
        }
    }
}

TEST(Pluck, AMutedPluckDiesSoonAfterItsNoteOff) {
    auto p = make_pluck();
    p->load_preset("Muted Pluck");
    p->note_on(52, 0.9f);
    // Against the note's peak: the DC blocker's own tail (a time constant of 42 ms) keeps the
    // level 30 ms on within 25 dB of the level at the note-off.
    auto out = testing::render_in_blocks(*p, 4800);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    p->note_off(52);
    // This buffer begins at the note-off, so the times below count from there.
    out = testing::render_in_blocks(*p, 4800);
    EXPECT_LT(20 * std::log10(pluck_rms(out, 0.03, 0.04) / peak), -60.0);
}

TEST(Pluck, NoteStartsAndRenderAllocateNothing) {
    for (std::string_view preset : {"Sitar", "12-String", "Tanpura Drone"}) {
        auto p = make_pluck();
        p->load_preset(preset);
        std::vector<float> out(128);
        // One render before counting keeps anything a first call might allocate out of the count.
        p->render(out);
        testing_alloc::count() = 0;
        testing_alloc::counting() = true;
        for (int round = 0; round < 3; ++round) {
            // Three rounds of eight notes are 24 starts for 20 voices, and five keys per round are
            // never released, so a long-ringing preset can run into voice stealing as well.
            for (std::uint8_t key : {40, 47, 52, 56, 59, 64, 67, 71}) p->note_on(key, 0.9f);
            for (int i = 0; i < 300; ++i) p->render(out);
            for (std::uint8_t key : {40, 47, 52}) p->note_off(key);
            for (int i = 0; i < 50; ++i) p->render(out);
        }
        // Counting stops before the check, so that the test framework's own allocations are not
        // counted.
        testing_alloc::counting() = false;
        EXPECT_EQ(testing_alloc::count(), 0) << preset;
    }
}

}  // namespace
}  // namespace zunt::daw::dsp
