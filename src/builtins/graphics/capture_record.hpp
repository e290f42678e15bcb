#pragma once
// What the frame-recording builtins keep between calls.

#include <cstdint>

#include "runtime/interp.hpp"

namespace zunt {

struct CaptureRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Capture;
    std::uint32_t frames = 0;  // frames recorded so far; numbers the next file
};

}  // namespace zunt
