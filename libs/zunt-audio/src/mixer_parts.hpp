#pragma once
// The mixer's stages over one block: the frames of the block are mixed stage by stage and, within
// a stage, source by source (a group of sources of a kind at a time in `mixer_sources.cpp`). Every
// frame receives its sources' contributions in the order of the lists, so a block gives the same
// bits as the same frames mixed one at a time.

#include <array>
#include <cstddef>

#include "zunt/audio/engine.hpp"

namespace zunt::audio {

struct Block {
    std::size_t n = 0;  // frames, at most kMixChunk
    std::array<float, kMixChunk> left{}, right{};
};

// The generated sources (tone slots, blips, sound effects, morph notes) in their order, computed
// in lanes: each adds its frames into `out` (blips into both sides alike), and the sources that
// ended leave their lists. `width` is the lane count, 4 or 8 (AVX2); 0 takes the widest the
// processor has. Every width gives the same bits.
void mix_sources(AudioEngine& e, float dt, Block& out, int width = 0) noexcept;

}  // namespace zunt::audio
