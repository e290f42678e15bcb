#include "runtime/stack_guard.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zunt {
namespace {

// Room kept free below the limit: builtins, message formatting and value release run there. On a
// stack under four times as large, a quarter of it: the guard holds on whatever stack the system
// gives (a stack size limit of 1 or 2 MiB included), at the price of a shallower recursion.
constexpr std::size_t kMargin = 1024 * 1024;
// The most of a stack the guard lets a script use. Without a stack size limit the main thread's
// stack reaches down to the next mapping, terabytes away: a runaway recursion would take all
// memory before it got there.
constexpr std::size_t kLargest = std::size_t{64} << 20;

std::uintptr_t compute_limit() noexcept {
    pthread_attr_t attr;
    void* addr = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 1;
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    if (!addr || size == 0) return 1;
    // The stack grows down from its top, addr + size, toward addr.
    const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(addr) + size;
    size = std::min(size, kLargest);
    return top - size + std::min(kMargin, size / 4);
}

}  // namespace

constinit thread_local std::uintptr_t stack_limit = 0;

bool stack_exhausted_slow() noexcept {
    stack_limit = compute_limit();
    return stack_position() < stack_limit;
}

}  // namespace zunt
