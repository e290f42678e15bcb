#pragma once
// The frequency bands that the band texture paints, kept between calls.

#include <vector>

#include "runtime/interp.hpp"

namespace zunt {

struct TextureRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Textures;
    std::vector<float> band_scratch;  // the latest bands, 0..1 each
};

}  // namespace zunt
