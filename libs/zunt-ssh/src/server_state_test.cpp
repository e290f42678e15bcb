// The shared server state as the queue builtins read it: numeric order of sessions, the bounded
// queues, and a status that never climbs back from 0.
#include "zunt/ssh/server_state.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace zunt::ssh {
namespace {

// Puts a fresh server in the slot for one test and empties the slot at the end, also when an
// assertion returns early. Its own reference lets the test act on the server directly, with no
// listener running.
struct InSlot {
    std::shared_ptr<SshServer> server = std::make_shared<SshServer>();
    InSlot() { ssh_state_put(server); }
    ~InSlot() { ssh_state_take(); }
};

TEST(SshServerState, WithoutAServerEveryReaderIsEmpty) {
    ssh_state_take();
    EXPECT_EQ(ssh_serve_recv(), "");
    EXPECT_EQ(ssh_serve_clients(), "");
    EXPECT_EQ(ssh_serve_client_count(), 0u);
    EXPECT_EQ(ssh_serve_events(), "");
    EXPECT_EQ(ssh_serve_status(), 0u);
}

TEST(SshServerState, ConfigKeepsTheDefaultKeyPath) {
    ssh_config_store(SshConfig{2222, "u", "p", ""});
    EXPECT_EQ(ssh_config_get()->host_key_path, ".zunt-ssh/host_ed25519");
    ssh_config_store(SshConfig{22, "", "", "k"});
    EXPECT_EQ(ssh_config_get()->host_key_path, "k");
    EXPECT_EQ(ssh_config_get()->port, 22);
}

TEST(SshServerState, SessionsListInNumericOrderAndStatusFollowsThem) {
    InSlot s;
    EXPECT_EQ(ssh_serve_status(), 1u);
    for (std::uint64_t id : {3, 1, 12}) ssh_session_open(*s.server, id, {});
    EXPECT_EQ(ssh_serve_clients(), "1,3,12");
    EXPECT_EQ(ssh_serve_client_count(), 3u);
    EXPECT_EQ(ssh_serve_status(), 2u);
    ssh_session_open(*s.server, 3, {});  // a second channel of one connection
    EXPECT_EQ(ssh_serve_client_count(), 3u);
    // Session 12 is still open, so the status stays 2.
    for (std::uint64_t id : {1, 3}) ssh_session_end(*s.server, id);
    EXPECT_EQ(ssh_serve_status(), 2u);
    ssh_session_end(*s.server, 7);  // never registered
    ssh_session_end(*s.server, 12);
    EXPECT_EQ(ssh_serve_status(), 1u);
    // Events follow calls, not changes of the map: the repeated open of 3 and the end of the
    // unknown 7 each leave one.
    EXPECT_EQ(ssh_serve_events(),
              "connect:3\nconnect:1\nconnect:12\nconnect:3\ndisconnect:1\ndisconnect:3\n"
              "disconnect:7\ndisconnect:12");
    EXPECT_EQ(ssh_serve_events(), "");

    // Stopped stays stopped when sessions come and go.
    s.server->status.store(0);
    // The status loop sees 0 and gives up, so neither the open nor the end changes it.
    ssh_session_open(*s.server, 4, {});
    ssh_session_end(*s.server, 4);
    EXPECT_EQ(ssh_serve_status(), 0u);
}

TEST(SshServerState, QueuesKeepTheNewestEntries) {
    InSlot s;
    for (int i = 1; i <= 300; ++i) ssh_event_push(*s.server, fmt::format("e{}", i));
    const std::string events = ssh_serve_events();
    // Of 300 events the newest 256 remain, e45 to e300; the first 44 were dropped.
    EXPECT_TRUE(events.starts_with("e45\ne46\n")) << events.substr(0, 20);
    EXPECT_TRUE(events.ends_with("\ne300"));

    for (int i = 1; i <= 5000; ++i) {
        // The pushing side holds the inbox lock around each push, while ssh_serve_recv calls
        // inbox_pop without taking it.
        std::lock_guard guard(s.server->inbox.lock);
        net::inbox_push(s.server->inbox, 2, fmt::format("l{}", i));
    }
    // 5000 lines less the 4096 kept leaves 904 dropped, so l905 is the oldest.
    EXPECT_EQ(ssh_serve_recv(), "2|l905");
    // Starts at 1 for the entry just read above.
    int left = 1;
    while (!ssh_serve_recv().empty()) ++left;
    EXPECT_EQ(left, 4096);
}

}  // namespace
}  // namespace zunt::ssh
