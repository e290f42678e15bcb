#pragma once
// The SSH server's state as scripts and sessions share it: the settings `ssh_config` stores, the
// running server's queues and session registry, and the process-wide slots that hold them. The
// slots are process-wide because an SSH server outlives any one script state, as the line
// network does; each slot has a lock of its own and no code holds two of these locks at once.
//
// A server's inbox and events reuse the line network's bounded queues (4,096 entries, 256
// events, the oldest dropped first). `status` is an atomic read without a lock: 1 serving, 2
// serving with a registered session, 0 stopped; once 0 it stays 0, so a session that ends after
// the server stopped or failed to bind cannot make a dead server look alive.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "zunt/net/queues.hpp"
#include "zunt/ssh/connection_link.hpp"

namespace zunt::ssh {

inline constexpr std::string_view kDefaultHostKeyPath = ".zunt-ssh/host_ed25519";

struct SshConfig {
    std::uint16_t port = 22;
    std::string user;      // the one user name accepted
    std::string password;  // the one password accepted; the server refuses to start while empty
    std::string host_key_path{kDefaultHostKeyPath};
};

// A registered session: the connection's handle and its newest session channel.
struct SshSessionEntry {
    std::shared_ptr<ConnectionLink> handle;
    std::uint32_t channel = 0;
};

struct SshServer {
    std::string user;  // copied from the settings at start, never changed
    std::string password;
    net::Inbox inbox;       // (session id, text) entries of what clients sent
    net::EventQueue events;  // "connect:", "authfail:", "disconnect:" texts
    std::mutex sessions_lock;
    std::unordered_map<std::uint64_t, SshSessionEntry> sessions;
    std::atomic<std::uint64_t> next_session_id{1};  // ids are never reused within one server
    std::atomic<std::uint8_t> status{1};
};

// Stores the settings, replacing earlier ones; an empty key path becomes the default.
void ssh_config_store(SshConfig config);
// A copy of the stored settings; none before the first `ssh_config_store`.
std::optional<SshConfig> ssh_config_get();

// The server in the slot, shared; none when no server runs.
std::shared_ptr<SshServer> ssh_state_get();
// Puts a server in the slot, returning the one it replaces.
std::shared_ptr<SshServer> ssh_state_put(std::shared_ptr<SshServer> server);
// Empties the slot, returning what it held.
std::shared_ptr<SshServer> ssh_state_take();

// Appends an event text, dropping the oldest of 256.
void ssh_event_push(SshServer& server, std::string text);
// Registers a session channel (replacing the connection's earlier one), marks the server as
// serving a session and pushes "connect:{id}".
void ssh_session_open(SshServer& server, std::uint64_t id, SshSessionEntry entry);
// Forgets a connection's session and pushes "disconnect:{id}"; the last one leaves status 1.
void ssh_session_end(SshServer& server, std::uint64_t id);
// Sets status 1 or 2 unless the server has stopped.
void ssh_status_serving(SshServer& server, std::uint8_t status);
// The registered entry of a session id.
std::optional<SshSessionEntry> ssh_session_find(SshServer& server, std::uint64_t id);

// What the queue builtins answer, on the server in the slot (the empty answers without one).
std::string ssh_serve_recv();
std::string ssh_serve_clients();
std::size_t ssh_serve_client_count();
std::string ssh_serve_events();
std::uint8_t ssh_serve_status();

}  // namespace zunt::ssh
