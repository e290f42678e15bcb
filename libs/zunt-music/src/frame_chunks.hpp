#pragma once
// Inside the analyses: magnitude frames computed a chunk at a time, so that an analysis walks a
// long track on the worker pool without holding every frame of it.

#include <cstddef>
#include <functional>
#include <span>

#include "zunt/music/tempo.hpp"

namespace zunt::music::detail {

// The 1024-point window of the frames, made once per process.
std::span<const float> frame_window();

// Writes the magnitudes of frames [first, first + count) of `mono` into `out` (count × 512),
// transforming with the calling thread's own 1024-point plan (made on its first frame and kept
// until the thread ends: the analyses run on the pool's long-lived threads, and a plan costs more
// than the transforms of a chunk).
void frames_into(std::span<const float> mono, std::size_t first, std::size_t count,
                 std::span<float> out);

// Calls body(begin, end) on disjoint ranges covering frames [0, count) on the worker pool.
void over_frame_ranges(std::size_t count,
                       const std::function<void(std::size_t, std::size_t)>& body);

}  // namespace zunt::music::detail
