// The SSH client's trust file as real connections use it: hand-made and ssh-keygen-made lines
// against OpenSSH's sshd, the order of host key types, and our own server answering our client
// in one process.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>

#include "client_test_fixture.hpp"
#include "zunt/ssh/server_state.hpp"
#include "zunt/ssh/ssh_server.hpp"

namespace zunt::ssh {
namespace {

using testing::file_text;

// Trust files as a user might leave them, each against the same sshd: what the connection gives
// and whether the file grew.
TEST_F(SshClientTest, TheTrustFileDecidesAsItsLinesSay) {
    sshd();
    const std::string key = sshd_->public_key("ed25519");
    const std::string line = name() + " " + key;
    const std::string other = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIPqkPahHFTK5i0S/rArTzVx9T7oBy0IRyUo2PYnQQVcF";
    // The entry hashed by ssh-keygen -H.
    trust(line + "\n");
    testing::shell_output("ssh-keygen -H -f " + known_hosts_ + " 2>/dev/null");
    const std::string hashed = file_text(known_hosts_);
    ASSERT_TRUE(hashed.starts_with("|1|")) << hashed;
    struct Case {
        const char* what;
        std::string text;
        int want;
        bool grows;
    };
    const std::vector<Case> cases = {
        {"comments and short lines", fmt::format("# {}\n{} ssh-ed25519\n", line, name()), kConnected, true},
        {"two spaces on another host's line", fmt::format("x  {}\n", key), kConnected, true},
        {"CRLF line ends", fmt::format("# x\r\n{} comment\r\n", line), kConnected, false},
        {"hashed by ssh-keygen", hashed, kConnected, false},
        {"two spaces on this host's line", fmt::format("{}  {}\n", name(), key), kHostKeyRefused, false},
        {"invalid UTF-8", fmt::format("# \xFF\n{}\n", line), kHostKeyRefused, false},
        {"conflict before a match", fmt::format("{} {}\n{}\n", name(), other, line), kHostKeyRefused, false},
        {"no line feed at the end", "# x", kConnected, true},
    };
    for (const Case& c : cases) {
        trust(c.text);
        EXPECT_EQ(connect(), c.want) << c.what;
        const std::string now = file_text(known_hosts_);
        if (c.grows)
            EXPECT_EQ(now, fmt::format("{}{}{}\n", c.text, c.text.ends_with('\n') ? "" : "\n", line)) << c.what;
        else
            EXPECT_EQ(now, c.text) << c.what;
        ssh_client_close();
    }
}

// sshd holds an RSA and an Ed25519 key: the recorded type is asked for first, and a name with
// records of other types only is refused.
TEST_F(SshClientTest, TheRecordedKeyTypeIsAskedForAndNoOtherLetIn) {
    sshd({"ed25519", "rsa"});
    const std::string rsa = name() + " " + sshd_->public_key("rsa") + "\n";
    trust(rsa);
    EXPECT_EQ(connect(), kConnected);
    EXPECT_EQ(file_text(known_hosts_), rsa);
    ssh_client_close();

    const std::string ecdsa =
        name() + " ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBN2K8csCpu8zcg6Fg/rH81c9fO3mK6laeqh8iJlpyzGfmbpDqKtHEIBqVTE6UVwupa+jp6JbcZrilzE23yuSB/4=\n";
    trust(ecdsa);
    EXPECT_EQ(connect(), kHostKeyRefused);
    EXPECT_EQ(file_text(known_hosts_), ecdsa);

    std::filesystem::remove(known_hosts_);
    EXPECT_EQ(connect(), kConnected);
    EXPECT_EQ(file_text(known_hosts_), fmt::format("\n{} {}\n", name(), sshd_->public_key("ed25519")));
}

// Our own server and client in one process: the script's reply comes back as the output, its
// exit status as the exit code.
TEST_F(SshClientTest, OurServerAnswersOurClient) {
    const std::uint16_t port = testing::free_port();
    ssh_config_store(SshConfig{port, "demo", "pass", path("server_key")});
    ASSERT_TRUE(ssh_serve());
    ASSERT_EQ(ssh_client_connect("127.0.0.1", port, "demo", "wrong", known_hosts_), kLoginRefused);
    ASSERT_EQ(ssh_client_connect("127.0.0.1", port, "demo", "pass", known_hosts_), kConnected);
    std::string output;
    std::thread command([&] { output = ssh_client_exec("uptime"); });
    std::string entry;
    testing::wait_for([&] { return !(entry = ssh_serve_recv()).empty(); });
    EXPECT_EQ(entry, "2|uptime");  // the refused login was connection 1
    ssh_serve_send(2, "up 3 days");
    ssh_serve_exit(2, 5);
    command.join();
    EXPECT_EQ(output, "up 3 days\n");
    EXPECT_EQ(ssh_client_exit_code(), 5);
    ssh_client_close();
    ssh_stop();
    EXPECT_TRUE(ssh_runtime_wait_idle(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace zunt::ssh
