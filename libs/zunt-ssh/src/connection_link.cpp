#include "zunt/ssh/connection_link.hpp"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace zunt::ssh {

ConnectionLink::ConnectionLink() : wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (wake_fd_ < 0) throw std::runtime_error("ssh connection: no eventfd");
}

ConnectionLink::~ConnectionLink() { ::close(wake_fd_); }

void ConnectionLink::wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void ConnectionLink::clear_wake() const {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &count, sizeof count);
}

Result<void> ConnectionLink::queue(ChannelOrder order) {
    {
        std::unique_lock guard(lock_);
        room_.wait(guard, [&] { return ended_ || queued_bytes_ < kOrderQueueBytes; });
        if (ended_) return std::unexpected("connection ended");
        queued_bytes_ += order.bytes.size();
        orders_.push_back(std::move(order));
    }
    wake();
    return {};
}

void ConnectionLink::request_stop() {
    stop_.store(true);
    wake();
    std::lock_guard guard(lock_);
    if (handshake_fd_ >= 0) ::shutdown(handshake_fd_, SHUT_RDWR);
}

void ConnectionLink::set_handshake_socket(int fd) {
    std::lock_guard guard(lock_);
    handshake_fd_ = fd;
    if (fd >= 0 && stop_.load()) ::shutdown(fd, SHUT_RDWR);
}

std::deque<ChannelOrder> ConnectionLink::take() {
    std::deque<ChannelOrder> taken;
    {
        std::lock_guard guard(lock_);
        taken.swap(orders_);
        queued_bytes_ = 0;
    }
    room_.notify_all();
    return taken;
}

bool ConnectionLink::empty() {
    std::lock_guard guard(lock_);
    return orders_.empty();
}

void ConnectionLink::end() {
    {
        std::lock_guard guard(lock_);
        ended_ = true;
        orders_.clear();
        queued_bytes_ = 0;
    }
    room_.notify_all();
}

}  // namespace zunt::ssh
