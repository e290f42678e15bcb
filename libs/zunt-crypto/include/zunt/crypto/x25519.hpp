#pragma once
// Public interface: X25519 (RFC 7748) through libsodium. The scalar is clamped as the function
// defines; a result of all zeros (a low-order peer point) is returned as computed, not refused:
// the hybrid exchange keeps it, since its lattice half still protects the secret.

#include <array>
#include <cstdint>

namespace zunt::crypto {

using X25519Key = std::array<std::uint8_t, 32>;

// X25519(scalar, u).
X25519Key x25519(const X25519Key& scalar, const X25519Key& u);
// X25519(scalar, 9): the public key of a secret.
X25519Key x25519_base(const X25519Key& scalar);

}  // namespace zunt::crypto
