// The worker pool on oneTBB: one task arena whose concurrency is the pool's size.
#include "zunt/canvas/worker_pool.hpp"

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace zunt::canvas {

namespace {

struct Pool {
    std::mutex mutex;  // guards replacing the arena; the work itself runs outside it
    std::shared_ptr<tbb::task_arena> arena;
    std::size_t threads = 0;
};

// Built on the first call, which the language makes safe between threads.
Pool& pool() {
    static Pool p;
    return p;
}

std::size_t default_threads() {
    return static_cast<std::size_t>(std::max(1, tbb::info::default_concurrency()));
}

// Creates the arena on first use. The returned shared pointer keeps an arena alive for a caller
// still working in it after `set_worker_count` has replaced it, and the thread count is read under
// the same lock so that it matches that arena.
std::shared_ptr<tbb::task_arena> current_arena(std::size_t* threads = nullptr) {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    if (!p.arena) {
        p.threads = default_threads();
        p.arena = std::make_shared<tbb::task_arena>(static_cast<int>(p.threads));
    }
    if (threads) *threads = p.threads;
    return p.arena;
}

}  // namespace

std::size_t worker_count() {
    std::size_t n = 1;
    current_arena(&n);
    return n;
}

// Zero restores the default size. Calls already running finish on the arena they hold.
void set_worker_count(std::size_t n) {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    p.threads = n == 0 ? default_threads() : n;
    p.arena = std::make_shared<tbb::task_arena>(static_cast<int>(p.threads));
}

// Returns once every range is done. `body` gets half-open ranges that do not overlap, and may be
// called from several threads at once, in no fixed order.
void parallel_ranges(std::size_t n, std::size_t grain,
                     const std::function<void(std::size_t, std::size_t)>& body) {
    if (n == 0) return;
    grain = std::max<std::size_t>(grain, 1);
    std::size_t threads = 1;
    auto arena = current_arena(&threads);
    if (threads == 1 || n <= grain) {
        // The serial path honours the grain too: with one thread, 70 items and a grain of 32
        // become 0-32, 32-64 and 64-70, in order on the calling thread.
        for (std::size_t b = 0; b < n; b += grain) body(b, std::min(n, b + grain));
        return;
    }
    arena->execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, n, grain),
            [&](const tbb::blocked_range<std::size_t>& r) {
                // The partitioner may hand out up to twice the grain: keep each call within it.
                for (std::size_t b = r.begin(); b < r.end(); b += grain)
                    body(b, std::min(r.end(), b + grain));
            },
            tbb::simple_partitioner());
    });
}

void parallel_for_each_index(std::size_t n, const std::function<void(std::size_t)>& body) {
    parallel_ranges(n, 1, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) body(i);
    });
}

}  // namespace zunt::canvas
