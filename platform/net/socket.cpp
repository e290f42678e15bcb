/*
 * Creates, configures and uses sockets, turning each failed system call into a text for the
 * caller. The functions that open a descriptor put it into a `Socket` at once, so an early return
 * closes it. Options that affect binding are set before the bind, and listening comes after it. A
 * would-block result gets one fixed text, which callers can compare, while other errors get the
 * system's description. Sending and receiving on a stream go through the methods of `Socket`;
 * datagrams go through the free functions at the end.
 */
#include "platform/net/socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace zunt::platform {
namespace {

// A receive that runs into its time-out also ends with EAGAIN, so time-outs and empty non-blocking
// reads share the one text.
std::unexpected<std::string> os_fail(int err) {
    if (err == EAGAIN || err == EWOULDBLOCK) return std::unexpected(std::string(kWouldBlock));
    return std::unexpected(std::string(std::strerror(err)));
}

// Call this directly after the failing call, before anything else can change errno. In a return
// statement the text is built before local sockets are destroyed, so their closing cannot alter
// it.
std::unexpected<std::string> os_fail() { return os_fail(errno); }

NetResult<void> set_int_option(int fd, int level, int name, int value) {
    if (::setsockopt(fd, level, name, &value, sizeof value) != 0) return os_fail();
    return {};
}

NetResult<sockaddr_in> ipv4_address(const std::string& address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // `inet_pton` takes dotted numeric text only, so names and IPv6 addresses fail here. For
    // malformed text it returns 0 without setting errno, hence a message of our own.
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
        return std::unexpected("invalid ipv4 address: " + address);
    return sa;
}

NetResult<sockaddr_in> local_name(int fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return os_fail();
    return sa;
}

// A socket bound to 0.0.0.0:port, with address reuse when asked.
NetResult<Socket> bound_any(int type, std::uint16_t port, bool reuse_address = true) {
    Socket s(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    if (!s.valid()) return os_fail();
    // The option has to be set before the bind, which is the call that checks it.
    if (auto r = reuse_address ? set_int_option(s.fd(), SOL_SOCKET, SO_REUSEADDR, 1)
                               : NetResult<void>();
        !r)
        return std::unexpected(r.error());
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return os_fail();
    return s;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this check, assigning a socket to itself would close its own descriptor and leave it
    // empty.
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

// Ownership passes to the caller, and the -1 left behind makes the destructor do nothing.
int Socket::release() { return std::exchange(fd_, -1); }

void Socket::close() {
    // Clearing the field makes a second close harmless. Otherwise it could hit an unrelated
    // descriptor that has since been given the same number.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

NetResult<Socket> Socket::dup() const {
    // The 0 is the lowest number the copy may get. The flag is set in the same call, leaving no
    // gap in which another thread's child could inherit the copy.
    int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return os_fail();
    return Socket(copy);
}

void Socket::shutdown_both() const { ::shutdown(fd_, SHUT_RDWR); }

void Socket::shutdown_read() const { ::shutdown(fd_, SHUT_RD); }

NetResult<void> Socket::set_nonblocking(bool on) const {
    // The current flags are read first so that only O_NONBLOCK changes.
    int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0) return os_fail();
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (::fcntl(fd_, F_SETFL, flags) != 0) return os_fail();
    return {};
}

NetResult<void> Socket::set_nodelay() const {
    return set_int_option(fd_, IPPROTO_TCP, TCP_NODELAY, 1);
}

NetResult<void> Socket::set_broadcast() const {
    return set_int_option(fd_, SOL_SOCKET, SO_BROADCAST, 1);
}

NetResult<void> Socket::set_recv_timeout(std::chrono::milliseconds timeout) const {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    // The remainder is in milliseconds and the field in microseconds: 1500 ms becomes 1 s and
    // 500000 us. A time-out of 0 means waiting without limit.
    tv.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return os_fail();
    return {};
}

NetResult<void> Socket::send_all(std::string_view bytes) const {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Some of the bytes may already have gone out by now, and the error does not say how
            // many.
            return os_fail();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

NetResult<std::size_t> Socket::recv(std::span<char> buffer) const {
    for (;;) {
        ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        // 0 is passed on as a success, so callers must test for the end of the stream themselves.
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return os_fail();
    }
}

NetResult<std::uint16_t> Socket::local_port() const {
    auto sa = local_name(fd_);
    if (!sa) return std::unexpected(sa.error());
    // The port is stored in network byte order, so it is converted before it is returned.
    return ntohs(sa->sin_port);
}

NetResult<std::string> Socket::local_address() const {
    auto sa = local_name(fd_);
    if (!sa) return std::unexpected(sa.error());
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &sa->sin_addr, text, sizeof text);
    return std::string(text);
}

NetResult<Socket> tcp_listen(std::uint16_t port) {
    auto s = bound_any(SOCK_STREAM, port);
    if (!s) return s;
    if (::listen(s->fd(), 128) != 0) return os_fail();
    return s;
}

NetResult<std::optional<Socket>> tcp_accept(const Socket& listener) {
    for (;;) {
        int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) return std::optional<Socket>(Socket(fd));
        if (errno == EINTR) continue;
        // Nothing waiting is an ordinary answer here: an empty optional, not the would-block error
        // that `os_fail` would give.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<Socket>();
        return os_fail();
    }
}

NetResult<Socket> tcp_connect(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    // Both IPv4 and IPv6 results are wanted, so each socket below takes its family from the result
    // it tries.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // `getaddrinfo` returns its own error codes, which need `gai_strerror` rather than the errno
    // text.
    if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
        return std::unexpected(std::string(::gai_strerror(rc)));
    std::string last = "host resolved to no address";
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        // The socket belongs to one round of the loop, so a failed attempt is closed before the
        // next address is tried.
        Socket s(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
        if (!s.valid()) {
            last = std::strerror(errno);
            continue;
        }
        int rc;
        do rc = ::connect(s.fd(), a->ai_addr, a->ai_addrlen);
        while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            ::freeaddrinfo(found);
            return s;
        }
        // Each failure replaces the one before, so when no address connects the caller sees the
        // error of the last one tried.
        last = std::strerror(errno);
    }
    ::freeaddrinfo(found);
    return std::unexpected(last);
}

NetResult<Socket> udp_bind(std::uint16_t port, bool reuse_address) {
    return bound_any(SOCK_DGRAM, port, reuse_address);
}

NetResult<Socket> udp_connect(const std::string& address, std::uint16_t port) {
    auto sa = ipv4_address(address, port);
    if (!sa) return std::unexpected(sa.error());
    Socket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!s.valid()) return os_fail();
    if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&*sa), sizeof *sa) != 0)
        return os_fail();
    return s;
}

NetResult<void> udp_send_to(const Socket& socket, const std::string& address, std::uint16_t port,
                            std::string_view bytes) {
    auto sa = ipv4_address(address, port);
    if (!sa) return std::unexpected(sa.error());
    // A datagram is sent whole or not at all, so there is no loop over short writes as in
    // `send_all`.
    ssize_t n = ::sendto(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&*sa), sizeof *sa);
    if (n < 0) return os_fail();
    return {};
}

NetResult<Datagram> udp_recv_from(const Socket& socket, std::span<char> buffer) {
    for (;;) {
        sockaddr_in sa{};
        // The call overwrites the length with the size of the sender's address, so each attempt
        // starts with a fresh one.
        socklen_t len = sizeof sa;
        ssize_t n = ::recvfrom(socket.fd(), buffer.data(), buffer.size(), 0,
                               reinterpret_cast<sockaddr*>(&sa), &len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_fail();
        }
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
        // A size of 0 is an empty datagram, not the end of a stream.
        return Datagram{static_cast<std::size_t>(n), std::string(text)};
    }
}

}  // namespace zunt::platform
