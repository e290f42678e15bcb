#pragma once
// One accepted SSH connection, run to its end on the calling thread: key exchange, password
// authentication, session channels whose data and exec commands go to the server's inbox, and
// the replies the script queued on the connection's link. When it returns the session is gone
// and "disconnect:{id}" has been pushed.

#include <cstdint>
#include <memory>

#include "startups.hpp"
#include "zunt/ssh/connection_link.hpp"
#include "zunt/ssh/server_state.hpp"

struct ssh_session_struct;

namespace zunt::ssh {

// How long a stopped connection may take to end: the replies the script queued before the stop
// leave first, as fast as the client takes them, then the disconnect message, and the client
// closes. A client that stops reading is cut when this runs out.
inline constexpr std::chrono::milliseconds kStoppedConnectionTime{4500};

// Settings of every connection of one server.
struct ConnectionLimits {
    int max_auth_attempts = 10;
    std::chrono::milliseconds reject_delay{1000};
    std::chrono::seconds idle_timeout{3600};
    // From acceptance to login, as OpenSSH's LoginGraceTime: a connection that has not logged in
    // by then is ended, whatever it sends.
    std::chrono::milliseconds login_grace{120'000};
    StartupLimits startups;  // connections not logged in yet, and refused passwords' pacing
    std::uint64_t rekey_bytes = std::uint64_t{1} << 30;
    std::uint32_t rekey_seconds = 3600;
    std::size_t max_channels = 64;  // session channels one connection may open
};

// The limits a newly accepted connection gets: the defaults above, unless a test chose others
// (shorter ones, to see them act).
ConnectionLimits connection_limits();
void set_connection_limits(const ConnectionLimits& limits);

// Runs the connection: `session` was accepted on the socket and is owned (freed) here; `ticket`
// counts it as not logged in until it logs in.
void run_connection(std::shared_ptr<SshServer> server, std::uint64_t id,
                    ssh_session_struct* session, std::shared_ptr<ConnectionLink> link,
                    const ConnectionLimits& limits, Startups::Ticket ticket);

}  // namespace zunt::ssh
