// The synthesiser's voices step eight lanes at a time: a note must give the same bits in whichever
// voice (lane) plays it, next to lanes that are idle or that have just ended, as it does alone in
// the first voice. This holds in every build, sanitized ones included (where the compiler once
// turned the lanes-to-bits step into a read of lane 0 alone).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "synth_x.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kLanesRate = 48000.0f;
constexpr std::size_t kBlock = 64;
constexpr std::uint8_t kKey = 57;

// The oscillators without random draws (FM and additive), the formants, and a filter whose
// position the LFO moves every frame, so its coefficient is worked out anew each sample; a short
// release so that other notes end soon.
void configure(SynthX& synth) {
    synth.load_preset("FM Bell");
    for (auto [name, value] : {std::pair<std::string_view, float>{"add", 0.5f},
                               {"formant", 0.4f},
                               {"cutoff", 0.5f},
                               {"reso", 0.6f},
                               {"lfo cut", 0.5f},
                               {"lfo rate", 0.7f},
                               {"release", 0.0f}})
        synth.set_param(name, value);
}

std::vector<std::uint32_t> render_block(SynthX& synth) {
    std::vector<float> block(2 * kBlock, 0.0f);
    synth.render(block);
    std::vector<std::uint32_t> bits(block.size());
    for (std::size_t j = 0; j < block.size(); ++j) bits[j] = std::bit_cast<std::uint32_t>(block[j]);
    return bits;
}

TEST(SynthXLanes, ANoteGivesTheSameBitsInEveryVoice) {
    for (std::size_t target : {1, 7, 8, 9, 15}) {
        // Alone: one silent block (the LFO runs on), then the note in voice 0.
        SynthX alone(kLanesRate);
        configure(alone);
        render_block(alone);
        alone.note_on(kKey, 0.8f);
        ASSERT_EQ(alone.last_voice(), 0u);

        // Beside others: notes in the voices below `target`, let go as the note starts there.
        SynthX shifted(kLanesRate);
        configure(shifted);
        for (std::size_t i = 0; i < target; ++i)
            shifted.note_on(static_cast<std::uint8_t>(70 + i), 0.6f);
        render_block(shifted);
        for (std::size_t i = 0; i < target; ++i)
            shifted.note_off(static_cast<std::uint8_t>(70 + i));
        shifted.note_on(kKey, 0.8f);
        ASSERT_EQ(shifted.last_voice(), target);

        // Once the others have ended, the frames hold the note alone in both.
        std::size_t compared = 0;
        for (int b = 0; b < 300; ++b) {
            const bool others_ended = shifted.active_voices() == 1;
            const auto want = render_block(alone);
            const auto got = render_block(shifted);
            if (!others_ended) continue;
            ASSERT_EQ(got, want) << "voice " << target << ", block " << b;
            ++compared;
        }
        EXPECT_GT(compared, 250u) << "voice " << target;
    }
}

}  // namespace
}  // namespace zunt::daw::dsp
