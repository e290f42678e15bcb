#pragma once
// Public interface: the module-lattice signatures of FIPS 204 at two strengths, ML-DSA-65 and
// ML-DSA-87. Key pairs come from a 32-byte seed through the internal key generation (the same
// seed always gives the same pair); signing is the deterministic variant in pure mode with the
// empty context, so the same message and pair always give the same signature; verification reads
// the key and signature as outside input and checks every length, range and hint rule before
// computing anything.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::crypto {

enum class MlDsaLevel { k65, k87 };

struct MlDsaSizes {
    std::size_t public_key;
    std::size_t secret_key;
    std::size_t signature;
};
MlDsaSizes mldsa_sizes(MlDsaLevel level);

// A key pair: the encoded verifying key, the encoded signing key and the seed both came from.
// The secret parts are wiped when the pair is dropped; pairs move but are never copied.
class MlDsaKeyPair {
  public:
    MlDsaKeyPair(MlDsaKeyPair&&) noexcept = default;
    MlDsaKeyPair& operator=(MlDsaKeyPair&&) noexcept = default;
    MlDsaKeyPair(const MlDsaKeyPair&) = delete;
    MlDsaKeyPair& operator=(const MlDsaKeyPair&) = delete;
    ~MlDsaKeyPair();

    MlDsaLevel level() const { return level_; }
    std::span<const std::uint8_t> public_key() const { return public_key_; }

  private:
    friend MlDsaKeyPair mldsa_keypair_from_seed(MlDsaLevel, const std::array<std::uint8_t, 32>&);
    friend std::vector<std::uint8_t> mldsa_sign(const MlDsaKeyPair&,
                                                std::span<const std::uint8_t>);
    explicit MlDsaKeyPair(MlDsaLevel level) : level_(level) {}

    MlDsaLevel level_;
    std::vector<std::uint8_t> public_key_;
    std::vector<std::uint8_t> secret_key_;
    std::array<std::uint8_t, 32> seed_{};
};

MlDsaKeyPair mldsa_keypair_from_seed(MlDsaLevel level, const std::array<std::uint8_t, 32>& seed);
// A pair from 32 bytes of the random source (zunt/crypto/random_source.hpp).
MlDsaKeyPair mldsa_keypair_generate(MlDsaLevel level);

// The signature of the message (3,309 or 4,627 bytes).
std::vector<std::uint8_t> mldsa_sign(const MlDsaKeyPair& pair, std::span<const std::uint8_t> message);

// Success, or why not: "invalid pubkey" (wrong length), "invalid signature" (wrong length, a
// malformed hint encoding or z out of range), "signature invalid" (it does not match).
Result<void> mldsa_verify(MlDsaLevel level, std::span<const std::uint8_t> public_key,
                          std::span<const std::uint8_t> message,
                          std::span<const std::uint8_t> signature);

}  // namespace zunt::crypto
