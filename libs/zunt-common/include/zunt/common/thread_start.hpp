#pragma once
// Threads that servers start per connection: a named thread with a stack of a chosen size, whose
// failure to start is a value. A server that cannot get a thread ends that one connection and goes
// on; nothing here throws. The body is destroyed on the caller's thread when no thread started, so
// whatever it owns (a socket, a session) is released at once. A thread counts as started once it
// has made the thread-local data of the libraries loaded at run time ready (thread_locals.hpp):
// the starting thread waits for that, and a thread that could not is ended before its body runs.
//
// The stack given is what the body may use: the static thread-local storage that glibc carves out
// of a thread's stack is added on top, as are the guard pages.

#include <pthread.h>

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "zunt/common/result.hpp"

namespace zunt {

namespace detail {
// Starts `run(arg)` on a new thread named `name`, joinable or detached; its handle, or the reason.
Result<pthread_t> start_raw_thread(std::string_view name, std::size_t stack_bytes, bool joinable,
                                   void (*run)(void*), void* arg);
void join_raw_thread(pthread_t handle);
}  // namespace detail

// A started thread that must be joined before it is destroyed or replaced.
class JoinableThread {
  public:
    JoinableThread() = default;
    explicit JoinableThread(pthread_t handle) : handle_(handle), joinable_(true) {}
    JoinableThread(JoinableThread&& other) noexcept
        : handle_(other.handle_), joinable_(std::exchange(other.joinable_, false)) {}
    JoinableThread& operator=(JoinableThread&& other) noexcept {
        if (this != &other) {
            join();
            handle_ = other.handle_;
            joinable_ = std::exchange(other.joinable_, false);
        }
        return *this;
    }
    ~JoinableThread() { join(); }

    bool joinable() const { return joinable_; }
    void join() {
        if (std::exchange(joinable_, false)) detail::join_raw_thread(handle_);
    }

  private:
    pthread_t handle_ = 0;
    bool joinable_ = false;
};

namespace detail {
template <class F>
Result<pthread_t> start_owned(std::string_view name, std::size_t stack_bytes, bool joinable,
                              F&& body) {
    using Body = std::decay_t<F>;
    std::unique_ptr<Body> owned;
    try {
        owned = std::make_unique<Body>(std::forward<F>(body));
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
    auto started = start_raw_thread(
        name, stack_bytes, joinable,
        [](void* p) noexcept {
            std::unique_ptr<Body> mine(static_cast<Body*>(p));
            (*mine)();
        },
        owned.get());
    if (started) owned.release();  // the thread owns it now
    return started;
}
}  // namespace detail

// Starts `body` on a detached thread.
template <class F>
Result<void> start_detached(std::string_view name, std::size_t stack_bytes, F&& body) {
    auto started = detail::start_owned(name, stack_bytes, false, std::forward<F>(body));
    if (!started) return fail(std::move(started.error()));
    return {};
}

// Starts `body` on a thread that the caller joins.
template <class F>
Result<JoinableThread> start_joinable(std::string_view name, std::size_t stack_bytes, F&& body) {
    auto started = detail::start_owned(name, stack_bytes, true, std::forward<F>(body));
    if (!started) return fail(std::move(started.error()));
    return JoinableThread(*started);
}

// The stack that a thread started with `stack_bytes` is given: four times as much in sanitizer
// builds, whose frames are larger, then the static TLS on top, in whole pages.
std::size_t thread_stack_size(std::size_t stack_bytes);

// Where an injected failure strikes: before the thread is made, as when the system has no thread
// to give, or in the new thread, as when there is no memory for its thread-local data.
enum class InjectedFailure { Start, ThreadLocals };

// Makes the next `count` starts of threads whose name begins with `name_prefix` fail there, so
// tests can show what a server does then. Zero clears it.
void fail_thread_starts_for_tests(std::string name_prefix, int count,
                                  InjectedFailure where = InjectedFailure::Start);

// Says on standard error that a connection was ended for want of a thread.
void log_thread_start_failure(std::string_view what, std::string_view why);

}  // namespace zunt
