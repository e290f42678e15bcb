#pragma once
// The bounded queues that network threads fill and the script thread drains: an inbox of
// (sender id, line) entries and a queue of connection events. Both keep the newest entries: a
// full queue drops its oldest entry to take a new one, silently, so a script that stops reading
// bounds the memory of both. The SSH server's inbox uses the same push.
//
// Each queue sits behind its own mutex, taken only for the queue operation itself; no lock is
// held while waiting on the network.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace zunt::net {

inline constexpr std::size_t kInboxCapacity = 4096;
inline constexpr std::size_t kEventCapacity = 256;

struct InboxEntry {
    std::uint64_t id = 0;  // the client that sent the line; 0 for the server of a join
    std::string line;
};

struct Inbox {
    std::mutex lock;
    std::deque<InboxEntry> entries;  // oldest first, at most kInboxCapacity
};

struct EventQueue {
    std::mutex lock;
    std::deque<std::string> entries;  // oldest first, at most kEventCapacity
};

// Appends an entry to an inbox whose lock the caller holds, first dropping the oldest entry when
// the inbox is full.
void inbox_push(Inbox& inbox, std::uint64_t id, std::string line);
// Takes the events lock and appends a text, first dropping the oldest when the queue is full.
void net_push_event(EventQueue& events, std::string text);

// Takes the oldest inbox entry out, under the inbox lock; empty when there is none.
std::optional<InboxEntry> inbox_pop(Inbox& inbox);
// Takes every event out, under the events lock, joined by line feeds (none after the last).
std::string drain_events(EventQueue& events);

}  // namespace zunt::net
