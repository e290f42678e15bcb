#pragma once
// Public interface: the hybrid key encapsulation that joins X25519 and ML-KEM-768. Both halves'
// secrets, the ephemeral key and the recipient's key go through one SHA3-256 combiner, so the
// shared secret stays secret while either half holds. A public form is the X25519 public key
// followed by the lattice encapsulation key (1,216 bytes); a ciphertext is the sender's ephemeral
// X25519 key followed by the lattice ciphertext (1,120 bytes).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "zunt/common/result.hpp"
#include "zunt/crypto/byte_source.hpp"
#include "zunt/crypto/mlkem768.hpp"
#include "zunt/crypto/x25519.hpp"

namespace zunt::crypto {

inline constexpr std::size_t kHybridPublicSize = 32 + mlkem768::kEncapsKeySize;       // 1,216
inline constexpr std::size_t kHybridCiphertextSize = 32 + mlkem768::kCiphertextSize;  // 1,120

using HybridSecret = std::array<std::uint8_t, 32>;
using HybridPublic = std::array<std::uint8_t, kHybridPublicSize>;
using HybridCiphertext = std::array<std::uint8_t, kHybridCiphertextSize>;

// A key pair: its secrets are wiped when it is dropped, and a moved-from pair holds zeros.
struct HybridKeyPair {
    X25519Key x_secret{};  // as drawn; X25519 clamps it when it is used
    X25519Key x_public{};
    mlkem768::KeyPair kem{};

    HybridKeyPair() = default;
    HybridKeyPair(HybridKeyPair&& other) noexcept;
    HybridKeyPair& operator=(HybridKeyPair&& other) noexcept;
    HybridKeyPair(const HybridKeyPair&) = delete;
    HybridKeyPair& operator=(const HybridKeyPair&) = delete;
    ~HybridKeyPair();
};

struct HybridEncapsulation {
    HybridCiphertext ciphertext;
    HybridSecret secret;
};

HybridKeyPair hybrid_keypair_new(ByteSource& random = os_random());
HybridPublic hybrid_public_key(const HybridKeyPair& pair);

// "hybrid public key wrong length" or "invalid encapsulation key" on failure.
Result<HybridEncapsulation> hybrid_encapsulate(std::span<const std::uint8_t> public_form,
                                               ByteSource& random = os_random());

// "hybrid ciphertext wrong length" on failure; an altered lattice ciphertext gives another
// secret, not an error.
Result<HybridSecret> hybrid_decapsulate(const HybridKeyPair& pair,
                                        std::span<const std::uint8_t> ciphertext);

// SHA3-256 of the combiner label, the lattice secret, the X25519 value, the ephemeral public key
// and the recipient's X25519 public key.
HybridSecret hybrid_combine(std::span<const std::uint8_t, 32> kem_secret,
                            std::span<const std::uint8_t, 32> x_shared,
                            std::span<const std::uint8_t, 32> ephemeral_public,
                            std::span<const std::uint8_t, 32> recipient_public);

}  // namespace zunt::crypto
