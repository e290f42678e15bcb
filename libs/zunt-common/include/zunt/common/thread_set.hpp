#pragma once
// The threads of a service (a server's listener and connections) that a stop must be able to wait
// for: each thread is joined once it has ended, so a wait returns only when none is left, its
// thread-local clean-up (libcrypto's per-thread state) over too, and a process that exits after
// the wait never has one of them still at work while the libraries' own exit clean-up runs.
//
// A thread's work, and everything its work holds (a server, a socket), is gone before the thread
// counts as ended; the thread itself is joined by the next spawn or wait, so handles do not pile
// up in a long-running service.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "zunt/common/result.hpp"
#include "zunt/common/thread_start.hpp"

namespace zunt {

class ThreadSet {
  public:
    // Runs `work` on a new thread of that name with a stack of `stack_bytes`; when no thread can
    // be started, `work` is dropped unrun (on the caller's thread) and the reason comes back.
    Result<void> spawn(std::string name, std::size_t stack_bytes,
                       std::move_only_function<void()> work);
    // Waits until every thread has ended and joins them; false when some still run after
    // `timeout` (those that ended are joined all the same).
    bool wait_idle(std::chrono::milliseconds timeout);

  private:
    void finish(std::uint64_t key);
    void join_ended();

    std::mutex join_lock_;  // held while joining, so a wait returns only once the joins are over
    std::mutex lock_;       // taken after join_lock_ where both are held
    std::condition_variable idle_;
    std::uint64_t next_key_ = 0;
    std::unordered_map<std::uint64_t, JoinableThread> running_;
    std::vector<JoinableThread> ended_;  // their work is over; not joined yet
};

}  // namespace zunt
