#pragma once
// Public interface: the data-parallel worker pool that the render bands, the post-processing
// passes and the other row kernels share.
//
// Work is split into index ranges whose results never overlap (each range writes only its own
// rows), so the outcome does not depend on the pool's size or scheduling; callers wait for all
// ranges before they go on. The pool is oneTBB's scheduler confined to an arena of a chosen size.

#include <cstddef>
#include <functional>

namespace zunt::canvas {

// Number of threads the pool runs work on (the caller's thread included); at least 1.
std::size_t worker_count();

// Sets the pool's size; 0 returns to the default (one per hardware thread). Tests use it to
// compare banded results with a single band.
void set_worker_count(std::size_t n);

// Calls `body(begin, end)` on disjoint ranges covering [0, n), each at most `grain` long (grain 0
// counts as 1), on the pool's threads; returns when every range is done.
void parallel_ranges(std::size_t n, std::size_t grain,
                     const std::function<void(std::size_t, std::size_t)>& body);

// `parallel_ranges` with one call per index.
void parallel_for_each_index(std::size_t n, const std::function<void(std::size_t)>& body);

}  // namespace zunt::canvas
