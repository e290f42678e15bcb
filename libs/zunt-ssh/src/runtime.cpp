#include "runtime.hpp"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <cstdlib>
#include <thread>
#include <utility>

#include "zunt/common/thread_name.hpp"
#include "zunt/ssh/ssh_server.hpp"

namespace zunt::ssh {

namespace {

void no_log(int, const char*, const char*, void*) {}

// At exit a running server is stopped and its threads get a moment to end, so none of them is
// still inside libssh when the library's own clean-up runs after the atexit handlers.
void stop_at_exit() {
    ssh_stop();
    ssh_runtime().wait_idle(std::chrono::seconds(2));
}

}  // namespace

void SshRuntime::spawn(std::string name, std::function<void()> work) {
    {
        std::lock_guard guard(lock_);
        ++live_;
    }
    std::thread([this, name = std::move(name), work = std::move(work)] {
        set_thread_name(name);
        work();
        std::lock_guard guard(lock_);
        if (--live_ == 0) idle_.notify_all();
    }).detach();
}

bool SshRuntime::wait_idle(std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    return idle_.wait_for(guard, timeout, [&] { return live_ == 0; });
}

SshRuntime& ssh_runtime() {
    static SshRuntime* runtime = [] {
        ssh_init();
        ssh_set_log_level(SSH_LOG_NOLOG);
        ssh_set_log_callback(no_log);
        std::atexit(stop_at_exit);
        return new SshRuntime;
    }();
    return *runtime;
}

bool ssh_runtime_wait_idle(std::chrono::milliseconds timeout) {
    return ssh_runtime().wait_idle(timeout);
}

}  // namespace zunt::ssh
