/*
 * Implements both halves of the key agreement over a ByteStream, together with the key schedule,
 * transcript hashes and ServerHello layout they share. Each half hashes the messages as it sent or
 * received them into h1, h2 and h3, and the Finished values are keyed hashes over h2 and h3. An
 * altered message or a different secret therefore shows up as a failed signature or a Finished
 * mismatch. Both halves must feed the hashes and the key derivation the same bytes in the same
 * order.
 */
#include "zunt/zunttp/handshake.hpp"

#include <cstring>
#include <string>

#include "zunt/crypto/blake3.hpp"
#include "zunt/crypto/hkdf.hpp"
#include "zunt/crypto/keccak.hpp"
#include "zunt/crypto/labels.hpp"

namespace zunt::zunttp {

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Equal over all bytes, whatever the first difference.
bool same_32(std::span<const std::uint8_t> a, const Bytes32& b) {
    // Differences are collected rather than returned early, so the running time does not tell how
    // many leading bytes matched. The loop reads 32 bytes of the span unchecked; callers must have
    // established that size.
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < 32; ++i) diff |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return diff == 0;
}

std::unexpected<std::string> fail(std::string_view why) {
    return std::unexpected(std::string(why));
}

// A frame whose announced length must be exactly `size`; anything else is `bad_length`, with no
// payload byte read.
Result<std::vector<std::uint8_t>> read_exact_frame(ByteStream& stream, std::size_t size,
                                                   std::string_view read_step,
                                                   std::string_view bad_length) {
    auto length = read_frame_length(stream);
    // The stream's own error is dropped for the step's name, so a missing length and a payload
    // that breaks off report the same text.
    if (!length) return fail(read_step);
    if (*length != size) return fail(bad_length);
    auto payload = read_frame_payload(stream, size);
    if (!payload) return fail(read_step);
    return payload;
}

}  // namespace

// Declaring the copy operations leaves the struct without a move, so returning keys in a Result
// copies them. Each copy, including the local one left behind, clears its own bytes here.
ZunttpKeys::~ZunttpKeys() {
    for (crypto::MobiusKey* k : {&client_finished, &server_finished, &client_to_server,
                                 &server_to_client, &outer_client_to_server,
                                 &outer_server_to_client})
        crypto::wipe(*k);
}

ZunttpKeys zunttp_derive_keys(const crypto::HybridSecret& secret,
                              std::span<const std::uint8_t, 32> client_random,
                              std::span<const std::uint8_t, 32> server_random) {
    // The client's random fills bytes 0 to 31 and the server's bytes 32 to 63. Both ends must keep
    // this order, or they derive different keys from the same secret.
    std::array<std::uint8_t, 64> salt{};
    std::copy(client_random.begin(), client_random.end(), salt.begin());
    std::copy(server_random.begin(), server_random.end(), salt.begin() + 32);
    namespace L = crypto::labels;
    ZunttpKeys keys;
    // All six derivations share the secret and the salt; only the label separates them, so no two
    // keys may use the same label.
    keys.client_finished = crypto::hkdf_sha3(secret, salt, bytes_of(L::kZunttpClientFinished));
    keys.server_finished = crypto::hkdf_sha3(secret, salt, bytes_of(L::kZunttpServerFinished));
    keys.client_to_server = crypto::hkdf_sha3(secret, salt, bytes_of(L::kZunttpClientToServer));
    keys.server_to_client = crypto::hkdf_sha3(secret, salt, bytes_of(L::kZunttpServerToClient));
    keys.outer_client_to_server =
        crypto::hkdf_sha3(secret, salt, bytes_of(L::kZunttpOuterClientToServer));
    keys.outer_server_to_client =
        crypto::hkdf_sha3(secret, salt, bytes_of(L::kZunttpOuterServerToClient));
    return keys;
}

Bytes32 blake3_keyed_mac(const crypto::MobiusKey& key, const Bytes32& transcript) {
    return crypto::blake3_keyed(key, transcript);
}

Bytes32 transcript_h1(std::span<const std::uint8_t> client_random,
                      std::span<const std::uint8_t> server_random,
                      std::span<const std::uint8_t> hybrid_public,
                      std::span<const std::uint8_t> host_public) {
    // The parts are hashed without lengths between them. In a handshake the first three have fixed
    // sizes (32, 32 and 1,216 bytes), so the host key starts at byte 1,280 and the split stays
    // unambiguous.
    crypto::Sha3_256 h;
    h.update(client_random);
    h.update(server_random);
    h.update(hybrid_public);
    h.update(host_public);
    return h.finish();
}

Bytes32 transcript_next(const Bytes32& previous, std::span<const std::uint8_t> appended) {
    crypto::Sha3_256 h;
    h.update(previous);
    h.update(appended);
    return h.finish();
}

std::vector<std::uint8_t> make_server_hello(std::span<const std::uint8_t, 32> client_random,
                                            std::span<const std::uint8_t, 32> server_random,
                                            const crypto::HybridPublic& hybrid_public,
                                            const crypto::MlDsaKeyPair& host) {
    const auto host_public = host.public_key();
    const Bytes32 h1 = transcript_h1(client_random, server_random, hybrid_public, host_public);
    // h1 includes the client's random, so a signature recorded in an earlier connection does not
    // verify for a client that drew a new one.
    const std::vector<std::uint8_t> signature = crypto::mldsa_sign(host, h1);
    // Written by offset into a buffer of the final size.
    std::vector<std::uint8_t> hello(kServerHelloFixed + 4 + host_public.size() + signature.size());
    // The puts below must end exactly at the buffer's size, since memcpy checks nothing: 1,248
    // fixed bytes, 4 length bytes, a 2,592-byte key and a 4,627-byte signature make 8,471.
    std::size_t at = 0;
    const auto put = [&hello, &at](std::span<const std::uint8_t> part) {
        std::memcpy(hello.data() + at, part.data(), part.size());
        at += part.size();
    };
    const auto put_field = [&hello, &at, &put](std::span<const std::uint8_t> field) {
        // High byte first, as read_field expects: a length of 4,627 goes out as 0x12, 0x13. A
        // field over 65,535 bytes would not fit this prefix.
        hello[at++] = static_cast<std::uint8_t>(field.size() >> 8);
        hello[at++] = static_cast<std::uint8_t>(field.size());
        put(field);
    };
    put(server_random);
    put(hybrid_public);
    put_field(host_public);
    put_field(signature);
    return hello;
}

Result<ServerHelloView> parse_server_hello(std::span<const std::uint8_t> payload) {
    // Makes the two fixed slices below valid; read_field does its own bounds checks for the rest.
    if (payload.size() < kServerHelloFixed) return fail("truncated field");
    ServerHelloView view;
    view.server_random = payload.first(32);
    view.hybrid_public = payload.subspan(32, crypto::kHybridPublicSize);
    // With the standard sizes the cursor goes from 1,248 to 3,842 after the host key and to 8,471
    // after the signature.
    std::size_t cursor = kServerHelloFixed;
    auto host_key = read_field(payload, cursor);
    if (!host_key) return std::unexpected(std::move(host_key.error()));
    auto signature = read_field(payload, cursor);
    if (!signature) return std::unexpected(std::move(signature.error()));
    view.host_key = *host_key;
    view.signature = *signature;
    return view;
}

Result<ZunttpKeys> server_handshake(ByteStream& stream, const crypto::MlDsaKeyPair& host,
                                    crypto::ByteSource& random) {
    auto client_hello = read_exact_frame(stream, kClientHelloSize, "read_client_hello",
                                         "bad_client_hello_len");
    if (!client_hello) return std::unexpected(std::move(client_hello.error()));
    // A view into client_hello, whose exact size was just checked. That buffer must outlive the
    // key derivation and the second h1 below.
    const std::span<const std::uint8_t, 32> client_random(client_hello->data(), 32);

    const crypto::HybridKeyPair kem = crypto::hybrid_keypair_new(random);
    Bytes32 server_random{};
    random.fill(server_random);
    const crypto::HybridPublic hybrid_public = crypto::hybrid_public_key(kem);
    const std::vector<std::uint8_t> hello =
        make_server_hello(client_random, server_random, hybrid_public, host);
    if (!write_frame(stream, hello)) return fail("write_server_hello");

    auto exchange = read_exact_frame(stream, kClientKeyExchangeSize, "read_client_key_exchange",
                                     "bad_client_key_exchange_len");
    if (!exchange) return std::unexpected(std::move(exchange.error()));
    // The 1,152-byte payload is 1,120 bytes of ciphertext followed by the 32-byte Finished value.
    const auto ciphertext = std::span(*exchange).first(crypto::kHybridCiphertextSize);
    auto secret = crypto::hybrid_decapsulate(kem, ciphertext);
    if (!secret) return fail("decapsulate");

    ZunttpKeys keys = zunttp_derive_keys(*secret, client_random, server_random);
    crypto::wipe(*secret);
    // Rebuilt from the same inputs that make_server_hello signed, so it equals the signed hash.
    const Bytes32 h1 = transcript_h1(client_random, server_random, hybrid_public,
                                     host.public_key());
    const Bytes32 h2 = transcript_next(h1, ciphertext);
    const auto client_finished = std::span(*exchange).last(kFinishedSize);
    // The client must prove the secret before the server answers with its own Finished value; a
    // mismatch ends the handshake with nothing more sent.
    if (!same_32(client_finished, blake3_keyed_mac(keys.client_finished, h2)))
        return fail("client_finished_mismatch");
    const Bytes32 h3 = transcript_next(h2, client_finished);
    if (!write_frame(stream, blake3_keyed_mac(keys.server_finished, h3)))
        return fail("write_server_finished");
    return keys;
}

Result<ZunttpKeys> client_handshake(ByteStream& stream, const TrustCheck& trust,
                                    crypto::ByteSource& random) {
    Bytes32 client_random{};
    random.fill(client_random);
    if (auto r = write_frame(stream, client_random); !r) return std::unexpected(r.error());

    auto payload = read_frame(stream, kServerHelloLimit);
    if (!payload) return std::unexpected(std::move(payload.error()));
    auto hello = parse_server_hello(*payload);
    if (!hello) return std::unexpected(std::move(hello.error()));
    // Uses the client's own random and the received fields, so a change to any of them on the way
    // gives a hash the signature does not cover.
    const Bytes32 h1 =
        transcript_h1(client_random, hello->server_random, hello->hybrid_public, hello->host_key);
    // Must come before the trust callback, which may store the key: otherwise a peer could get a
    // host key recorded without holding its private half.
    if (!crypto::mldsa_verify(crypto::MlDsaLevel::k87, hello->host_key, h1, hello->signature))
        return fail("SIGNATURE_INVALID");
    if (auto r = trust(hello->host_key); !r) return std::unexpected(r.error());

    auto sent = crypto::hybrid_encapsulate(hello->hybrid_public, random);
    if (!sent) return std::unexpected(std::move(sent.error()));
    // The parser has already guaranteed 32 bytes. Like the rest of the hello, this points into
    // payload, which must stay alive.
    const std::span<const std::uint8_t, 32> server_random(hello->server_random.data(), 32);
    ZunttpKeys keys = zunttp_derive_keys(sent->secret, client_random, server_random);
    crypto::wipe(sent->secret);
    const Bytes32 h2 = transcript_next(h1, sent->ciphertext);
    const Bytes32 client_finished = blake3_keyed_mac(keys.client_finished, h2);
    std::array<std::uint8_t, kClientKeyExchangeSize> exchange{};
    std::copy(sent->ciphertext.begin(), sent->ciphertext.end(), exchange.begin());
    std::copy(client_finished.begin(), client_finished.end(),
              exchange.begin() + crypto::kHybridCiphertextSize);
    if (auto r = write_frame(stream, exchange); !r) return std::unexpected(r.error());

    auto finished = read_frame(stream, kServerHelloLimit);
    if (!finished) return std::unexpected(std::move(finished.error()));
    // The frame limit above is only an upper bound; this check is what lets same_32 read 32 bytes.
    if (finished->size() != kFinishedSize) return fail("malformed ServerFinished");
    // Hashes in the client's own Finished value, so the server's answer shows that it received
    // that value and holds the same keys.
    const Bytes32 h3 = transcript_next(h2, client_finished);
    if (!same_32(*finished, blake3_keyed_mac(keys.server_finished, h3)))
        return fail("SERVER_FINISHED_MISMATCH");
    return keys;
}

}  // namespace zunt::zunttp
