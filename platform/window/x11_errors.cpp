// The counting X error handler.
#include "platform/window/x11_errors.hpp"

#include <atomic>
#include <mutex>

namespace zunt::platform::x11 {

namespace {

// Keeps one process-wide tally of X protocol errors, which ErrorTrap compares before and after its
// requests.
std::atomic<unsigned long> g_errors{0};

int count_error(Display*, ErrorEvent*) {
    // Relaxed order is enough, since the total guards no other data.
    g_errors.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

}  // namespace

void install_error_handler(const Api& api) {
    static std::once_flag once;
    std::call_once(once, [&] { api.set_error_handler(count_error); });
}

unsigned long error_count() {
    return g_errors.load(std::memory_order_relaxed);
}

}  // namespace zunt::platform::x11
