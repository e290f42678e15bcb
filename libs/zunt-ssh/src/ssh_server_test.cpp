// The SSH server against libssh's client on 127.0.0.1: login, exec and data into the inbox,
// replies and exit status back, refusals and their events, stop and restart. Every test starts its
// own server on a free port with its key in the test's folder.
#include "zunt/ssh/ssh_server.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "zunt/ssh/test_client.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/ssh/server_state.hpp"

namespace zunt::ssh {
namespace {

using testing::Client;
using testing::wait_for;

class SshServerTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        start();
    }
    void TearDown() override {
        ssh_stop();
        EXPECT_TRUE(ssh_runtime_wait_idle(std::chrono::seconds(10)));
        TempDirTest::TearDown();
    }
    void start() {
        port_ = testing::free_port();
        ssh_config_store(SshConfig{port_, "demo", "secret", path("key")});
        ASSERT_TRUE(ssh_serve());
    }
    // Waits until the events so far end with `last`; all of them, joined.
    std::string events_until(const std::string& last) {
        std::string all;
        wait_for([&] {
            const std::string more = ssh_serve_events();
            if (!more.empty()) all += (all.empty() ? "" : "\n") + more;
            return all == last || all.ends_with("\n" + last);
        });
        return all;
    }
    // The next inbox entry, waiting for one.
    std::string next_entry() {
        std::string got;
        wait_for([&] { return !(got = ssh_serve_recv()).empty(); });
        return got;
    }

    std::uint16_t port_ = 0;
};

TEST_F(SshServerTest, AnExecIsAnsweredWithTheScriptsTextAndExitStatus) {
    Client c;
    ASSERT_EQ(c.login(port_, "demo", "secret"), SSH_AUTH_SUCCESS);
    EXPECT_EQ(ssh_serve_events(), "");  // a login alone is no event
    ASSERT_TRUE(c.open_session());
    EXPECT_EQ(events_until("connect:1"), "connect:1");
    EXPECT_EQ(ssh_serve_status(), 2u);
    ASSERT_TRUE(c.exec("uptime"));
    EXPECT_EQ(next_entry(), "1|uptime");
    EXPECT_EQ(ssh_serve_clients(), "1");
    ssh_serve_send(9, "nobody");
    ssh_serve_send(1, "up 3 days");
    EXPECT_EQ(c.read(10), "up 3 days\n");
    ssh_serve_exit(1, 4294967295u);
    EXPECT_EQ(c.exit_status(), -1);  // libssh's client shows 2^32-1 as -1
    EXPECT_TRUE(wait_for([&] { return c.eof(); }));
    EXPECT_EQ(ssh_serve_client_count(), 1u);  // until the client leaves
}

TEST_F(SshServerTest, ChannelDataBecomesInboxEntries) {
    Client c;
    ASSERT_EQ(c.login(port_, "demo", "secret"), SSH_AUTH_SUCCESS);
    ASSERT_TRUE(c.open_session());
    for (const char* bytes : {"abc\r\n", "\r\n\r", "a\xFF", " x \n", "a\nb", "end"})
        ASSERT_TRUE(c.send(bytes));
    std::vector<std::string> got;
    while (got.empty() || got.back() != "1|end") {
        got.push_back(next_entry());
        if (got.back().empty()) break;
    }
    const std::vector<std::string> want = {"1|abc", "1|a\xEF\xBF\xBD", "1| x ", "1|a\nb",
                                           "1|end"};
    EXPECT_EQ(got, want);
}

TEST_F(SshServerTest, AnEmptyExecIsAnEmptyEntryAndAPtyIsGrantedWithoutEffect) {
    Client c;
    ASSERT_EQ(c.login(port_, "demo", "secret"), SSH_AUTH_SUCCESS);
    ASSERT_TRUE(c.open_session());
    EXPECT_TRUE(c.pty());
    ASSERT_TRUE(c.exec(""));
    EXPECT_EQ(next_entry(), "1|");
    ssh_serve_exit(1, 2);
    EXPECT_EQ(c.exit_status(), 2);
}

TEST_F(SshServerTest, RefusedLoginsPushOneSafeEventEach) {
    {
        Client c;
        EXPECT_EQ(c.login(port_, "demo", "wrong"), SSH_AUTH_DENIED);
        EXPECT_EQ(c.methods(), SSH_AUTH_METHOD_PASSWORD);  // a "none" try is no event
    }
    {
        Client c;
        EXPECT_EQ(c.login(port_, "x\nconnect:7", "secret"), SSH_AUTH_DENIED);
    }
    const std::string events = events_until("disconnect:2");
    EXPECT_EQ(events,
              "authfail:demo\ndisconnect:1\nauthfail:x\xEF\xBF\xBD"
              "connect:7\ndisconnect:2");
    EXPECT_EQ(ssh_serve_status(), 1u);
}

void expect_stopped(Client& c) {
    EXPECT_EQ(c.wait_disconnect(), "Received SSH_MSG_DISCONNECT: 11:stopped");
}

TEST_F(SshServerTest, StopSendsStoppedAndRestartBindsTheSamePort) {
    Client c;
    ASSERT_EQ(c.login(port_, "demo", "secret"), SSH_AUTH_SUCCESS);
    ASSERT_TRUE(c.open_session());
    ASSERT_EQ(events_until("connect:1"), "connect:1");
    ssh_stop();
    expect_stopped(c);
    EXPECT_EQ(ssh_serve_status(), 0u);
    EXPECT_EQ(ssh_serve_clients(), "");
    ssh_stop();

    ASSERT_TRUE(ssh_serve());  // same settings, same port
    Client again;
    ASSERT_EQ(again.login(port_, "demo", "secret"), SSH_AUTH_SUCCESS);
    ASSERT_TRUE(again.open_session());
    EXPECT_EQ(events_until("connect:1"), "connect:1");  // ids start again
    // Serving again while a server runs replaces it.
    ASSERT_TRUE(ssh_serve());
    expect_stopped(again);
    EXPECT_EQ(ssh_serve_status(), 1u);
}

TEST_F(SshServerTest, APortInUseShowsAsStatusZeroWithoutEvents) {
    ssh_stop();
    auto holder = platform::tcp_listen(0);
    ASSERT_TRUE(holder);
    ssh_config_store(SshConfig{*holder->local_port(), "demo", "secret", path("key")});
    ASSERT_TRUE(ssh_serve());
    EXPECT_EQ(ssh_serve_status(), 0u);
    EXPECT_EQ(ssh_serve_events(), "");
}

TEST(SshServe, RefusesWithoutPasswordOrUsableKey) {
    ssh_stop();
    ssh_config_store(SshConfig{0, "u", "", "/tmp/never-made"});
    EXPECT_FALSE(ssh_serve());
    ssh_config_store(SshConfig{0, "u", "p", "/dev/zero"});
    EXPECT_FALSE(ssh_serve());
    ssh_config_store(SshConfig{0, "u", "p", "/proc/no/such/folder/key"});
    EXPECT_FALSE(ssh_serve());
    EXPECT_EQ(ssh_serve_status(), 0u);
}

}  // namespace
}  // namespace zunt::ssh
