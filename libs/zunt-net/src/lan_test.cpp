// Announcing and discovery over loopback (the announcer's destination is 127.0.0.1 in place of
// the broadcast address), and the self-test's report.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/net/socket.hpp"
#include "zunt/net/lan.hpp"

namespace zunt::net {
namespace {

using namespace std::chrono_literals;

// Polls until `ready` holds, for at most `limit`.
bool within(std::chrono::milliseconds limit, const std::function<bool()>& ready) {
    for (auto end = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(20ms))
        if (ready()) return true;
    return ready();
}

std::uint16_t free_udp_port() {
    auto probe = platform::udp_bind(0);
    EXPECT_TRUE(probe);
    return *probe->local_port();
}

TEST(Lan, AnnouncesAreListedWhileFreshAndTheTextFollowsTheLatestAnnounce) {
    const std::uint16_t port = free_udp_port();
    LanDiscovery discovery, second;
    LanAnnouncer announcer("127.0.0.1");
    EXPECT_EQ(discovery.discover(port), "");  // the listener starts with an empty table
    announcer.announce(port, "room-1\nnorth");
    EXPECT_TRUE(within(3s, [&] { return discovery.discover(port) == "127.0.0.1|room-1 north\n"; }));
    // A listener cannot take a port another holds: it lists nothing, call after call.
    EXPECT_EQ(second.discover(port), "");
    EXPECT_EQ(second.discover(port), "");

    // Another port changes only the text: the running announcer keeps its port.
    announcer.announce(static_cast<std::uint16_t>(port + 1), "room-2");
    EXPECT_TRUE(within(3s, [&] { return discovery.discover(port) == "127.0.0.1|room-2\n"; }));
    // An announce right after a stop keeps the announcer going.
    announcer.stop();
    announcer.announce(port, "back");
    EXPECT_TRUE(within(3s, [&] { return discovery.discover(port) == "127.0.0.1|back\n"; }));
    announcer.stop();
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_TRUE(within(8s, [&] { return discovery.discover(port).empty(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - stopped, 3900ms);
}

TEST(Lan, SelfTestReportsTheListenAndTheLocalAddress) {
    auto held = platform::tcp_listen(0);
    ASSERT_TRUE(held);
    const std::uint16_t busy = *held->local_port();
    const std::string lan = "LAN IP (give to same-network joiners): 127.0.0.1\n";
    EXPECT_EQ(net_test_report(busy, "127.0.0.1"),
              fmt::format("TCP bind 0.0.0.0:{}: FAILED -- Address already in use\n", busy) + lan);
    held->close();
    EXPECT_EQ(net_test_report(busy, "127.0.0.1"),
              fmt::format("TCP bind 0.0.0.0:{}: OK (host can listen)\n", busy) + lan);
    // No route (here: no address at all) leaves only the listen line.
    EXPECT_EQ(net_test_report(busy, "nowhere"),
              fmt::format("TCP bind 0.0.0.0:{}: OK (host can listen)\n", busy));
}

}  // namespace
}  // namespace zunt::net
