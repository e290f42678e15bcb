// Ending things with our own server and client in one process: a connection the client closes,
// replaces or refuses closes its socket; a stopped server has joined the threads of all its
// connections, also of those still closing; a stop right after a large reply lets it go whole
// with its exit status, to OpenSSH's client and to a client that pauses before reading, and cuts
// a client that never reads within the stop's wait; and a process that exits while connections
// are open ends with its own status, its connection threads done before libcrypto's exit handler
// frees the locks they take.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "zunt/common/test_dir.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/ssh/server_state.hpp"
#include "zunt/ssh/ssh_client.hpp"
#include "zunt/ssh/ssh_server.hpp"
#include "zunt/ssh/test_client.hpp"

namespace zunt::ssh {
namespace {

// A valid Ed25519 key that no server of these tests holds.
constexpr const char* kStrangerKey =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIPqkPahHFTK5i0S/rArTzVx9T7oBy0IRyUo2PYnQQVcF";

// Sockets of this machine, still open, whose peer is `port` on 127.0.0.1: the clients' ends of
// connections to a server there (a closed end lingers with no owner, inode 0).
int client_sockets_to(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column names
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        const auto colon = remote.find(':');
        if (colon == std::string::npos || inode == "0") continue;
        if (std::stoul(remote.substr(colon + 1), nullptr, 16) == port) ++count;
    }
    return count;
}

class SshShutdown : public TempDirTest {
  protected:
    void TearDown() override {
        ssh_client_close();
        ssh_stop();
        EXPECT_TRUE(ssh_runtime_wait_idle(std::chrono::seconds(10)));
        TempDirTest::TearDown();
    }
    // Starts a server on a fresh port.
    void serve() {
        port_ = testing::free_port();
        ssh_config_store(SshConfig{port_, "demo", "secret", path("key")});
        ASSERT_TRUE(ssh_serve());
    }
    // Connects trusting the server's key on first use: 1.
    int connect() {
        return ssh_client_connect("127.0.0.1", port_, "demo", "secret", path("trusted"));
    }
    // Waits for the command of the next session; its id, or 0 when none came.
    static std::uint64_t next_command(const std::string& want) {
        std::string entry;
        testing::wait_for([&] { return !(entry = ssh_serve_recv()).empty(); });
        EXPECT_EQ(entry.substr(std::min(entry.find('|'), entry.size())), "|" + want);
        return entry.empty() ? 0 : std::stoull(entry.substr(0, entry.find('|')));
    }
    // Queues a reply of `size` bytes (and a line feed) with exit status 0 and stops at once.
    static void reply_and_stop(std::uint64_t id, std::size_t size) {
        ssh_serve_send(id, std::string(size, 'y'));
        ssh_serve_exit(id, 0);
        ssh_stop();
    }
    // Connects with a trust file that records another key for the server: -2.
    int connect_changed() {
        std::ofstream(path("changed")) << "[127.0.0.1]:" << port_ << " " << kStrangerKey << "\n";
        return ssh_client_connect("127.0.0.1", port_, "demo", "secret", path("changed"));
    }

    std::uint16_t port_ = 0;
};

TEST_F(SshShutdown, ClosedReplacedAndRefusedConnectionsCloseTheirSockets) {
    serve();
    ASSERT_EQ(connect(), kConnected);
    ASSERT_EQ(connect(), kConnected);  // replaces the first
    ASSERT_EQ(connect_changed(), kHostKeyRefused);
    EXPECT_EQ(client_sockets_to(port_), 1);
    ssh_client_close();
    EXPECT_EQ(client_sockets_to(port_), 0);
}

// Connections refused for a changed host key, and closed ones, are still ending when the server
// stops: the stop returns with every thread joined, round after round.
TEST_F(SshShutdown, StopReturnsWithEveryConnectionThreadJoined) {
    for (int round = 0; round < 50; ++round) {
        serve();
        ASSERT_EQ(connect(), kConnected) << round;
        ASSERT_EQ(connect_changed(), kHostKeyRefused) << round;
        ssh_client_close();
        ssh_stop();
        ASSERT_TRUE(ssh_runtime_wait_idle(std::chrono::milliseconds(0))) << round;
    }
}

// OpenSSH's client gets every byte and the exit status that were queued before the stop,
// however large the reply: the stop waits for the client to open its window again and again.
TEST_F(SshShutdown, AStopRightAfterALargeReplyLetsItGoWholeToOpenSsh) {
    if (!testing::openssh_client_available())
        GTEST_SKIP() << "sshpass or OpenSSH's client is not installed";
    for (const std::size_t size : {3'000'000u, 8'000'000u}) {
        SCOPED_TRACE(size);
        serve();
        const std::string command =
            testing::openssh_command(port_, "big", path("out"), path("err"), "-o LogLevel=ERROR");
        int status = -1;
        std::thread client([&] { status = std::system(command.c_str()); });
        const std::uint64_t id = next_command("big");
        if (id != 0) reply_and_stop(id, size);
        client.join();
        EXPECT_EQ(status, 0) << read_whole_file(path("err")).value_or("");
        const std::string got = read_whole_file(path("out")).value_or("");
        EXPECT_EQ(got.size(), size + 1);
        EXPECT_EQ(got.find_first_not_of('y'), size);  // the line feed, last
    }
}

// A client that takes a while before it reads still gets the whole reply and its status; one
// that never reads is cut, and the stop returns with every thread ended.
TEST_F(SshShutdown, AStopWaitsForASlowReaderButNotForOneThatNeverReads) {
    constexpr std::size_t kSize = 3'000'000;  // more than the client's window and socket buffers
    serve();
    testing::Client slow;
    ASSERT_EQ(slow.login(port_, "demo", "secret"), SSH_AUTH_SUCCESS);
    ASSERT_TRUE(slow.open_session());
    ASSERT_TRUE(slow.exec("big"));
    std::string got;
    int status = -2;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the window fills meanwhile
        got = slow.read(kSize + 1);
        status = slow.exit_status();
    });
    reply_and_stop(next_command("big"), kSize);
    reader.join();
    EXPECT_EQ(got.size(), kSize + 1);
    EXPECT_EQ(got.find_first_not_of('y'), kSize);
    EXPECT_EQ(status, 0);

    serve();
    testing::Client never;
    ASSERT_EQ(never.login(port_, "demo", "secret"), SSH_AUTH_SUCCESS);
    ASSERT_TRUE(never.open_session());
    ASSERT_TRUE(never.exec("big"));
    reply_and_stop(next_command("big"), kSize);
    EXPECT_TRUE(ssh_runtime_wait_idle(std::chrono::milliseconds(0)));
}

// Exiting while the server serves a logged-in client and refused connections are closing: each
// connection thread sends its disconnect message, which takes libcrypto's locks, before libcrypto
// is torn down.
TEST_F(SshShutdown, ExitingWithConnectionsOpenEndsWithTheExitStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            serve();
            for (int i = 0; i < 3; ++i) connect_changed();
            connect();
            std::filesystem::remove_all(dir_);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace zunt::ssh
