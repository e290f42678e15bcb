#pragma once
// Side-by-side timing of our code and a peer library's in one process: batches of calls taken in
// turn, so that both see the same load on a shared machine, each timed in this thread's processor
// time, which other programs on the machine do not add to.

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

#include "cpu_time.hpp"

namespace zunt::bench {

// Best processor times of one call of each, in seconds: batches of calls taken in turn, ours
// then the peer's, for `seconds` of wall time in all; the best batch's mean of each.
inline std::pair<double, double> best_times(const std::function<void()>& ours,
                                            const std::function<void()>& peer, double seconds) {
    using clock = std::chrono::steady_clock;
    const auto batch = [](const std::function<void()>& call) {
        int n = 0;
        const double t0 = thread_cpu_seconds();
        do {
            call();
            ++n;
        } while (thread_cpu_seconds() - t0 < 0.02);
        return (thread_cpu_seconds() - t0) / n;
    };
    ours(), peer();  // warm the caches and the page tables
    double best_ours = 1e30, best_peer = 1e30;
    const auto end = clock::now() + std::chrono::duration<double>(seconds);
    do {
        best_ours = std::min(best_ours, batch(ours));
        best_peer = std::min(best_peer, batch(peer));
    } while (clock::now() < end);
    return {best_ours, best_peer};
}

}  // namespace zunt::bench
