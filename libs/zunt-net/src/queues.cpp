/*
 * Keeps two bounded queues that drop their oldest entry to admit a new one when full. inbox_push
 * takes no lock, so its caller must already hold inbox.lock; the other functions lock for
 * themselves.
 */
#include "zunt/net/queues.hpp"

#include <utility>

namespace zunt::net {

void inbox_push(Inbox& inbox, std::uint64_t id, std::string line) {
    if (inbox.entries.size() >= kInboxCapacity) inbox.entries.pop_front();
    inbox.entries.push_back(InboxEntry{id, std::move(line)});
}

void net_push_event(EventQueue& events, std::string text) {
    std::lock_guard guard(events.lock);
    if (events.entries.size() >= kEventCapacity) events.entries.pop_front();
    events.entries.push_back(std::move(text));
}

std::optional<InboxEntry> inbox_pop(Inbox& inbox) {
    std::lock_guard guard(inbox.lock);
    if (inbox.entries.empty()) return std::nullopt;
    InboxEntry entry = std::move(inbox.entries.front());
    inbox.entries.pop_front();
    return entry;
}

std::string drain_events(EventQueue& events) {
    // Swapping the entries out keeps the lock short: the text is joined from a private deque while
    // net_push_event can already add more.
    std::deque<std::string> taken;
    {
        std::lock_guard guard(events.lock);
        taken.swap(events.entries);
    }
    std::string out;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        if (i > 0) out += '\n';
        out += taken[i];
    }
    return out;
}

}  // namespace zunt::net
