// The server's slots, start and stop, the listener thread and the queries of the script thread.
#include "zunt/zunttp/server.hpp"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "zunt/common/thread_start.hpp"
#include "zunt/crypto/hkdf.hpp"
#include "zunt/zunttp/host_key_seed.hpp"
#include "zunt/zunttp/server_session.hpp"

namespace zunt::zunttp {

namespace {

std::mutex config_lock;
std::optional<ZunttpConfig> config;

std::mutex slot_lock;
std::shared_ptr<ZunttpServer> slot;

constexpr auto kAcceptPoll = std::chrono::milliseconds(20);
// The listener calls nothing deep: the line network's threads' stack (zunt/net/spawn.hpp).
constexpr std::size_t kListenerStack = std::size_t{256} << 10;
// How long the end of a serve waits for the connections of a stopped server to send the replies
// they hold, and then, once they are shut down, for their threads to end.
constexpr auto kReplyWait = std::chrono::seconds(5);
constexpr auto kShutWait = std::chrono::seconds(1);
// How long a stop waits for the listener to let its port go, so a start right after can bind.
constexpr auto kListenerCloseWait = std::chrono::milliseconds(500);

// Makes room for one more connection in a full set: the oldest connection still in its
// handshake, or else the established one that has waited longest for its next request, is shut
// down and forgotten (its thread ends on a failed read). False when every open connection has a
// request under way. The caller holds the connections lock.
bool make_room(ZunttpServer& server) {
    auto victim =
        std::find_if(server.live.begin(), server.live.end(),  // ids ascending
                     [&](const auto& c) { return !server.established.contains(c.first); });
    if (victim == server.live.end()) {
        const auto longest =
            std::min_element(server.awaiting.begin(), server.awaiting.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        if (longest == server.awaiting.end()) return false;
        victim = server.live.find(longest->first);
        server.awaiting.erase(longest);
        if (victim == server.live.end()) return false;
    }
    victim->second.shutdown_both();
    server.live.erase(victim);
    return true;
}

// How often a connection whose thread could not start tries again once another has given way, and
// how long it waits each time for the thread of that one to end.
constexpr int kStartTries = 5;
constexpr auto kStartRetryWait = std::chrono::milliseconds(2);

// Starts the thread of connection `id`, whose handle is in the live set. When the system has no
// thread to give (a thread or address-space limit), the connection takes the place of one that
// waits, as a newcomer to a full set does, and tries again while the thread of that one ends; it
// is closed when none can give way or no thread comes.
void start_connection(const std::shared_ptr<ZunttpServer>& server, std::uint64_t id,
                      platform::Socket socket, std::chrono::milliseconds handshake_time) {
    for (int attempt = 1;; ++attempt) {
        if (start_session_thread(server, id, std::move(socket), handshake_time)) return;
        if (attempt == kStartTries) break;
        {
            const std::lock_guard hold(server->connections_lock);
            auto self = server->live.extract(id);  // not a candidate to give way to itself
            if (self.empty() || (attempt == 1 && !make_room(*server))) return;
            auto copy = self.mapped().dup();
            if (!copy) return;
            socket = std::move(*copy);
            server->live.insert(std::move(self));
        }
        std::this_thread::sleep_for(kStartRetryWait);
    }
    const std::lock_guard hold(server->connections_lock);
    server->live.erase(id);
}

// Accepts until the stop flag is set, looking at the flag at least every 20 ms. A connection past
// the limit takes the place of the oldest handshake, or is closed at once when there is none.
void run_listener(const std::shared_ptr<ZunttpServer>& server, platform::Socket listener) {
    while (!server->stop.load()) {
        auto accepted = platform::tcp_accept(listener);
        if (!accepted) {
            // Out of descriptors and the like: back off a little instead of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (!*accepted) {
            // Waits for the next connection or the poll period, whichever comes first: a
            // connection is taken at once, and the stop flag is seen within the period.
            pollfd waiting{listener.fd(), POLLIN, 0};
            ::poll(&waiting, 1, static_cast<int>(kAcceptPoll.count()));
            continue;
        }
        platform::Socket socket = std::move(**accepted);
        (void)socket.set_nonblocking(false);
        (void)socket.set_nodelay();
        auto handle = socket.dup();
        if (!handle) continue;
        const ZunttpLimits& limits = server->limits;
        std::uint64_t id = 0;
        std::chrono::milliseconds handshake_time = limits.handshake_time;
        {
            const std::lock_guard hold(server->connections_lock);
            // A stop that has shut the live connections down does not see this one: it ends here.
            if (server->stop.load()) break;
            if (server->live.size() >= limits.max_connections && !make_room(*server)) continue;
            if (server->live.size() >= limits.patient_connections)
                handshake_time = limits.crowded_handshake_time;
            id = server->next_id.fetch_add(1);
            server->live.emplace(id, std::move(*handle));
        }
        start_connection(server, id, std::move(socket), handshake_time);
    }
    listener.close();
    server->listener_done.store(true);
}

// Stops a server that has left the slot: no new requests, queued ones answered empty, every
// connection's reading side shut, and the listener given time to let its port go.
void stop_server(ZunttpServer& server) {
    server.stop.store(true);
    server.status.store(0);
    {
        // Requests waiting for room in the request bytes see the stop and are refused.
        const std::lock_guard hold(server.budget.lock);
    }
    server.budget.room.notify_all();
    std::deque<ZunttpRequest> queued;
    {
        const std::lock_guard hold(server.inbox_lock);
        queued.swap(server.inbox);
    }
    queued.clear();  // closes every reply channel
    {
        const std::lock_guard hold(server.connections_lock);
        for (auto& [id, socket] : server.live) socket.shutdown_read();
    }
    const auto until = std::chrono::steady_clock::now() + kListenerCloseWait;
    while (!server.listener_done.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

void zunttp_config_store(ZunttpConfig c) {
    if (c.host_key_path.empty()) c.host_key_path = kDefaultHostKeyPath;
    const std::lock_guard hold(config_lock);
    config = std::move(c);
}

std::optional<ZunttpConfig> zunttp_config_get() {
    const std::lock_guard hold(config_lock);
    return config;
}

void zunttp_config_clear() {
    const std::lock_guard hold(config_lock);
    config.reset();
}

bool zunttp_server_start() {
    const std::optional<ZunttpConfig> c = zunttp_config_get();
    if (!c) return false;
    auto seed = load_or_create_seed(c->host_key_path);
    if (!seed) return false;
    crypto::MlDsaKeyPair key = crypto::mldsa_keypair_from_seed(crypto::MlDsaLevel::k87, *seed);
    crypto::wipe(*seed);

    zunttp_stop();
    auto server = std::make_shared<ZunttpServer>(std::move(key), c->limits);
    // Bound before it enters the slot, so that whoever finds it there reads its port.
    auto listener = platform::tcp_listen(c->port);
    const bool listening = listener && listener->set_nonblocking(true);
    if (listening) {
        server->port = listener->local_port().value_or(c->port);
    } else {
        server->status.store(0);
        server->listener_done.store(true);
    }
    {
        const std::lock_guard hold(slot_lock);
        slot = server;
    }
    if (!listening) return false;
    if (auto started = spawn_server_thread("zunt-zunttp-listen", kListenerStack,
                                           [server, socket = std::move(*listener)]() mutable {
                                               run_listener(server, std::move(socket));
                                           });
        !started) {
        log_thread_start_failure("zunttp server", started.error());
        server->status.store(0);
        server->listener_done.store(true);
        return false;
    }
    return true;
}

void zunttp_stop() {
    std::shared_ptr<ZunttpServer> server;
    {
        const std::lock_guard hold(slot_lock);
        server = std::move(slot);
        slot.reset();
    }
    if (server) stop_server(*server);
}

bool zunttp_server_finish(ZunttpServer& server) {
    if (wait_server_threads(kReplyWait)) return true;
    {
        // A client that takes no reply holds its connection's write: it ends now.
        const std::lock_guard hold(server.connections_lock);
        for (auto& [id, socket] : server.live) socket.shutdown_both();
    }
    return wait_server_threads(kShutWait);
}

std::shared_ptr<ZunttpServer> zunttp_current_server() {
    const std::lock_guard hold(slot_lock);
    return slot;
}

void zunttp_inbox_push(ZunttpServer& server, ZunttpRequest request) {
    std::optional<ZunttpRequest> pushed_out;
    {
        const std::lock_guard hold(server.inbox_lock);
        if (server.stop.load()) return;  // `request` goes out of scope: answered empty
        if (server.inbox.size() >= kRequestInboxCapacity) {
            pushed_out.emplace(std::move(server.inbox.front()));
            server.inbox.pop_front();
        }
        server.inbox.push_back(std::move(request));
    }
    // `pushed_out` closes its channel here, outside the inbox lock.
}

std::optional<ZunttpRequest> zunttp_inbox_pop() {
    const auto server = zunttp_current_server();
    if (!server) return std::nullopt;
    std::optional<ZunttpRequest> request;
    {
        const std::lock_guard hold(server->inbox_lock);
        if (server->inbox.empty()) return std::nullopt;
        request.emplace(std::move(server->inbox.front()));
        server->inbox.pop_front();
    }
    if (request->body) request->text = request->body->take_text();
    return request;
}

std::uint8_t zunttp_status() {
    const auto server = zunttp_current_server();
    return server ? server->status.load() : 0;
}

std::size_t zunttp_client_count() {
    const auto server = zunttp_current_server();
    if (!server) return 0;
    const std::lock_guard hold(server->connections_lock);
    return server->established.size();
}

std::string zunttp_events() {
    const auto server = zunttp_current_server();
    return server ? net::drain_events(server->events) : std::string();
}

}  // namespace zunt::zunttp
