#pragma once
// Public interface: XChaCha20-Poly1305 with empty associated data and a fresh random 24-byte
// nonce written before the ciphertext and its 16-byte tag, so a sealed form is the plaintext's
// length plus 40. The `_into` forms write into a buffer the caller sized, so the record cipher
// seals and opens without a buffer of its own. Each works on a copy of the key, wiped when done.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zunt/common/result.hpp"
#include "zunt/crypto/byte_source.hpp"

namespace zunt::crypto {

inline constexpr std::size_t kXChaChaOverhead = 40;  // nonce 24, tag 16

// `out` holds plaintext.size() + 40 bytes. "encryption failed" above the one-message limit.
Result<void> xchacha_seal_into(const std::array<std::uint8_t, 32>& key,
                               std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out,
                               ByteSource& random = os_random());
Result<std::vector<std::uint8_t>> xchacha_seal(const std::array<std::uint8_t, 32>& key,
                                               std::span<const std::uint8_t> plaintext,
                                               ByteSource& random = os_random());

// `out` holds sealed.size() - 40 bytes (when sealed has at least 40). "too short" below 24
// bytes, "decryption/auth failed" below 40 or when the tag does not match.
Result<void> xchacha_open_into(const std::array<std::uint8_t, 32>& key,
                               std::span<const std::uint8_t> sealed, std::span<std::uint8_t> out);
Result<std::vector<std::uint8_t>> xchacha_open(const std::array<std::uint8_t, 32>& key,
                                               std::span<const std::uint8_t> sealed);

}  // namespace zunt::crypto
