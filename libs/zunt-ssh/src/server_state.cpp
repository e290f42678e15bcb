/*
 * Keeps the stored settings and the running server in two process-wide slots, each behind its own
 * mutex, and answers the polling readers from them. A reader copies the shared pointer under the
 * slot's lock and works on the server after letting go, so a server swapped out meanwhile lives
 * until that reader is done. Opening or ending a session changes the session map first, then the
 * status, then queues the event.
 */
#include "zunt/ssh/server_state.hpp"

#include "zunt/common/format_to.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace zunt::ssh {

namespace {

struct ConfigSlot {
    std::mutex lock;
    std::optional<SshConfig> config;
};

struct ServerSlot {
    std::mutex lock;
    std::shared_ptr<SshServer> server;
};

// Never destroyed: connection threads may still reach them while the process exits.
ConfigSlot& config_slot() {
    static auto* slot = new ConfigSlot;
    return *slot;
}

ServerSlot& server_slot() {
    static auto* slot = new ServerSlot;
    return *slot;
}

}  // namespace

void ssh_config_store(SshConfig config) {
    if (config.host_key_path.empty()) config.host_key_path = kDefaultHostKeyPath;
    std::lock_guard guard(config_slot().lock);
    config_slot().config = std::move(config);
}

std::optional<SshConfig> ssh_config_get() {
    std::lock_guard guard(config_slot().lock);
    return config_slot().config;
}

std::shared_ptr<SshServer> ssh_state_get() {
    std::lock_guard guard(server_slot().lock);
    return server_slot().server;
}

// Swaps under the lock and hands back the previous server, so when the slot held its last
// reference it is destroyed in the caller, after the lock is released.
std::shared_ptr<SshServer> ssh_state_put(std::shared_ptr<SshServer> server) {
    std::lock_guard guard(server_slot().lock);
    std::swap(server_slot().server, server);
    return server;
}

std::shared_ptr<SshServer> ssh_state_take() { return ssh_state_put(nullptr); }

void ssh_event_push(SshServer& server, std::string text) {
    net::net_push_event(server.events, std::move(text));
}

void ssh_status_serving(SshServer& server, std::uint8_t status) {
    // Only 1 and 2 swap; a stopped server stays stopped.
    std::uint8_t seen = server.status.load();
    // A failed exchange reloads `seen`, so a stop that stores 0 in between ends the loop instead
    // of being overwritten.
    while (seen != 0 && seen != status && !server.status.compare_exchange_weak(seen, status)) {
    }
}

void ssh_session_open(SshServer& server, std::uint64_t id, SshSessionEntry entry) {
    {
        std::lock_guard guard(server.sessions_lock);
        // A second channel under the same id replaces the entry, so later replies go to the newest
        // channel.
        server.sessions.insert_or_assign(id, std::move(entry));
    }
    ssh_status_serving(server, 2);
    ssh_event_push(server, fmt::format("connect:{}", id));
}

void ssh_session_end(SshServer& server, std::uint64_t id) {
    bool empty = false;
    {
        std::lock_guard guard(server.sessions_lock);
        server.sessions.erase(id);
        empty = server.sessions.empty();
    }
    if (empty) ssh_status_serving(server, 1);
    ssh_event_push(server, fmt::format("disconnect:{}", id));
}

// Returns a copy, which stays usable after the lock is released even if the session ends
// meanwhile.
std::optional<SshSessionEntry> ssh_session_find(SshServer& server, std::uint64_t id) {
    std::lock_guard guard(server.sessions_lock);
    const auto it = server.sessions.find(id);
    if (it == server.sessions.end()) return std::nullopt;
    return it->second;
}

std::string ssh_serve_recv() {
    const auto server = ssh_state_get();
    if (!server) return {};
    auto entry = net::inbox_pop(server->inbox);
    if (!entry) return {};
    // The id is all digits, so the first bar ends it even when the line holds bars of its own.
    return fmt::format("{}|{}", entry->id, entry->line);
}

std::string ssh_serve_clients() {
    const auto server = ssh_state_get();
    if (!server) return {};
    std::vector<std::uint64_t> ids;
    {
        std::lock_guard guard(server->sessions_lock);
        ids.reserve(server->sessions.size());
        for (const auto& [id, entry] : server->sessions) ids.push_back(id);
    }
    // Sorted as numbers, outside the lock: 3, 1 and 12 give "1,3,12", where sorting as text would
    // put 12 before 3.
    std::sort(ids.begin(), ids.end());
    return fmt::format("{}", fmt::join(ids, ","));
}

std::size_t ssh_serve_client_count() {
    const auto server = ssh_state_get();
    if (!server) return 0;
    std::lock_guard guard(server->sessions_lock);
    return server->sessions.size();
}

std::string ssh_serve_events() {
    const auto server = ssh_state_get();
    return server ? net::drain_events(server->events) : std::string();
}

std::uint8_t ssh_serve_status() {
    const auto server = ssh_state_get();
    return server ? server->status.load() : 0;
}

}  // namespace zunt::ssh
