#include "runtime/stack_guard.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

#include "zunt/common/big_stack.hpp"

namespace zunt {
namespace {

struct Reached {
    std::size_t depth = 0;
    std::uintptr_t used = 0;  // bytes between the stack's top and the frame that stopped
    std::size_t size = 0;     // of the whole stack
};

// Recurses in frames of about a kilobyte until the guard says the stack is used up.
[[gnu::noinline]] std::size_t recurse(std::size_t depth, std::uintptr_t& where) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (stack_exhausted()) {
        where = stack_position();
        return depth;
    }
    return recurse(depth + 1, where) + static_cast<std::size_t>(frame[0] & 0);
}

// Runs the recursion on a new thread whose stack is `bytes`, as the system gives a main thread
// under a stack size limit.
Reached run_on_stack(std::size_t bytes) {
    return call_with_stack(bytes, [] {
        Reached r;
        pthread_attr_t attr;
        void* addr = nullptr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &addr, &r.size);
            pthread_attr_destroy(&attr);
        }
        std::uintptr_t where = 0;
        r.depth = recurse(0, where);
        r.used = reinterpret_cast<std::uintptr_t>(addr) + r.size - where;
        return r;
    });
}

TEST(StackGuard, StopsWithRoomLeftOnEveryStackSize) {
    // Stacks at and around the sizes where the guard once switched itself off (2 MiB and below),
    // the usual 8 MiB and one past the most a script may use: each stops a recursion with a
    // quarter of the stack, at most 1 MiB, still free, and only there.
    constexpr std::size_t kKiB = 1024;
    for (std::size_t kib : {256u, 1024u, 2048u, 2049u, 2100u, 4096u, 8192u, 81920u}) {
        const Reached r = run_on_stack(kib * kKiB);
        const std::size_t usable = std::min<std::size_t>(r.size, 64 * kKiB * kKiB);
        const std::size_t margin = std::min<std::size_t>(kKiB * kKiB, usable / 4);
        EXPECT_GT(r.depth, 0u) << kib << " KiB";
        // Within a couple of frames of the margin either way (a sanitizer moves the frames).
        EXPECT_GT(r.used + 2 * kKiB, usable - margin) << kib << " KiB";
        EXPECT_LE(r.used, usable - margin + 2 * kKiB) << kib << " KiB";
    }
}

}  // namespace
}  // namespace zunt
