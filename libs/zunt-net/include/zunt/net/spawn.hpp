#pragma once
// Detached network threads. A thread's body catches everything: it ends quietly and leaves no
// half-updated state behind (each body updates shared state only in whole steps under a lock).
// A thread that cannot be started is a value: the caller ends the one connection it was for.

#include <cstddef>
#include <string_view>
#include <utility>

#include "zunt/common/thread_start.hpp"

namespace zunt::net {

// The stack of a line network or LAN thread. Their loops read through an 8 KiB buffer and call
// nothing deep: the most any of them used in the tests and the hostile-client runs was 18 KiB
// (measured with ZUNT_STACK_REPORT), so 256 KiB leaves a wide margin. The zunttp server's threads
// pass a larger one.
inline constexpr std::size_t kNetThreadStack = std::size_t{256} << 10;

// Starts `body` on a detached thread named `name` with a stack of `stack_bytes`.
template <class F>
Result<void> spawn(std::string_view name, F&& body, std::size_t stack_bytes = kNetThreadStack) {
    return start_detached(name, stack_bytes, [body = std::forward<F>(body)]() mutable {
        try {
            body();
        } catch (...) {
        }
    });
}

}  // namespace zunt::net
