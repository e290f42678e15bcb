// The primitives taken from libsodium: Ed25519, XChaCha20-Poly1305 and SHA-256.
#include <sodium.h>

#include <utility>

#include "sodium_ready.hpp"
#include "zunt/crypto/ed25519.hpp"
#include "zunt/crypto/hkdf.hpp"
#include "zunt/crypto/random_source.hpp"
#include "zunt/crypto/sha256.hpp"

namespace zunt::crypto {

// Keeps just the seed and the public key. The 64-byte secret key is wiped at once and rebuilt in
// sign.
Ed25519KeyPair::Ed25519KeyPair(const std::array<std::uint8_t, 32>& seed) : seed_(seed) {
    sodium_ready();
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret;
    crypto_sign_seed_keypair(public_key_.data(), secret.data(), seed.data());
    wipe(secret);
}

// The source loses its seed but keeps its public key, so it must not sign afterwards.
Ed25519KeyPair::Ed25519KeyPair(Ed25519KeyPair&& other) noexcept
    : public_key_(other.public_key_), seed_(other.seed_) {
    wipe(other.seed_);
}

Ed25519KeyPair& Ed25519KeyPair::operator=(Ed25519KeyPair&& other) noexcept {
    // Without this test, assigning a pair to itself would wipe its own seed.
    if (this != &other) {
        public_key_ = other.public_key_;
        seed_ = other.seed_;
        wipe(other.seed_);
    }
    return *this;
}

Ed25519KeyPair::~Ed25519KeyPair() { wipe(seed_); }

std::array<std::uint8_t, 64> Ed25519KeyPair::sign(std::span<const std::uint8_t> message) const {
    // libsodium's secret key is seed || public key; it hashes the seed again for every signature.
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret;
    std::copy(seed_.begin(), seed_.end(), secret.begin());
    std::copy(public_key_.begin(), public_key_.end(), secret.begin() + 32);
    std::array<std::uint8_t, 64> sig;
    // The length pointer may be null because a signature is always 64 bytes. sodium_ready is not
    // needed here, as the constructor that took the seed has already called it.
    crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), secret.data());
    wipe(secret);
    return sig;
}

Ed25519KeyPair ed25519_keypair_generate() {
    std::array<std::uint8_t, 32> seed;
    random_bytes(seed);
    Ed25519KeyPair pair(seed);
    // The pair has its own copy by now, so this one is wiped before returning.
    wipe(seed);
    return pair;
}

Ed25519Verdict ed25519_verify(std::span<const std::uint8_t> public_key,
                              std::span<const std::uint8_t> signature,
                              std::span<const std::uint8_t> message) {
    // libsodium gets bare pointers and reads 32 and 64 bytes from them, so a shorter span would be
    // read past its end. unusable means a wrong length, while not_verified means libsodium refused
    // the signature or key.
    if (public_key.size() != 32 || signature.size() != 64) return Ed25519Verdict::unusable;
    sodium_ready();
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                       public_key.data()) == 0
               ? Ed25519Verdict::verified
               : Ed25519Verdict::not_verified;
}

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) {
    sodium_ready();
    std::array<std::uint8_t, 32> out;
    crypto_hash_sha256(out.data(), data.data(), data.size());
    return out;
}

}  // namespace zunt::crypto
