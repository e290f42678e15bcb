#pragma once
// The SSH runtime: the threads of listeners and connections, detached and counted, so a test can
// wait for all of them to end. Made on first use and never destroyed: a thread may still run
// while the process exits.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace zunt::ssh {

class SshRuntime {
  public:
    // Runs `work` on a new thread of that name.
    void spawn(std::string name, std::function<void()> work);
    bool wait_idle(std::chrono::milliseconds timeout);

  private:
    std::mutex lock_;
    std::condition_variable idle_;
    std::size_t live_ = 0;
};

SshRuntime& ssh_runtime();

}  // namespace zunt::ssh
