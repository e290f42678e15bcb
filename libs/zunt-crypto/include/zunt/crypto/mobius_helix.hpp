#pragma once
// Public interface: the mobius-helix record cipher. A message is sealed with XChaCha20-Poly1305
// under the traffic key, then wrapped under an independent outer key: whitened by a keyed
// keystream, substituted through a keyed S-box, spread by a keyed stride permutation that inverts
// the bytes of every odd lap, and tagged (keyed BLAKE3 over nonce and body). Opening checks the
// outer tag first, in constant time, so altered records never reach the inner open. Every table
// is derived from the outer key for each record and nothing is kept between records.
//
// A record of a P-byte message: nonce (24) || body (P + 40) || tag (32), P + 96 bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zunt/common/result.hpp"
#include "zunt/crypto/byte_source.hpp"

namespace zunt::crypto {

using MobiusKey = std::array<std::uint8_t, 32>;
using MobiusNonce = std::array<std::uint8_t, 24>;

inline constexpr std::size_t kMobiusOverhead = 96;

// The outer layer's tables and keys for one seal or open.
struct MobiusHelixState {
    std::array<std::uint8_t, 256> sbox;
    std::array<std::uint8_t, 256> inverse;
    MobiusKey helix_key;
    MobiusKey mac_key;
    std::array<std::uint8_t, 3> colour;
    ~MobiusHelixState();
};

MobiusHelixState mobius_key_schedule(const MobiusKey& outer);
// Keystream bytes from `offset` on (out.size() of them).
void mobius_keystream(const MobiusKey& helix_key, const MobiusNonce& nonce,
                      const std::array<std::uint8_t, 3>& colour, std::uint64_t offset,
                      std::span<std::uint8_t> out);
// A stride from 1 to n - 1 coprime with n; 1 when n is below 2.
std::uint64_t mobius_stride(const MobiusKey& helix_key, const MobiusNonce& nonce, std::uint64_t n);
// The permutation step: byte i of `from` goes to position i * s mod n of `to`, inverted when
// floor(i * s / n) is odd (n = the common length, s coprime with n); `mobius_gather` undoes it.
void mobius_spread(std::span<const std::uint8_t> from, std::uint64_t s, std::span<std::uint8_t> to);
void mobius_gather(std::span<const std::uint8_t> from, std::uint64_t s, std::span<std::uint8_t> to);
MobiusKey mobius_tag(const MobiusKey& mac_key, const MobiusNonce& nonce,
                     std::span<const std::uint8_t> body);

// The inner cipher refuses only messages above its one-message limit (about 2^38 bytes), which no
// record reaches: that refusal is a broken invariant and throws.
std::vector<std::uint8_t> mobius_helix_seal(const MobiusKey& traffic, const MobiusKey& outer,
                                            std::span<const std::uint8_t> plaintext,
                                            ByteSource& random = os_random());
// The same into a caller's buffer of plaintext.size() + 96 bytes, for callers that keep one
// between records; "mobius-helix: wrong record size" otherwise.
Result<void> mobius_helix_seal_into(const MobiusKey& traffic, const MobiusKey& outer,
                                    std::span<const std::uint8_t> plaintext,
                                    std::span<std::uint8_t> record,
                                    ByteSource& random = os_random());
// "mobius-helix: sealed message too short", "mobius-helix: authentication tag mismatch", or the
// inner open's "too short" and "decryption/auth failed".
Result<std::vector<std::uint8_t>> mobius_helix_open(const MobiusKey& traffic,
                                                    const MobiusKey& outer,
                                                    std::span<const std::uint8_t> record);
// The same into a caller's buffer of record.size() - 96 bytes (the failures above, checked
// first, then "mobius-helix: wrong message size"). The buffer may be the record's own first
// bytes: the record is read in full before the message is written, so a record opens in place.
Result<void> mobius_helix_open_into(const MobiusKey& traffic, const MobiusKey& outer,
                                    std::span<const std::uint8_t> record,
                                    std::span<std::uint8_t> out);

// Seals and opens work in a buffer of the record's size that each thread keeps for its next
// record (up to 16 MiB), wiped after each use. This lets it go, for a thread that should not hold a
// large record's size while it waits for the next.
void mobius_helix_let_go_scratch();

}  // namespace zunt::crypto
