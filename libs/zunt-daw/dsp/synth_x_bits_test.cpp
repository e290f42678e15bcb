// The synthesiser's output pinned bit for bit: scenes that reach every engine, layer, envelope
// stage and branch of the voice are rendered and their samples digested. The digests were taken
// from the plain one-voice-at-a-time render, so a faster layout of the same sums must keep them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "synth_x.hpp"
#include "vector_build_testing.hpp"

namespace zunt::daw::dsp {
namespace {

using Settings = std::vector<std::pair<std::string_view, float>>;

const Settings kEveryEngine = {
    {"noise", 0.2f},  {"add", 0.6f},        {"partials", 1.0f}, {"inharm", 0.3f},
    {"damp", 0.2f},   {"fm", 0.4f},         {"string", 0.5f},   {"formant", 0.5f},
    {"vowel", 0.3f},  {"breath", 0.3f},     {"click", 0.4f},    {"lfo cut", 0.3f},
    {"lfo pitch", 0.2f}, {"lfo amp", 0.2f}, {"pitch env", 0.6f}};

struct Scene {
    const char* what;
    float rate;
    std::string_view preset;
    Settings settings;
    std::uint64_t digest;
};

// FNV-1a over the bits of every sample.
std::uint64_t digest(const std::vector<float>& samples) {
    std::uint64_t h = 14695981039346656037ull;
    for (float s : samples) {
        const auto bits = std::bit_cast<std::uint32_t>(s);
        for (int k = 0; k < 4; ++k) {
            h ^= (bits >> (8 * k)) & 0xff;
            h *= 1099511628211ull;
        }
    }
    return h;
}

// Seventeen notes over the keyboard (the last steals a voice), some with pan, cutoff and
// resonance, half of them let go part way, a pause until most voices end, then new notes on the
// voices' old phases; blocks of 64 and of odd lengths.
std::vector<float> play(const Scene& scene) {
    SynthX synth(scene.rate);
    synth.load_preset(scene.preset);
    for (auto [name, value] : scene.settings) synth.set_param(name, value);
    std::vector<float> out;
    const auto render = [&](std::size_t frames) {
        std::vector<float> block(2 * frames, 0.0f);
        synth.render(block);
        out.insert(out.end(), block.begin(), block.end());
    };
    for (std::uint8_t n = 0; n < 17; ++n) {
        const auto key = static_cast<std::uint8_t>(21 + 6 * n);
        const float velocity = 0.3f + 0.04f * static_cast<float>(n);
        if (n % 3 == 1)
            synth.note_on_pan(key, velocity, -1.0f + 0.15f * static_cast<float>(n),
                              0.1f * static_cast<float>(n % 7), 0.2f * static_cast<float>(n % 5));
        else
            synth.note_on(key, velocity);
        render(n % 2 == 0 ? 64 : 37);
    }
    for (int b = 0; b < 60; ++b) render(64);
    for (std::uint8_t n = 0; n < 17; n += 2) synth.note_off(static_cast<std::uint8_t>(21 + 6 * n));
    for (int b = 0; b < 40; ++b) render(b % 3 == 0 ? 1 : 64);
    synth.all_notes_off();
    for (int b = 0; b < 30; ++b) render(200);
    synth.note_on(60, 1.0f);
    synth.note_on_pan(67, 0.5f, 0.4f, 0.8f, 0.9f);
    for (int b = 0; b < 30; ++b) render(64);
    return out;
}

Settings with(Settings base, std::initializer_list<std::pair<std::string_view, float>> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// Under each build of the render (AVX-512, AVX2, plain), where the processor has it.
class SynthXBuilds : public VectorBuildTest {};
INSTANTIATE_TEST_SUITE_P(Builds, SynthXBuilds, kEveryVectorBuild, vector_build_test_name);

TEST_P(SynthXBuilds, RendersTheRecordedBits) {
    const std::vector<Scene> scenes = {
        {"Init Saw", 48000, "Init Saw", {}, 9769684971039038579ull},
        {"Sub Bass", 48000, "Sub Bass", {}, 15299254837605200434ull},
        {"Additive Organ", 48000, "Additive Organ", {}, 2693713580619605878ull},
        {"FM Bell", 48000, "FM Bell", {}, 15097239574407621259ull},
        {"Hybrid Pad", 48000, "Hybrid Pad", {}, 9944887546235917844ull},
        {"every engine", 48000, "Init Saw", kEveryEngine, 11163731859843903101ull},
        {"every engine, vibrato delay, bend, filter envelope, key and velocity tracking", 44100,
         "Hybrid Pad",
         with(kEveryEngine,
              {{"vib delay", 0.4f}, {"bend", 0.8f}, {"bend range", 0.3f}, {"fenv attack", 0.2f},
               {"fenv decay", 0.3f}, {"fenv sustain", 0.2f}, {"key track", 0.7f},
               {"vel cut", 0.9f}, {"filt env", 0.8f}, {"reso", 0.9f}, {"str pos", 0.7f},
               {"str bright", 0.1f}, {"str decay", 0.9f}, {"odd/even", 0.1f}, {"rolloff", 0.0f},
               {"fm env", 1.0f}, {"fm index", 1.0f}, {"fm ratio", 1.0f}}),
         6236992319496412360ull},
        {"band-pass, sine to triangle, no damping or inharmonicity", 48000, "Init Saw",
         with(kEveryEngine, {{"filt mode", 0.5f}, {"wave", 0.2f}, {"damp", 0.0f},
                             {"inharm", 0.0f}, {"lfo rate", 1.0f}, {"attack", 0.3f}}),
         8676998143983122172ull},
        {"high-pass, triangle to saw, pitch falling", 48000, "FM Bell",
         with(kEveryEngine, {{"filt mode", 0.9f}, {"wave", 0.5f}, {"pitch env", 0.1f},
                             {"pitch time", 0.8f}, {"detune", 1.0f}, {"sustain", 0.0f}}),
         9346098137503121358ull},
        {"saw to pulse with the pitch far up at a low rate (steps past a cycle)", 8000,
         "Init Saw",
         with(kEveryEngine,
              {{"wave", 0.9f}, {"pulse", 0.2f}, {"bend", 1.0f}, {"bend range", 1.0f},
               {"pitch env", 1.0f}, {"pitch time", 1.0f}, {"fm ratio", 1.0f},
               {"partials", 0.4f}, {"release", 0.05f}, {"decay", 0.01f}}),
         5357186076872653441ull},
        {"click and breath alone, long release", 22050, "Init Saw",
         {{"sub", 0.0f}, {"click", 1.0f}, {"breath", 1.0f}, {"release", 1.0f},
          {"lfo amp", 1.0f}},
         7007482481417572834ull},
    };
    for (const Scene& scene : scenes) {
        const auto samples = play(scene);
        float peak = 0;
        for (float x : samples) peak = std::max(peak, std::fabs(x));
        EXPECT_TRUE(peak > 0.01f && peak < 100.0f) << scene.what << ": peak " << peak;
        EXPECT_EQ(digest(samples), scene.digest) << scene.what;
    }
}

// The per-block values are kept from block to block: a parameter set or a preset loaded between
// blocks must reach the next block. Halving the gain halves the next block exactly (the level
// scales the filtered voices by a power of two); a preset loaded part way matches a synthesiser
// that had it from the start once the old notes have ended.
TEST(SynthX, ChangesBetweenBlocksReachTheNextBlock) {
    SynthX a(48000), b(48000);
    const auto block = [](SynthX& s) {
        std::vector<float> out(2 * 64, 0.0f);
        s.render(out);
        return out;
    };
    for (SynthX* s : {&a, &b}) {
        s->note_on(60, 0.8f);
        s->note_on_pan(67, 0.6f, 0.3f, 0.4f, 0.5f);
        for (int k = 0; k < 5; ++k) block(*s);
    }
    a.set_param("gain", 0.25f);
    const auto halved = block(a), kept = block(b);
    for (std::size_t j = 0; j < kept.size(); ++j) {
        ASSERT_NE(kept[j], 0.0f) << j;
        EXPECT_EQ(halved[j], kept[j] * 0.5f) << j;
    }
    SynthX fresh(48000);
    fresh.load_preset("FM Bell");
    a.all_notes_off();
    for (int k = 0; k < 400; ++k) block(a);
    a.load_preset("FM Bell");
    block(fresh);
    a.note_on(72, 0.9f);
    fresh.note_on(72, 0.9f);
    EXPECT_EQ(digest(block(a)), digest(block(fresh)));
}

}  // namespace
}  // namespace zunt::daw::dsp
