#include "zunt/zunttp/server_session.hpp"

#include <fmt/format.h>

#include <thread>

#include "zunt/net/spawn.hpp"
#include "zunt/zunttp/handshake.hpp"
#include "zunt/zunttp/records.hpp"
#include "zunt/zunttp/socket_stream.hpp"

namespace zunt::zunttp {

namespace {

// Requests up to this size are not counted in the request bytes, so that connections holding
// large requests never hold up small ones; the connection limit bounds what they hold.
constexpr std::size_t kUncountedRequest = 64 * 1024;

// What one connection holds of its server's request bytes; let go when dropped.
class BudgetShare {
  public:
    explicit BudgetShare(ZunttpServer& server) : server_(server) {}
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;
    ~BudgetShare() { set(0); }

    // Grows the share to `bytes`, waiting up to the server's request wait for others to let
    // theirs go. kNoRoomForRequest when no room came in time, and at once when the bound is
    // smaller than `bytes`, when the server has stopped, or when every other byte held belongs
    // to a connection that waits for room too: none of them would let go, so this one gives way.
    Result<void> grow_to(std::size_t bytes) {
        const std::size_t counted = bytes <= kUncountedRequest ? 0 : bytes;
        if (counted <= mine_) return {};
        const std::size_t limit = server_.limits.request_bytes;
        if (counted > limit) return std::unexpected(std::string(kNoRoomForRequest));
        RequestBudget& budget = server_.budget;
        const auto until = std::chrono::steady_clock::now() + server_.limits.request_wait;
        std::unique_lock hold(budget.lock);
        while (budget.held - mine_ + counted > limit) {
            if (server_.stop.load() || budget.waiting == budget.held - mine_ ||
                std::chrono::steady_clock::now() >= until)
                return std::unexpected(std::string(kNoRoomForRequest));
            budget.waiting += mine_;
            budget.room.wait_until(hold, until);
            budget.waiting -= mine_;
        }
        budget.held = budget.held - mine_ + counted;
        mine_ = counted;
        return {};
    }
    // Sets the share to bytes already held, without waiting: the decoded request, which may
    // pass the bound for as long as it waits for its reply.
    void set(std::size_t bytes) {
        const std::size_t counted = bytes <= kUncountedRequest ? 0 : bytes;
        RequestBudget& budget = server_.budget;
        {
            const std::lock_guard hold(budget.lock);
            budget.held = budget.held - mine_ + counted;
            mine_ = counted;
        }
        budget.room.notify_all();
    }

  private:
    ZunttpServer& server_;
    std::size_t mine_ = 0;  // counted bytes
};

// Enters the connection in the set of those waiting for their next request, or takes it out.
void mark_awaiting(ZunttpServer& server, std::uint64_t id, bool waiting) {
    const std::lock_guard hold(server.connections_lock);
    if (waiting)
        server.awaiting[id] = std::chrono::steady_clock::now();
    else
        server.awaiting.erase(id);
}

// Serves one connection to its end; every path out leaves the connection sets as they were.
void run_session(const std::shared_ptr<ZunttpServer>& server, std::uint64_t id,
                 const platform::Socket& socket, std::chrono::milliseconds handshake_time) {
    SocketStream stream(socket);
    stream.set_deadline(SocketStream::Clock::now() + handshake_time);
    auto keys = server_handshake(stream, server->host_key);
    if (!keys) {
        net::net_push_event(server->events, fmt::format("handshake_failed:{}:{}", id, keys.error()));
        return;
    }
    stream.set_idle_limit(server->limits.idle_time);
    {
        const std::lock_guard hold(server->connections_lock);
        server->established.insert(id);
    }
    set_serving_status(*server, 2);
    net::net_push_event(server->events, fmt::format("connect:{}", id));

    RecordLayer records(*keys, Side::Server);
    BudgetShare share(*server);
    const GrowCheck grow = [&share](std::size_t size) { return share.grow_to(size); };
    for (;;) {
        mark_awaiting(*server, id, true);
        auto length = read_frame_length(stream);
        mark_awaiting(*server, id, false);
        if (!length || *length > kMaxFrame) break;  // an over-long frame ends the connection
        std::string text;
        {
            auto frame = read_frame_payload(stream, *length, grow);
            if (!frame) break;
            auto opened = records.open(*frame);
            if (!opened) break;
            text = std::move(*opened);
        }  // the frame is let go here: the share counts the text from now on
        share.set(text.size());
        auto [sender, receiver] = reply_channel();
        zunttp_inbox_push(*server, ZunttpRequest{id, std::move(sender), std::move(text)});
        const std::string reply = receiver.wait();
        share.set(0);
        if (!write_frame(stream, records.seal(reply))) break;
    }

    bool none_left = false;
    {
        const std::lock_guard hold(server->connections_lock);
        server->established.erase(id);
        none_left = server->established.empty();
    }
    if (none_left) set_serving_status(*server, 1);
    net::net_push_event(server->events, fmt::format("disconnect:{}", id));
}

}  // namespace

void set_serving_status(ZunttpServer& server, std::uint8_t status) {
    std::uint8_t now = server.status.load();
    while (now != 0 && !server.status.compare_exchange_weak(now, status)) {
    }
}

bool start_session_thread(std::shared_ptr<ZunttpServer> server, std::uint64_t id,
                          platform::Socket socket, std::chrono::milliseconds handshake_time) {
    return net::spawn(
        [server = std::move(server), id, socket = std::move(socket), handshake_time]() {
            struct Forget {
                ZunttpServer& server;
                std::uint64_t id;
                ~Forget() {
                    const std::lock_guard hold(server.connections_lock);
                    server.live.erase(id);
                }
            } forget{*server, id};
            run_session(server, id, socket, handshake_time);
        });
}

}  // namespace zunt::zunttp
