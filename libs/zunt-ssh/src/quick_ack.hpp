#pragma once
// Acknowledging what a peer sent at once. Linux holds the acknowledgement of received data that
// needs no answer for up to 40 ms, hoping to send it with the answer; a peer that keeps Nagle's
// algorithm on holds its next small packet until that acknowledgement comes. Where such a peer
// speaks twice in a row (OpenSSH's client sends its key exchange init right after its algorithm
// list), the pair costs the whole 40 ms. The kernel drops the setting again on its own, so it is
// set after every read.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace zunt::ssh {

// Sends the acknowledgement of everything read from `fd` now. A failure (not a TCP socket)
// changes nothing.
inline void ack_at_once(int fd) {
    const int on = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

}  // namespace zunt::ssh
