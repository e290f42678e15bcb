#pragma once
// The SSH runtime: the threads of listeners and connections, each joined once it has ended, so
// stopping a server can wait until none of its threads is left, and the process never exits
// with one still inside libssh. Made on first use and never destroyed.
//
// A thread's work, and everything its work holds (the server, the connection's link), is gone
// before the thread counts as ended, and its thread-local clean-up (libcrypto's per-thread state)
// is over too before a wait returns (thread_set.hpp).
//
// At exit the client's connection is closed, the running server stopped and every thread joined
// before any library's own clean-up runs: libcrypto frees its locks in an exit handler, and a
// connection still sending its disconnect message would take a freed lock. libcrypto is set up
// before our handler is registered, so its handler, registered first, runs after ours.

#include <cstddef>

#include "zunt/common/thread_set.hpp"

namespace zunt::ssh {

// The stack of a listener or connection thread. A connection's deepest part is libssh's key
// exchange, rekeying and packet handling over libcrypto: the most used was 16 KiB (measured with
// ZUNT_STACK_REPORT over the SSH tests, libssh's and OpenSSH's clients, and the hostile-client
// runs), so 256 KiB leaves a wide margin for other algorithms and library versions.
inline constexpr std::size_t kSshThreadStack = std::size_t{256} << 10;

// The threads of listeners and connections, each joined once it has ended.
using SshRuntime = ThreadSet;

SshRuntime& ssh_runtime();

}  // namespace zunt::ssh
