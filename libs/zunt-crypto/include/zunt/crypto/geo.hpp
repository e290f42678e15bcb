#pragma once
// Public interface: two geometric views of a text that a script can draw. The knot fingerprint
// turns the text's domain digest into a torus knot: the same text gives the same winding
// numbers, label and points, bit for bit, on every machine (32-bit floats, one rounding per
// operation in a fixed order, musl's sine and cosine). The holographic fragments put the text
// through an all-or-nothing transform under a fresh random key and place each 32-byte block on
// the unit sphere in four dimensions: their count depends only on the text's length.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zunt/crypto/byte_source.hpp"

namespace zunt::crypto {

struct KnotFingerprint {
    std::array<std::array<float, 3>, 256> points;
    std::uint32_t p = 2, q = 3;  // winding numbers, coprime, 2..18
    float major = 2.0f;          // R, 2.0 to 3.5
    float minor = 0.4f;          // r, 0.4 to 1.2
    float v = 1.0f;              // label value, 1.0 to 12.0
};

// SHA3-256 of the system's 21-byte domain label followed by the data (the digest of
// `crypto_hash`), from the project's own Keccak.
std::array<std::uint8_t, 32> geo_hash(std::span<const std::uint8_t> data);

KnotFingerprint knot_from_digest(const std::array<std::uint8_t, 32>& d);
KnotFingerprint knot_from_hash(std::span<const std::uint8_t> data);
// "knot-{p}_{q}-v{v}" with one decimal.
std::string knot_label(const KnotFingerprint& k);

struct HoloFragment {
    std::array<std::uint8_t, 32> block;
    std::array<float, 4> point;
    std::uint32_t index = 0;
};

// The count for a text of n bytes: ceil((n + 8) / 32) blocks plus the key block.
std::uint64_t holo_fragment_count(std::uint64_t n);
// The fragments in index order; the last block carries the masked key.
std::vector<HoloFragment> holo_fragments(std::span<const std::uint8_t> data,
                                         ByteSource& random = os_random());

}  // namespace zunt::crypto
