#pragma once
// The SSH runtime: the threads of listeners and connections, each joined once it has ended, so
// stopping a server can wait until none of its threads is left, and the process never exits
// with one still inside libssh. Made on first use and never destroyed.
//
// A thread's work, and everything its work holds (the server, the connection's link), is gone
// before the thread counts as ended; the thread itself is joined by the next spawn or wait, so
// its thread-local clean-up (libcrypto's per-thread state) is over too before a wait returns.
//
// At exit the client's connection is closed, the running server stopped and every thread joined
// before any library's own clean-up runs: libcrypto frees its locks in an exit handler, and a
// connection still sending its disconnect message would take a freed lock. libcrypto is set up
// before our handler is registered, so its handler, registered first, runs after ours.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "zunt/common/thread_start.hpp"

namespace zunt::ssh {

// The stack of a listener or connection thread. A connection's deepest part is libssh's key
// exchange, rekeying and packet handling over libcrypto: the most used was 16 KiB (measured with
// ZUNT_STACK_REPORT over the SSH tests, libssh's and OpenSSH's clients, and the hostile-client
// runs), so 256 KiB leaves a wide margin for other algorithms and library versions.
inline constexpr std::size_t kSshThreadStack = std::size_t{256} << 10;

class SshRuntime {
  public:
    // Runs `work` on a new thread of that name with a stack of `stack_bytes`; when no thread can
    // be started, `work` is dropped unrun (on the caller's thread) and the reason comes back.
    Result<void> spawn(std::string name, std::size_t stack_bytes, std::function<void()> work);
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

SshRuntime& ssh_runtime();

}  // namespace zunt::ssh
