#pragma once
// Public interface: the frame blur of present, a persistence of earlier frames. Each channel of
// the shown pixel is the brighter of the new frame and the decayed history, and the result becomes
// the history, so bright things leave trails that fade by the amount per frame.

#include <cstdint>
#include <vector>

namespace zunt::post {

// Does nothing for an amount of 0 or less. A history of another length than the frame restarts
// from the frame. Written words have the mark bit and the top byte clear.
void apply_frame_blur(std::vector<std::uint32_t>& framebuffer, std::vector<std::uint32_t>& history,
                      float amount);

}  // namespace zunt::post
