#include "runtime/stack_guard.hpp"

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace zunt {
namespace {

// Room kept free below the limit: builtins, message formatting and value release run there.
constexpr std::size_t kMargin = 1024 * 1024;

std::uintptr_t compute_limit() noexcept {
    pthread_attr_t attr;
    void* addr = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 1;
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    if (!addr || size <= 2 * kMargin) return 1;
    // The stack grows down from addr + size toward addr.
    return reinterpret_cast<std::uintptr_t>(addr) + kMargin;
}

}  // namespace

constinit thread_local std::uintptr_t stack_limit = 0;

bool stack_exhausted_slow() noexcept {
    stack_limit = compute_limit();
    return stack_position() < stack_limit;
}

}  // namespace zunt
