#pragma once
// Detached network threads. A thread's body catches everything: it ends quietly and leaves no
// half-updated state behind (each body updates shared state only in whole steps under a lock).

#include <system_error>
#include <thread>
#include <utility>

namespace zunt::net {

// Starts `body` on a detached thread; false when no thread could be started.
template <class F>
bool spawn(F&& body) {
    try {
        std::thread([body = std::forward<F>(body)]() mutable {
            try {
                body();
            } catch (...) {
            }
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace zunt::net
