#pragma once
// The SSH client that scripts use: one connection at a time, kept in a process-wide slot between
// builtin calls, logged in with a password, running one command per session channel. The
// protocol is libssh's work, driven on the calling thread in blocking mode: the script waits for
// each call anyway, and between calls the connection has nothing to do that cannot wait for the
// next one (the server's packets queue up in the socket).
//
// The server's host key is checked against the trust file (known_hosts.hpp) after the key
// exchange and before the password is sent; the host key algorithms offered put the types
// recorded for the server first, so a server that has a recorded key is asked for that one.
// There is no time limit on connecting or on a command: commands may run long. What a server may
// send before its identification line is bounded as OpenSSH bounds it: 1,024 lines of at most
// 8,192 bytes, read by us before libssh takes the socket.

#include <cstddef>
#include <cstdint>
#include <string>

#include "zunt/ssh/known_hosts.hpp"

namespace zunt::ssh {

// What `ssh_client_connect` answers.
enum ConnectResult : int {
    kConnected = 1,
    kLoginRefused = 0,    // the server refused the password, or ended before it answered
    kConnectFailed = -1,  // name, TCP, handshake or transport failure
    kHostKeyRefused = -2,
};

// Connects, checks the host key against the trust file at `known_hosts`, and logs in. On
// success the connection replaces the slot's (the old one is closed) with exit code -1; on any
// failure the slot is left as it was.
int ssh_client_connect(const std::string& host, std::uint16_t port, const std::string& user,
                       const std::string& password,
                       const std::string& known_hosts = std::string(kKnownHostsPath));

// The most output a command may send; more gives the empty text and exit code -1 (a script
// that runs "cat /dev/zero" gets a failure, not a process out of memory).
inline constexpr std::size_t kMaxCommandOutput = std::size_t{512} << 20;

// Runs a command on a new session channel and waits for the channel to close: what the
// command wrote to its standard output as lossy UTF-8 (standard error is dropped). Its exit
// status becomes the slot's exit code; -1 when it ended by a signal, did not start, the server
// refused it, or it sent more than `max_output` bytes (the channel is then closed). The empty
// text without a connection; a command with a zero byte is not run.
std::string ssh_client_exec(const std::string& command,
                            std::size_t max_output = kMaxCommandOutput);

// 2 while the slot holds a connection (also one the server has dropped), else 0.
int ssh_client_status();
// The last command's exit status; -1 before one reported it or without a connection.
std::int64_t ssh_client_exit_code();
// Sends the disconnect message (by application, empty description) and empties the slot.
void ssh_client_close();

}  // namespace zunt::ssh
