#pragma once
// Helpers shared by the post-processing passes: bilinear reading of a reduced-resolution plane at
// a full-resolution pixel (ambient occlusion, bloom), and the passes' reusable buffers.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zunt::post {

// Column or row weights of full-resolution coordinate `p` in a plane `scale` times smaller with
// `extent` cells: the two cells (clamped to the plane) and the fraction toward the second.
struct BilinearAxis {
    std::size_t c0, c1;
    float f;
};

inline BilinearAxis bilinear_axis(std::size_t p, float scale, std::size_t extent) {
    const float pos = static_cast<float>(p) / scale;
    const std::size_t c0 = std::min(extent - 1, static_cast<std::size_t>(pos));
    return {c0, std::min(c0 + 1, extent - 1), pos - static_cast<float>(c0)};
}

// A work buffer of one pass kept from frame to frame (per thread, and post-processing runs on the
// script's thread): a 1080p frame would otherwise fault in megabytes of fresh pages every
// present. `Tag` tells the buffers of one pass apart.
template <class T, int Tag>
std::vector<T>& pass_buffer(std::size_t n, T fill) {
    static thread_local std::vector<T> buf;
    buf.assign(n, fill);
    return buf;
}

}  // namespace zunt::post
