#pragma once
// Test helper: an instrument rendered on its own as the engine drives it, in blocks of at most 64
// frames, into one interleaved stereo buffer.

#include <algorithm>
#include <span>
#include <vector>

#include "zunt/daw/instrument.hpp"

namespace zunt::daw::testing {

inline std::vector<float> render_in_blocks(Instrument& inst, std::size_t frames) {
    std::vector<float> out(2 * frames, 0.0f);
    for (std::size_t at = 0; at < frames; at += 64) {
        const std::size_t n = std::min<std::size_t>(64, frames - at);
        inst.render(std::span<float>(out.data() + 2 * at, 2 * n));
    }
    return out;
}

}  // namespace zunt::daw::testing
