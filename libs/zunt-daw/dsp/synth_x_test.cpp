/*
 * Checks the synthesiser without an engine, mostly by reading its stored parameters and its voices
 * after calls and not by listening to its output. The first tests cover construction, parameter
 * mappings and presets; the next follow which voice a note takes, how its envelope stage moves and
 * how its string is filled. The last ones hold the eight-lane and four-lane code to the results of
 * the one-lane functions, bit for bit. Lane code and one-lane code must therefore change together,
 * down to the order of their operations.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "synth_x.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/testing/instrument_conformance.hpp"

// The filter banks' eight-lane vectors never cross a call (their helpers are inlined), so notes
// on their passing do not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zunt::daw::dsp {
namespace {

TEST(SynthX, Conforms) {
    testing::check_instrument_conformance([] { return std::make_unique<SynthX>(48000.0f); },
                                          {.defines_presets = true});
}

TEST(SynthX, TheFactoryBuildsItForTheWordSynth) {
    // Both ways of making an instrument must know the word, and it is matched by case, as the null
    // for "Synth" shows.
    std::unique_ptr<Instrument> built[] = {instrument_create("synth", 48000.0f),
                                           soundfont_instrument_load("synth", "", 48000.0f)};
    for (const auto& inst : built) {
        ASSERT_NE(inst, nullptr);
        EXPECT_EQ(inst->name(), "Zunt Synth X");
        EXPECT_EQ(inst->params().size(), 46u);
    }
    EXPECT_EQ(instrument_create("Synth", 48000.0f), nullptr);
    const SynthX synth(48000.0f);
    // String buffers must have their full length from construction on, before any note is played.
    // 4808 samples at 48 kHz are enough for a period of a tenth of a second.
    for (std::size_t i = 0; i < SynthX::kVoices; ++i) {
        EXPECT_EQ(synth.voice(i).string.size(), 4808u);
        EXPECT_EQ(synth.voice(i).amp.stage, kIdle);
    }
}

// What a normalised value stores and what `params` then reports.
TEST(SynthX, ParameterMappings) {
    struct Case {
        const char* name;
        SynthParam index;
        float set, stored, reported;
    };
    // The mode at 0.66 must already be high-pass, so neither rounding 2 × 0.66 = 1.32 nor cutting
    // 3 × 0.66 = 1.98 to a whole number would do. Times go by the square of the knob: an attack of
    // 0.5 stores 2 × 0.25 = 0.5 s, a release of 0.5 stores 4 × 0.25 = 1 s. Values out of range are
    // held to the nearest end, and the report follows what is stored, not what was set.
    const Case cases[] = {
        {"filt mode", kFiltMode, 0.5f, kBandPass, 0.5f},
        {"filt mode", kFiltMode, 0.9f, kHighPass, 1.0f},
        {"filt mode", kFiltMode, 0.2f, kLowPass, 0.0f},
        {"filt mode", kFiltMode, 0.66f, kHighPass, 1.0f},
        {"attack", kAttack, 0.5f, 0.5f, 0.5f},
        {"decay", kDecay, 1.0f, 3.0f, 1.0f},
        {"release", kRelease, 0.5f, 1.0f, 0.5f},
        {"fenv attack", kFenvAttack, 1.0f, 2.0f, 1.0f},
        {"fenv decay", kFenvDecay, 0.5f, 0.75f, 0.5f},
        {"pulse", kPulse, 0.0f, 0.05f, 0.05f},
        {"pulse", kPulse, 1.0f, 0.95f, 0.95f},
        {"fm ratio", kFmRatio, 0.58f, 0.58f, 0.58f},
        {"odd/even", kOddEven, 1.5f, 1.0f, 1.0f},
        {"bend range", kBendRange, -3.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.set));
        SynthX synth(48000.0f);
        synth.set_param(c.name, c.set);
        EXPECT_FLOAT_EQ(synth.stored(c.index), c.stored);
        EXPECT_FLOAT_EQ(*synth.get_param(c.name), c.reported);
    }
}

TEST(SynthX, DefaultsAreInitSaw) {
    SynthX synth(48000.0f);
    const auto defaults = synth.params();
    EXPECT_EQ(defaults[0].name, "wave");
    EXPECT_EQ(defaults[45].name, "fenv sustain");
    // Reporting undoes the square: the default attack of 0.005 s over its 2 s range is 0.0025,
    // whose root is 0.05.
    EXPECT_FLOAT_EQ(*synth.get_param("attack"), std::sqrt(0.0025f));
    EXPECT_FLOAT_EQ(*synth.get_param("decay"), std::sqrt(0.25f / 3.0f));
    EXPECT_FLOAT_EQ(*synth.get_param("bend range"), 1.0f / 23.0f);
    synth.set_param("wave", 0.1f);
    synth.load_preset("Init Saw");
    // Exact equality holds because a preset writes stored values directly; a trip through the
    // normalised form could change the last bit.
    for (std::size_t i = 0; i < defaults.size(); ++i) EXPECT_EQ(synth.params()[i].value, defaults[i].value);
    const auto names = synth.preset_names();
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[3], "FM Bell");
}

TEST(SynthX, PresetsWriteEveryParameter) {
    SynthX synth(48000.0f);
    // No preset row has a column for these three, so only the shared defaults can bring them back.
    synth.set_param("string", 1.0f);
    synth.set_param("vowel", 0.7f);
    synth.set_param("filt mode", 1.0f);
    synth.load_preset("Sub Bass");
    EXPECT_FLOAT_EQ(synth.stored(kCutoff), 0.3f);
    EXPECT_FLOAT_EQ(synth.stored(kRelease), 0.1f);
    EXPECT_EQ(synth.stored(kString), 0.0f);
    EXPECT_EQ(synth.stored(kVowel), 0.0f);
    EXPECT_EQ(synth.stored(kFiltMode), kLowPass);
    synth.load_preset("FM Bell");
    EXPECT_FLOAT_EQ(synth.stored(kDecay), 1.6f);
    EXPECT_EQ(synth.stored(kSustain), 0.0f);
    EXPECT_FLOAT_EQ(synth.stored(kFmRatio), 0.58f);
    synth.load_preset("Hybrid Pad");
    EXPECT_FLOAT_EQ(synth.stored(kLfoCut), 0.2f);
    EXPECT_FLOAT_EQ(synth.stored(kAttack), 0.5f);
    // Names must match in case and spacing, and an unknown one loads the Init Saw values. Hybrid
    // Pad, loaded just before, has a cutoff of 0.45 and a sub of 0.6, so the first unknown name
    // has to write something to pass.
    for (const char* unknown : {"init saw", "", "Sub Bass "}) {
        synth.load_preset(unknown);
        EXPECT_FLOAT_EQ(synth.stored(kCutoff), 0.6f) << unknown;
        EXPECT_EQ(synth.stored(kSub), 1.0f) << unknown;
    }
}

TEST(SynthX, TheSeventeenthHeldNoteStealsTheOldestVoice) {
    SynthX synth(48000.0f);
    for (std::uint8_t k = 0; k < 16; ++k) synth.note_on(40 + k, 1.0f);
    EXPECT_EQ(synth.active_voices(), 16u);
    EXPECT_EQ(synth.last_voice(), 15u);
    synth.note_on(90, 1.0f);
    EXPECT_EQ(synth.last_voice(), 0u) << "voice 0 was started first";
    EXPECT_EQ(synth.voice(0).key, 90);
    // Voice 0 now holds the newest note, so the oldest is voice 1: age goes by the latest start
    // and not by the voice's number.
    synth.note_on(91, 1.0f);
    EXPECT_EQ(synth.last_voice(), 1u);

    // A voice released and faded out is reused before any steal.
    synth.set_param("release", 0.0f);
    // Key 45 was the sixth note and so sits in voice 5. Releasing it only changes its stage; the
    // voice becomes idle during rendering, which is why blocks are rendered before the check.
    synth.note_off(45);
    std::vector<float> block(128, 0.0f);
    for (int i = 0; i < 4; ++i) synth.render(block);
    EXPECT_EQ(synth.voice(5).amp.stage, kIdle);
    // Voice 2 is now the oldest, yet the idle voice 5 has to be taken first.
    synth.note_on(92, 1.0f);
    EXPECT_EQ(synth.last_voice(), 5u);
}

TEST(SynthX, ReleasesKeepVoicesSoundingUntilTheirEnvelopesEnd) {
    SynthX synth(48000.0f);
    // The same key twice takes two voices, and one note_off releases both. Nothing is rendered in
    // this test, so a stage can change only through the calls themselves and all three voices
    // still count as active at the end.
    synth.note_on(60, 0.8f);
    synth.note_on(60, 0.8f);
    synth.note_on(64, 0.8f);
    synth.note_off(60);
    EXPECT_EQ(synth.voice(0).amp.stage, kReleaseStage);
    EXPECT_EQ(synth.voice(1).amp.stage, kReleaseStage);
    EXPECT_EQ(synth.voice(2).amp.stage, kAttackStage);
    synth.all_notes_off();
    EXPECT_EQ(synth.voice(2).amp.stage, kReleaseStage);
    EXPECT_EQ(synth.voice(3).amp.stage, kIdle) << "an idle envelope stays idle";
    EXPECT_EQ(synth.active_voices(), 3u);
}

TEST(SynthX, NoteExpressionAndVelocityAsGiven) {
    SynthX synth(48000.0f);
    // After key and velocity come pan, cutoff and resonance. Only pan is held to its range, at -1
    // to 1. The resonance may stay at 1.4 because the damping is clamped where it is worked out:
    // (1.4 - 0.5) × 0.8 plus the default knob of 0.2 is 0.92, under the limit of 0.95.
    synth.note_on_pan(60, 1.7f, -3.0f, 0.9f, 1.4f);
    EXPECT_EQ(synth.voice(0).velocity, 1.7f) << "velocity is not clamped";
    EXPECT_EQ(synth.voice(0).pan, -1.0f);
    EXPECT_EQ(synth.voice(0).cutoff, 0.9f);
    EXPECT_EQ(synth.voice(0).reso, 1.4f);
    synth.set_param("filt mode", 1.0f);
    synth.note_on(62, 1.0f);
    EXPECT_EQ(synth.filter_mode(0, 0), kLowPass) << "a mode change reaches only new notes";
    EXPECT_EQ(synth.filter_mode(1, 1), kHighPass);
    // A plain note takes the neutral expression: a cutoff of 0.5 adds (0.5 - 0.5) × 0.8 = 0 to the
    // filter's position.
    EXPECT_EQ(synth.voice(1).pan, 0.0f);
    EXPECT_EQ(synth.voice(1).cutoff, 0.5f);
}

TEST(SynthX, TheStringIsExcitedOnlyWhenItSounds) {
    SynthX low_rate(8000.0f);
    // Key 21 is 27.5 Hz, and 8000 / 27.5 = 290.9 is cut to 290. The other two are the limits: a
    // length of at least 2 however high the pitch, and 807 at this rate where 1 Hz would ask for
    // 8000.
    EXPECT_EQ(low_rate.string_length(440.0f * std::exp2((21.0f - 69.0f) / 12.0f)), 290u);
    EXPECT_EQ(low_rate.string_length(1e6f), 2u);
    EXPECT_EQ(low_rate.string_length(1.0f), 807u);

    low_rate.set_param("string", 1.0f);
    low_rate.note_on(21, 1.0f);
    const SynthVoice& v = low_rate.voice(0);
    EXPECT_TRUE(v.string_active);
    // The write position stands just past the one period of excitation, whose largest sample is
    // brought to 0.9.
    EXPECT_EQ(v.string_write, 290u);
    float peak = 0;
    for (std::size_t k = 0; k < 290; ++k) peak = std::max(peak, std::fabs(v.string[k]));
    EXPECT_NEAR(peak, 0.9f, 1e-6f);
    // The buffer beyond the period must be silent, or the string would later read samples that
    // belong to no note.
    for (std::size_t k = 290; k < v.string.size(); ++k) ASSERT_EQ(v.string[k], 0.0f) << k;

    low_rate.set_param("string", 0.0f);
    // The first note is still held, so this one takes voice 1, and with the string's level at 0
    // its excitation is left out.
    low_rate.note_on(21, 1.0f);
    EXPECT_FALSE(low_rate.voice(1).string_active);
}

// The lane phase, floor and sine give each lane the one-lane bits: phases spread over
// [0, 1) and close below 0.5 and 1 where the integer parts change, steps from nothing to many
// cycles, and arguments out where floats are whole, infinite or not numbers; the forms for
// steps below a cycle with their masks too; in vectors of four and of eight.
TEST(SynthX, LanePhasesAndSinesMatchOneAtATime) {
    // Comparing bit patterns tells 0 from -0 and lets a NaN equal itself, neither of which a float
    // comparison does.
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    const auto below = [](float x, int n) {
        for (int k = 0; k < n; ++k) x = std::nextafter(x, 0.0f);
        return x;
    };
    std::vector<float> phases;
    // Equal steps through the bit patterns, not the values, give about 260,000 phases that reach
    // every power of two down to the denormals. The 1499 floats just below 0.5 and just below 1
    // are added because rounding of the sum matters most there.
    for (std::uint32_t u = 0; u < bits(1.0f); u += 4099) phases.push_back(std::bit_cast<float>(u));
    for (int k = 1; k < 1500; ++k) phases.insert(phases.end(), {below(0.5f, k), below(1.0f, k)});
    phases.push_back(0.5f);
    const float inf = std::numeric_limits<float>::infinity();
    const std::array<float, 20> steps = {0.0f,  1.0e-7f, 0.0093f, 0.25f, below(0.5f, 1), 0.5f,
                                         0.45f, 0.3f,    0.99f,   1.0f,  1.5f,           3.75f,
                                         17.3f, 4.0e6f,  8388607.5f, 8388608.0f, 3.0e9f, inf,
                                         -inf,  std::numeric_limits<float>::quiet_NaN()};
    const auto check = [&]<typename V>() {
        using M = LaneMask<V>;
        constexpr std::size_t width = sizeof(V) / sizeof(float);
        // Each group of phases meets all 20 starting points in `steps`, so every lane sees every
        // step. The indices wrap, which keeps the last vector full.
        for (std::size_t start = 0; start < phases.size(); start += width)
            for (std::size_t s = 0; s < steps.size(); ++s) {
                V phase, step;
                M moving;
                for (std::size_t i = 0; i < width; ++i) {
                    phase[i] = phases[(start + i) % phases.size()];
                    step[i] = steps[(s + i) % steps.size()];
                    // One lane in four stands still, so moving and resting lanes are mixed within
                    // a vector.
                    moving[i] = i % 4 == 1 ? 0 : -1;
                }
                const V moved = vadvance_phase(phase, step);
                // The sum is also tested before it is wrapped, as the general sine and floor must
                // take any argument, infinities and NaN included.
                const V sum = phase + step;
                const V sine = vsin(moved), wide = vsin(sum), floor = vfloor(sum);
                for (std::size_t i = 0; i < width; ++i) {
                    const float want = advance_phase(phase[i], step[i]);
                    ASSERT_EQ(bits(moved[i]), bits(want)) << phase[i] << ' ' << step[i];
                    ASSERT_EQ(bits(sine[i]), bits(fsin(want))) << want;
                    ASSERT_EQ(bits(wide[i]), bits(fsin(sum[i]))) << sum[i];
                    ASSERT_EQ(bits(floor[i]), bits(fast_floor(sum[i]))) << sum[i];
                }
                // The short forms hold only for steps from 0 up to but not including 1. A
                // comparison with NaN is false, so NaN steps drop out here as well, and the lanes
                // left out are not compared below.
                const M small = (step >= 0.0f) & (step < 1.0f);
                const V unit = vadvance_unit_phase(phase, step, moving & small);
                const V unit_sine = vunit_sine(unit);
                for (std::size_t i = 0; i < width; ++i) {
                    if (!small[i]) continue;
                    // A lane outside the mask must keep its phase unchanged, and the sine is then
                    // that of the old phase.
                    const float want = moving[i] ? advance_phase(phase[i], step[i]) : phase[i];
                    ASSERT_EQ(bits(unit[i]), bits(want)) << phase[i] << ' ' << step[i];
                    ASSERT_EQ(bits(unit_sine[i]), bits(fsin(want))) << want;
                }
            }
    };
    // The vector type appears in no argument, so it cannot be deduced and has to be given through
    // the operator's name.
    check.operator()<F4>();
    check.operator()<F8>();
}

// The pitch envelope's power of two leaves the library out only where the library gives exactly
// 1: every binade below the cut-off, both signs, several mantissas; and it is the library's own
// value from the cut-off up.
TEST(SynthX, PitchPowerSkipsTheLibraryOnlyWhereItGivesOne) {
    // 2^x is close to 1 + 0.693 x, which rounds to 1 while the added part is below half the gap
    // between floats next to 1. That gap is half as wide below 1 as above it, so negative values
    // set the tighter limit and both signs are tried. The exponent starts at -149, the smallest
    // denormal.
    for (int e = -149; e < -26; ++e)
        for (const float m : {1.0f, 1.1f, 1.5f, 1.75f, 1.9999999f})
            for (const float sign : {1.0f, -1.0f}) {
                const float x = sign * std::ldexp(m, e);
                if (!(std::fabs(x) < kPitchPowerOne)) continue;
                ASSERT_EQ(std::exp2(x), 1.0f) << x;
                ASSERT_EQ(pitch_power(x), 1.0f) << x;
            }
    EXPECT_EQ(pitch_power(0.0f), 1.0f);
    // The cut-off itself belongs to the library's side, as the shortcut is taken only strictly
    // below it.
    for (const float x : {kPitchPowerOne, -kPitchPowerOne, 1.0e-6f, -0.3f, 2.0f})
        EXPECT_EQ(std::bit_cast<std::uint32_t>(pitch_power(x)),
                  std::bit_cast<std::uint32_t>(std::exp2(x)))
            << x;
}

// A bank of filters gives each lane the bits a filter of its own gives, in all three modes, with
// coefficients and dampings across their range, on noise.
// A bank of N lanes run on random busy masks: the lanes of a group (eight lanes where N allows,
// else four) with a busy lane each step as one filter alone, the others left as they were.
template <std::size_t N>
void check_filter_bank(std::size_t group) {
    SvfBank<N> bank;
    // These are the reference: each starts with cleared state and gets the same mode, coefficient
    // and damping as its lane in the bank.
    std::array<StateVariableFilter, N> single{};
    XorShift32 random{11};
    for (std::size_t i = 0; i < N; ++i) {
        // Modes go round by lane, so one vector mixes all three. With 64 lanes the coefficient
        // runs from 0.01 to 0.6006, about the 0.6 that `svf_coefficients` allows, while the
        // damping falls from 2 to 0.23.
        bank.mode[i] = single[i].mode = static_cast<std::uint8_t>(i % 3);
        bank.g[i] = 0.01f + 0.6f * static_cast<float>(i) / static_cast<float>(N);
        bank.q[i] = 2.0f - 1.8f * static_cast<float>(i) / static_cast<float>(N);
    }
    for (int n = 0; n < 2000; ++n) {
        for (float& x : bank.in) x = random.bipolar();
        // Every lane, then single lanes or none, by turns.
        const std::uint64_t busy = n % 3 == 0   ? ~std::uint64_t{0}
                                   : n % 3 == 1 ? std::uint64_t{1} << (random.state % N)
                                                : 0;
        // Kept because a group with no busy lane must leave its outputs exactly as they were.
        const auto before = bank.out;
        bank.run(busy);
        for (std::size_t i = 0; i < N; ++i) {
            // The bits of the whole group that holds lane i: with groups of eight, lane 13 gives
            // bits 8 to 15. A single busy lane makes its whole group step.
            const std::uint64_t lanes = ((std::uint64_t{1} << group) - 1) << (i / group * group);
            // The lone filter runs only when its lane's group does, or the two would drift apart
            // in the rounds where the group rests.
            const float want =
                (busy & lanes) != 0 ? single[i].run(bank.in[i], bank.g[i], bank.q[i]) : before[i];
            ASSERT_EQ(std::bit_cast<std::uint32_t>(bank.out[i]), std::bit_cast<std::uint32_t>(want))
                << N << ' ' << n << ' ' << i;
            // State is compared as well as output, since an error in it might not show in every
            // mode's output at once.
            ASSERT_EQ(bank.low[i], single[i].low) << N << ' ' << n << ' ' << i;
            ASSERT_EQ(bank.band[i], single[i].band) << N << ' ' << n << ' ' << i;
        }
    }
}

TEST(SynthX, AFilterBankMatchesFiltersOneAtATime) {
    // Eight lanes fill one vector, twelve do not divide by eight and so go in fours, and 64 use
    // every bit of the busy mask.
    check_filter_bank<8>(8);
    check_filter_bank<12>(4);
    check_filter_bank<64>(8);
}

}  // namespace
}  // namespace zunt::daw::dsp
