#pragma once
// The SSH server: start, stop, and the two replies a script sends to a session. The protocol is
// libssh's work; what runs it here is the SSH runtime, a set of threads that live on between
// builtin calls: one listener per started server, polling its socket and a stop descriptor, and
// one thread per accepted connection running libssh's event loop over the connection and a
// wake-up descriptor through which the script thread's replies arrive (connection_link.hpp).
//
// What libssh 0.10 has no setting for is done in our callbacks and loop: only "password" is
// offered, a rejected password is answered after one second, a connection gets at most ten
// authentication attempts and is closed after an hour without traffic, and accepted sockets get
// TCP no-delay. libssh's logging is off, so no secret reaches a log.
//
// Against clients that hold connections without logging in (startups.hpp): a connection must log
// in within two minutes; past ten connections not logged in, new ones are refused at random,
// three in ten at first and all at a hundred; one client address may hold eight of them; and
// the refused passwords of one address are answered in turn, a second apart, however many
// connections it guesses on.
//
// Starting a server stops the one already running, and both starting and stopping wait until
// the old server's threads have ended (five seconds at most), so a server restarted on the same
// port binds, and no connection is still closing when the process exits.

#include <chrono>
#include <cstdint>
#include <string>

namespace zunt::ssh {

// Starts a server with the stored settings: false without settings, with an empty password, or
// when the host key file neither loads nor can be made. The port is bound before this returns;
// one that cannot be bound leaves status 0.
bool ssh_serve();
// Stops the running server: its listener ends and every connection it accepted is sent the
// disconnect message "stopped", after the data and exit statuses queued before the stop, which
// leave as fast as the client takes them (a client that stops reading is cut 3.5 s after the
// stop); returns once their threads have ended, or after five seconds.
// Without a server it only waits for the threads of one stopped before.
void ssh_stop();
// Queues the text and a line feed as channel data for a registered session; nothing for an
// unknown id or an ended connection.
void ssh_serve_send(std::uint64_t id, std::string text);
// Queues an exit status, end-of-file and close for a registered session's channel.
void ssh_serve_exit(std::uint64_t id, std::uint32_t code);

// Waits until every listener and connection thread has ended and joins them; false on time-out.
// For tests.
bool ssh_runtime_wait_idle(std::chrono::milliseconds timeout);

}  // namespace zunt::ssh
