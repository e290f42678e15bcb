#include "zunt/net/lan.hpp"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/net/socket.hpp"
#include "zunt/net/spawn.hpp"

namespace zunt::net {

struct AnnounceShared {
    std::mutex lock;                  // the announce lock
    std::optional<std::string> text;  // what is broadcast; cleared to end the announcer
    bool running = false;             // an announcer thread exists; changed under the lock
};

struct DiscoveryShared {
    std::mutex lock;                   // the peer lock
    std::optional<PeerTable> peers;    // absent until the first discover
    std::atomic<bool> running{false};  // a listener thread exists
    std::atomic<bool> stop{false};     // the owner is gone: the listener ends at its next wake
};

namespace {

constexpr auto kAnnounceEvery = std::chrono::seconds(1);
constexpr auto kListenWake = std::chrono::milliseconds(700);

void announce_loop(const std::shared_ptr<AnnounceShared>& shared, const std::string& destination,
                   std::uint16_t port) {
    // On the way out through a failure, the running mark is cleared so the next announce starts
    // a new announcer; the normal end clears it itself, together with its decision.
    bool ended = false;
    struct Exit {
        AnnounceShared& shared;
        bool& ended;
        ~Exit() {
            if (ended) return;
            std::lock_guard guard(shared.lock);
            shared.running = false;
        }
    } exit{*shared, ended};

    auto socket = platform::udp_bind(0);
    if (!socket) return;
    (void)socket->set_broadcast();
    for (;;) {
        std::string text;
        {
            std::lock_guard guard(shared->lock);
            if (!shared->text) {
                shared->running = false;
                ended = true;
                return;
            }
            text = *shared->text;
        }
        (void)platform::udp_send_to(*socket, destination, port, text);
        std::this_thread::sleep_for(kAnnounceEvery);
    }
}

void listen_loop(const std::shared_ptr<DiscoveryShared>& shared, std::uint16_t port) {
    struct Exit {
        std::atomic<bool>& running;
        ~Exit() { running = false; }
    } exit{shared->running};

    auto socket = platform::udp_bind(port, false);
    if (!socket) return;
    (void)socket->set_recv_timeout(kListenWake);
    std::array<char, kAnnounceBytes> buffer{};
    while (!shared->stop) {
        auto got = platform::udp_recv_from(*socket, buffer);
        if (!got) continue;
        std::string text = clean_announce(std::string_view(buffer.data(), got->size));
        std::lock_guard guard(shared->lock);
        if (shared->peers) shared->peers->note(got->sender, std::move(text), LanClock::now());
    }
}

}  // namespace

LanAnnouncer::LanAnnouncer(std::string destination)
    : destination_(std::move(destination)), shared_(std::make_shared<AnnounceShared>()) {}

LanAnnouncer::~LanAnnouncer() { stop(); }

void LanAnnouncer::announce(std::uint16_t port, std::string text) {
    std::lock_guard guard(shared_->lock);
    shared_->text = std::move(text);
    if (shared_->running) return;  // it keeps its port and sends the new text at its next wake
    shared_->running =
        spawn("zunt-lan-announce", [shared = shared_, destination = destination_, port] {
            announce_loop(shared, destination, port);
        }).has_value();
}

void LanAnnouncer::stop() {
    std::lock_guard guard(shared_->lock);
    shared_->text.reset();
}

LanDiscovery::LanDiscovery() : shared_(std::make_shared<DiscoveryShared>()) {}

LanDiscovery::~LanDiscovery() { shared_->stop = true; }

std::string LanDiscovery::discover(std::uint16_t port) {
    if (!shared_->running.exchange(true)) {
        {
            std::lock_guard guard(shared_->lock);
            shared_->peers.emplace();
        }
        if (!spawn("zunt-lan-listen", [shared = shared_, port] { listen_loop(shared, port); }))
            shared_->running = false;
    }
    std::lock_guard guard(shared_->lock);
    return shared_->peers ? shared_->peers->list(LanClock::now()) : std::string();
}

std::string net_test_report(std::uint16_t port, const std::string& outside) {
    std::string report;
    if (auto listener = platform::tcp_listen(port))
        report += fmt::format("TCP bind 0.0.0.0:{}: OK (host can listen)\n", port);
    else
        report += fmt::format("TCP bind 0.0.0.0:{}: FAILED -- {}\n", port, listener.error());
    // A UDP connect sends nothing: the system only picks the route and the local address.
    if (auto probe = platform::udp_connect(outside, 80))
        if (auto address = probe->local_address())
            report += fmt::format("LAN IP (give to same-network joiners): {}\n", *address);
    return report;
}

LanAnnouncer& lan_announcer() {
    static LanAnnouncer announcer;
    return announcer;
}

LanDiscovery& lan_discovery() {
    static LanDiscovery discovery;
    return discovery;
}

}  // namespace zunt::net
