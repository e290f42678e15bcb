#pragma once
// LAN discovery and the network self-test. A process announces a short text by UDP broadcast
// once a second; a listener on the announce port keeps the latest text of every sender address
// and lists those heard during the last five seconds. The self-test reports whether a TCP port
// can be listened on and which local address the system would use towards the outside.
//
// The announcer and the listener are independent of the line network's host and join states and
// each runs on one detached thread that holds its own shared state, so a stopped or replaced
// one never touches its successor. Datagrams come from anyone on the network: their text is cut
// to 512 bytes, ill-formed UTF-8 is replaced, line breaks become spaces, and the peer table keeps
// at most 1,024 senders (the stalest goes first), so a flood of senders bounds memory.
//
// The announcer decides to end and clears its running mark under the announce lock, so an
// announce that comes just after a stop is never lost. Addresses (the broadcast destination and
// the outside address probed by the self-test) are parameters so tests can use loopback.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace zunt::net {

using LanClock = std::chrono::steady_clock;

inline constexpr std::size_t kAnnounceBytes = 512;  // a listener reads no more of a datagram
inline constexpr std::size_t kMaxPeers = 1024;
inline constexpr auto kPeerFreshness = std::chrono::seconds(5);
inline constexpr std::uint16_t kAnnouncePort = 7778;
inline constexpr const char* kLimitedBroadcast = "255.255.255.255";
// Any routable public address serves: a UDP connect to it sends nothing.
inline constexpr const char* kOutsideProbe = "8.8.8.8";

// The text of a received announce datagram: its first 512 bytes, decoded as UTF-8 with every
// ill-formed sequence replaced by U+FFFD, each carriage return and line feed a space.
std::string clean_announce(std::string_view datagram);

struct NetPeer {
    std::string text;  // the latest announce text, cleaned
    LanClock::time_point last_seen;
};

// Senders heard, keyed by address text; not locked (its owner holds the peer lock).
class PeerTable {
  public:
    // Records a sender's latest text; a new sender in a full table replaces the stalest one.
    void note(const std::string& sender, std::string text, LanClock::time_point now);
    // "{address}|{text}\n" for every sender heard less than five seconds before `now`, by
    // address.
    std::string list(LanClock::time_point now) const;
    std::size_t size() const { return peers_.size(); }

  private:
    std::map<std::string, NetPeer> peers_;
};

struct AnnounceShared;
struct DiscoveryShared;

// Broadcasts a text once a second while one is set.
class LanAnnouncer {
  public:
    explicit LanAnnouncer(std::string destination = kLimitedBroadcast);
    ~LanAnnouncer();  // stops the announcer (it ends within a second)
    LanAnnouncer(const LanAnnouncer&) = delete;
    LanAnnouncer& operator=(const LanAnnouncer&) = delete;

    // Sets the text; starts an announcer on `port` unless one runs (it keeps its own port).
    void announce(std::uint16_t port, std::string text);
    // Clears the text; the announcer ends at its next wake.
    void stop();

  private:
    std::string destination_;
    std::shared_ptr<AnnounceShared> shared_;
};

// Listens for announces on a port and lists the fresh senders.
class LanDiscovery {
  public:
    LanDiscovery();
    ~LanDiscovery();  // ends the listener at its next wake
    LanDiscovery(const LanDiscovery&) = delete;
    LanDiscovery& operator=(const LanDiscovery&) = delete;

    // Starts a listener on `port` with an empty table unless one runs (the port is then
    // ignored), and lists the senders heard during the last five seconds.
    std::string discover(std::uint16_t port);

  private:
    std::shared_ptr<DiscoveryShared> shared_;
};

// The self-test report: a TCP listen on every interface at `port` ("OK" or "FAILED -- {error}")
// and, when the system has a route to `outside`, the local address it would use.
std::string net_test_report(std::uint16_t port, const std::string& outside = kOutsideProbe);

// The process-wide announcer and listener of the scripts.
LanAnnouncer& lan_announcer();
LanDiscovery& lan_discovery();

}  // namespace zunt::net
