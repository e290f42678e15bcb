#pragma once
// Inside the analyses: magnitude frames computed a chunk at a time, so that an analysis walks a
// long track on the worker pool without holding every frame of it.

#include <cstddef>
#include <functional>
#include <span>

#include "zunt/music/fft.hpp"
#include "zunt/music/tempo.hpp"

namespace zunt::music::detail {

// The 1024-point window of the frames, made once per process.
std::span<const float> frame_window();

// Writes the magnitudes of frames [first, first + count) of `mono` into `out` (count × 512),
// transforming with `fft` (of size 1024).
void frames_into(std::span<const float> mono, std::size_t first, std::size_t count, RealFft& fft,
                 std::span<float> out);

// Calls body(begin, end) on disjoint ranges covering frames [0, count) on the worker pool.
void over_frame_ranges(std::size_t count,
                       const std::function<void(std::size_t, std::size_t)>& body);

}  // namespace zunt::music::detail
