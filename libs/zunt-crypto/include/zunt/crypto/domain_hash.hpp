#pragma once
// Public interface: the one domain-separated digest of the system. `crypto_hash`, `mic_seed` and
// the knot fingerprint all hash through it, so the same bytes give the same text in each; the
// label that goes first is a constant of the system and never changes (changing it would change
// every digest that scripts have stored).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zunt/common/result.hpp"
#include "zunt/crypto/labels.hpp"

namespace zunt::crypto {

// The 21 ASCII bytes hashed before the data.
inline constexpr std::string_view kDomainLabel = labels::kDomainHash;

using Digest = std::array<std::uint8_t, 32>;

// SHA3-256 of the label followed by the data. Fails only when OpenSSL's libcrypto cannot be
// loaded ("cannot load libcrypto.so.3").
Result<Digest> domain_hash(std::span<const std::uint8_t> data);

// Lower-case hex, two digits per byte.
std::string hex_encode_bytes(std::span<const std::uint8_t> bytes);

// The digest of the data as 64 lower-case hex digits.
Result<std::string> domain_hash_hex(std::span<const std::uint8_t> data);

}  // namespace zunt::crypto
