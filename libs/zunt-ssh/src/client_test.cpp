// The SSH client against OpenSSH's sshd on 127.0.0.1 (skipped where sshd or nss_wrapper is not
// installed): login, commands, exit codes, refusals, and the trust file as the connections write
// and read it.
#include "zunt/ssh/ssh_client.hpp"

#include <gtest/gtest.h>

#include "client_test_fixture.hpp"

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


}  // namespace
}  // namespace zunt::ssh
