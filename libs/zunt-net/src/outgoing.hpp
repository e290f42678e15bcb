#pragma once
// An unbounded first-in-first-out queue of texts with one sending end and one receiving end, as
// a writer thread drains it: the receiver waits for the next text and learns when the sending end
// is gone (texts queued before that are still delivered). Dropping the sender closes the queue;
// a queue whose receiver is gone refuses texts silently.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zunt::net {

struct OutgoingQueue {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::string> texts;
    bool sender_gone = false;    // no more texts will come
    bool receiver_gone = false;  // nobody will read what is sent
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
    void send(const std::string& text) const {
        std::lock_guard guard(queue_->lock);
        if (queue_->receiver_gone) return;
        queue_->texts.push_back(text);
        queue_->ready.notify_one();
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
    }
    // The next text; empty once the sender is gone and every text has been taken.
    std::optional<std::string> next() const {
        std::unique_lock guard(queue_->lock);
        queue_->ready.wait(guard, [&] { return !queue_->texts.empty() || queue_->sender_gone; });
        if (queue_->texts.empty()) return std::nullopt;
        std::string text = std::move(queue_->texts.front());
        queue_->texts.pop_front();
        return text;
    }

  private:
    std::shared_ptr<OutgoingQueue> queue_;
};

inline std::pair<OutgoingSender, OutgoingReceiver> outgoing_queue() {
    auto queue = std::make_shared<OutgoingQueue>();
    return {OutgoingSender(queue), OutgoingReceiver(queue)};
}

}  // namespace zunt::net
