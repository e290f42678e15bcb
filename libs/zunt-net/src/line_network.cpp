#include "zunt/net/line_network.hpp"

#include <fmt/format.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "outgoing.hpp"
#include "zunt/net/spawn.hpp"
#include "platform/net/socket.hpp"
#include "zunt/net/line_splitter.hpp"
#include "zunt/net/queues.hpp"

namespace zunt::net {

using platform::Socket;

// What the script and the threads share; threads keep it alive after the state is removed.
struct NetShared {
    std::atomic<std::uint8_t> status{1};  // 0 failed or closed, 1 waiting, 2 connected
    Inbox inbox;
    EventQueue events;  // stays empty in join mode
};

using Clock = std::chrono::steady_clock;

// When a client last sent bytes, as clock ticks: its reader stamps it, the acceptor reads it to
// find the quietest client when a newcomer needs a slot.
using HeardAt = std::atomic<Clock::rep>;

struct NetClient {
    OutgoingSender outgoing;       // the client's writer drains the other end
    std::optional<Socket> handle;  // a duplicate, only to shut the connection down
    std::shared_ptr<HeardAt> heard;
};

struct NetHost {
    const NetLimits limits;
    std::atomic<bool> stop{false};  // set by close; the acceptor ends, no client is added
    std::atomic<std::uint64_t> next_id{1};
    std::mutex table_lock;
    std::map<std::uint64_t, NetClient> clients;  // at most kMaxClients
    // Whether the listening socket is closed, so that close can return with the port free and a
    // host started right after binds it.
    std::mutex port_lock;
    std::condition_variable port_freed;
    bool port_free = false;
};

struct NetConnection {
    std::mutex lock;               // the connection lock
    std::optional<Socket> handle;  // a duplicate of the connected socket, only to shut it down
    bool closed = false;           // close came first: a later connection is closed at once
};

struct NetJoin {
    OutgoingSender outgoing;  // the connect thread drains the other end once connected
    std::shared_ptr<NetConnection> connection;
};

struct NetState {
    std::shared_ptr<NetShared> shared;
    std::variant<std::shared_ptr<NetHost>, NetJoin> mode;
};

namespace {

constexpr std::size_t kMaxClients = 64;
constexpr auto kAcceptPoll = std::chrono::milliseconds(20);
// How long close waits for the acceptor to let its port go: it looks at the stop flag every
// kAcceptPoll, so only a starved thread takes longer.
constexpr auto kPortFreeWait = std::chrono::milliseconds(500);

// A host's listening socket. Whoever holds it last, the acceptor or a start that failed, closes
// it and tells the host that the port is free.
class HostListener {
  public:
    HostListener(Socket socket, std::shared_ptr<NetHost> host)
        : socket_(std::move(socket)), host_(std::move(host)) {}
    HostListener(HostListener&&) noexcept = default;
    HostListener& operator=(HostListener&&) = delete;
    ~HostListener() {
        if (!host_) return;  // moved from
        socket_.close();
        {
            std::lock_guard guard(host_->port_lock);
            host_->port_free = true;
        }
        host_->port_freed.notify_all();
    }
    const Socket& socket() const { return socket_; }

  private:
    Socket socket_;
    std::shared_ptr<NetHost> host_;
};

// Waits until the host's listening socket is closed, for at most kPortFreeWait.
void wait_port_free(NetHost& host) {
    std::unique_lock guard(host.port_lock);
    host.port_freed.wait_for(guard, kPortFreeWait, [&] { return host.port_free; });
}

// Reads lines into the inbox until the end of the stream, a read error or a bad line, stamping
// `heard` (when given) at every arrival.
void read_lines(const Socket& socket, Inbox& inbox, std::uint64_t id, HeardAt* heard = nullptr) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    std::array<char, 8192> buffer{};
    for (;;) {
        auto n = socket.recv(buffer);
        bool more = n && *n > 0;
        if (more && heard) heard->store(Clock::now().time_since_epoch().count());
        bool ok = more ? splitter.feed(std::string_view(buffer.data(), *n), lines)
                       : (n && splitter.finish(lines));
        if (!lines.empty()) {
            std::lock_guard guard(inbox.lock);
            for (std::string& line : lines) inbox_push(inbox, id, std::move(line));
            lines.clear();
        }
        if (!more || !ok) return;
    }
}

// The most bytes one socket write is given, so that the queue hears of progress on a connection
// that takes a long batch or text slowly.
constexpr std::size_t kWritePiece = 16 * 1024;

// Writes the bytes in pieces, telling the queue after each piece that the connection took it.
bool write_pieces(const Socket& socket, const OutgoingReceiver& outgoing, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::string_view piece = bytes.substr(0, kWritePiece);
        if (!socket.send_all(piece)) return false;
        outgoing.moved();
        bytes.remove_prefix(piece.size());
    }
    return true;
}

// Writes each queued text and a line feed until the queue closes or a write fails. Short texts
// go out together, a long one straight from its string.
void write_lines(const Socket& socket, const OutgoingReceiver& outgoing) {
    std::vector<std::string> texts;
    std::string pending;
    while (outgoing.take(texts)) {
        pending.clear();
        for (const std::string& text : texts) {
            if (text.size() >= kWritePiece) {
                if (!write_pieces(socket, outgoing, pending) ||
                    !write_pieces(socket, outgoing, text))
                    return;
                pending.clear();
            } else {
                pending += text;
            }
            pending += '\n';
        }
        if (!write_pieces(socket, outgoing, pending)) return;
    }
}

// Opened by the acceptor once a client's connect event is out: its reader tells of the client's
// end only after that.
using Gate = std::atomic<bool>;

// Tells of a client's end, unless the acceptor has already let it go for a newcomer (and told).
void client_reader(std::shared_ptr<NetShared> shared, std::shared_ptr<NetHost> host,
                   std::uint64_t id, Socket socket, std::shared_ptr<HeardAt> heard,
                   std::shared_ptr<Gate> told) {
    read_lines(socket, shared->inbox, id, heard.get());
    told->wait(false);
    bool removed = false;
    {
        std::lock_guard guard(host->table_lock);
        removed = host->clients.erase(id) == 1;
        if (host->clients.empty() && !host->stop) shared->status = 1;
    }
    if (removed) net_push_event(shared->events, fmt::format("disconnect:{}", id));
}

void client_writer(Socket socket, OutgoingReceiver outgoing) {
    (void)socket.set_nodelay();
    write_lines(socket, outgoing);
}

// Takes a client that got no threads out of the table again and ends its connection.
void drop_client(NetHost& host, std::uint64_t id) {
    std::lock_guard guard(host.table_lock);
    const auto it = host.clients.find(id);
    if (it == host.clients.end()) return;
    if (it->second.handle) it->second.handle->shutdown_both();
    host.clients.erase(it);  // its writer's queue closes
}

// Frees a slot of a full table for a newcomer: the client that has sent nothing for the longest
// time, when that is at least the idle time, is shut down and taken out. Its id, or 0 when every
// client has spoken within the idle time. The caller holds the table lock.
std::uint64_t evict_quietest(NetHost& host) {
    const auto quietest = std::min_element(
        host.clients.begin(), host.clients.end(), [](const auto& a, const auto& b) {
            return a.second.heard->load() < b.second.heard->load();
        });
    if (quietest == host.clients.end()) return 0;
    const Clock::duration silence =
        Clock::now().time_since_epoch() - Clock::duration(quietest->second.heard->load());
    if (silence < host.limits.idle_time) return 0;
    const std::uint64_t id = quietest->first;
    if (quietest->second.handle) quietest->second.handle->shutdown_both();
    host.clients.erase(quietest);  // its writer's queue closes
    return id;
}

void accept_loop(std::shared_ptr<NetShared> shared, std::shared_ptr<NetHost> host,
                 const HostListener listener) {
    while (!host->stop) {
        auto accepted = platform::tcp_accept(listener.socket());
        if (!accepted) continue;
        if (!*accepted) {
            // Waits for the next connection or the poll period, whichever comes first: a
            // connection is taken at once, and the stop flag is seen within the period.
            pollfd waiting{listener.socket().fd(), POLLIN, 0};
            ::poll(&waiting, 1, static_cast<int>(kAcceptPoll.count()));
            continue;
        }
        Socket socket = std::move(**accepted);
        (void)socket.set_nonblocking(false);
        auto copy = socket.dup();  // the reader's
        if (!copy) continue;       // out of descriptors: the connection closes
        auto [sender, receiver] = outgoing_queue(host->limits.queue_bytes, host->limits.stall_time);
        auto heard = std::make_shared<HeardAt>(Clock::now().time_since_epoch().count());
        std::uint64_t id = 0;
        std::uint64_t evicted = 0;
        {
            std::lock_guard guard(host->table_lock);
            if (host->stop) return;
            if (host->clients.size() >= kMaxClients && (evicted = evict_quietest(*host)) == 0)
                continue;
            id = host->next_id.fetch_add(1);
            auto handle = socket.dup();
            host->clients.emplace(
                id, NetClient{std::move(sender),
                              handle ? std::optional<Socket>(std::move(*handle)) : std::nullopt,
                              heard});
        }
        if (evicted != 0) net_push_event(shared->events, fmt::format("disconnect:{}", evicted));
        // A client is told of only once both its threads run; one that cannot have them is taken
        // out again before anyone hears of it, and its connection closes.
        auto told = std::make_shared<Gate>(false);
        Result<void> started = spawn("zunt-net-write", [socket = std::move(socket),
                                                        receiver = std::move(receiver)]() mutable {
            client_writer(std::move(socket), std::move(receiver));
        });
        if (started)
            started = spawn("zunt-net-read",
                            [shared, host, id, copy = std::move(*copy), heard, told]() mutable {
                                client_reader(shared, host, id, std::move(copy), heard, told);
                            });
        if (!started) {
            drop_client(*host, id);
            log_thread_start_failure(fmt::format("line network client {}", id), started.error());
            continue;
        }
        shared->status = 2;
        net_push_event(shared->events, fmt::format("connect:{}", id));
        told->store(true);
        told->notify_all();
    }
}

void join_connect(std::shared_ptr<NetShared> shared, std::shared_ptr<NetConnection> connection,
                  std::string host, std::uint16_t port, OutgoingReceiver outgoing) {
    auto socket = platform::tcp_connect(host, port);
    if (!socket) {
        shared->status = 0;
        return;
    }
    {
        std::lock_guard guard(connection->lock);
        if (connection->closed) return;  // closed while connecting: the socket closes here
        auto handle = socket->dup();
        connection->handle =
            handle ? std::optional<Socket>(std::move(*handle)) : std::nullopt;
    }
    shared->status = 2;
    (void)socket->set_nodelay();
    // Without a reader the server would never be heard: the connection closes instead.
    auto copy = socket->dup();
    bool reading = copy.has_value();
    if (reading) {
        auto started = spawn("zunt-net-join-read", [shared, copy = std::move(*copy)] {
            read_lines(copy, shared->inbox, 0);
            shared->status = 0;
        });
        if (!started) log_thread_start_failure("line network join", started.error());
        reading = started.has_value();
    }
    if (!reading) {
        shared->status = 0;
        std::lock_guard guard(connection->lock);
        if (connection->handle) connection->handle->shutdown_both();
        return;
    }
    write_lines(*socket, outgoing);
}

// Queues a text for a client. A client whose queue overflows (over its bound while its
// connection takes nothing) is shut down: its reader then sees the end of the stream, removes it
// from the table and tells of it as of any disconnect.
void queue_for(const NetClient& client, const std::string& text) {
    if (!client.outgoing.send(text) && client.handle) client.handle->shutdown_both();
}

// Queues a text for the server of a join; when the queue overflows (over its bound while the
// connection takes nothing, or is not made), the connection is closed (or, while connecting,
// closed as soon as it is made) and the status turns to 0.
void queue_for(NetShared& shared, const NetJoin& join, const std::string& text) {
    if (join.outgoing.send(text)) return;
    std::lock_guard guard(join.connection->lock);
    join.connection->closed = true;
    if (join.connection->handle) join.connection->handle->shutdown_both();
    shared.status = 0;
}

// Shuts a removed state's connections down and stops its threads.
void shut_down(NetState& state) {
    state.shared->status = 0;
    if (auto* host = std::get_if<std::shared_ptr<NetHost>>(&state.mode)) {
        std::map<std::uint64_t, NetClient> clients;
        {
            std::lock_guard guard((*host)->table_lock);
            (*host)->stop = true;
            clients.swap((*host)->clients);
        }
        for (auto& [id, client] : clients)
            if (client.handle) client.handle->shutdown_both();
        wait_port_free(**host);
    } else {
        auto& join = std::get<NetJoin>(state.mode);
        std::lock_guard guard(join.connection->lock);
        join.connection->closed = true;
        if (join.connection->handle) join.connection->handle->shutdown_both();
    }
}

}  // namespace

LineNetwork::LineNetwork() = default;
LineNetwork::~LineNetwork() { close(); }

std::unique_ptr<NetState> LineNetwork::take() {
    std::lock_guard guard(lock_);
    return std::move(state_);
}

void LineNetwork::close() {
    if (auto state = take()) shut_down(*state);
}

Result<void> LineNetwork::host(std::uint16_t port, NetLimits limits) {
    close();
    auto shared = std::make_shared<NetShared>();
    auto host = std::make_shared<NetHost>(limits);
    // Bound here, so a client may connect as soon as this returns and a port that cannot be
    // bound is known at once.
    auto bound = platform::tcp_listen(port);
    if (bound) {
        if (auto made = bound->set_nonblocking(true); !made) bound = std::unexpected(made.error());
    }
    if (!bound) {
        shared->status = 0;
        host->port_free = true;
    }
    {
        std::lock_guard guard(lock_);
        state_ = std::make_unique<NetState>(NetState{shared, host});
    }
    if (!bound) return fail(fmt::format("cannot listen on port {}: {}", port, bound.error()));
    if (auto started =
            spawn("zunt-net-accept",
                  [shared, host, listener = HostListener(std::move(*bound), host)]() mutable {
                      accept_loop(shared, host, std::move(listener));
                  });
        !started) {
        log_thread_start_failure("line network host", started.error());
        shared->status = 0;
    }
    return {};
}

void LineNetwork::join(const std::string& host, std::uint16_t port, NetLimits limits) {
    close();
    auto shared = std::make_shared<NetShared>();
    auto connection = std::make_shared<NetConnection>();
    auto [sender, receiver] = outgoing_queue(limits.queue_bytes, limits.stall_time);
    {
        std::lock_guard guard(lock_);
        state_ =
            std::make_unique<NetState>(NetState{shared, NetJoin{std::move(sender), connection}});
    }
    if (auto started =
            spawn("zunt-net-join",
                  [shared, connection, host, port, receiver = std::move(receiver)]() mutable {
                      join_connect(shared, connection, host, port, std::move(receiver));
                  });
        !started) {
        log_thread_start_failure("line network join", started.error());
        shared->status = 0;
    }
}

void LineNetwork::send(const std::string& text) {
    std::lock_guard guard(lock_);
    if (!state_) return;
    if (auto* host = std::get_if<std::shared_ptr<NetHost>>(&state_->mode)) {
        std::lock_guard table((*host)->table_lock);
        for (auto& [id, client] : (*host)->clients) queue_for(client, text);
    } else {
        queue_for(*state_->shared, std::get<NetJoin>(state_->mode), text);
    }
}

void LineNetwork::send_to(std::uint64_t id, const std::string& text) {
    std::lock_guard guard(lock_);
    if (!state_) return;
    if (auto* host = std::get_if<std::shared_ptr<NetHost>>(&state_->mode)) {
        std::lock_guard table((*host)->table_lock);
        if (auto it = (*host)->clients.find(id); it != (*host)->clients.end())
            queue_for(it->second, text);
    }
}

std::string LineNetwork::recv() {
    std::lock_guard guard(lock_);
    if (!state_) return {};
    auto entry = inbox_pop(state_->shared->inbox);
    return entry ? std::move(entry->line) : std::string();
}

std::string LineNetwork::recv_from() {
    std::lock_guard guard(lock_);
    if (!state_) return {};
    auto entry = inbox_pop(state_->shared->inbox);
    return entry ? fmt::format("{}|{}", entry->id, entry->line) : std::string();
}

std::string LineNetwork::events() {
    std::lock_guard guard(lock_);
    return state_ ? drain_events(state_->shared->events) : std::string();
}

std::string LineNetwork::clients() {
    std::lock_guard guard(lock_);
    if (!state_) return {};
    auto* host = std::get_if<std::shared_ptr<NetHost>>(&state_->mode);
    if (!host) return {};
    std::lock_guard table((*host)->table_lock);
    std::string out;
    for (const auto& [id, client] : (*host)->clients)  // a map: ascending ids
        out += fmt::format("{}{}", out.empty() ? "" : ",", id);
    return out;
}

std::size_t LineNetwork::client_count() {
    std::lock_guard guard(lock_);
    if (!state_) return 0;
    if (auto* host = std::get_if<std::shared_ptr<NetHost>>(&state_->mode)) {
        std::lock_guard table((*host)->table_lock);
        return (*host)->clients.size();
    }
    return state_->shared->status == 2 ? 1 : 0;
}

int LineNetwork::status() {
    std::lock_guard guard(lock_);
    return state_ ? state_->shared->status.load() : 0;
}

LineNetwork& line_network() {
    static LineNetwork network;
    return network;
}

}  // namespace zunt::net
