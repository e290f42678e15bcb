#pragma once
// Public interface: the fixed ASCII labels of the system's own constructions, kept in one place.
// Each separates one use of a hash or key derivation from every other. They are part of what
// peers and stored fingerprints agree on: a label changed after release would make old peers
// unable to open new records and every stored digest and fingerprint different. Never change one.

#include <string_view>

namespace zunt::crypto::labels {

// The domain digest (`crypto_hash`, `mic_seed`, the knot fingerprint): hashed before the data.
inline constexpr std::string_view kDomainHash = "zunt.domain-hash.v1.0";
static_assert(kDomainHash.size() == 21);

// The hybrid key exchange's combiner.
inline constexpr std::string_view kHybridCombiner = "zunt.hybrid.x25519-mlkem768.v1";
static_assert(kHybridCombiner.size() == 30);

// The mobius-helix record cipher: subkey derivations from the outer key, then the keyed streams.
inline constexpr std::string_view kMobiusDie = "zmh.die.v1";
inline constexpr std::string_view kMobiusColour = "zmh.color.v1";
inline constexpr std::string_view kMobiusSboxKey = "zmh.sbox.v1";
inline constexpr std::string_view kMobiusShuffle = "zmh.sbox-shuffle.v1.0";
inline constexpr std::string_view kMobiusHelixKey = "zmh.helix.v1";
inline constexpr std::string_view kMobiusMacKey = "zmh.mac.v1";
inline constexpr std::string_view kMobiusKeystream = "zmh.ks";
inline constexpr std::string_view kMobiusStride = "zmh.st";
static_assert(kMobiusDie.size() == 10 && kMobiusColour.size() == 12 &&
              kMobiusSboxKey.size() == 11 && kMobiusShuffle.size() == 21 &&
              kMobiusHelixKey.size() == 12 && kMobiusMacKey.size() == 10 &&
              kMobiusKeystream.size() == 6 && kMobiusStride.size() == 6);

// The holographic fragments: the block masks under the random key, and the key's own mask.
inline constexpr std::string_view kHoloBlockMask = "zunt.holo.mask.v1";
inline constexpr std::string_view kHoloKeyMask = "zunt.holo.keymix.v1";
static_assert(kHoloBlockMask.size() == 17 && kHoloKeyMask.size() == 19);

// The zunttp key schedule: the info texts of the six keys derived from the hybrid secret.
inline constexpr std::string_view kZunttpClientFinished = "zunttp.v1 client finished";
inline constexpr std::string_view kZunttpServerFinished = "zunttp.v1 server finished";
inline constexpr std::string_view kZunttpClientToServer = "zunttp.v1 client-to-server";
inline constexpr std::string_view kZunttpServerToClient = "zunttp.v1 server-to-client";
inline constexpr std::string_view kZunttpOuterClientToServer = "zunttp.v1 outer: client-to-server";
inline constexpr std::string_view kZunttpOuterServerToClient = "zunttp.v1 outer: server-to-client";
static_assert(kZunttpClientFinished.size() == 25 && kZunttpServerFinished.size() == 25 &&
              kZunttpClientToServer.size() == 26 && kZunttpServerToClient.size() == 26 &&
              kZunttpOuterClientToServer.size() == 33 && kZunttpOuterServerToClient.size() == 33);

}  // namespace zunt::crypto::labels
