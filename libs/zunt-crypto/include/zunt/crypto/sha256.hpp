#pragma once
// Public interface: SHA-256 (FIPS 180-4) on libsodium, whole input at once.

#include <array>
#include <cstdint>
#include <span>

namespace zunt::crypto {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);

}  // namespace zunt::crypto
