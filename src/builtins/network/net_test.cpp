// Line network builtins reached by name: argument conversions and their failures, empty answers
// without a state, a host script exchanging lines with a raw client on 127.0.0.1, and hosting
// again on a closed port.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "builtins/family_test.hpp"
#include "platform/net/socket.hpp"

namespace zunt {
namespace {

using namespace family_test;
using namespace std::chrono_literals;

// Connects to the port until something listens there, for at most five seconds.
platform::NetResult<platform::Socket> connect_soon(std::uint16_t port) {
    auto s = platform::tcp_connect("127.0.0.1", port);
    for (int i = 0; i < 2500 && !s; ++i) {
        std::this_thread::sleep_for(2ms);
        s = platform::tcp_connect("127.0.0.1", port);
    }
    return s;
}

// A port that was free a moment ago.
std::uint16_t free_net_port() {
    auto probe = platform::tcp_listen(0);
    EXPECT_TRUE(probe);
    return probe ? *probe->local_port() : 0;
}

// Evaluates `body` again until it gives `want`, for at most five seconds.
Outcome eval_until(Interp& st, const std::string& body, const Outcome& want) {
    Outcome got = eval_in(st, body);
    for (int i = 0; i < 2500 && got != want; ++i) {
        std::this_thread::sleep_for(2ms);
        got = eval_in(st, body);
    }
    return got;
}

TEST(NetBuiltins, WithoutAStateEveryReaderIsEmpty) {
    const Case cases[] = {
        {"net_close()\nnet_status()", ok("0")},
        {"net_close()\nnet_recv()", ok("")},
        {"net_close()\nnet_recv_from()", ok("")},
        {"net_close()\nnet_events()", ok("")},
        {"net_close()\nnet_clients()", ok("")},
        {"net_close()\nnet_client_count()", ok("0")},
        {"net_close()\nnet_send(\"x\")\nnet_send_to(1, \"x\")\nnet_close()\nnet_status()", ok("0")},
        {"net_host(\"abc\")", err("cannot convert 'abc' to number")},
        {"net_close()\nnet_join(\"127.0.0.1\", \"abc\")", err("cannot convert 'abc' to number")},
        {"net_send_to(\"abc\", \"x\")", err("cannot convert 'abc' to number")},
        {"net_announce(\"abc\", \"room\")", err("cannot convert 'abc' to number")},
        {"net_discover(\"abc\")", err("cannot convert 'abc' to number")},
        {"net_test(\"abc\")", err("cannot convert 'abc' to number")},
        {"net_announce_stop()", ok("()")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
    // A failed call made no state.
    EXPECT_EQ(eval("net_host(\"abc\")\nnet_status()"), err("cannot convert 'abc' to number"));
    EXPECT_EQ(eval("net_status()"), ok("0"));
}

TEST(NetBuiltins, AHostScriptTalksWithARawClient) {
    const std::uint16_t port = free_net_port();
    Interp st;
    const std::string p = std::to_string(port);
    ASSERT_EQ(eval_in(st, "net_host(\"" + p + "\")\nnet_status()"), ok("1"));
    auto client = connect_soon(port);
    ASSERT_TRUE(client) << client.error();
    EXPECT_EQ(eval_until(st, "net_events()", ok("connect:1")), ok("connect:1"));
    ASSERT_TRUE(client->send_all("hello\r\n"));
    EXPECT_EQ(eval_until(st, "net_recv_from()", ok("1|hello")), ok("1|hello"));
    EXPECT_EQ(eval_in(st, "net_clients() + \" \" + net_client_count() + \" \" + net_status()"),
              ok("1 1 2"));
    // The id may be a text that reads as a number.
    EXPECT_EQ(eval_in(st, "net_send_to(\"1\", \"a\")\nnet_send(\"\")"), ok("()"));
    std::string got;
    std::array<char, 16> buf{};
    while (got.size() < 3) {
        auto n = client->recv(buf);
        if (!n || *n == 0) break;
        got.append(buf.data(), *n);
    }
    EXPECT_EQ(got, "a\n\n");
    EXPECT_EQ(eval_in(st, "net_close()\nnet_status()"), ok("0"));
}

// A script hosts again on the port it has just closed, round after round; a port held elsewhere
// is told by net_host itself, and its status is 0 at once.
TEST(NetBuiltins, AScriptHostsAgainOnThePortItClosed) {
    const std::uint16_t port = free_net_port();
    Interp st;
    const std::string p = std::to_string(port);
    for (int round = 0; round < 10; ++round)
        ASSERT_EQ(eval_in(st, "net_host(" + p + ")\nnet_close()\nnet_host(" + p + ")\nnet_status()"),
                  ok("1"))
            << round;
    auto client = connect_soon(port);
    ASSERT_TRUE(client) << client.error();
    EXPECT_EQ(eval_until(st, "net_events()", ok("connect:1")), ok("connect:1"));
    EXPECT_EQ(eval_in(st, "net_close()\nnet_status()"), ok("0"));

    auto held = platform::tcp_listen(port);
    ASSERT_TRUE(held);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(eval_in(st, "net_host(" + p + ")\nnet_status()"), ok("0"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "net_host: cannot listen on port " + p + ": Address already in use\n");
    eval_in(st, "net_close()");
}

TEST(NetBuiltins, PortsAreClampedIntoRange) {
    Interp st;
    eval_in(st, "net_host(70000)");
    auto client = connect_soon(65535);
    EXPECT_TRUE(client) << client.error();
    eval_in(st, "net_close()");
}

TEST(NetBuiltins, SelfTestReportsAPortHeldElsewhere) {
    Interp st;
    auto held = platform::tcp_listen(0);
    ASSERT_TRUE(held);
    const std::string p = std::to_string(*held->local_port());
    // The second line names this machine's outside route, when it has one.
    const Outcome got = eval_in(st, "split(net_test(" + p + "), \"\\n\")[0]");
    EXPECT_EQ(got, ok("TCP bind 0.0.0.0:" + p + ": FAILED -- Address already in use"));
}

}  // namespace
}  // namespace zunt
