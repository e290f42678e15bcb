#include "zunt/zunttp/server_session.hpp"

#include <fmt/format.h>

#include <thread>

#include "zunt/net/spawn.hpp"
#include "zunt/zunttp/handshake.hpp"
#include "zunt/zunttp/records.hpp"
#include "zunt/zunttp/socket_stream.hpp"

namespace zunt::zunttp {

namespace {

// Serves one connection to its end; every path out leaves the connection sets as they were.
void run_session(const std::shared_ptr<ZunttpServer>& server, std::uint64_t id,
                 const platform::Socket& socket) {
    SocketStream stream(socket);
    stream.set_deadline(SocketStream::Clock::now() + kHandshakeLimit);
    auto keys = server_handshake(stream, server->host_key);
    if (!keys) {
        net::net_push_event(server->events, fmt::format("handshake_failed:{}:{}", id, keys.error()));
        return;
    }
    stream.set_deadline(std::nullopt);
    {
        const std::lock_guard hold(server->connections_lock);
        server->established.insert(id);
    }
    set_serving_status(*server, 2);
    net::net_push_event(server->events, fmt::format("connect:{}", id));

    RecordLayer records(*keys, Side::Server);
    for (;;) {
        auto frame = read_frame(stream);
        if (!frame) break;
        auto text = records.open(*frame);
        if (!text) break;
        auto [sender, receiver] = reply_channel();
        zunttp_inbox_push(*server, ZunttpRequest{id, std::move(sender), std::move(*text)});
        const std::string reply = receiver.wait();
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
                          platform::Socket socket) {
    return net::spawn([server = std::move(server), id, socket = std::move(socket)]() {
        struct Forget {
            ZunttpServer& server;
            std::uint64_t id;
            ~Forget() {
                const std::lock_guard hold(server.connections_lock);
                server.live.erase(id);
            }
        } forget{*server, id};
        run_session(server, id, socket);
    });
}

}  // namespace zunt::zunttp
