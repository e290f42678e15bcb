#pragma once
// A first-in-first-out queue of texts with one sending end and one receiving end, as a writer
// thread drains it: the receiver waits for the next texts and learns when the sending end is gone
// (texts queued before that are still delivered). Dropping the sender closes the queue; a queue
// whose receiver is gone refuses texts silently.
//
// Sending never waits. The queue's `limit` (each text charged its size and kTextCharge) is where
// a peer that has stopped reading is told from one that is only behind the script: a text that
// would take the queue past the limit still joins it while the writer keeps moving bytes, so a
// peer that reads gets every text however fast the script sends. Only when the writer has held
// unwritten texts for the stall time without the connection taking a byte does such a text
// overflow the queue: the queue lets its texts go, refuses every later one and ends its
// receiver, and the sender's caller drops the peer. A writer waiting for texts is never stalled,
// so a burst after a quiet spell starts its clock afresh; a join's writer counts as writing from
// the start, so a connection that takes that long to open is a stall as well.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zunt::net {

// What a queued text costs beyond its bytes: the string and the queue's slot for it.
inline constexpr std::size_t kTextCharge = 64;
// The most bytes of texts a writer takes out at once (at least one text, however long).
inline constexpr std::size_t kTakeBytes = 64 * 1024;

using OutgoingClock = std::chrono::steady_clock;

struct OutgoingQueue {
    OutgoingQueue(std::size_t limit, OutgoingClock::duration stall_time)
        : limit(limit),
          stall_time(stall_time),
          moved_at(OutgoingClock::now().time_since_epoch().count()) {}
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::string> texts;
    const std::size_t limit;                   // past this, a stalled writer drops the peer
    const OutgoingClock::duration stall_time;  // how long a writing writer may move nothing
    std::size_t held = 0;                      // what the queued texts are charged
    bool sender_gone = false;                  // no more texts will come
    bool receiver_gone = false;                // nobody will read what is sent
    bool overflowed = false;  // the queue passed its limit while stalled: the peer is dropped
    bool writing = true;      // the writer holds texts (or is connecting), not waiting for some
    // When the writer last took texts out or its connection took bytes; written without the lock.
    std::atomic<OutgoingClock::rep> moved_at;

    // Whether the writer has been writing without moving a byte for the stall time. The caller
    // holds the lock.
    bool stalled() const {
        if (!writing) return false;
        const OutgoingClock::duration since(OutgoingClock::now().time_since_epoch().count() -
                                            moved_at.load(std::memory_order_relaxed));
        return since >= stall_time;
    }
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
        if (!queue_->texts.empty() && queue_->held + cost > queue_->limit && queue_->stalled()) {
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
    // Replaces `texts` with the next queued texts, oldest first: as many as fit in kTakeBytes,
    // at least one. False once the sender is gone and every text has been taken, or once the
    // queue has overflowed.
    bool take(std::vector<std::string>& texts) const {
        texts.clear();
        std::unique_lock guard(queue_->lock);
        queue_->writing = false;
        queue_->ready.wait(guard, [&] {
            return !queue_->texts.empty() || queue_->sender_gone || queue_->overflowed;
        });
        if (queue_->texts.empty() || queue_->overflowed) return false;
        std::size_t bytes = 0;
        while (!queue_->texts.empty() &&
               (texts.empty() || bytes + queue_->texts.front().size() <= kTakeBytes)) {
            bytes += queue_->texts.front().size();
            queue_->held -= queue_->texts.front().size() + kTextCharge;
            texts.push_back(std::move(queue_->texts.front()));
            queue_->texts.pop_front();
        }
        queue_->writing = true;
        moved();
        return true;
    }
    // Tells the queue that the connection took bytes.
    void moved() const {
        queue_->moved_at.store(OutgoingClock::now().time_since_epoch().count(),
                               std::memory_order_relaxed);
    }

  private:
    std::shared_ptr<OutgoingQueue> queue_;
};

inline std::pair<OutgoingSender, OutgoingReceiver> outgoing_queue(
    std::size_t limit, OutgoingClock::duration stall_time) {
    auto queue = std::make_shared<OutgoingQueue>(limit, stall_time);
    return {OutgoingSender(queue), OutgoingReceiver(queue)};
}

}  // namespace zunt::net
