#pragma once
// Sockets: a small owning layer over the POSIX socket calls for the line network, LAN discovery
// and the encrypted transport. A `Socket` owns one descriptor and closes it when dropped; every
// descriptor is made close-on-exec, so a child started on another thread never inherits a
// connection. Sends never raise SIGPIPE: a broken connection shows as a failed send.
//
// A connection that several threads use (a reader, a writer, a handle kept only to shut it down)
// is shared by duplicating the descriptor (`dup`): each thread owns and closes its own handle, and
// the connection stays open while any handle is open. `shutdown_both` on any handle wakes a
// thread blocked reading through another.
//
// Failures are values: the error text is the system's description of errno, or a short
// lower-case message for failures of name resolution.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zunt::platform {

template <class T>
using NetResult = std::expected<T, std::string>;

class Socket {
  public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { close(); }
    Socket(Socket&& other) noexcept : fd_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void close();

    // A second handle to the same connection (close-on-exec).
    NetResult<Socket> dup() const;
    // Shuts both directions down; readers on any handle see the end of the stream.
    void shutdown_both() const;
    // Shuts the reading side only: readers see the end of the stream, while a reply still goes.
    void shutdown_read() const;

    NetResult<void> set_nonblocking(bool on) const;
    NetResult<void> set_nodelay() const;
    NetResult<void> set_broadcast() const;
    // A receive time-out; a receive that waits longer fails with `WouldBlock`.
    NetResult<void> set_recv_timeout(std::chrono::milliseconds timeout) const;

    // Writes every byte, retrying short writes and interrupted calls.
    NetResult<void> send_all(std::string_view bytes) const;
    // Reads what is there, up to the buffer's size; 0 means the end of the stream.
    NetResult<std::size_t> recv(std::span<char> buffer) const;

    // The port this socket is bound to (after bind or connect).
    NetResult<std::uint16_t> local_port() const;
    // The address this socket is bound to, as numeric text (after bind or connect).
    NetResult<std::string> local_address() const;

  private:
    int fd_ = -1;
};

// The error text of a receive or accept that would have blocked (or timed out).
inline constexpr std::string_view kWouldBlock = "would block";

// A TCP listening socket on every IPv4 interface at `port` (0 lets the system choose), with
// address reuse and a backlog of 128.
NetResult<Socket> tcp_listen(std::uint16_t port);
// Takes one waiting connection; on a non-blocking listener with nothing waiting, empty.
NetResult<std::optional<Socket>> tcp_accept(const Socket& listener);
// Connects to `host` (an IPv4 or IPv6 address, or a name for the resolver) at `port`, trying
// every address the host resolves to in order until one connects.
NetResult<Socket> tcp_connect(const std::string& host, std::uint16_t port);

// A UDP socket bound to every IPv4 interface at `port` (0 lets the system choose). With address
// reuse, several listeners on one machine can share a broadcast port; without it, a port another
// socket holds fails to bind.
NetResult<Socket> udp_bind(std::uint16_t port, bool reuse_address = true);
// A UDP socket "connected" to an IPv4 address: nothing is sent, but the system picks the route,
// so `local_address` then names the interface that would carry traffic there.
NetResult<Socket> udp_connect(const std::string& address, std::uint16_t port);
// Sends one datagram to an IPv4 address.
NetResult<void> udp_send_to(const Socket& socket, const std::string& address, std::uint16_t port,
                            std::string_view bytes);

struct Datagram {
    std::size_t size = 0;  // bytes placed in the buffer
    std::string sender;    // the sender's IPv4 address as numeric text
};
// Receives one datagram into `buffer` (a longer one is cut to the buffer's size).
NetResult<Datagram> udp_recv_from(const Socket& socket, std::span<char> buffer);

}  // namespace zunt::platform
