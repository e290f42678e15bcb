// With few voices sounding the synthesiser renders a voice at a time; it must give the bits of
// the lanes, eight voices side by side, in every case the choice meets: one voice and up to the
// limit, a count crossing the limit inside a block and between blocks (chords added to a line and
// ending), voices ending part way through a block and through a stretch of eight frames, a note
// restarted on a sounding voice, and every setting the voice-at-a-time form takes (wave shapes,
// noise, the pitch envelope, the LFO on pitch, cutoff and level, vibrato delay, bend, the filter
// modes, envelope, key and velocity tracking, pan). The lanes alone (a limit of 0) are the
// reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "synth_x.hpp"
#include "vector_build_testing.hpp"

namespace zunt::daw::dsp {
namespace {

using Settings = std::vector<std::pair<std::string_view, float>>;

// A line of notes one at a time, each let go before the next (so its release overlaps the next
// note), with chords of two to six notes now and then; blocks of many lengths, so that voices end
// and counts change at every offset; a note played again while it sounds.
std::vector<float> play(float rate, const Settings& settings, std::size_t few_voices) {
    SynthX synth(rate);
    synth.set_few_voices(few_voices);
    for (auto [name, value] : settings) synth.set_param(name, value);
    std::vector<float> out;
    const auto render = [&](std::size_t frames) {
        std::vector<float> block(2 * frames, 0.0f);
        synth.render(block);
        out.insert(out.end(), block.begin(), block.end());
    };
    static constexpr std::size_t kLengths[] = {64, 37, 1, 200, 64, 13, 64, 128, 5, 64};
    std::size_t next = 0;
    for (std::uint8_t n = 0; n < 40; ++n) {
        const auto key = static_cast<std::uint8_t>(36 + (n * 7) % 36);
        const float velocity = 0.3f + 0.017f * static_cast<float>(n);
        const std::size_t chord = n % 9 == 4 ? 2 + n % 5 : 1;
        for (std::size_t c = 0; c < chord; ++c) {
            const auto k = static_cast<std::uint8_t>(key + 4 * c);
            if (n % 4 == 1)
                synth.note_on_pan(k, velocity, -0.8f + 0.04f * static_cast<float>(n),
                                  0.1f * static_cast<float>(n % 8),
                                  0.15f * static_cast<float>(n % 6));
            else
                synth.note_on(k, velocity);
        }
        for (int b = 0; b < 3 + n % 5; ++b) render(kLengths[next++ % std::size(kLengths)]);
        if (n % 6 == 5) synth.note_on(key, 1.0f);  // again while it sounds
        for (std::size_t c = 0; c < chord; ++c)
            synth.note_off(static_cast<std::uint8_t>(key + 4 * c));
        for (int b = 0; b < 1 + n % 3; ++b) render(kLengths[next++ % std::size(kLengths)]);
    }
    for (int b = 0; b < 40; ++b) render(kLengths[next++ % std::size(kLengths)]);
    return out;
}

// Under each build of the render (AVX-512, AVX2, plain), where the processor has it; the plain
// build renders few voices in the lanes too, so there it shows only that the count is ignored.
class SynthXFewVoices : public VectorBuildTest {};
INSTANTIATE_TEST_SUITE_P(Builds, SynthXFewVoices, kEveryVectorBuild, vector_build_test_name);

TEST_P(SynthXFewVoices, GiveTheBitsOfTheLanes) {
    const struct {
        const char* what;
        float rate;
        Settings settings;
    } scenes[] = {
        {"Init Saw", 48000, {}},
        {"steady pitch: vibrato delay and the LFO on cutoff and level, not on pitch",
         48000,
         {{"wave", 0.95f}, {"vib delay", 0.5f}, {"lfo cut", 0.6f}, {"lfo amp", 0.3f}}},
        {"sine to triangle, noise, a short release ending voices often",
         48000,
         {{"wave", 0.2f}, {"noise", 0.4f}, {"release", 0.02f}, {"decay", 0.02f}}},
        {"triangle to saw, band-pass, vibrato delay, LFO on pitch, cutoff and level",
         44100,
         {{"wave", 0.5f},
          {"filt mode", 0.5f},
          {"vib delay", 0.3f},
          {"lfo pitch", 0.5f},
          {"lfo cut", 0.4f},
          {"lfo amp", 0.6f},
          {"lfo rate", 0.9f}}},
        {"saw to pulse, high-pass, pitch envelope, bend, slow attacks",
         48000,
         {{"wave", 0.9f},
          {"pulse", 0.2f},
          {"filt mode", 0.9f},
          {"pitch env", 0.1f},
          {"pitch time", 0.7f},
          {"bend", 0.8f},
          {"bend range", 0.3f},
          {"attack", 0.4f},
          {"fenv attack", 0.5f}}},
        {"the pitch far up at a low rate, tracking, resonance, no sustain",
         8000,
         {{"pitch env", 1.0f},
          {"pitch time", 1.0f},
          {"bend", 1.0f},
          {"bend range", 1.0f},
          {"key track", 0.8f},
          {"vel cut", 0.9f},
          {"reso", 0.9f},
          {"sustain", 0.0f},
          {"fenv sustain", 0.0f},
          {"filt env", 1.0f}}},
    };
    for (const auto& scene : scenes) {
        const auto lanes = play(scene.rate, scene.settings, 0);
        float peak = 0;
        for (float x : lanes) peak = std::max(peak, std::fabs(x));
        EXPECT_GT(peak, 0.01f) << scene.what;
        for (std::size_t few : {1, 2, 4}) {
            const auto voices = play(scene.rate, scene.settings, few);
            ASSERT_EQ(voices.size(), lanes.size());
            std::size_t first_difference = lanes.size();
            for (std::size_t j = 0; j < lanes.size() && first_difference == lanes.size(); ++j)
                if (std::bit_cast<std::uint32_t>(voices[j]) !=
                    std::bit_cast<std::uint32_t>(lanes[j]))
                    first_difference = j;
            EXPECT_EQ(first_difference, lanes.size())
                << scene.what << ", up to " << few << " voices: sample " << first_difference;
        }
    }
}

}  // namespace
}  // namespace zunt::daw::dsp
