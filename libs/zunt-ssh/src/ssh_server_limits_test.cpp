// The SSH server's limits against libssh's client: each refused password is answered after the
// rejection delay and pushes its event, and the tenth ends the connection; a connection that stays
// silent past the idle time-out is ended.
#include <gtest/gtest.h>

#include "connection.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/ssh/server_state.hpp"
#include "zunt/ssh/ssh_server.hpp"
#include "zunt/ssh/test_client.hpp"

namespace zunt::ssh {
namespace {

using testing::Client;

class SshServerLimits : public TempDirTest {
  protected:
    void TearDown() override {
        set_connection_limits(ConnectionLimits{});
        ssh_stop();
        EXPECT_TRUE(ssh_runtime_wait_idle(std::chrono::seconds(10)));
        TempDirTest::TearDown();
    }
};

TEST_F(SshServerLimits, TheTenthRefusedPasswordEndsTheConnection) {
    const std::uint16_t port = testing::free_port();
    ssh_config_store(SshConfig{port, "demo", "secret", path("key")});
    ASSERT_TRUE(ssh_serve());
    Client c;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(c.login(port, "demo", "wrong"), SSH_AUTH_DENIED);
    for (int attempt = 2; attempt <= 9; ++attempt)
        ASSERT_EQ(c.password("wrong"), SSH_AUTH_DENIED) << attempt;
    // Each refusal waited for the rejection delay.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));
    c.password("wrong");  // the tenth: refused, and the server lets go of the connection
    EXPECT_NE(c.password("secret"), SSH_AUTH_SUCCESS);  // the right one comes too late
    std::string events;
    testing::wait_for([&] {
        const std::string more = ssh_serve_events();
        if (!more.empty()) events += more + "\n";
        return events.find("disconnect:1") != std::string::npos;
    });
    std::string want;
    for (int i = 0; i < 10; ++i) want += "authfail:demo\n";
    EXPECT_EQ(events, want + "disconnect:1\n");
}

TEST_F(SshServerLimits, ASilentConnectionEndsAfterTheIdleTimeOut) {
    ConnectionLimits limits;
    limits.idle_timeout = std::chrono::seconds(1);
    set_connection_limits(limits);
    const std::uint16_t port = testing::free_port();
    ssh_config_store(SshConfig{port, "demo", "secret", path("key")});
    ASSERT_TRUE(ssh_serve());
    Client c;
    ASSERT_EQ(c.login(port, "demo", "secret"), SSH_AUTH_SUCCESS);
    ASSERT_TRUE(c.open_session());
    const auto opened = std::chrono::steady_clock::now();
    std::string events;
    testing::wait_for([&] {
        const std::string more = ssh_serve_events();
        if (!more.empty()) events += more + "\n";
        return events.find("disconnect:1") != std::string::npos;
    });
    EXPECT_EQ(events, "connect:1\ndisconnect:1\n");
    EXPECT_GE(std::chrono::steady_clock::now() - opened, std::chrono::seconds(1));
}

}  // namespace
}  // namespace zunt::ssh
