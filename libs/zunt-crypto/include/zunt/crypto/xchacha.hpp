#pragma once
// Public interface: XChaCha20-Poly1305 (libsodium's IETF construction) with empty associated
// data and a fresh random 24-byte nonce per message. The sealed form is nonce || ciphertext ||
// 16-byte tag, 40 bytes longer than the plaintext. A wrong key and damaged bytes fail alike.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::crypto {

inline constexpr std::size_t kXChachaOverhead = 24 + 16;

// Fails with "encryption failed" when the plaintext is longer than the cipher allows.
Result<std::vector<std::uint8_t>> xchacha_seal(const std::array<std::uint8_t, 32>& key,
                                               std::span<const std::uint8_t> plaintext);

// Fails with "too short" below 24 bytes, "decryption/auth failed" below 40 bytes or when the
// tag does not match.
Result<std::vector<std::uint8_t>> xchacha_open(const std::array<std::uint8_t, 32>& key,
                                               std::span<const std::uint8_t> sealed);

}  // namespace zunt::crypto
