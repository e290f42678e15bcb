#pragma once
// Public interface: HMAC over SHA3-256 (block size 136 bytes) and the HKDF of RFC 5869 built on
// it. Key schedules derive their subkeys here; the intermediate secrets are wiped before return.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zunt::crypto {

using Key32 = std::array<std::uint8_t, 32>;

Key32 hmac_sha3_256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

// HKDF-Extract then HKDF-Expand to `length` bytes (at most 255 * 32); an empty salt is HMAC's
// empty key. A longer length is cut to 255 * 32.
std::vector<std::uint8_t> hkdf_sha3_256(std::span<const std::uint8_t> ikm,
                                        std::span<const std::uint8_t> salt,
                                        std::span<const std::uint8_t> info, std::size_t length);

// The 32-byte case, which is a single expansion block: HMAC(PRK, info || 0x01).
Key32 hkdf_sha3(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt,
                std::span<const std::uint8_t> info);

// Overwrites the bytes with zeros in a way the compiler keeps.
void wipe(std::span<std::uint8_t> bytes);

}  // namespace zunt::crypto
