// HMAC (RFC 2104) with SHA3-256 and HKDF (RFC 5869) on top of it.
#include "zunt/crypto/hkdf.hpp"

#include <sodium.h>

#include <algorithm>

#include "zunt/crypto/keccak.hpp"

namespace zunt::crypto {

// A keyed hash over a list of spans carries both stages of the derivation. The salt first keys a
// pass over the input, and the 32-byte result then keys a chain of blocks, each made from the
// previous block, the info and a counter. The padded key, the inner digest, the intermediate key
// and the last chain block are overwritten before the functions return.
void wipe(std::span<std::uint8_t> bytes) {
    sodium_memzero(bytes.data(), bytes.size());  // word-wide, and kept by the compiler
}

namespace {

// HMAC over the concatenation of the given spans, so HKDF needs no joined copy.
Key32 hmac_joined(std::span<const std::uint8_t> key,
                  std::initializer_list<std::span<const std::uint8_t>> spans) {
    std::array<std::uint8_t, Sha3_256::kBlockSize> block{};
    // A key of exactly 136 bytes is used as it is; from 137 on its digest replaces it. Shorter
    // keys keep the zero fill.
    if (key.size() > block.size()) {
        const auto hashed = sha3_256(key);
        std::copy(hashed.begin(), hashed.end(), block.begin());
    } else {
        std::copy(key.begin(), key.end(), block.begin());
    }
    for (auto& b : block) b ^= 0x36;
    Sha3_256 inner;
    inner.update(block);
    for (const auto span : spans) inner.update(span);
    auto inner_digest = inner.finish();
    // The first pad cancels out and leaves key ^ 0x5c, so no second copy of the key is needed.
    for (auto& b : block) b ^= 0x36 ^ 0x5c;
    Sha3_256 outer;
    outer.update(block);
    outer.update(inner_digest);
    wipe(block);
    wipe(inner_digest);
    return outer.finish();
}

}  // namespace

Key32 hmac_sha3_256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
    return hmac_joined(key, {data});
}

std::vector<std::uint8_t> hkdf_sha3_256(std::span<const std::uint8_t> ikm,
                                        std::span<const std::uint8_t> salt,
                                        std::span<const std::uint8_t> info, std::size_t length) {
    // The counter is one byte starting at 1, so at most 255 blocks exist. A longer request returns
    // 8160 bytes without an error.
    length = std::min<std::size_t>(length, 255 * 32);
    Key32 prk = hmac_joined(salt, {ikm});
    std::vector<std::uint8_t> out;
    out.reserve(length);
    Key32 t{};
    // The first round has no previous block, hence length 0.
    std::size_t t_len = 0;
    for (std::uint8_t counter = 1; out.size() < length; ++counter) {
        const std::uint8_t c[1] = {counter};
        t = hmac_joined(prk, {std::span<const std::uint8_t>(t.data(), t_len), info, c});
        t_len = t.size();
        // For a length of 42 the rounds take 32 and then 10 bytes.
        const std::size_t take = std::min(t.size(), length - out.size());
        out.insert(out.end(), t.begin(), t.begin() + static_cast<std::ptrdiff_t>(take));
    }
    wipe(prk);
    wipe(t);
    return out;
}

Key32 hkdf_sha3(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt,
                std::span<const std::uint8_t> info) {
    auto bytes = hkdf_sha3_256(ikm, salt, info, 32);
    Key32 out;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    wipe(bytes);
    return out;
}

}  // namespace zunt::crypto
