#pragma once
// The one-shot reply channel between a connection thread and the script thread. The connection
// thread queues a request with the sending end and waits on the receiving end; the script thread
// sends one text. A sending end dropped without a send closes the channel, and the waiting thread
// gets the empty text: that is how a request pushed out of a full inbox, or still queued when the
// server stops, is answered.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace zunt::zunttp {

namespace detail {
struct ReplySlot {
    std::mutex lock;
    std::condition_variable ready;
    std::optional<std::string> text;
    bool closed = false;
};
}  // namespace detail

class ReplySender {
  public:
    explicit ReplySender(std::shared_ptr<detail::ReplySlot> slot) : slot_(std::move(slot)) {}
    ReplySender(ReplySender&&) noexcept = default;
    ReplySender& operator=(ReplySender&& other) noexcept {
        close();
        slot_ = std::move(other.slot_);
        return *this;
    }
    ~ReplySender() { close(); }
    // Hands the text over; a receiver that has gone drops it. The channel is spent afterwards.
    void send(std::string text);

  private:
    void finish(std::optional<std::string> text);
    void close() { finish(std::nullopt); }
    std::shared_ptr<detail::ReplySlot> slot_;
};

class ReplyReceiver {
  public:
    explicit ReplyReceiver(std::shared_ptr<detail::ReplySlot> slot) : slot_(std::move(slot)) {}
    // The text sent, or the empty text once the channel closed without one.
    std::string wait();

  private:
    std::shared_ptr<detail::ReplySlot> slot_;
};

std::pair<ReplySender, ReplyReceiver> reply_channel();

}  // namespace zunt::zunttp
