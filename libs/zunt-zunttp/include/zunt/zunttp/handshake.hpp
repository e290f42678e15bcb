#pragma once
// The zunttp handshake: what both ends must agree on to turn a TCP connection into two sealed
// record directions. The client sends 32 random bytes; the server answers with its own random,
// a fresh hybrid public form and its ML-DSA-87 host key with a signature over the first
// transcript hash; the client checks the signature and its trust store, encapsulates to the
// hybrid form and proves the shared secret with its Finished value; the server proves it back.
// Six keys come from the shared secret, salted with both randoms.
//
// Every message but the ServerHello has one exact size, and the server checks an announced
// length against it before reading a byte of payload, so an unauthenticated peer never makes it
// hold more than a ClientKeyExchange. The client takes a ServerHello of at most 64 KiB. Both
// ends report failures as texts: the server by step name ("bad_client_hello_len"), the client by
// reason ("SIGNATURE_INVALID").

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "zunt/common/result.hpp"
#include "zunt/crypto/byte_source.hpp"
#include "zunt/crypto/hybrid_kem.hpp"
#include "zunt/crypto/mldsa.hpp"
#include "zunt/crypto/mobius_helix.hpp"
#include "zunt/zunttp/wire.hpp"

namespace zunt::zunttp {

using Bytes32 = std::array<std::uint8_t, 32>;

inline constexpr std::size_t kClientHelloSize = 32;
inline constexpr std::size_t kFinishedSize = 32;
inline constexpr std::size_t kClientKeyExchangeSize =
    crypto::kHybridCiphertextSize + kFinishedSize;                              // 1,152
inline constexpr std::size_t kServerHelloFixed = 32 + crypto::kHybridPublicSize;  // 1,248
// The largest ServerHello a client reads; the standard one is 8,471 bytes.
inline constexpr std::size_t kServerHelloLimit = 64 * 1024;

// The six keys of a connection; wiped when dropped.
struct ZunttpKeys {
    crypto::MobiusKey client_finished{};
    crypto::MobiusKey server_finished{};
    crypto::MobiusKey client_to_server{};
    crypto::MobiusKey server_to_client{};
    crypto::MobiusKey outer_client_to_server{};
    crypto::MobiusKey outer_server_to_client{};
    ZunttpKeys() = default;
    ZunttpKeys(const ZunttpKeys&) = default;
    ZunttpKeys& operator=(const ZunttpKeys&) = default;
    ~ZunttpKeys();
};

ZunttpKeys zunttp_derive_keys(const crypto::HybridSecret& secret,
                              std::span<const std::uint8_t, 32> client_random,
                              std::span<const std::uint8_t, 32> server_random);
// A Finished value: BLAKE3 keyed by `key` over a transcript hash.
Bytes32 blake3_keyed_mac(const crypto::MobiusKey& key, const Bytes32& transcript);

// h1 = SHA3-256(client random · server random · hybrid public form · host public key).
Bytes32 transcript_h1(std::span<const std::uint8_t> client_random,
                      std::span<const std::uint8_t> server_random,
                      std::span<const std::uint8_t> hybrid_public,
                      std::span<const std::uint8_t> host_public);
// h2 = SHA3-256(h1 · ciphertext); h3 = SHA3-256(h2 · client Finished).
Bytes32 transcript_next(const Bytes32& previous, std::span<const std::uint8_t> appended);

// The ServerHello payload, its signature made over h1 with the host key.
std::vector<std::uint8_t> make_server_hello(std::span<const std::uint8_t, 32> client_random,
                                            std::span<const std::uint8_t, 32> server_random,
                                            const crypto::HybridPublic& hybrid_public,
                                            const crypto::MlDsaKeyPair& host);

// The parts of a ServerHello as a client reads them; views into the payload.
struct ServerHelloView {
    std::span<const std::uint8_t> server_random;
    std::span<const std::uint8_t> hybrid_public;
    std::span<const std::uint8_t> host_key;
    std::span<const std::uint8_t> signature;
};
// "truncated field" below 1,248 bytes or for a field that runs past the end, "truncated length
// prefix" for a missing length; bytes after the signature are ignored.
Result<ServerHelloView> parse_server_hello(std::span<const std::uint8_t> payload);

// The server's half, up to the established connection; the failure is the step's name.
Result<ZunttpKeys> server_handshake(ByteStream& stream, const crypto::MlDsaKeyPair& host,
                                    crypto::ByteSource& random = crypto::os_random());

// The client's trust decision on a host key whose signature verified: success goes on, a failure
// text ends the handshake with that reason.
using TrustCheck = std::function<Result<void>(std::span<const std::uint8_t> host_key)>;

// The client's half, up to the established connection; the failure is the reason.
Result<ZunttpKeys> client_handshake(ByteStream& stream, const TrustCheck& trust,
                                    crypto::ByteSource& random = crypto::os_random());

}  // namespace zunt::zunttp
