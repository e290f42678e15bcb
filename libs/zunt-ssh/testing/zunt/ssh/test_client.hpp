#pragma once
// Test helper: a libssh client on 127.0.0.1 that logs in with a password, opens one session
// channel and sends data, exec and pty requests; plus the waits the server tests share (they poll
// a condition, never sleep a fixed time).

#include <libssh/libssh.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/net/socket.hpp"

namespace zunt::ssh::testing {

// A port nothing listens on right now.
inline std::uint16_t free_port() {
    auto probe = platform::tcp_listen(0);
    return probe ? *probe->local_port() : 0;
}

// Polls `done` every 2 ms for at most five seconds.
inline bool wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 2500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Whether OpenSSH's client and sshpass are installed; tests that run them skip without.
inline bool openssh_client_available() {
    return std::system("command -v sshpass >/dev/null && command -v ssh >/dev/null") == 0;
}

// The shell command that runs `command` with OpenSSH's client as "demo" (password "secret") on
// 127.0.0.1 at `port`, trusting the host key it meets: the output goes to the file `out`, the
// client's messages to `err`; `options` come first (such as "-vv").
inline std::string openssh_command(std::uint16_t port, const std::string& command,
                                   const std::string& out, const std::string& err = "/dev/null",
                                   const std::string& options = "") {
    return "sshpass -p secret ssh " + options + " -p " + std::to_string(port) +
           " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"
           " -o PubkeyAuthentication=no demo@127.0.0.1 " +
           command + " </dev/null >'" + out + "' 2>'" + err + "'";
}

class Client {
  public:
    Client() : session_(ssh_new()) {}
    ~Client() {
        if (channel_ != nullptr) ssh_channel_free(channel_);
        ssh_disconnect(session_);
        ssh_free(session_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Connects and tries the password; the result of the password step (SSH_AUTH_SUCCESS on
    // success), or SSH_ERROR when the connection failed.
    int login(std::uint16_t port, const std::string& user, const std::string& password) {
        unsigned int p = port;
        long timeout = 5;
        ssh_options_set(session_, SSH_OPTIONS_HOST, "127.0.0.1");
        ssh_options_set(session_, SSH_OPTIONS_PORT, &p);
        ssh_options_set(session_, SSH_OPTIONS_USER, user.c_str());
        ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &timeout);
        ssh_options_set(session_, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
        if (ssh_connect(session_) != SSH_OK) return SSH_ERROR;
        return ssh_userauth_password(session_, nullptr, password.c_str());
    }
    // One more password attempt on the connection made by `login`.
    int password(const std::string& password) {
        return ssh_userauth_password(session_, nullptr, password.c_str());
    }
    // The methods the server lists after a "none" attempt.
    int methods() {
        ssh_userauth_none(session_, nullptr);
        return ssh_userauth_list(session_, nullptr);
    }
    bool open_session() {
        channel_ = ssh_channel_new(session_);
        return channel_ != nullptr && ssh_channel_open_session(channel_) == SSH_OK;
    }
    bool exec(const std::string& command) {
        return ssh_channel_request_exec(channel_, command.c_str()) == SSH_OK;
    }
    bool pty() { return ssh_channel_request_pty(channel_) == SSH_OK; }
    bool send(const std::string& bytes) {
        return ssh_channel_write(channel_, bytes.data(), static_cast<std::uint32_t>(bytes.size())) ==
               static_cast<int>(bytes.size());
    }
    // Writes out what libssh still holds of earlier sends (it sends only as far as the socket
    // takes at once); true when all went.
    bool flush() { return ssh_blocking_flush(session_, 5000) == SSH_OK; }
    // Reads until `want` bytes arrived, the channel ends, or five seconds pass.
    std::string read(std::size_t want) {
        std::string got;
        char buf[4096];
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (got.size() < want && std::chrono::steady_clock::now() < until) {
            const int n = ssh_channel_read_timeout(channel_, buf, sizeof buf, 0, 100);
            if (n < 0) break;
            if (n == 0 && ssh_channel_is_eof(channel_)) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    // The exit status the server sent, waiting for it; -1 without one.
    int exit_status() { return ssh_channel_get_exit_status(channel_); }
    bool eof() { return ssh_channel_is_eof(channel_) != 0; }
    // Reads until the server ends the connection; libssh's error text, which quotes the server's
    // disconnect message.
    std::string wait_disconnect() {
        char buf[256];
        std::string seen;
        wait_for([&] {
            seen = ssh_get_error(session_);
            if (seen.find("SSH_MSG_DISCONNECT") != std::string::npos) return true;
            if (ssh_is_connected(session_) == 0) return true;
            ssh_channel_read_timeout(channel_, buf, sizeof buf, 0, 10);
            return false;
        });
        return seen;
    }

  private:
    ssh_session session_;
    ssh_channel channel_ = nullptr;
};

}  // namespace zunt::ssh::testing
