// The frame blur: per-channel maximum of the frame and the history decayed by k / 256.
#include "zunt/post/frame_blur.hpp"

#include <algorithm>

#include "zunt/canvas/convert.hpp"

namespace zunt::post {

using canvas::trunc_sat;

void apply_frame_blur(std::vector<std::uint32_t>& framebuffer, std::vector<std::uint32_t>& history,
                      float amount) {
    if (!(amount > 0.0f)) return;
    const std::uint32_t k = trunc_sat<std::uint32_t>(std::min(amount, 0.995f) * 256.0f);
    if (history.size() != framebuffer.size()) history = framebuffer;
    const std::size_t n = std::min(framebuffer.size(), history.size());
    std::uint32_t* fb = framebuffer.data();
    std::uint32_t* hist = history.data();
    // Written without branches so the loop vectorises: one max per channel.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t f = fb[i], p = hist[i];
        const std::uint32_t r = std::max((f >> 16) & 0xff, (((p >> 16) & 0xff) * k) >> 8);
        const std::uint32_t g = std::max((f >> 8) & 0xff, (((p >> 8) & 0xff) * k) >> 8);
        const std::uint32_t b = std::max(f & 0xff, ((p & 0xff) * k) >> 8);
        const std::uint32_t out = r << 16 | g << 8 | b;
        fb[i] = out;
        hist[i] = out;
    }
}

}  // namespace zunt::post
