// The SSH client against OpenSSH's sshd on 127.0.0.1 (skipped where sshd or nss_wrapper is not
// installed): login, commands, exit codes, refusals, and the trust file as the connections write
// and read it.
#include "zunt/ssh/ssh_client.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <filesystem>
#include <iterator>
#include <memory>
#include <span>
#include <thread>

#include "client_test_fixture.hpp"
#include "platform/net/socket.hpp"
#include "zunt/ssh/server_state.hpp"
#include "zunt/ssh/ssh_server.hpp"
#include "zunt/ssh/test_client.hpp"

namespace zunt::ssh {
namespace {

using testing::file_text;

TEST_F(SshClientTest, RunsCommandsAndKeepsTheirExitStatus) {
    sshd();
    ASSERT_EQ(connect(), kConnected);
    EXPECT_EQ(ssh_client_status(), 2);
    EXPECT_EQ(ssh_client_exit_code(), -1);
    EXPECT_EQ(file_text(known_hosts_), "\n" + name() + " " + sshd_->public_key("ed25519") + "\n");

    EXPECT_EQ(ssh_client_exec("echo hi; exit 3"), "hi\n");
    EXPECT_EQ(ssh_client_exit_code(), 3);
    EXPECT_EQ(ssh_client_exec("echo oops >&2; exit 4"), "");
    EXPECT_EQ(ssh_client_exit_code(), 4);
    EXPECT_EQ(ssh_client_exec("printf 'a\\377b'"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(ssh_client_exit_code(), 0);
    EXPECT_EQ(ssh_client_exec("echo cut; kill -9 $$"), "cut\n");
    EXPECT_EQ(ssh_client_exit_code(), -1);
    // Too much output is given up; the connection goes on.
    EXPECT_EQ(ssh_client_exec("head -c 3000000 /dev/zero; exit 2", 1000000), "");
    EXPECT_EQ(ssh_client_exit_code(), -1);
    EXPECT_EQ(ssh_client_exec("exit 6"), "");
    EXPECT_EQ(ssh_client_exit_code(), 6);
    EXPECT_EQ(ssh_client_exec(std::string("echo a\0; exit 7", 16)), "");  // not run cut short
    EXPECT_EQ(ssh_client_exit_code(), -1);

    // A refused login leaves the connection there was.
    EXPECT_EQ(connect("wrong"), kLoginRefused);
    EXPECT_EQ(ssh_client_status(), 2);
    EXPECT_EQ(ssh_client_exec("echo still"), "still\n");

    ssh_client_close();
    EXPECT_EQ(ssh_client_status(), 0);
    EXPECT_EQ(ssh_client_exit_code(), -1);
    EXPECT_EQ(ssh_client_exec("echo gone"), "");
    ssh_client_close();
    // Disconnected by application.
    EXPECT_TRUE(testing::wait_for([&] {
        return sshd_->log().find("Disconnected from user zunt") != std::string::npos;
    }));
    const std::string log = sshd_->log();
    const std::string accepted = "Accepted password for zunt from 127.0.0.1 port ";
    const std::size_t at = log.find(accepted);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string port = log.substr(at + accepted.size(), log.find(' ', at + accepted.size()) - at - accepted.size());
    EXPECT_NE(log.find("Received disconnect from 127.0.0.1 port " + port + ":11:"), std::string::npos) << log;
}

// Each command's channel is closed when the next opens (sshd allows ten open at once): many
// commands in a row on one connection all run, the last one's output whole.
TEST_F(SshClientTest, ChannelsOfFinishedCommandsAreClosed) {
    sshd();
    ASSERT_EQ(connect(), kConnected);
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(ssh_client_exec("echo " + std::to_string(i)), std::to_string(i) + "\n") << i;
        EXPECT_EQ(ssh_client_exit_code(), 0);
    }
    ssh_client_close();
}

TEST_F(SshClientTest, NothingToReachIsMinusOne) {
    const std::uint16_t closed = testing::free_port();
    EXPECT_EQ(ssh_client_connect("127.0.0.1", closed, "zunt", "secret", known_hosts_),
              kConnectFailed);
    EXPECT_EQ(ssh_client_connect("", 22, "zunt", "secret", known_hosts_), kConnectFailed);
    EXPECT_EQ(ssh_client_connect("zunt@127.0.0.1", closed, "", "", known_hosts_), kConnectFailed);
    EXPECT_EQ(ssh_client_connect("no-such-host.invalid", closed, "", "", known_hosts_),
              kConnectFailed);
    EXPECT_EQ(ssh_client_connect(std::string("127.0.0.1\0x", 11), closed, "", "", known_hosts_),
              kConnectFailed);
    EXPECT_EQ(ssh_client_status(), 0);
    EXPECT_FALSE(std::filesystem::exists(known_hosts_));
}

TEST_F(SshClientTest, ANewServerKeyIsRefusedEveryTime) {
    sshd();
    ASSERT_EQ(connect(), kConnected);
    ssh_client_close();
    const std::string learned = file_text(known_hosts_);
    sshd_->new_keys();
    ASSERT_TRUE(sshd_->start());  // the same port
    EXPECT_EQ(connect(), kHostKeyRefused);
    EXPECT_EQ(connect(), kHostKeyRefused);
    EXPECT_EQ(file_text(known_hosts_), learned);
    EXPECT_EQ(ssh_client_status(), 0);
}

// A server that sends other lines before its identification line. The client reads as many as
// OpenSSH does and gives up past them; the connection ends at once, where libssh alone read
// such lines for ever.
class SshClientPreamble : public TempDirTest {
  protected:
    void TearDown() override {
        ssh_client_close();
        ssh_stop();
        EXPECT_TRUE(ssh_runtime_wait_idle(std::chrono::seconds(10)));
        TempDirTest::TearDown();
    }
    // Serves one connection on a thread: sends `preamble`, then `tail` over and over for at most
    // eight seconds, or relays to `upstream`, or waits as long for the client to leave. Its port.
    std::uint16_t serve(std::string preamble, std::string tail, std::uint16_t upstream = 0) {
        auto listener = platform::tcp_listen(0);
        EXPECT_TRUE(listener);
        const std::uint16_t port = *listener->local_port();
        server_ =
            std::thread([this, listener = std::make_shared<platform::Socket>(std::move(*listener)),
                         preamble, tail, upstream] {
                auto accepted = platform::tcp_accept(*listener);
                if (!accepted || !*accepted) return;
                platform::Socket client = std::move(**accepted);
                if (!client.send_all(preamble)) return;
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
                while (!tail.empty()) {
                    if (!client.send_all(tail)) {
                        client_hung_up_ = true;
                        return;
                    }
                    if (std::chrono::steady_clock::now() > until) return;
                }
                if (upstream != 0) {
                    relay(client, upstream);
                    return;
                }
                // Nothing more to send: wait for the client to leave.
                if (!client.set_recv_timeout(std::chrono::seconds(8))) return;
                char byte;
                const auto n = client.recv(std::span(&byte, 1));
                client_hung_up_ = n && *n == 0;
            });
        return port;
    }
    // Copies bytes both ways until one side ends; the server's first two bytes come alone, so
    // its "SSH-" arrives in two reads.
    static void relay(platform::Socket& client, std::uint16_t upstream) {
        auto server = platform::tcp_connect("127.0.0.1", upstream);
        if (!server) return;
        bool first = true;
        char buffer[65536];
        for (;;) {
            pollfd fds[2] = {{client.fd(), POLLIN, 0}, {server->fd(), POLLIN, 0}};
            if (::poll(fds, 2, 5000) <= 0) return;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].revents == 0) continue;
                const platform::Socket& from = i == 0 ? client : *server;
                const platform::Socket& to = i == 0 ? *server : client;
                const auto n = from.recv(std::span(buffer, i == 1 && first ? 2 : sizeof buffer));
                if (!n || *n == 0) return;
                if (!to.send_all(std::string_view(buffer, *n))) return;
                if (i == 1 && first) {
                    first = false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
        }
    }
    void join() {
        if (server_.joinable()) server_.join();
    }

    std::thread server_;
    std::atomic<bool> client_hung_up_{false};
};

TEST_F(SshClientPreamble, EndlessLinesBeforeTheBannerAreRefused) {
    const std::string line(100, 'x');
    const struct {
        const char* what;
        std::string preamble, tail;
    } cases[] = {
        {"endless short lines", "", "not a banner\r\n"},
        {"endless long lines", "", line + "\n"},
        {"one endless line", "", line},
        {"1,025 lines, then silence", "", ""},
    };
    for (const auto& c : cases) {
        std::string preamble = c.preamble;
        if (c.tail.empty())
            for (int i = 0; i < 1025; ++i) preamble += "hello\r\n";
        const std::uint16_t port = serve(preamble, c.tail);
        client_hung_up_ = false;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ssh_client_connect("127.0.0.1", port, "demo", "pass", path("known_hosts")),
                  kConnectFailed)
            << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
        join();
        EXPECT_TRUE(client_hung_up_) << c.what;
    }
    EXPECT_EQ(ssh_client_status(), 0);
}

TEST_F(SshClientPreamble, LinesWithinTheLimitAreSkipped) {
    const std::uint16_t upstream = testing::free_port();
    ssh_config_store(SshConfig{upstream, "demo", "pass", path("server_key")});
    ASSERT_TRUE(ssh_serve());
    std::string preamble = std::string(8191, 'y') + "\n" + "SSX\r\n";
    for (int i = 0; i < 1022; ++i) preamble += "hello\r\n";
    const std::uint16_t port = serve(preamble, "", upstream);
    const auto open_descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator{});
    };
    const auto before = open_descriptors();
    EXPECT_EQ(ssh_client_connect("127.0.0.1", port, "demo", "pass", path("known_hosts")),
              kConnected);
    ssh_client_close();
    join();
    ssh_stop();
    EXPECT_TRUE(ssh_runtime_wait_idle(std::chrono::seconds(10)));
    // Both listeners are gone, and the client's socket went with its session.
    EXPECT_TRUE(testing::wait_for([&] { return open_descriptors() <= before - 2; }));
}

}  // namespace
}  // namespace zunt::ssh
