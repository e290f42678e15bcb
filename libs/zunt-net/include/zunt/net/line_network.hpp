#pragma once
// The line network: a script hosts up to 64 TCP clients or joins one host, and exchanges text
// lines with its peers. The calls below never wait on the network: sending only queues a text for
// a writer thread, receiving only takes what reader threads have put in the inbox. Host mode runs
// an acceptor that polls every 20 ms and a writer and a reader per client; join mode runs one
// thread that connects and then writes, and a reader.
//
// At most one state (host or join) is installed at a time, behind the network lock. Every thread
// holds shared references to the parts of the state it was started for and acts only on those,
// so a thread of a closed or replaced state never touches its successor. Installing a new state
// first closes the installed one exactly as `close` does: its acceptor stops and frees its port,
// its connections are shut down. `close` returns once the port is free (or after half a second,
// should the acceptor be starved), so a host started right after on the same port binds it.
//
// Sending never waits, and a peer that reads gets every text, however far the script runs ahead
// of it. Each peer's outgoing queue has a bound (`NetLimits`): a peer whose queue is over it while
// its connection has taken nothing for the stall time has stopped reading, and the next text for
// it drops it, as if it had closed (host: its connection is shut down and "disconnect:{id}"
// follows; join: status 0). A join's queue counts its connecting time as such a stall. A queue
// thus holds its bound and what the script sends in one stall time, unless its peer keeps reading.
//
// A host keeps a quiet client as long as its slot is not needed: a client may only listen. But
// when a new client finds all 64 slots taken, the client that has sent nothing for the longest
// time gives its slot up to the newcomer, once that silence has lasted `NetLimits::idle_time`
// ("disconnect:{old}" then "connect:{new}"); only when every client has spoken within that time
// is the newcomer closed at once. So clients that connect and stay silent cannot keep others
// out for longer than that.
//
// Lock order: the network lock before a host's table lock, the connection lock, the inbox lock or
// the events lock. Threads take the table, inbox, events and connection locks alone.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "zunt/common/result.hpp"

namespace zunt::net {

struct NetState;

// How long a host's client must have sent nothing before a newcomer may take its slot.
inline constexpr std::chrono::milliseconds kIdleClientTime{60'000};

// The bounds of a host or join state.
struct NetLimits {
    // Bytes a peer's outgoing queue may hold (each text charged 64 more) before a stall drops the
    // peer: texts the peer has not yet taken from its connection.
    std::size_t queue_bytes = 4u << 20;
    // How long a peer's connection may take nothing while its queue is over `queue_bytes`.
    std::chrono::milliseconds stall_time{10'000};
    // Host: the silence after which a client gives its slot to a newcomer when all are taken.
    std::chrono::milliseconds idle_time = kIdleClientTime;
};

class LineNetwork {
  public:
    LineNetwork();
    ~LineNetwork();
    LineNetwork(const LineNetwork&) = delete;
    LineNetwork& operator=(const LineNetwork&) = delete;

    // Installs a host state listening on every IPv4 interface at `port` (0: the system picks).
    // The port is bound before this returns; when it cannot be, the state is installed with
    // status 0 and the failure is returned.
    Result<void> host(std::uint16_t port, NetLimits limits = {});
    // Installs a join state that connects to `host` at `port` in the background.
    void join(const std::string& host, std::uint16_t port, NetLimits limits = {});
    // Host: queues the text for every client. Join: queues it for the server, also before the
    // connection is made. A peer that has stopped reading (see above) is dropped.
    void send(const std::string& text);
    // Host only: queues the text for one client, when connected.
    void send_to(std::uint64_t id, const std::string& text);
    // The oldest received line, empty when there is none.
    std::string recv();
    // The oldest received line as "{id}|{line}", empty when there is none.
    std::string recv_from();
    // Every connection event since the last call, joined by line feeds.
    std::string events();
    // Host: the connected client ids, ascending, joined by ",".
    std::string clients();
    // Host: the number of connected clients. Join: 1 while connected.
    std::size_t client_count();
    // 0 (failed or closed), 1 (waiting) or 2 (connected); 0 without a state.
    int status();
    // Removes the state, stops its acceptor and shuts its connections down; returns once the
    // acceptor has let its port go.
    void close();

  private:
    std::unique_ptr<NetState> take();
    std::mutex lock_;                  // the network lock
    std::unique_ptr<NetState> state_;  // the installed state, if any
};

// The process-wide line network of the scripts.
LineNetwork& line_network();

}  // namespace zunt::net
