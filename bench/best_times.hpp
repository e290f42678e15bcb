#pragma once
// Side-by-side timing of our code and a peer library's in one process: batches of calls taken in
// turn, so that both see the same load on a shared machine.

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

namespace zunt::bench {

// Best times of one call of each, in seconds: batches of calls taken in turn, ours then the
// peer's, for `seconds` in all; the best batch's mean of each.
inline std::pair<double, double> best_times(const std::function<void()>& ours,
                                            const std::function<void()>& peer, double seconds) {
    using clock = std::chrono::steady_clock;
    const auto batch = [](const std::function<void()>& call) {
        int n = 0;
        const auto t0 = clock::now();
        do {
            call();
            ++n;
        } while (clock::now() - t0 < std::chrono::milliseconds(20));
        return std::chrono::duration<double>(clock::now() - t0).count() / n;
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
