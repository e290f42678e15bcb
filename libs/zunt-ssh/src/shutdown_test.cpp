// Ending things with our own server and client in one process: a connection the client closes,
// replaces or refuses closes its socket; a stopped server has joined the threads of all its
// connections, also of those still closing; and a process that exits while connections are open
// ends with its own status, its connection threads done before libcrypto's exit handler frees
// the locks they take.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "zunt/common/test_dir.hpp"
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
