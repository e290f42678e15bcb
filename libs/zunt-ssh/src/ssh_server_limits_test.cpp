// The SSH server's limit on password attempts, against libssh's client: each refusal is answered
// after the rejection delay and pushes its event; the tenth ends the connection.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zunt::ssh
