#pragma once
// The signing key pairs of a run: one list per scheme, only ever appended to, each pair named by
// its position (the key handle). The secret halves never leave these lists and are wiped when the
// run's state is dropped. A list holds at most kCryptoKeyLimit pairs, so a script that makes keys
// in a loop fails clearly instead of filling the memory.

#include <cstddef>
#include <vector>

#include "runtime/interp.hpp"
#include "zunt/crypto/ed25519.hpp"
#include "zunt/crypto/mldsa.hpp"

namespace zunt {

inline constexpr std::size_t kCryptoKeyLimit = 16384;

struct CryptoRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Crypto;
    std::vector<crypto::Ed25519KeyPair> ed25519;
    std::vector<crypto::MlDsaKeyPair> mldsa65;
    std::vector<crypto::MlDsaKeyPair> mldsa87;
};

}  // namespace zunt
