#include "runtime.hpp"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "zunt/ssh/ssh_client.hpp"
#include "zunt/ssh/ssh_server.hpp"

namespace zunt::ssh {

namespace {

void no_log(int, const char*, const char*, void*) {}

// Closes the client's connection (its server is told goodbye, and a connection to our own
// server ends at once instead of waiting for the socket to close) and stops the running server,
// which joins every thread (ssh_stop waits for them within its bound). A thread that outlived
// that wait would meet the clean-up that follows, so the process then ends here, with the status
// it was given, skipping it.
void stop_at_exit(int status, void*) {
    ssh_client_close();
    ssh_stop();
    if (ssh_runtime().wait_idle(std::chrono::milliseconds(0))) return;
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace

SshRuntime& ssh_runtime() {
    static SshRuntime* runtime = [] {
        ssh_init();
        ssh_set_log_level(SSH_LOG_NOLOG);
        ssh_set_log_callback(no_log);
        // libcrypto registers its exit handler when it is first set up, which would otherwise be
        // in a connection thread after ours, and handlers run in the reverse order.
        OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
        on_exit(stop_at_exit, nullptr);
        return new SshRuntime;
    }();
    return *runtime;
}

bool ssh_runtime_wait_idle(std::chrono::milliseconds timeout) {
    return ssh_runtime().wait_idle(timeout);
}

}  // namespace zunt::ssh
