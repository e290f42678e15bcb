#pragma once
// Public interface: the lattice key encapsulation ML-KEM-768 of FIPS 203, in its deterministic
// ("internal") forms: the caller draws the seeds and the message, so the hybrid exchange decides
// where randomness comes from and tests can replay published values. Decapsulation never fails:
// a ciphertext that does not re-encrypt to itself gives the rejection key J(z || c), chosen
// without a branch on secret data.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "zunt/common/result.hpp"

namespace zunt::crypto::mlkem768 {

inline constexpr std::size_t kEncapsKeySize = 1184;
inline constexpr std::size_t kDecapsKeySize = 2400;
inline constexpr std::size_t kCiphertextSize = 1088;

using Seed = std::array<std::uint8_t, 32>;
using SharedKey = std::array<std::uint8_t, 32>;
using EncapsKey = std::array<std::uint8_t, kEncapsKeySize>;
using DecapsKey = std::array<std::uint8_t, kDecapsKeySize>;
using Ciphertext = std::array<std::uint8_t, kCiphertextSize>;

struct KeyPair {
    EncapsKey ek;
    DecapsKey dk;  // secret: holders wipe it when done
};

struct Encapsulation {
    Ciphertext c;
    SharedKey key;
};

// KeyGen_internal(d, z).
KeyPair keygen(const Seed& d, const Seed& z);

// The input check of an encapsulation key: its length, and each 12-bit coefficient below q (the
// key decodes and encodes back to itself).
bool encaps_key_valid(std::span<const std::uint8_t> ek);

// Encaps_internal(ek, m); "invalid encapsulation key" when the key fails the check.
Result<Encapsulation> encaps(std::span<const std::uint8_t> ek, const Seed& m);

// Decaps_internal(dk, c), with implicit rejection.
SharedKey decaps(const DecapsKey& dk, const Ciphertext& c);

}  // namespace zunt::crypto::mlkem768
