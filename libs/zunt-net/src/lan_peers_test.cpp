// Announce datagrams as received text, and the peer table's freshness window and bound.
#include <gtest/gtest.h>

#include <string>

#include "zunt/net/lan.hpp"

namespace zunt::net {
namespace {

using namespace std::chrono_literals;

TEST(LanPeers, DatagramsBecomeOneLineOfWellFormedText) {
    // U+FFFD takes three bytes, so the last case yields 511 + 3 = 514 bytes: the 512 limit applies
    // to the bytes read, not to the text returned.
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"room-1", "room-1"},
        {"", ""},
        {"a\nb", "a b"},
        {"a\r\nb\r", "a  b "},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {std::string("\xFF") + "ok", fffd + "ok"},
        {"\xE2\x82", fffd},                    // a cut sequence is one replacement
        {"\xC0\x80", fffd + fffd},             // an overlong form
        {"\xED\xA0\x80", fffd + fffd + fffd},  // a surrogate
        {std::string(600, 'a'), std::string(512, 'a')},
        {std::string(511, 'x') + "\xC3\xA9", std::string(511, 'x') + fffd},  // cut at 512
    };
    for (const auto& c : cases) EXPECT_EQ(clean_announce(c.bytes), c.text) << c.bytes.size();
}

TEST(LanPeers, ListsSendersHeardWithinFiveWholeSeconds) {
    PeerTable table;
    const auto t0 = LanClock::now();
    EXPECT_EQ(table.list(t0), "");
    table.note("192.0.2.9", "late", t0 + 1s);
    table.note("192.0.2.10", "first", t0);
    table.note("192.0.2.10", "", t0);  // the latest text wins
    // An age of 4.9 s truncates to 4, which is under five, so the older sender is still listed. It
    // comes first because addresses sort as text, where "1" precedes "9".
    EXPECT_EQ(table.list(t0 + 4900ms), "192.0.2.10|\n192.0.2.9|late\n");
    // The first sender is now exactly 5 s old and drops out, while the other is 4 s old.
    EXPECT_EQ(table.list(t0 + 5s), "192.0.2.9|late\n");
    EXPECT_EQ(table.list(t0 + 6s), "");
    EXPECT_EQ(table.size(), 2u);  // stale senders stay, unlisted
    table.note("192.0.2.10", "back", t0 + 6s);
    EXPECT_EQ(table.list(t0 + 6s), "192.0.2.10|back\n");
}

TEST(LanPeers, AFullTableDropsItsStalestSender) {
    PeerTable table;
    const auto t0 = LanClock::now();
    // Sender 5 gets t0 and the others at least 1 ms more, so the stalest entry is neither the
    // first nor the last one added.
    for (std::size_t i = 0; i < kMaxPeers; ++i)
        table.note("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), "x",
                   t0 + std::chrono::milliseconds(i == 5 ? 0 : 1 + i));
    table.note("10.0.0.7", "again", t0 + 2s);  // a known sender takes no room
    EXPECT_EQ(table.size(), kMaxPeers);
    table.note("10.9.9.9", "new", t0 + 2s);
    EXPECT_EQ(table.size(), kMaxPeers);
    // No entry is more than two seconds old here, so a missing sender was evicted rather than
    // hidden as stale.
    const std::string listed = table.list(t0 + 2s);
    EXPECT_EQ(listed.find("10.0.0.5|"), std::string::npos);
    EXPECT_NE(listed.find("10.0.0.4|x\n"), std::string::npos);
    EXPECT_NE(listed.find("10.9.9.9|new\n"), std::string::npos);
}

}  // namespace
}  // namespace zunt::net
