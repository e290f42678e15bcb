/*
 * Puts time limits on a socket's reads and writes through the kernel's receive and send timeouts.
 * Two modes exclude each other: a deadline, whose remaining time is set anew before each call, and
 * an idle limit, set once and left on the socket. A call that fails once the deadline has passed
 * reports kTimedOut in place of the socket's error.
 */
#include "zunt/zunttp/socket_stream.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <string>

namespace zunt::zunttp {

namespace {

// The kernel takes whole seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
void set_timeouts(int fd, std::chrono::milliseconds left) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(left.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>(left.count() % 1000 * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

void SocketStream::set_deadline(std::optional<Clock::time_point> deadline) {
    deadline_ = deadline;
    // Timeouts stay on the socket until replaced, so dropping the deadline must clear them.
    if (!deadline_) set_timeouts(socket_.fd(), std::chrono::milliseconds(0));  // 0: no limit
}

void SocketStream::set_idle_limit(std::chrono::milliseconds limit) {
    deadline_.reset();
    // At least 1 ms, because a zero timeout would mean no limit at all.
    set_timeouts(socket_.fd(), std::max(limit, std::chrono::milliseconds(1)));
}

bool SocketStream::arm() {
    if (!deadline_) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now());
    // The cast drops fractions, so less than a whole millisecond left counts as expired.
    if (left.count() <= 0) return false;
    set_timeouts(socket_.fd(), std::max(left, std::chrono::milliseconds(1)));
    return true;
}

Result<std::size_t> SocketStream::read_some(std::span<std::uint8_t> out) {
    if (!arm()) return std::unexpected(std::string(kTimedOut));
    auto n = socket_.recv(std::span(reinterpret_cast<char*>(out.data()), out.size()));
    if (!n) {
        if (deadline_ && Clock::now() >= *deadline_) return std::unexpected(std::string(kTimedOut));
        return std::unexpected(std::move(n.error()));
    }
    return *n;
}

Result<void> SocketStream::write_all(std::span<const std::uint8_t> bytes) {
    if (!arm()) return std::unexpected(std::string(kTimedOut));
    auto r = socket_.send_all(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!r) {
        if (deadline_ && Clock::now() >= *deadline_) return std::unexpected(std::string(kTimedOut));
        return std::unexpected(std::move(r.error()));
    }
    return {};
}

}  // namespace zunt::zunttp
