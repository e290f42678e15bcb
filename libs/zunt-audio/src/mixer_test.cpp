// The mixer's stages, heard through the master stage: placement around the listener, glides,
// voices, the background track, echo, reverb and the low-pass filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "engine_testing.hpp"
#include "mixer_parts.hpp"

namespace zunt::audio {
namespace {

using namespace engine_testing;

// The pan angle of a centred source, where cosine and sine, the left and right gains, are equal.
constexpr float kQuarterPi = std::numbers::pi_v<float> / 4;

// The gains of a flat-valued voice at `point` for a listener turned and placed as given.
std::pair<float, float> heard_gains(const Orientation& o, std::array<float, 3> listener,
                                    std::array<float, 3> point) {
    // A sample of constant 1 makes the unmastered output equal to the gains themselves.
    SharedEngine se(kRate);
    audio_listener(se, o);
    audio_set_listener_pos(se, listener[0], listener[1], listener[2]);
    const std::uint64_t s = constant_sample(se, 1.0f);
    audio_sample_play(se, {s, point[0], point[1], point[2]});
    const auto [l, r] = mix(se);
    return {unmastered(l), unmastered(r)};
}

TEST(Mixer, PlacesASourceAroundTheListener) {
    struct Case {
        const char* what;
        Orientation o;
        std::array<float, 3> listener, point;
        float left, right;
    };
    // The expected divisors follow 1 + 0.18 x distance: 1.18 at one unit, 2.62 at nine, 4.6 at
    // twenty. At the listener it is 1.09, the value for half a unit, rather than 1.
    const float at_listener = std::cos(kQuarterPi) / 1.09f;         // 0.917 on both sides
    // The angle is (1 + pan) x 45 degrees, so a pan of -1/9 gives 40 degrees and a slightly larger
    // left gain.
    const float slightly_left = (1.0f - 1.0f / 9.0f) * kQuarterPi;  // pan -1/9
    const Case cases[] = {
        {"at the listener", {}, {0, 0, 0}, {0, 0, 0}, at_listener, at_listener},
        {"at a moved listener", {}, {4, 1, -2}, {4, 1, -2}, at_listener, at_listener},
        {"turned (0, 1, 1, 0), one unit along +z",
         {0, 1, 1, 0},
         {0, 0, 0},
         {0, 0, 1},
         std::cos(slightly_left) / 1.18f,
         std::sin(slightly_left) / 1.18f},
        {"nine units right pans fully", {}, {0, 0, 0}, {9, 0, 0}, 0, 1 / 2.62f},
        {"far left holds at full pan", {}, {0, 0, 0}, {-20, 0, 0}, 1 / 4.6f, 0},
    };
    for (const Case& c : cases) {
        const auto [l, r] = heard_gains(c.o, c.listener, c.point);
        EXPECT_NEAR(l, c.left, 1e-5) << c.what;
        EXPECT_NEAR(r, c.right, 1e-5) << c.what;
    }
}

// Right over left of a source after a few frames, for a listener at `listener_x`.
float right_over_left(bool tone, float listener_x) {
    // Taking a ratio cancels amplitude and envelope, so a tone and an effect can be compared
    // although their levels differ.
    SharedEngine se(kRate);
    audio_set_listener_pos(se, listener_x, 0, 0);
    if (tone) {
        audio_tone(se, 0, {3, 0, 0});
    } else {
        audio_sfx(se, {3, 0, 0});
    }
    // Reads a frame well into the sound, since a sine at phase 0 is silent and the ratio would be
    // 0 / 0.
    const auto [l, r] = mix(se, 100);
    return unmastered(r) / unmastered(l);
}

TEST(Mixer, ToneSlotsIgnoreTheListenerPositionSoundEffectsFollowIt) {
    const float tone_at_origin = right_over_left(true, 0), tone_moved = right_over_left(true, 3);
    // Three units to the right is a pan of 1/3 and an angle of 60 degrees, whose tangent is about
    // 1.73.
    EXPECT_GT(tone_at_origin, 1.5f);  // heard to the right
    EXPECT_NEAR(tone_moved, tone_at_origin, 1e-4);
    EXPECT_NEAR(right_over_left(false, 0), tone_at_origin, 1e-4);
    EXPECT_NEAR(right_over_left(false, 3), 1.0f, 1e-4);  // the listener stands on it
}

TEST(Mixer, ASecondToneCallGlidesTheFirstStartsAtItsTargets) {
    SharedEngine se(kRate);
    audio_tone(se, 2, {.frequency = 220, .amplitude = 0.2f});
    se.with([](AudioEngine& e) {
        // The first call puts the current values straight at the targets, so a new tone does not
        // slide up from zero.
        EXPECT_EQ(e.tones[2].current_frequency, 220.0f);
        EXPECT_EQ(e.tones[2].current_amplitude, 0.2f);
    });
    mix(se, 10);
    audio_tone(se, 2, {.frequency = 440, .amplitude = 0.1f});
    mix(se);
    se.with([](AudioEngine& e) {
        // One frame of glide: 220 becomes 222.64, and the amplitude 0.2 becomes 0.1996.
        EXPECT_FLOAT_EQ(e.tones[2].current_frequency, 220.0f + 220.0f * 0.012f);
        EXPECT_FLOAT_EQ(e.tones[2].current_amplitude, 0.2f - 0.1f * 0.004f);
        EXPECT_NE(e.tones[2].carrier_phase, 0.0f);  // the phases ran on
    });
}

TEST(Mixer, VoicesInterpolateLoopAndEnd) {
    struct Case {
        const char* what;
        float rate;
        bool looping;
        std::uint32_t sample_rate;
        std::vector<float> heard;
    };
    // The sample is {0.5, 1, 2}, and the voice ends or loops on reaching index 2, so the value 2
    // is never heard whole. A step of 0.5 visits 0, 0.5, 1 and 1.5, which gives 0.5, 0.75, 1 and
    // 1.5.
    const Case cases[] = {
        {"plays once and ends", 1, false, kRate, {0.5f, 1, 0, 0}},
        {"loops back to the start", 1, true, kRate, {0.5f, 1, 0.5f, 1}},
        {"half rate interpolates", 0.5f, false, kRate, {0.5f, 0.75f, 1, 1.5f, 0}},
        {"a sample at half the rate plays slower", 1, false, kRate / 2, {0.5f, 0.75f, 1, 1.5f, 0}},
    };
    // A new engine for each case, so no voice carries over into the next.
    for (const Case& c : cases) {
        SharedEngine se(kRate);
        const std::uint64_t s = audio_engine_add_sample(se, {0.5f, 1, 2}, c.sample_rate);
        audio_sample_play(se,
                          {.sample = s, .looping = c.looping, .rate = c.rate, .spatial = false});
        std::vector<float> heard;
        for (std::size_t i = 0; i < c.heard.size(); ++i) heard.push_back(unmastered(mix(se).first));
        for (std::size_t i = 0; i < heard.size(); ++i)
            EXPECT_NEAR(heard[i], c.heard[i], 1e-5) << c.what << ", frame " << i;
        // A looping voice must still be listed, while one that has played out must have left the
        // list, not merely fallen silent.
        se.with([&](AudioEngine& e) { EXPECT_EQ(e.voices.size(), c.looping ? 1u : 0u) << c.what; });
    }
}

TEST(Mixer, AVoiceOfASampleTooShortIsDroppedSilently) {
    SharedEngine se(kRate);
    // A single frame has no neighbour to interpolate toward, so the mixer removes the voice before
    // its first output.
    const std::uint64_t s = audio_engine_add_sample(se, {0.9f}, kRate);
    audio_sample_play(se, {.sample = s, .spatial = false});
    EXPECT_EQ(mix(se).first, 0.0f);
    se.with([](AudioEngine& e) { EXPECT_TRUE(e.voices.empty()); });
}

TEST(Mixer, BackgroundTrackInterpolatesAndLoopsAShortTrackIsSilent) {
    SharedEngine se(kRate);
    // Two stereo frames at half the engine's rate: positions 0 and 0.5 give 0.2 and 0.3, then
    // position 1 is the last frame and wraps to 0.
    audio_set_background(se, {{0.2f, -0.2f, 0.4f, -0.4f}, 0, kRate / 2, 1.0f});
    const float want[] = {0.2f, 0.3f, 0.2f, 0.3f};
    for (float w : want) {
        const auto [l, r] = mix(se);
        EXPECT_NEAR(unmastered(l), w, 1e-5);
        EXPECT_NEAR(unmastered(r), -w, 1e-5);
    }
    // Two floats are a single stereo frame. The track makes no sound, yet unlike a short voice it
    // stays in the engine.
    audio_set_background(se, {{0.2f, -0.2f}, 0, kRate, 1.0f});
    EXPECT_EQ(mix(se), (std::pair{0.0f, 0.0f}));
    se.with([](AudioEngine& e) { EXPECT_TRUE(e.background.has_value()); });
}

// An impulse of 1 from a flat voice at frame 0, the frames after it as heard.
std::vector<float> impulse_response(SharedEngine& se, std::size_t frames) {
    // The two extra frames keep the voice running through the whole measurement, as a voice ends
    // on reaching its last frame.
    std::vector<float> impulse(frames + 2, 0.0f);
    impulse[0] = 1;
    const std::uint64_t s = audio_engine_add_sample(se, impulse, kRate);
    audio_sample_play(se, {.sample = s, .spatial = false});
    std::vector<float> heard;
    for (std::size_t i = 0; i < frames; ++i) heard.push_back(unmastered(mix(se).first));
    return heard;
}

// A delay of 0.25 s is 12000 frames at 48 kHz, so the repeats of the impulse at frame 0 fall on
// frames 12000 and 24000.
TEST(Mixer, EchoRepeatsAfterItsDelayAndIsOffWithoutMixOrDelay) {
    struct Case {
        const char* what;
        float seconds, mix;
        bool on;
    };
    const Case cases[] = {
        {"mix 0", 0.25f, 0, false},
        {"delay 0", 0, 0.5f, false},
        {"on", 0.25f, 0.5f, true},
    };
    for (const Case& c : cases) {
        SharedEngine se(kRate);
        audio_fx_delay(se, c.seconds, 0.5f, c.mix);
        const std::vector<float> heard = impulse_response(se, 24001);
        const bool written = se.with([](AudioEngine& e) {
            // Either sign counts as a write, because the index alone could have wrapped back to 0.
            // With the echo off, the line must stay untouched.
            return std::ranges::any_of(e.echo_left, [](float x) { return x != 0; }) ||
                   e.echo_write != 0;
        });
        EXPECT_EQ(written, c.on) << c.what;
        EXPECT_NEAR(heard[12000], c.on ? 0.5f : 0.0f, 1e-5) << c.what;   // mix
        EXPECT_NEAR(heard[24000], c.on ? 0.25f : 0.0f, 1e-5) << c.what;  // feedback x mix
        // The frame just before the repeat is exactly 0, which pins the delay to the frame.
        EXPECT_EQ(heard[11999], 0.0f) << c.what;
    }
}

TEST(Mixer, ReverbLeavesATailOnlyWhenWet) {
    for (float wet : {0.0f, 0.3f}) {
        SharedEngine se(kRate);
        audio_fx_reverb(se, wet);
        const std::vector<float> heard = impulse_response(se, 3000);
        // Skips frame 0, which carries the dry impulse whether or not the reverb is on.
        const bool tail =
            std::any_of(heard.begin() + 1, heard.end(), [](float x) { return x != 0; });
        EXPECT_EQ(tail, wet > 0) << "wet " << wet;
    }
}

TEST(Mixer, LowPassOpenLeavesTheSignalTargetZeroSettlesAtTheFloor) {
    SharedEngine se(kRate);
    // The value of 1000 serves both halves: a gain of 0.001 turns it into 1 for the open filter,
    // and at full gain it lifts the closed filter's tiny output to about 0.00064, where it can be
    // measured.
    const std::uint64_t s = constant_sample(se, 1000.0f, 40000);
    // Open: untouched from the first frame.
    audio_sample_play(se, {.sample = s, .gain = 0.001f, .spatial = false});
    EXPECT_FLOAT_EQ(mix(se).first, std::tanh(0.5f));
    // The first voice has to go, so that the filter glides over silence and its stages are at rest
    // when the step arrives.
    audio_stop_sfx(se);
    // Closed: after the glide the coefficient rests at 0.0008, so a step of v reaches the second
    // stage as v * 0.0008^2 in its first frame.
    audio_fx_lowpass(se, 0);
    // The glide leaves a share of 0.999^30000, about 1e-13, far below the 0.028 at which the floor
    // takes over.
    mix(se, 30000);
    audio_sample_play(se, {.sample = s, .spatial = false});
    EXPECT_NEAR(unmastered(mix(se).first) / 1000.0f, 0.0008f * 0.0008f, 1e-9);
}

TEST(Mixer, MorphNoteSoundsEndsAtItsDecayAndFreesItsLine) {
    // Each kind runs with morph 0, where the held value is skipped, and with 0.6, where both
    // sounds are blended.
    for (std::uint8_t kind = 0; kind < 4; ++kind) {
        for (float morph : {0.0f, 0.6f}) {
            SharedEngine se(kRate);
            morph_note(se, {.frequency = 330,
                            .amplitude = 0.5f,
                            .decay = 0.05f,
                            .kind = kind,
                            .morph = morph});
            float loudest = 0;
            // The decay of 0.05 s is 2400 frames, so 2500 take the note past its end.
            for (int i = 0; i < 2500; ++i) {
                const auto [l, r] = mix(se);
                ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
                loudest = std::max(loudest, std::fabs(l));
            }
            EXPECT_GT(loudest, 0.001f) << "kind " << int(kind) << " morph " << morph;
            se.with([](AudioEngine& e) { EXPECT_TRUE(e.morph_notes.empty()); });
        }
    }
    // Every line went back: a full set of notes still finds lines.
    SharedEngine se(kRate);
    // These notes last 960 frames, so the 1000 mixed next finish them and return their lines.
    for (int i = 0; i < 100; ++i) morph_note(se, {.decay = 0.02f, .kind = 1});
    mix(se, 1000);
    for (std::size_t i = 0; i < kMaxMorphNotes; ++i) morph_note(se, {.kind = 3});
    se.with([](AudioEngine& e) {
        std::vector<std::uint8_t> lines;
        for (const MorphNote& m : e.morph_notes) lines.push_back(m.line);
        std::ranges::sort(lines);
        // ranges::unique returns the tail left over after removing repeats from the sorted list;
        // an empty tail means that no line appears twice.
        EXPECT_EQ(std::ranges::unique(lines).begin(), lines.end()) << "a line given out twice";
    });
}

// Every kind of source, some ending within the first block, the listener turned and moved, echo,
// reverb and a closing low-pass filter.
void busy_scene(SharedEngine& se) {
    audio_listener(se, {0.8f, 0.6f, 0.96f, 0.28f});
    audio_set_listener_pos(se, 1, -2, 3);
    // Only the even slots are set, so the picker has to skip slots between active tones. Seven
    // tones leave the last group part-filled at either width.
    for (std::uint64_t i = 0; i < 7; ++i)
        audio_tone(se, i * 2, {float(i) - 3, 1, 2, 1.5f, 100.0f + 70 * i, 0.1f, 3, 0.05f});
    // Eleven of each make 4 + 4 + 3 or 8 + 3 lanes. The waves cycle through five values, mixing
    // them within a group, and the growing durations make neighbours end at different frames.
    for (int i = 0; i < 11; ++i) {
        const auto wave = static_cast<AudioWave>(i % 5);
        audio_push_blip(se, 300.0f + 50 * i, 0.001f + 0.002f * i, wave, 0.2f);
        audio_sfx(se, {float(i), 0, -float(i), 2, 200.0f + 30 * i, 0.2f, 0.002f * i, wave});
    }
    // Nine notes leave a last group of one lane at either width, and morph runs from 0 to 1 in
    // quarters.
    for (int i = 0; i < 9; ++i) {
        morph_note(se, {float(i) - 4, 0, 1, 90.0f + 40 * i, 0.3f, 0.003f + 0.01f * i,
                        static_cast<std::uint8_t>(i % 4), float(i % 5) / 4});
    }
    const std::uint64_t s = audio_engine_add_sample(se, {0.3f, -0.2f, 0.5f, 0.1f, -0.4f}, 30000);
    // Looping and one-shot voices alternate, and the fourth is not spatial, so both gain paths
    // run.
    for (int i = 0; i < 5; ++i)
        audio_sample_play(se, {s, float(i), 1, 0, 0.5f, i % 2 == 0, 0.3f + 0.4f * i, i != 3});
    audio_set_background(se, {{0.1f, 0.2f, -0.3f, 0.4f, 0.5f, -0.1f}, 0, 22050, 0.5f});
    audio_fx_delay(se, 0.001f, 0.6f, 0.4f);
    audio_fx_reverb(se, 0.4f);
    audio_fx_lowpass(se, 0.3f);
}

TEST(Mixer, ABlockIsTheSameFramesMixedOneByOne) {
    SharedEngine by_frame(kRate), by_block(kRate);
    busy_scene(by_frame);
    busy_scene(by_block);
    // The 37 frames past three whole chunks end the run in a partial chunk.
    constexpr std::size_t kFrames = 3 * kMixChunk + 37;
    std::vector<float> left(kFrames), right(kFrames);
    by_block.with([&](AudioEngine& e) { audio_engine_mix_block(e, left, right); });
    by_frame.with([&](AudioEngine& e) {
        for (std::size_t f = 0; f < kFrames; ++f) {
            const auto [l, r] = audio_engine_mix_frame(e);
            // Comparing bits is stricter than comparing floats, as it also tells 0 from -0.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(l), std::bit_cast<std::uint32_t>(left[f]))
                << "frame " << f;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(r), std::bit_cast<std::uint32_t>(right[f]))
                << "frame " << f;
        }
    });
    // Without this, two silent engines would pass the comparison.
    EXPECT_TRUE(std::ranges::any_of(left, [](float x) { return x != 0; }));
}

// A short effect beside a long one in the same group: once the short one ends, the frames are
// those of the long one alone, bit for bit.
TEST(Mixer, AnEndedSourceFallsSilentWithinItsGroup) {
    SharedEngine pair(kRate), alone(kRate);
    // Added first, so the short effect sits in the lane before the long one and its contribution
    // is added first.
    audio_sfx(pair, {.x = -3, .frequency = 900, .amplitude = 0.9f, .duration = 0.01f});
    const SfxParams long_one{.x = 2, .frequency = 300, .duration = 1};
    audio_sfx(pair, long_one);
    audio_sfx(alone, long_one);
    constexpr std::size_t kFrames = 600;
    std::vector<float> l1(kFrames), r1(kFrames), l2(kFrames), r2(kFrames);
    pair.with([&](AudioEngine& e) { audio_engine_mix_block(e, l1, r1); });
    alone.with([&](AudioEngine& e) { audio_engine_mix_block(e, l2, r2); });
    // Starting at 490 leaves ten frames of room for rounding in the age, which is a running sum of
    // dt.
    for (std::size_t f = 490; f < kFrames; ++f) {  // 0.01 s is 480 frames
        ASSERT_EQ(l1[f], l2[f]) << f;
        ASSERT_EQ(r1[f], r2[f]) << f;
    }
    // While both sound the outputs differ, which shows that the short effect was heard at all.
    EXPECT_NE(l1[100], l2[100]);
    pair.with([](AudioEngine& e) { EXPECT_EQ(e.sfx.size(), 1u); });
}

TEST(Mixer, EightLanesGiveTheBitsOfFour) {
    // The 8-lane function holds AVX2 instructions, which other processors cannot run.
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
    SharedEngine four(kRate), eight(kRate);
    busy_scene(four);
    busy_scene(eight);
    const float dt = 1.0f / kRate;
    // Later blocks start from the state the earlier ones stored and from lists that have shrunk,
    // so the store-back and the regrouping are compared as well.
    for (int block = 0; block < 4; ++block) {
        Block a, b;
        a.n = b.n = kMixChunk;
        // Calls the source stage directly, so the tanh of the master stage cannot round a
        // difference away.
        four.with([&](AudioEngine& e) { mix_sources(e, dt, a, 4); });
        eight.with([&](AudioEngine& e) { mix_sources(e, dt, b, 8); });
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "block " << block;
    }
}

TEST(Mixer, BlipsAndEffectsEndAtTheirDuration) {
    SharedEngine se(kRate);
    audio_push_blip(se, 660, 0, AudioWave::Noise, 0.25f);  // lasts 0.01 s: 480 frames
    audio_sfx(se, {.duration = 0.02f, .wave = AudioWave::Square});
    // 470 frames stop just short of the blip's 480, and 20 more pass it. The effect lasts 960
    // frames, so it survives to 490 and is gone by 990.
    mix(se, 470);
    se.with([](AudioEngine& e) { EXPECT_EQ(e.blips.size(), 1u); });
    mix(se, 20);
    se.with([](AudioEngine& e) {
        EXPECT_TRUE(e.blips.empty());
        EXPECT_EQ(e.sfx.size(), 1u);
    });
    mix(se, 500);
    se.with([](AudioEngine& e) { EXPECT_TRUE(e.sfx.empty()); });
}

}  // namespace
}  // namespace zunt::audio
