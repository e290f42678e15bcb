#pragma once
// The zunttp client: one exchange opens a connection, runs the client handshake, sends one
// request, reads one reply and closes. Server host keys are trusted on first use: the first key
// seen for a host id ("host:port", the host text exactly as given) is appended to the trust file,
// and a later different key for that id ends the exchange. The outcome is a status and a text:
// 1 and the reply; -1 when the server's signature does not verify; -2 when its host key changed;
// 0 for every other failure. A failure's text is empty.
//
// The reply must come within a minute of the handshake's start: a handler that asks its own
// server would otherwise wait forever for a dispatch loop that is busy running it.
//
// The trust file is read as outside input: only a regular file of at most 16 MiB, decided by its
// first line for the host id. A trust file that cannot be written does not fail the exchange (the
// host is then new again next time), as OpenSSH's accept-new mode does.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace zunt::zunttp {

inline constexpr std::string_view kKnownHostsPath = ".zunttp/known_hosts";
inline constexpr std::size_t kKnownHostsLimit = 16u << 20;
// How long an exchange waits for its reply after the handshake.
inline constexpr std::chrono::seconds kReplyLimit{60};

struct ClientResult {
    std::int32_t status = 0;
    std::string text;
};

ClientResult zunttp_client_request(const std::string& host, std::uint16_t port,
                                   std::string_view request,
                                   const std::string& known_hosts = std::string(kKnownHostsPath));

// The status of a failure's reason: -2 "HOST_KEY_CHANGED", -1 "SIGNATURE_INVALID", else 0.
std::int32_t status_from_reason(std::string_view reason);

// What a trust file's text says of a host id: 0 no line for it, 1 the same fingerprint, 2 another.
int known_hosts_lookup(std::string_view text, std::string_view host_id,
                       std::string_view fingerprint);
// The same for the file at `path`; 0 when it is missing, not a regular file, too large or not
// UTF-8 text.
int known_hosts_check(const std::string& path, std::string_view host_id,
                      std::string_view fingerprint);
// Appends "host_id fingerprint\n", making missing folders (mode 0700); failures are ignored, and
// an id holding a line break is never written.
void known_hosts_append(const std::string& path, std::string_view host_id,
                        std::string_view fingerprint);

}  // namespace zunt::zunttp
