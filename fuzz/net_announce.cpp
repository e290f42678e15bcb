// Fuzz target: an announce datagram as a discovery listener receives it from anyone on the local
// network. The cleaned text must hold no line break and at most three bytes per byte read; a text
// that fits one datagram must clean to itself (it is well-formed already); the peer table must
// list it back as one line.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_target.hpp"
#include "zunt/net/lan.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::net;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = clean_announce(bytes);
    if (text.find_first_of("\r\n") != std::string::npos) std::abort();
    if (text.size() > 3 * kAnnounceBytes) std::abort();
    if (text.size() <= kAnnounceBytes && clean_announce(text) != text) std::abort();
    PeerTable peers;
    const auto now = LanClock::now();
    peers.note("192.0.2.1", text, now);
    if (peers.list(now) != "192.0.2.1|" + text + "\n") std::abort();
    return 0;
}
