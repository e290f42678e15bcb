/*
 * Hands one reply from the answering side to the waiting one through a shared slot; a close
 * without text reads as an empty string.
 */
#include "zunt/zunttp/reply_channel.hpp"

namespace zunt::zunttp {

void ReplySender::send(std::string text) { finish(std::move(text)); }

void ReplySender::finish(std::optional<std::string> text) {
    // The slot is let go after the first finish, so later calls do nothing.
    if (!slot_) return;
    {
        const std::lock_guard hold(slot_->lock);
        slot_->text = std::move(text);
        slot_->closed = true;
    }
    slot_->ready.notify_all();
    slot_.reset();
}

std::string ReplyReceiver::wait() {
    std::unique_lock hold(slot_->lock);
    slot_->ready.wait(hold, [this] { return slot_->closed; });
    return slot_->text ? std::move(*slot_->text) : std::string();
}

std::pair<ReplySender, ReplyReceiver> reply_channel() {
    auto slot = std::make_shared<detail::ReplySlot>();
    return {ReplySender(slot), ReplyReceiver(slot)};
}

}  // namespace zunt::zunttp
