#pragma once
// The zunttp server: one process-wide state in a slot, shared by the script thread, the listener
// thread and one thread per connection. A connection thread runs the server handshake, then
// queues each request it reads with a one-shot reply channel in the inbox, waits for the script's
// reply and sends it sealed. The script thread empties the inbox (src/builtins, the dispatch loop)
// and reads the status, the connection count and the events.
//
// Bounds: the inbox holds 4,096 requests (the oldest is pushed out and answered empty), the event
// queue 256 texts; the rest are the `ZunttpLimits` of the configuration. At most 256 connections
// are open at once. A handshake must end within 30 seconds while fewer than 64 are open, within 3
// seconds beyond. An established connection that moves no byte for 30 seconds, waiting for its
// next request, inside one or with its reply unread, is ended; the wait for the script's reply
// does not count. When every slot is taken, a new connection takes the place of the oldest one
// still in its handshake (which ends as a failed handshake), or else of the established one that
// has waited longest for its next request; only when every open connection has a request under
// way is the new one closed at accept. So connections that stay silent, before or after their
// handshake, cannot keep clients out. The request bytes held at once, each request's frame and
// text from the arrival of its length until the script lets the request go, are bounded
// (256 MiB), small requests (frames up to 64 KiB) aside: a request waits for others to let go
// before its frame is read, and after 10 seconds without room (at once when it could never fit,
// or when only requests waiting for room hold bytes) it is refused as an over-long frame is, by
// ending the connection. A large frame takes pages of its own, which go back to the system once
// the script has taken the request, and its text is made on the script thread (`RequestBody`).
// Stopping takes the state out of its slot, answers
// every queued request empty and shuts the reading side of every connection, so connection threads
// send the reply they are waiting for and then end; a start while a server runs stops it first.
// The listener and connection threads are joined once they end (zunt/common/thread_set.hpp): the
// end of a serve waits for them, so a script that ends right after it exits under none of them.
//
// Locks: the configuration, the slot, and per state the inbox, the events, the connections and the
// request budget. Each is held only for the copy, push, pop, set change or count it guards; no
// code holds two at once.
// The status is an atomic byte: 1 listening, 2 with an established connection, 0 stopped, and once
// 0 it stays 0.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/socket.hpp"
#include "zunt/crypto/mldsa.hpp"
#include "zunt/net/queues.hpp"
#include "zunt/zunttp/reply_channel.hpp"
#include "zunt/zunttp/wire.hpp"

namespace zunt::zunttp {

inline constexpr std::string_view kDefaultHostKeyPath = ".zunttp/host_mldsa87";
inline constexpr std::size_t kRequestInboxCapacity = 4096;
inline constexpr std::size_t kMaxConnections = 256;
// The request bytes all connections may hold at once (`ZunttpLimits::request_bytes`).
inline constexpr std::size_t kRequestBytes = std::size_t{256} << 20;
// How long an established connection may move no byte before it is ended.
inline constexpr std::chrono::milliseconds kConnectionIdleTime{30'000};

// The server's bounds; scripts get the defaults, tests make them small.
struct ZunttpLimits {
    std::size_t max_connections = kMaxConnections;  // open at once
    // Connections open at once (this one not counted) below which a handshake gets
    // `handshake_time`; beyond, it gets `crowded_handshake_time`.
    std::size_t patient_connections = 64;
    std::chrono::milliseconds handshake_time{30'000};
    // Enough for a handshake on a slow link, short enough that silent connections soon let go.
    std::chrono::milliseconds crowded_handshake_time{3'000};
    // After the handshake: the longest a read or a write may go without moving a byte.
    std::chrono::milliseconds idle_time = kConnectionIdleTime;
    // Request bytes held at once over all connections, which bounds the memory requests take. A
    // request whose frame passes 64 KiB holds its frame and its text from the arrival of its
    // length until the script takes it (twice the frame; more when invalid UTF-8 lengthens the
    // text), then its text alone until the script lets the request go. Two largest frames
    // (64 MiB) fit at once.
    std::size_t request_bytes = kRequestBytes;
    // How long a request waits for room in `request_bytes` before it is refused.
    std::chrono::milliseconds request_wait{10'000};
};

struct ZunttpConfig {
    std::uint16_t port = kDefaultPort;
    std::string host_key_path{kDefaultHostKeyPath};
    ZunttpLimits limits{};
};

// Stores the configuration, replacing the earlier one; an empty path becomes the default.
void zunttp_config_store(ZunttpConfig config);
// The stored configuration; none before the first store.
std::optional<ZunttpConfig> zunttp_config_get();
// Forgets the stored configuration, as at process start: for tests that run one after another
// in one process.
void zunttp_config_clear();

// A large request as its connection read and opened it, until the script thread takes it: the
// text is made then, on the script thread, so that it lives in the heap of the thread that uses
// and frees it, not in the connection thread's, which would keep its pages after. The body also
// holds the request's share of the request bytes until it is dropped.
class RequestBody {
  public:
    virtual ~RequestBody() = default;
    // The request's text; the frame's bytes go, the share shrinks to the text's size.
    virtual std::string take_text() = 0;
};

struct ZunttpRequest {
    std::uint64_t id = 0;  // the connection that sent it
    ReplySender reply;
    std::string text;                   // empty while `body` holds a request not yet taken
    std::unique_ptr<RequestBody> body;  // a large request's bytes and share
};

// The request bytes that a server's connections hold, and the connections waiting for room.
struct RequestBudget {
    std::mutex lock;
    std::condition_variable room;  // signalled when bytes are let go
    std::size_t held = 0;          // over every request, at most the limit
    std::size_t waiting = 0;       // what the connections waiting for room hold
};

struct ZunttpServer {
    ZunttpServer(crypto::MlDsaKeyPair key, ZunttpLimits limits)
        : host_key(std::move(key)), limits(limits) {}
    const crypto::MlDsaKeyPair host_key;
    const ZunttpLimits limits;
    std::atomic<bool> stop{false};
    std::atomic<bool> listener_done{false};  // the listening socket is closed
    std::uint16_t port = 0;                  // the bound port (set before the slot holds it)

    std::mutex inbox_lock;
    std::deque<ZunttpRequest> inbox;  // oldest first, at most kRequestInboxCapacity

    net::EventQueue events;  // "connect:", "disconnect:", "handshake_failed:" texts

    std::mutex connections_lock;
    std::set<std::uint64_t> established;          // ids whose handshake completed
    // Established ids waiting for the first byte of their next request, and since when: the
    // longest waiting gives its place to a new connection when every slot is taken.
    std::map<std::uint64_t, std::chrono::steady_clock::time_point> awaiting;
    std::map<std::uint64_t, platform::Socket> live;  // a handle of every open connection
    RequestBudget budget;

    std::atomic<std::uint64_t> next_id{1};
    std::atomic<std::uint8_t> status{1};
};

// Starts a server from the configuration: false without one, when the host key file cannot be
// used, or when the port cannot be bound (a state with status 0 then stays in the slot).
bool zunttp_server_start();
// Takes the server out of its slot and stops it; nothing without one. Returns at once: a
// handler calls it while its own connection waits for the reply.
void zunttp_stop();
// After `server` stopped: waits until the threads of every server have ended, their replies sent.
// Connections get 5 seconds to send the replies they hold; then `server`'s are shut down both
// ways, and their threads get one more second. False when a thread still runs after that.
bool zunttp_server_finish(ZunttpServer& server);
// The server in the slot, shared; none without one.
std::shared_ptr<ZunttpServer> zunttp_current_server();
// The oldest queued request of the server in the slot, its text made on the calling thread.
std::optional<ZunttpRequest> zunttp_inbox_pop();
std::uint8_t zunttp_status();
std::size_t zunttp_client_count();
// Every queued event, oldest first, joined by line feeds; the queue is emptied.
std::string zunttp_events();

// Queues a request, pushing the oldest out when the inbox is full; a stopped server answers it
// empty at once.
void zunttp_inbox_push(ZunttpServer& server, ZunttpRequest request);

}  // namespace zunt::zunttp
