#pragma once
// The handle through which any thread reaches one SSH connection: the script thread queues
// channel data and exits here, and the connection's own thread, woken through a descriptor in its
// event loop, takes them out and hands them to libssh in the order queued. libssh's session
// object is never touched outside that thread.
//
// The queue is bounded in bytes: a writer waits while it is full, so a client that stops reading
// slows the script instead of filling the memory; the wait ends when the connection ends.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "zunt/common/result.hpp"

namespace zunt::ssh {

// What a builtin asks of a channel.
struct ChannelOrder {
    enum class Kind { Data, Exit };
    Kind kind = Kind::Data;
    std::uint32_t channel = 0;  // the connection's own number for the channel
    std::string bytes;          // Data: what to send
    std::uint32_t code = 0;     // Exit: the exit status sent before end-of-file and close
};

// Bytes queued on one connection past which a writer waits.
inline constexpr std::size_t kOrderQueueBytes = std::size_t{1} << 20;

class ConnectionLink {
  public:
    ConnectionLink();
    ~ConnectionLink();
    ConnectionLink(const ConnectionLink&) = delete;
    ConnectionLink& operator=(const ConnectionLink&) = delete;

    // Queues an order, waiting while the queue is full; fails once the connection has ended.
    Result<void> queue(ChannelOrder order);
    // Asks the connection to end with the disconnect message "stopped"; a connection still in its
    // key exchange (blocked inside libssh) has its socket shut down instead.
    void request_stop();

    // The connection thread's side.
    int wake_fd() const { return wake_fd_; }
    // Empties the wake-up descriptor.
    void clear_wake() const;
    // Takes every queued order out, oldest first.
    std::deque<ChannelOrder> take();
    // Whether no order is queued.
    bool empty();
    bool stop_requested() const { return stop_.load(); }
    // The socket while the key exchange runs, -1 after it.
    void set_handshake_socket(int fd);
    // Marks the connection ended: queued and later orders fail, waiting writers return.
    void end();

  private:
    void wake() const;

    int wake_fd_ = -1;  // an eventfd in the connection's poll set
    std::mutex lock_;
    std::condition_variable room_;  // signalled when the queue shrinks or the connection ends
    std::deque<ChannelOrder> orders_;
    std::size_t queued_bytes_ = 0;
    bool ended_ = false;
    std::atomic<bool> stop_{false};
    int handshake_fd_ = -1;  // under lock_: shut down by a stop during the key exchange
};

}  // namespace zunt::ssh
