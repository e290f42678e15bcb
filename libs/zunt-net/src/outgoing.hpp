#pragma once
// A first-in-first-out queue of texts with one sending end and one receiving end, as a writer
// thread drains it: the receiver waits for the next text and learns when the sending end is gone
// (texts queued before that are still delivered). Dropping the sender closes the queue; a queue
// whose receiver is gone refuses texts silently.
//
// The queue holds at most `limit` bytes (each text charged its size and kTextCharge), so a peer
// that stops reading cannot make it grow without bound: the text that would pass the limit
// overflows the queue instead of joining it. An overflowed queue lets its texts go, refuses every
// later one and ends its receiver, and the sender's caller drops the peer. A queue that holds
// nothing takes any text, so one text longer than the limit still goes to a peer that keeps up.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zunt::net {

// What a queued text costs beyond its bytes: the string and the queue's slot for it.
inline constexpr std::size_t kTextCharge = 64;

struct OutgoingQueue {
    explicit OutgoingQueue(std::size_t limit) : limit(limit) {}
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::string> texts;
    const std::size_t limit;     // the most the texts may be charged
    std::size_t held = 0;        // what the queued texts are charged
    bool sender_gone = false;    // no more texts will come
    bool receiver_gone = false;  // nobody will read what is sent
    bool overflowed = false;     // a text passed the limit: the peer is being dropped
};

class OutgoingSender {
  public:
    explicit OutgoingSender(std::shared_ptr<OutgoingQueue> queue) : queue_(std::move(queue)) {}
    OutgoingSender(OutgoingSender&&) = default;
    OutgoingSender& operator=(OutgoingSender&&) = default;
    ~OutgoingSender() {
        if (!queue_) return;
        std::lock_guard guard(queue_->lock);
        queue_->sender_gone = true;
        queue_->ready.notify_all();
    }
    // Queues the text; false once the queue has overflowed (with this text or before), when
    // the caller should drop the peer.
    bool send(const std::string& text) const {
        std::lock_guard guard(queue_->lock);
        if (queue_->overflowed) return false;
        if (queue_->receiver_gone) return true;
        const std::size_t cost = text.size() + kTextCharge;
        if (!queue_->texts.empty() && queue_->held + cost > queue_->limit) {
            queue_->overflowed = true;
            queue_->texts.clear();
            queue_->held = 0;
            queue_->ready.notify_all();
            return false;
        }
        queue_->texts.push_back(text);
        queue_->held += cost;
        queue_->ready.notify_one();
        return true;
    }

  private:
    std::shared_ptr<OutgoingQueue> queue_;
};

class OutgoingReceiver {
  public:
    explicit OutgoingReceiver(std::shared_ptr<OutgoingQueue> queue) : queue_(std::move(queue)) {}
    OutgoingReceiver(OutgoingReceiver&&) = default;
    ~OutgoingReceiver() {
        if (!queue_) return;
        std::lock_guard guard(queue_->lock);
        queue_->receiver_gone = true;
        queue_->texts.clear();
        queue_->held = 0;
    }
    // The next text; empty once the sender is gone and every text has been taken, or once the
    // queue has overflowed.
    std::optional<std::string> next() const {
        std::unique_lock guard(queue_->lock);
        queue_->ready.wait(guard, [&] {
            return !queue_->texts.empty() || queue_->sender_gone || queue_->overflowed;
        });
        if (queue_->texts.empty()) return std::nullopt;
        std::string text = std::move(queue_->texts.front());
        queue_->texts.pop_front();
        queue_->held -= text.size() + kTextCharge;
        return text;
    }

  private:
    std::shared_ptr<OutgoingQueue> queue_;
};

inline std::pair<OutgoingSender, OutgoingReceiver> outgoing_queue(std::size_t limit) {
    auto queue = std::make_shared<OutgoingQueue>(limit);
    return {OutgoingSender(queue), OutgoingReceiver(queue)};
}

}  // namespace zunt::net
