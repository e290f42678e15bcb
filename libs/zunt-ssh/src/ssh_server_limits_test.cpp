// The SSH server's limits against libssh's client: each refused password is answered after the
// rejection delay and pushes its event, and the tenth ends the connection; a connection that stays
// silent past the idle time-out is ended, also before its key exchange; the server starts a new key
// exchange after its data limit (OpenSSH's client, whose log shows each exchange, reads a reply of
// sixteen times it).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "connection.hpp"
#include "platform/net/socket.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/ssh/server_state.hpp"
#include "zunt/ssh/ssh_server.hpp"
#include "zunt/ssh/test_client.hpp"

namespace zunt::ssh {
namespace {

using testing::Client;

class SshServerLimits : public TempDirTest {
  protected:
    // Starts a server whose connections get `limits`; its port.
    std::uint16_t serve(const ConnectionLimits& limits = {}) {
        set_connection_limits(limits);
        const std::uint16_t port = testing::free_port();
        ssh_config_store(SshConfig{port, "demo", "secret", path("key")});
        EXPECT_TRUE(ssh_serve());
        return port;
    }
    static ConnectionLimits idle_for_a_second() {
        ConnectionLimits limits;
        limits.idle_timeout = std::chrono::seconds(1);
        return limits;
    }
    void TearDown() override {
        set_connection_limits(ConnectionLimits{});
        ssh_stop();
        EXPECT_TRUE(ssh_runtime_wait_idle(std::chrono::seconds(10)));
        TempDirTest::TearDown();
    }
};

TEST_F(SshServerLimits, TheTenthRefusedPasswordEndsTheConnection) {
    const std::uint16_t port = serve();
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
    const std::uint16_t port = serve(idle_for_a_second());
    Client c;
    ASSERT_EQ(c.login(port, "demo", "secret"), SSH_AUTH_SUCCESS);
    ASSERT_TRUE(c.open_session());
    const auto opened = std::chrono::steady_clock::now();
    std::string events;
    const auto ended = [&] {
        const std::string more = ssh_serve_events();
        if (!more.empty()) events += more + "\n";
        return events.find("disconnect:1") != std::string::npos;
    };
    for (int round = 0; round < 4 && !testing::wait_for(ended); ++round) {
    }
    EXPECT_EQ(events, "connect:1\ndisconnect:1\n");
    EXPECT_GE(std::chrono::steady_clock::now() - opened, std::chrono::seconds(1));
}

// Before any key exchange too: a client that sends its banner and then nothing is let go.
TEST_F(SshServerLimits, AClientSilentBeforeTheKeyExchangeIsLetGo) {
    const std::uint16_t port = serve(idle_for_a_second());
    auto socket = platform::tcp_connect("127.0.0.1", port);
    ASSERT_TRUE(socket);
    ASSERT_TRUE(socket->set_recv_timeout(std::chrono::seconds(10)));
    const auto connected = std::chrono::steady_clock::now();
    ASSERT_TRUE(socket->send_all("SSH-2.0-Quiet\r\n"));
    std::string got;
    char buf[4096];
    for (;;) {
        const auto n = socket->recv(buf);
        if (!n || *n == 0) {
            EXPECT_TRUE(n) << n.error();  // the server closed it, no time-out here
            break;
        }
        got.append(buf, *n);
    }
    EXPECT_TRUE(got.starts_with("SSH-2.0-")) << got;
    EXPECT_GE(std::chrono::steady_clock::now() - connected, std::chrono::seconds(1));
}

TEST_F(SshServerLimits, TheServerRekeysAfterItsDataLimit) {
    // OpenSSH's client logs every key exchange it takes part in.
    if (std::system("command -v sshpass >/dev/null && command -v ssh >/dev/null") != 0)
        GTEST_SKIP() << "sshpass or OpenSSH's client is not installed";
    ConnectionLimits limits;
    limits.rekey_bytes = 64 * 1024;
    const std::uint16_t port = serve(limits);
    const std::string command = fmt::format(
        "sshpass -p secret ssh -vv -p {} -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
        "-o PubkeyAuthentication=no demo@127.0.0.1 x </dev/null >'{}' 2>'{}'",
        port, path("out"), path("err"));
    int status = -1;
    std::thread client([&] { status = std::system(command.c_str()); });
    std::string entry;
    for (int round = 0; round < 6 && entry.empty(); ++round)
        testing::wait_for([&] { return !(entry = ssh_serve_recv()).empty(); });
    EXPECT_EQ(entry, "1|x");
    const std::string line(1023, 'z');
    std::string reply;
    for (int i = 0; i < 1024; ++i) reply += line + (i + 1 < 1024 ? "\n" : "");
    ssh_serve_send(1, reply);  // 1 MiB, sixteen times the limit
    ssh_serve_exit(1, 0);
    client.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_whole_file(path("out")).value().size(), reply.size() + 1);
    const std::string log = read_whole_file(path("err")).value();
    std::size_t exchanges = 0;
    for (std::size_t at = 0; (at = log.find("SSH2_MSG_KEXINIT received", at)) != std::string::npos;
         ++at)
        ++exchanges;
    EXPECT_GE(exchanges, 2u) << log;
}

}  // namespace
}  // namespace zunt::ssh
