// SSH builtins reached by name: argument conversions and their failures, the empty answers
// without a server, and a serving script answering a libssh client on 127.0.0.1 with the exit
// statuses its conversions give.
#include <gtest/gtest.h>

#include <string>

#include "builtins/family_test.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/ssh/server_state.hpp"
#include "zunt/ssh/ssh_server.hpp"
#include "zunt/ssh/test_client.hpp"
#include "zunt/ssh/test_sshd.hpp"

namespace zunt {
namespace {

using namespace family_test;
using ssh::testing::Client;
using ssh::testing::wait_for;

// ssh_config_get takes no interpreter, so settings outlive the script that stored them. This test
// therefore needs to run before any test in the same process that stores a password.
TEST(SshBuiltins, ServeIsFalseBeforeAnySettings) {
    EXPECT_EQ(eval("ssh_serve()"), ok("false"));
    EXPECT_EQ(eval("ssh_serve_status()"), ok("0"));
}

TEST(SshBuiltins, WithoutAServerEveryReaderIsEmpty) {
    // A body may hold several calls, and the outcome compared is that of the last one. A port or
    // id that is no number fails the script, while a connection that can't be made is only the
    // answer -1.
    const Case cases[] = {
        {"ssh_stop()\nssh_serve_recv()", ok("")},
        {"ssh_serve_clients()", ok("")},
        {"ssh_serve_client_count()", ok("0")},
        {"ssh_serve_events()", ok("")},
        {"ssh_serve_status()", ok("0")},
        {"ssh_serve_send(1, \"x\")\nssh_serve_exit(1, 2)\nssh_stop()", ok("()")},
        {"ssh_client_status()", ok("0")},
        {"ssh_exit_code()", ok("-1")},
        {"ssh_close()", ok("()")},
        {"ssh_config()\nssh_serve()", ok("false")},  // no password
        {"ssh_config(\"abc\")", err("cannot convert 'abc' to number")},
        {"ssh_serve_send(\"abc\")", err("cannot convert 'abc' to number")},
        {"ssh_serve_exit(1, \"abc\")", err("cannot convert 'abc' to number")},
        {"ssh_exec(\"true\")", ok("")},
        {"ssh_connect(\"127.0.0.1\", \"abc\")", err("cannot convert 'abc' to number")},
        {"ssh_connect()", ok("-1")},
        {"ssh_connect(\"127.0.0.1\", 0 / 0, \"u\", \"p\")", ok("-1")},
        {"ssh_connect(\"127.0.0.1\", -5)", ok("-1")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

TEST(SshBuiltins, ConfigConvertsItsArguments) {
    struct PortCase {
        const char* arg;
        std::uint16_t port;
    };
    // The port is clamped to 0..65535 and truncated toward zero, with NaN giving 0: 22.9 becomes
    // 22, and 4294967296 becomes 65535 where a wrap to 16 bits would give 0. Text holding a number
    // converts first.
    const PortCase ports[] = {{"-5", 0},         {"70000", 65535}, {"22.9", 22}, {"\"2222\"", 2222},
                              {"0 / 0", 0},      {"1 / 0", 65535}, {"4294967296", 65535}};
    for (const PortCase& c : ports) {
        ASSERT_EQ(eval(std::string("ssh_config(") + c.arg + ", \"u\", 1234)"), ok("()")) << c.arg;
        EXPECT_EQ(ssh::ssh_config_get()->port, c.port) << c.arg;
    }
    // The password was passed as the number 1234 and is kept as text. No call gave a fourth
    // argument, so the key path is the default.
    EXPECT_EQ(ssh::ssh_config_get()->password, "1234");
    EXPECT_EQ(ssh::ssh_config_get()->host_key_path, ".zunt-ssh/host_ed25519");
    // A failed conversion stores nothing.
    EXPECT_EQ(eval("ssh_config(\"x\", \"other\")"), err("cannot convert 'x' to number"));
    // The last good call stored "u"; "other" here would mean the user was stored before the port
    // was converted.
    EXPECT_EQ(ssh::ssh_config_get()->user, "u");
}

class SshServing : public TempDirTest {
  protected:
    // Runs after a failed ASSERT too, so no test leaves its server to the next. The wait comes
    // before the base teardown because the host key path lies in the test's folder, and it is an
    // EXPECT so that a timeout still reaches that teardown.
    void TearDown() override {
        eval_in(st_, "ssh_stop()");
        EXPECT_TRUE(ssh::ssh_runtime_wait_idle(std::chrono::seconds(10)));
        TempDirTest::TearDown();
    }
    Interp st_;
};

TEST_F(SshServing, AScriptAnswersEachExecWithItsConvertedExitStatus) {
    const std::uint16_t port = ssh::testing::free_port();
    const std::string serve = "ssh_config(" + std::to_string(port) + ", \"demo\", \"secret\", \"" +
                              path("keys/host") + "\")\nssh_serve()";
    ASSERT_EQ(eval_in(st_, serve), ok("true"));
    struct ExitCase {
        const char* code;
        int seen;  // as libssh's client reads the status (a signed 32-bit number)
    };
    // The status is clamped to an unsigned 32-bit number: -3 becomes 0, and 5000000000 becomes
    // 4294967295, which the client reads as -1. Wrapping would give 705032704 instead.
    const ExitCase cases[] = {{"-3", 0}, {"5000000000", -1}, {"2.9", 2}, {"0 / 0", 0}, {"\"7\"", 7}};
    int id = 0;
    for (const ExitCase& c : cases) {
        Client client;
        ASSERT_EQ(client.login(port, "demo", "secret"), SSH_AUTH_SUCCESS);
        ASSERT_TRUE(client.open_session());
        ASSERT_TRUE(client.exec("uptime"));
        // Request ids start at 1 and keep rising across clients, so the five logins see 1 to 5.
        const std::string ids = std::to_string(++id);
        Outcome got;
        // The request arrives some time after exec returns, so the script polls. The lambda keeps
        // the answer in got, since receiving it takes it from the queue; if none comes, got stays
        // empty and the next check fails.
        wait_for([&] { return (got = eval_in(st_, "ssh_serve_recv()")) != ok(""); });
        EXPECT_EQ(got, ok(ids + "|uptime"));
        EXPECT_EQ(eval_in(st_, "ssh_serve_send(" + ids + ", 42)\nssh_serve_exit(" + ids + ", " +
                                   c.code + ")"),
                  ok("()"));
        // The number 42 arrives as text with a line end, three bytes in all.
        EXPECT_EQ(client.read(3), "42\n");
        EXPECT_EQ(client.exit_status(), c.seen) << c.code;
    }
    EXPECT_EQ(eval_in(st_, "ssh_serve_status() > 0"), ok("true"));
}

// A script logs in to OpenSSH's sshd, runs commands and closes; the trust file lands in the
// working folder.
TEST_F(SshServing, AScriptRunsCommandsOnAnOpenSshServer) {
    if (!ssh::testing::sshd_available()) GTEST_SKIP() << "sshd or nss_wrapper not installed";
    ssh::testing::TestSshd sshd(dir_.string());
    ASSERT_TRUE(sshd.start());
    const auto previous = std::filesystem::current_path();
    // The trust file's path is relative, hence the move. From here on there are only EXPECTs, so
    // the line that restores the old folder is reached even when a check fails.
    std::filesystem::current_path(dir_);
    const std::string port = std::to_string(sshd.port());
    struct ScriptCase {
        std::string body;
        Outcome want;
    };
    // The rows are one conversation and their order matters: each status or exit code belongs to
    // the call before it. The port goes in once as text and once with .9 added, which truncation
    // drops.
    const ScriptCase cases[] = {
        {"ssh_connect(\"127.0.0.1\", \"" + port + "\", \"zunt\", \"wrong\")", ok("0")},
        {"ssh_connect(\"127.0.0.1\", " + port + ".9, \"zunt\", \"secret\")", ok("1")},
        {"ssh_client_status()", ok("2")},
        {"ssh_exec(\"echo hi; exit 3\")", ok("hi\n")},
        {"ssh_exit_code()", ok("3")},
        {"ssh_exec(5)", ok("")},  // the command "5" is not found
        {"ssh_exit_code()", ok("127")},
        {"ssh_close()", ok("()")},
        {"ssh_client_status()", ok("0")},
        {"ssh_exit_code()", ok("-1")},
    };
    for (const ScriptCase& c : cases) EXPECT_EQ(eval_in(st_, c.body), c.want) << c.body;
    EXPECT_NE(ssh::testing::file_text(".zunt-ssh/known_hosts")
                  .find("\n[127.0.0.1]:" + port + " ssh-ed25519 AAAA"),
              std::string::npos);
    std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace zunt
