#pragma once
// Public interface: Ed25519 signatures (RFC 8032, pure: no context, no prehash) on libsodium. A
// pair keeps its 32-byte seed with the public key; the secret scalar is derived from the seed
// for each signature and never kept. Verification refuses, besides forged signatures, a key
// that is not a valid point or of small order and an S that is not a canonical scalar.

#include <array>
#include <cstdint>
#include <span>

namespace zunt::crypto {

class Ed25519KeyPair {
  public:
    explicit Ed25519KeyPair(const std::array<std::uint8_t, 32>& seed);
    Ed25519KeyPair(const Ed25519KeyPair&) = delete;
    Ed25519KeyPair& operator=(const Ed25519KeyPair&) = delete;
    Ed25519KeyPair(Ed25519KeyPair&& other) noexcept;
    Ed25519KeyPair& operator=(Ed25519KeyPair&& other) noexcept;
    ~Ed25519KeyPair();

    const std::array<std::uint8_t, 32>& public_key() const { return public_key_; }
    std::array<std::uint8_t, 64> sign(std::span<const std::uint8_t> message) const;

  private:
    std::array<std::uint8_t, 32> public_key_{};
    std::array<std::uint8_t, 32> seed_{};
};

// A pair from 32 bytes of the random source.
Ed25519KeyPair ed25519_keypair_generate();

enum class Ed25519Verdict { unusable, not_verified, verified };

// `unusable` when the key is not 32 bytes or the signature not 64.
Ed25519Verdict ed25519_verify(std::span<const std::uint8_t> public_key,
                              std::span<const std::uint8_t> signature,
                              std::span<const std::uint8_t> message);

}  // namespace zunt::crypto
