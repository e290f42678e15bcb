// The bounded queues: capacity drops the oldest entry, pops and drains come out oldest first.
#include "zunt/net/queues.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zunt::net {
namespace {

TEST(Queues, AFullInboxDropsItsOldestLine) {
    Inbox inbox;
    for (std::size_t i = 1; i <= kInboxCapacity + 1; ++i) {
        // inbox_push relies on its caller for the lock; the guard ends with each pass, before
        // inbox_pop locks for itself.
        std::lock_guard guard(inbox.lock);
        inbox_push(inbox, i % 3, "line " + std::to_string(i));
    }
    EXPECT_EQ(inbox.entries.size(), kInboxCapacity);
    auto first = inbox_pop(inbox);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->line, "line 2");
    EXPECT_EQ(first->id, 2u);
    // Starts at 1 to count the entry already popped above.
    std::size_t left = 1;
    while (inbox_pop(inbox)) ++left;
    EXPECT_EQ(left, kInboxCapacity);
    EXPECT_FALSE(inbox_pop(inbox));
}

TEST(Queues, EventsDrainOldestFirstAndAFullQueueDropsTheOldest) {
    EventQueue events;
    EXPECT_EQ(drain_events(events), "");
    net_push_event(events, "connect:1");
    EXPECT_EQ(drain_events(events), "connect:1");
    net_push_event(events, "connect:2");
    net_push_event(events, "disconnect:2");
    EXPECT_EQ(drain_events(events), "connect:2\ndisconnect:2");
    EXPECT_EQ(drain_events(events), "");

    std::string expected;
    for (std::size_t i = 1; i <= kEventCapacity + 1; ++i) {
        net_push_event(events, "connect:" + std::to_string(i));
        // The last push evicts event 1, so it is left out of the expected text; event 2 then comes
        // first and takes no separator before it.
        if (i == 1) continue;
        if (i > 2) expected += '\n';
        expected += "connect:" + std::to_string(i);
    }
    EXPECT_EQ(drain_events(events), expected);
}

}  // namespace
}  // namespace zunt::net
