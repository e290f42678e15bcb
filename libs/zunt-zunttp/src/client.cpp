/*
 * Carries one request over a fresh connection and turns the result into a status and a text. The
 * private exchange function connects, runs the handshake with a callback that consults the trust
 * file, then sends one sealed frame and opens the one that answers it. Errors travel up as texts
 * and become numbers only at the end, so the exact spelling of a reason decides the status.
 */
#include "zunt/zunttp/client.hpp"

#include <fmt/format.h>

#include "zunt/crypto/domain_hash.hpp"
#include "zunt/zunttp/handshake.hpp"
#include "zunt/zunttp/records.hpp"
#include "zunt/zunttp/socket_stream.hpp"

namespace zunt::zunttp {

namespace {

Result<std::string> exchange(const std::string& host, std::uint16_t port,
                             std::string_view request, const std::string& known_hosts) {
    auto socket = platform::tcp_connect(host, port);
    if (!socket) return std::unexpected(std::move(socket.error()));
    (void)socket->set_nodelay();
    SocketStream stream(*socket);
    stream.set_deadline(SocketStream::Clock::now() + kHandshakeLimit);
    const std::string host_id = fmt::format("{}:{}", host, port);
    // Called from inside client_handshake once the signature has verified. A new key is recorded
    // at that point, so its line stays in the file even when a later handshake step fails.
    const TrustCheck trust = [&](std::span<const std::uint8_t> host_key) -> Result<void> {
        const std::string fingerprint = crypto::hex_encode_bytes(host_key);
        switch (known_hosts_check(known_hosts, host_id, fingerprint)) {
            case 0: known_hosts_append(known_hosts, host_id, fingerprint); return {};
            case 1: return {};
            default: return std::unexpected(std::string("HOST_KEY_CHANGED"));
        }
    };
    auto keys = client_handshake(stream, trust);
    if (!keys) return std::unexpected(std::move(keys.error()));
    // Replaces the handshake's deadline: after a 5-second handshake the full 60 seconds still
    // start here, and they cover sending the request as well.
    stream.set_deadline(SocketStream::Clock::now() + kReplyLimit);
    RecordLayer records(*keys, Side::Client);
    if (auto r = write_frame(stream, records.seal(request)); !r)
        return std::unexpected(std::move(r.error()));
    auto reply = read_frame(stream);
    if (!reply) return std::unexpected(std::move(reply.error()));
    return records.open(*reply);
}

}  // namespace

std::int32_t status_from_reason(std::string_view reason) {
    if (reason == "HOST_KEY_CHANGED") return -2;
    if (reason == "SIGNATURE_INVALID") return -1;
    return 0;
}

ClientResult zunttp_client_request(const std::string& host, std::uint16_t port,
                                   std::string_view request, const std::string& known_hosts) {
    auto reply = exchange(host, port, request, known_hosts);
    if (!reply) return {status_from_reason(reply.error()), {}};
    return {1, std::move(*reply)};
}

}  // namespace zunt::zunttp
