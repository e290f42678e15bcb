#pragma once
// The images a run has loaded or created.

#include <vector>

#include "runtime/interp.hpp"
#include "zunt/image/image.hpp"

namespace zunt {

// Loaded and created images, by index.
struct ImageRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Images;
    std::vector<image::Image> images;
};

inline std::vector<image::Image>& images_of(Interp& st) {
    return record_of<ImageRecord>(st).images;
}

}  // namespace zunt
