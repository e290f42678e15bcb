/*
 * Turns announce datagrams into one line of UTF-8 text and keeps the latest text of each sender.
 * The table stores text as given, so line breaks must be gone before note for list to print one
 * entry per line. Callers pass in the time, and a stale entry is skipped by list but stays until
 * its sender is heard again or a new sender needs room.
 */
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "zunt/net/lan.hpp"

namespace zunt::net {

std::string clean_announce(std::string_view datagram) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(datagram.data());
    const auto n = static_cast<std::int32_t>(std::min(datagram.size(), kAnnounceBytes));
    std::string out;
    out.reserve(static_cast<std::size_t>(n));
    std::int32_t i = 0;
    while (i < n) {
        UChar32 c;
        // Ill-formed input yields U+FFFD and still advances i, so the unchecked append below only
        // sees valid code points and fits U8_MAX_LENGTH.
        U8_NEXT_OR_FFFD(s, i, n, c);
        if (c == '\r' || c == '\n') c = ' ';
        std::uint8_t bytes[U8_MAX_LENGTH];
        std::int32_t len = 0;
        U8_APPEND_UNSAFE(bytes, len, c);
        out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(len));
    }
    return out;
}

void PeerTable::note(const std::string& sender, std::string text, LanClock::time_point now) {
    auto it = peers_.find(sender);
    if (it == peers_.end() && peers_.size() >= kMaxPeers) {
        auto stalest = std::min_element(peers_.begin(), peers_.end(), [](auto& a, auto& b) {
            return a.second.last_seen < b.second.last_seen;
        });
        peers_.erase(stalest);
    }
    peers_[sender] = NetPeer{std::move(text), now};
}

std::string PeerTable::list(LanClock::time_point now) const {
    std::string out;
    for (const auto& [address, peer] : peers_) {
        // Whole seconds elapsed, as a count of the freshness window: 4.9 s still counts as 4.
        if (std::chrono::duration_cast<std::chrono::seconds>(now - peer.last_seen) >=
            kPeerFreshness)
            continue;
        out += address;
        out += '|';
        out += peer.text;
        out += '\n';
    }
    return out;
}

}  // namespace zunt::net
