// The engine operations behind the sound builtins: limits, slots, clamps, names and ids.
#include "zunt/audio/sources.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine_testing.hpp"

namespace zunt::audio {
namespace {

using namespace engine_testing;

// Calls the engine operations directly and inspects the state they leave behind, without a device
// or any mixing. Tests that use an engine start from a new one, and the table-driven ones make one
// for each case, so ids, lists and levels never carry over. State is read under the lock, or
// through owner_view where the test's own thread is the one that changes the lists.
TEST(WaveNames, MatchExactlyIgnoringAsciiCase) {
    // "sine" has no row of its own and arrives through the fallback, like the names that must not
    // match. The dotted capital in the last name takes two bytes in UTF-8, so that name already
    // fails the size comparison.
    const std::pair<const char*, AudioWave> cases[] = {
        {"sq", AudioWave::Square},    {"SQUARE", AudioWave::Square},
        {"Saw", AudioWave::Saw},      {"sawtooth", AudioWave::Saw},
        {"tri", AudioWave::Triangle}, {"triangle", AudioWave::Triangle},
        {"noise", AudioWave::Noise},  {"WN", AudioWave::Noise},
        {"ns", AudioWave::Noise},     {"sine", AudioWave::Sine},
        {"", AudioWave::Sine},        {"squares", AudioWave::Sine},
        {" saw", AudioWave::Sine},    {"TRİANGLE", AudioWave::Sine},
    };
    for (const auto& [name, wave] : cases) EXPECT_EQ(audio_wave_from_name(name), wave) << name;
}

// Each kind of source past its limit drops its oldest first; `key` tells the entries apart.
TEST(Sources, APastItsLimitDropsTheOldest) {
    // `add` stores a running number in one field of the new entry, and `keys` reads that field
    // back in list order.
    struct Case {
        const char* what;
        std::size_t limit;
        std::function<void(SharedEngine&, float)> add;
        std::function<std::vector<float>(const AudioEngine&)> keys;
    };
    // Morph notes are told apart by amplitude because their frequency is clamped to at least 20,
    // which would make the first keys look alike.
    const Case cases[] = {
        {"sound effects", kMaxSfx,
         [](SharedEngine& se, float k) { audio_sfx(se, {.frequency = k}); },
         [](const AudioEngine& e) {
             std::vector<float> k;
             for (const SfxTone& s : e.sfx) k.push_back(s.frequency);
             return k;
         }},
        {"blips", kMaxBlips,
         [](SharedEngine& se, float k) { audio_push_blip(se, k, 0.1f, AudioWave::Sine, 0.2f); },
         [](const AudioEngine& e) {
             std::vector<float> k;
             for (const BlipTone& b : e.blips) k.push_back(b.frequency);
             return k;
         }},
        {"morph notes", kMaxMorphNotes,
         [](SharedEngine& se, float k) { morph_note(se, {.amplitude = k}); },
         [](const AudioEngine& e) {
             std::vector<float> k;
             for (const MorphNote& m : e.morph_notes) k.push_back(m.amplitude);
             return k;
         }},
        {"voices", kMaxVoices,
         [](SharedEngine& se, float k) { audio_sample_play(se, {.gain = k}); },
         [](const AudioEngine& e) {
             std::vector<float> k;
             for (const SampleVoice& v : e.voices) k.push_back(v.gain);
             return k;
         }},
    };
    for (const Case& c : cases) {
        SharedEngine se(kRate);
        // Voices need a sample in the table, or audio_sample_play would refuse them and the list
        // would stay empty.
        constant_sample(se, 0.1f);
        // One entry more than the limit forces exactly one drop: of the keys 1 to limit + 1, key 1
        // goes and 2 becomes the front.
        for (std::size_t i = 1; i <= c.limit + 1; ++i) c.add(se, static_cast<float>(i));
        const std::vector<float> keys = se.with([&](AudioEngine& e) { return c.keys(e); });
        ASSERT_EQ(keys.size(), c.limit) << c.what;
        EXPECT_EQ(keys.front(), 2.0f) << c.what;
        EXPECT_EQ(keys.back(), static_cast<float>(c.limit + 1)) << c.what;
    }
}

TEST(Sources, ToneSlotsGrowToTheSlotAskedForUpToTheLimit) {
    SharedEngine se(kRate);
    EXPECT_EQ(se.owner_view().tones.size(), kStartToneSlots);
    // Slot 20 needs a list of 21, and the slots skipped on the way must stay silent.
    audio_tone(se, 20, {});
    se.with([](AudioEngine& e) {
        ASSERT_EQ(e.tones.size(), 21u);
        for (std::size_t i = 0; i < 20; ++i) EXPECT_FALSE(e.tones[i].active) << i;
        EXPECT_TRUE(e.tones[20].active);
    });
    // The limit itself is the first slot refused. The largest 64-bit value is tried as well,
    // because slot + 1 would wrap to 0 if the range check did not come first.
    audio_tone(se, kToneSlotLimit, {});
    audio_tone(se, ~std::uint64_t{0}, {});
    EXPECT_EQ(se.owner_view().tones.size(), 21u);
    // The last slot allowed brings the list to exactly the limit.
    audio_tone(se, kToneSlotLimit - 1, {});
    EXPECT_EQ(se.owner_view().tones.size(), kToneSlotLimit);
}

TEST(Sources, EchoDelayIsHeldToTheLineAndTheLevelsClamped) {
    struct Case {
        float seconds, feedback, mix;
        std::uint64_t delay;
        float want_feedback, want_mix;
    };
    // At 48000 Hz, 0.3 s is 14400 samples; 0.3f lies slightly above 0.3, so rounding down does not
    // lose one. The delay of 1e30 s has to be capped before it becomes an integer.
    const Case cases[] = {
        {5, 0.3f, 0.3f, 95999, 0.3f, 0.3f},  // the line holds 2 s
        {0.3f, 2, 2, 14400, 0.95f, 1},
        {-1, -1, -1, 0, 0, 0},
        {1e30f, 0.5f, 0.5f, 95999, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SharedEngine se(kRate);
        audio_fx_delay(se, c.seconds, c.feedback, c.mix);
        se.with([&](AudioEngine& e) {
            EXPECT_EQ(e.echo_delay, c.delay) << c.seconds;
            EXPECT_EQ(e.echo_feedback, c.want_feedback) << c.seconds;
            EXPECT_EQ(e.echo_mix, c.want_mix) << c.seconds;
        });
    }
}

TEST(Sources, InterfaceSoundsByExactName) {
    struct Blip {
        AudioWave wave;
        float frequency, amplitude, duration;
    };
    struct Case {
        const char* name;
        std::vector<Blip> blips;
    };
    // "CLICK" gets the click only because that is the default. "Tick" shows that case matters: it
    // yields 720 Hz, not the 1500 Hz of "tick".
    const Case cases[] = {
        {"click", {{AudioWave::Square, 720, 0.26f, 0.05f}}},
        {"tick", {{AudioWave::Square, 1500, 0.12f, 0.02f}}},
        {"hover", {{AudioWave::Sine, 880, 0.1f, 0.04f}}},
        {"toggle", {{AudioWave::Triangle, 520, 0.22f, 0.05f}}},
        {"confirm",
         {{AudioWave::Square, 660, 0.22f, 0.07f}, {AudioWave::Square, 990, 0.18f, 0.1f}}},
        {"error", {{AudioWave::Saw, 180, 0.3f, 0.16f}, {AudioWave::Saw, 140, 0.3f, 0.18f}}},
        {"CLICK", {{AudioWave::Square, 720, 0.26f, 0.05f}}},
        {"Tick", {{AudioWave::Square, 720, 0.26f, 0.05f}}},
    };
    for (const Case& c : cases) {
        SharedEngine se(kRate);
        audio_ui_sound(se, c.name);
        se.with([&](AudioEngine& e) {
            // The size is asserted before the entries are indexed; a failure leaves only this
            // function, and the loop goes on with the next name.
            ASSERT_EQ(e.blips.size(), c.blips.size()) << c.name;
            for (std::size_t i = 0; i < c.blips.size(); ++i) {
                EXPECT_EQ(e.blips[i].wave, c.blips[i].wave) << c.name;
                EXPECT_EQ(e.blips[i].frequency, c.blips[i].frequency) << c.name;
                EXPECT_EQ(e.blips[i].amplitude, c.blips[i].amplitude) << c.name;
                // The durations in the table are all above the floor of 0.01, so they arrive
                // unchanged and can be compared exactly.
                EXPECT_EQ(e.blips[i].duration, c.blips[i].duration) << c.name;
            }
        });
    }
}

TEST(Sources, VoiceIdsCountFromOneAndOnlyForSamplesInTheTable) {
    SharedEngine se(kRate);
    EXPECT_EQ(audio_sample_play(se, {.sample = 0}), 0u);  // no samples yet
    const std::uint64_t s = constant_sample(se, 0.5f);
    // The id is 1 although a call was refused before, so refusals do not advance the counter.
    EXPECT_EQ(audio_sample_play(se, {.sample = s, .rate = -2}), 1u);
    EXPECT_EQ(audio_sample_play(se, {.sample = 99}), 0u);
    EXPECT_EQ(audio_sample_play(se, {.sample = s, .spatial = false}), 2u);
    // No voice has id 7, so both voices must still be active below.
    audio_sample_stop(se, 7);
    se.with([](AudioEngine& e) {
        ASSERT_EQ(e.voices.size(), 2u);
        EXPECT_EQ(e.voices[0].rate, 1.0f);  // a rate not above 0 plays at 1
        EXPECT_TRUE(e.voices[0].active && e.voices[1].active);
    });
    audio_sample_stop(se, 2);
    // A stopped voice keeps its place in the list, so it is still found at index 1.
    se.with([](AudioEngine& e) { EXPECT_FALSE(e.voices[1].active); });
}

TEST(Sources, SampleTableGrowsAndKeepsDurations) {
    SharedEngine se(kRate);
    // Each returned index equals the number of samples added before it, even as the table grows.
    // Sample i has 1000 * (i + 1) values at 1000 Hz and so lasts i + 1 seconds.
    for (std::uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(audio_engine_add_sample(se, std::vector<float>(1000 * (i + 1)), 1000), i);
    EXPECT_EQ(audio_sample_duration(se, 0), 1.0f);
    EXPECT_EQ(audio_sample_duration(se, 39), 40.0f);
    // Index 40 is one past the last sample, and an unknown sample has duration 0.
    EXPECT_EQ(audio_sample_duration(se, 40), 0.0f);
    const std::uint64_t zero_rate = audio_engine_add_sample(se, std::vector<float>(3), 0);
    EXPECT_EQ(audio_sample_duration(se, zero_rate), 3.0f);  // rate 0 is stored as 1
}

TEST(Sources, StoppingEffectsKeepsBlipsTonesAndTheBackground) {
    SharedEngine se(kRate);
    const std::uint64_t s = constant_sample(se, 0.5f);
    // One source of each kind is started, so the test sees both what is removed and what is kept.
    audio_tone(se, 0, {});
    audio_push_blip(se, 660, 1, AudioWave::Sine, 0.2f);
    audio_sfx(se, {});
    morph_note(se, {});
    audio_sample_play(se, {.sample = s});
    // A silent track is enough here, since only its presence is checked.
    audio_set_background(se, {{0, 0, 0, 0}, 0, kRate, 0.5f});
    audio_stop_sfx(se);
    se.with([](AudioEngine& e) {
        EXPECT_TRUE(e.sfx.empty() && e.morph_notes.empty() && e.voices.empty());
        EXPECT_EQ(e.blips.size(), 1u);
        EXPECT_TRUE(e.tones[0].active);
        EXPECT_TRUE(e.background.has_value());
    });
}

TEST(Sources, MorphNotesTakeTheirLengthFromTheClampedFrequency) {
    struct Case {
        std::uint32_t rate;
        float frequency;
        std::uint8_t kind;
        float want_frequency;
        std::uint64_t n;
        std::uint8_t want_kind;
    };
    // The exact comparison with 21600 works because 0.45f * 48000 rounds to that value in float.
    const Case cases[] = {
        {48000, 220, 0, 220, 218, 0},    // 218.18 rounds down
        {48000, 10, 1, 20, 2400, 1},     // raised to 20 Hz
        {48000, 30000, 2, 21600, 2, 2},  // held to 0.45 x rate; 2.22 rounds to 2
        {192000, 20, 7, 20, 4096, 3},    // the line holds at most 4096; kinds past 3 play as 3
        {48000, 256, 3, 256, 188, 3},    // 187.5 rounds away from zero
    };
    for (const Case& c : cases) {
        SharedEngine se(c.rate);
        // Decay and morph are out of range in every case, so their clamps to 0.02 and 1 are
        // checked along with each frequency.
        morph_note(se, {.frequency = c.frequency, .decay = 0.001f, .kind = c.kind, .morph = 3});
        se.with([&](AudioEngine& e) {
            // at() throws if no note was added, where plain indexing would read past the end.
            const MorphNote& m = e.morph_notes.at(0);
            EXPECT_EQ(m.frequency, c.want_frequency) << c.frequency;
            EXPECT_EQ(m.n, c.n) << c.frequency;
            EXPECT_EQ(m.kind, c.want_kind) << c.frequency;
            EXPECT_EQ(m.morph, 1.0f);
            EXPECT_EQ(m.decay, 0.02f);
            EXPECT_EQ(m.noise % 2, 1u);  // made odd after the line was filled
            const float* line = e.delay_lines.line(m.line);
            // Only the first n values are examined, since the note writes no more than that. Kinds
            // 1 and 3 are the rows marked as filled; the other two must leave the line all zero.
            const bool filled = std::any_of(line, line + m.n, [](float x) { return x != 0; });
            EXPECT_EQ(filled, m.kind == 1 || m.kind == 3) << c.frequency;
        });
    }
}

}  // namespace
}  // namespace zunt::audio
