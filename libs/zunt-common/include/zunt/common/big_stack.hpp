#pragma once
// Work whose recursion depth is bounded by a count (the parser's nesting limit) rather than by the
// stack it happens to run on: it runs on a thread of its own with a stack sized for that bound,
// whatever the caller's stack has left and however large the build's frames are (the sanitizers
// make them several times larger). The caller waits; the thread only borrows its time.

#include <cstddef>
#include <exception>
#include <optional>
#include <utility>

namespace zunt {

// Runs `body(arg)` on a new thread with a stack of `bytes` and waits for it to end. When no thread
// can be started, runs it on the caller's stack instead.
void run_with_stack(std::size_t bytes, void (*body)(void*), void* arg);

// `fn()` run as above; its result, or its exception, comes back to the caller.
template <typename F>
auto call_with_stack(std::size_t bytes, F&& fn) -> decltype(fn()) {
    using R = decltype(fn());
    struct Call {
        F& fn;
        std::optional<R> result;
        std::exception_ptr error;
    } call{fn, std::nullopt, nullptr};
    run_with_stack(
        bytes,
        [](void* p) {
            auto* c = static_cast<Call*>(p);
            try {
                c->result.emplace(c->fn());
            } catch (...) {
                c->error = std::current_exception();
            }
        },
        &call);
    if (call.error) std::rethrow_exception(call.error);
    return std::move(*call.result);
}

}  // namespace zunt
