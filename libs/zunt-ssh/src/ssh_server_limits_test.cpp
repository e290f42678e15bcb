// The SSH server's limits against libssh's client: each refused password is answered after the
// rejection delay and pushes its event, and the tenth ends the connection; a connection that stays
// silent past the idle time-out is ended, also before its key exchange; the server starts a new key
// exchange after its data limit (OpenSSH's client, whose log shows each exchange, reads a reply of
// sixteen times it).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "connection.hpp"
#include "platform/net/socket.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/common/thread_start.hpp"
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

// A TCP connection to the server from `local` (an address of the loopback network, so a test can
// be two clients); none when it cannot connect. It waits at most two seconds for any read.
platform::Socket connect_from(const char* local, std::uint16_t port) {
    platform::Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    ::inet_pton(AF_INET, local, &from.sin_addr);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(port);
    if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(socket.fd(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
        !socket.set_recv_timeout(std::chrono::seconds(2)))
        return {};
    return socket;
}

// Whether the server let the connection in: it sends its identification line at once, and
// closes a refused connection without a byte.
bool let_in(const platform::Socket& socket) {
    char buf[8];
    const auto n = socket.recv(buf);
    return n && *n > 0;
}

// Time-outs (the idle one and the grace time) end a connection within a second of passing.
bool ended_within(const platform::Socket& socket, std::chrono::seconds limit) {
    (void)socket.set_recv_timeout(limit);
    char buf[4096];
    for (;;) {
        const auto n = socket.recv(buf);
        if (!n) return false;
        if (*n == 0) return true;
    }
}

TEST_F(SshServerLimits, AConnectionNotLoggedInWithinTheGraceTimeIsEnded) {
    ConnectionLimits limits;
    limits.login_grace = std::chrono::seconds(1);
    limits.reject_delay = std::chrono::milliseconds(100);
    const std::uint16_t port = serve(limits);
    const auto start = std::chrono::steady_clock::now();
    // Silent from the start; with a banner only; and past the key exchange, guessing.
    const auto silent = connect_from("127.0.0.1", port);
    const auto banner = connect_from("127.0.0.1", port);
    ASSERT_TRUE(banner.send_all("SSH-2.0-Quiet\r\n"));
    Client guesser;
    ASSERT_EQ(guesser.login(port, "demo", "wrong"), SSH_AUTH_DENIED);
    Client user;  // logged in, and staying past the grace time
    ASSERT_EQ(user.login(port, "demo", "secret"), SSH_AUTH_SUCCESS);
    ASSERT_TRUE(user.open_session());
    EXPECT_TRUE(ended_within(silent, std::chrono::seconds(4)));
    EXPECT_TRUE(ended_within(banner, std::chrono::seconds(4)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // The guesser is let go too, with attempts left; the logged-in user stays.
    std::string events;
    testing::wait_for([&] {
        events += ssh_serve_events() + "\n";
        return events.find("disconnect:3") != std::string::npos;
    });
    for (const char* id : {"disconnect:1", "disconnect:2", "disconnect:3"})
        EXPECT_NE(events.find(id), std::string::npos) << id << " in " << events;
    EXPECT_EQ(events.find("disconnect:4"), std::string::npos) << events;
    ASSERT_TRUE(user.exec("still here"));
    std::string entry;
    testing::wait_for([&] { return !(entry = ssh_serve_recv()).empty(); });
    EXPECT_EQ(entry, "4|still here");
}

TEST_F(SshServerLimits, ConnectionsNotLoggedInArePastTheirLimitsRefused) {
    // One address holds at most three; a second address still gets in.
    ConnectionLimits limits;
    limits.startups.per_source = 3;
    std::uint16_t port = serve(limits);
    std::vector<platform::Socket> held;
    for (int i = 0; i < 5; ++i) held.push_back(connect_from("127.0.0.2", port));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(let_in(held[i]), i < 3) << i;
    {
        Client c;
        EXPECT_EQ(c.login(port, "demo", "secret"), SSH_AUTH_SUCCESS);
    }
    held.clear();
    ssh_stop();

    // Four in all, past which every new one is refused, a real client too, until one of the
    // four leaves; logged-in connections do not count.
    limits.startups = StartupLimits{4, 100, 4, 100};
    port = serve(limits);
    Client logged_in;
    ASSERT_EQ(logged_in.login(port, "demo", "secret"), SSH_AUTH_SUCCESS);
    for (int i = 0; i < 5; ++i) held.push_back(connect_from("127.0.0.2", port));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(let_in(held[i]), i < 4) << i;
    {
        Client c;
        EXPECT_EQ(c.login(port, "demo", "secret"), SSH_ERROR);
    }
    held.front().close();
    Client c;
    EXPECT_TRUE(testing::wait_for([&] {
        Client again;
        return again.login(port, "demo", "secret") == SSH_AUTH_SUCCESS;
    }));
}

// Wrong passwords on many connections at once from one address are answered one after the
// other, each the rejection delay after the previous; the right one is not held up.
TEST_F(SshServerLimits, RefusalsOfOneAddressAreAnsweredInTurn) {
    ConnectionLimits limits;
    limits.reject_delay = std::chrono::milliseconds(200);
    const std::uint16_t port = serve(limits);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> guessers;
    for (int i = 0; i < 4; ++i)
        guessers.emplace_back([port] {
            Client c;
            EXPECT_EQ(c.login(port, "demo", "wrong"), SSH_AUTH_DENIED);
            EXPECT_EQ(c.password("wrong again"), SSH_AUTH_DENIED);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto login_start = std::chrono::steady_clock::now();
    {
        Client user;
        EXPECT_EQ(user.login(port, "demo", "secret"), SSH_AUTH_SUCCESS);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - login_start, std::chrono::milliseconds(1000));
    for (auto& t : guessers) t.join();
    // Eight refusals, 200 ms apart.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1600));
}

// Logs in, runs `command` and gives the inbox entry that it makes; empty when a step fails.
std::string exec_entry(std::uint16_t port, const char* command) {
    Client c;
    if (c.login(port, "demo", "secret") != SSH_AUTH_SUCCESS || !c.open_session() ||
        !c.exec(command))
        return {};
    std::string entry;
    testing::wait_for([&] { return !(entry = ssh_serve_recv()).empty(); });
    return entry;
}

// 300 connections from one address that send nothing do not keep a real client out.
TEST_F(SshServerLimits, SilentConnectionsDoNotKeepOthersOut) {
    const std::uint16_t port = serve();
    std::vector<platform::Socket> silent;
    for (int i = 0; i < 300; ++i) {
        silent.push_back(connect_from("127.0.0.2", port));
        ASSERT_TRUE(silent.back().valid()) << i;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::string served = exec_entry(port, "uptime");
    EXPECT_EQ(served.substr(std::min(served.find('|'), served.size())), "|uptime");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // And OpenSSH's client, where it is installed.
    if (!testing::openssh_client_available()) return;
    const std::string command = testing::openssh_command(port, "x", path("out"));
    int status = -1;
    std::thread client([&] { status = std::system(command.c_str()); });
    std::string entry;
    testing::wait_for([&] { return !(entry = ssh_serve_recv()).empty(); });
    ASSERT_FALSE(entry.empty());
    const std::uint64_t id = std::stoull(entry.substr(0, entry.find('|')));
    ssh_serve_send(id, "served");
    ssh_serve_exit(id, 0);
    client.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_whole_file(path("out")).value(), "served\n");
    std::printf("our client and OpenSSH's served beside 300 silent connections in %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count()));
}

// A connection whose thread cannot start, for want of a thread or of memory for its thread-local
// data, is closed and gives its start-up place back, and the server goes on serving; a server
// whose listener cannot start is stopped.
TEST_F(SshServerLimits, AConnectionWithoutAThreadIsClosedAndTheServerGoesOn) {
    ConnectionLimits limits;
    limits.startups.per_source = 1;
    const std::uint16_t port = serve(limits);
    for (const InjectedFailure where : {InjectedFailure::Start, InjectedFailure::ThreadLocals}) {
        fail_thread_starts_for_tests("zunt-ssh-", 1, where);
        const auto refused = connect_from("127.0.0.2", port);
        EXPECT_TRUE(ended_within(refused, std::chrono::seconds(5))) << static_cast<int>(where);
    }
    const auto next = connect_from("127.0.0.2", port);
    EXPECT_TRUE(let_in(next));
    EXPECT_EQ(exec_entry(port, "uptime"), "4|uptime");
    ssh_stop();

    fail_thread_starts_for_tests("zunt-ssh-listen", 1);
    ssh_config_store(SshConfig{testing::free_port(), "demo", "secret", path("key")});
    EXPECT_FALSE(ssh_serve());
    EXPECT_EQ(ssh_serve_status(), 0);
    fail_thread_starts_for_tests("", 0);
}

TEST_F(SshServerLimits, TheServerRekeysAfterItsDataLimit) {
    // OpenSSH's client logs every key exchange it takes part in.
    if (!testing::openssh_client_available())
        GTEST_SKIP() << "sshpass or OpenSSH's client is not installed";
    ConnectionLimits limits;
    limits.rekey_bytes = 64 * 1024;
    const std::uint16_t port = serve(limits);
    const std::string command =
        testing::openssh_command(port, "x", path("out"), path("err"), "-vv");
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
