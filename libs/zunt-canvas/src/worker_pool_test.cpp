// The worker pool: ranges cover every index exactly once, within the grain, at any pool size.
#include "zunt/canvas/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace zunt::canvas {
namespace {

TEST(WorkerPool, RangesCoverEachIndexOnceWithinTheGrain) {
    // One thread takes the serial path, three allow the parallel one, and zero asks for the
    // default size, whose value depends on the machine.
    for (std::size_t threads : {1u, 3u, 0u}) {
        set_worker_count(threads);
        if (threads != 0) {
            EXPECT_EQ(worker_count(), threads);
        }
        EXPECT_GE(worker_count(), 1u);
        for (std::size_t n : {0u, 1u, 7u, 1000u}) {
            for (std::size_t grain : {0u, 1u, 32u}) {
                // The counters are atomic because ranges may run on several threads; a plain count
                // could lose a repeated visit.
                std::vector<std::atomic<int>> hits(n);
                std::atomic<bool> too_long{false};
                parallel_ranges(n, grain, [&](std::size_t b, std::size_t e) {
                    if (e - b > std::max<std::size_t>(grain, 1)) too_long = true;
                    for (std::size_t i = b; i < e; ++i) hits[i]++;
                });
                EXPECT_FALSE(too_long);
                for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(hits[i].load(), 1) << i;
            }
        }
    }
    // The pool is shared by the whole process, so the default size is put back for later tests.
    set_worker_count(0);
}

}  // namespace
}  // namespace zunt::canvas
