// The knot fingerprint and the holographic fragments. Every float step is written out one
// operation at a time in the order the fingerprint is defined (the build never contracts or
// reorders float arithmetic), so the points are the same bits everywhere.
#include "zunt/crypto/geo.hpp"

#include <fmt/format.h>

#include <cmath>
#include <numeric>

#include "musl_trig.hpp"
#include "zunt/common/numbers.hpp"
#include "zunt/crypto/blake3.hpp"
#include "zunt/crypto/encoding.hpp"
#include "zunt/crypto/keccak.hpp"
#include "zunt/crypto/labels.hpp"

namespace zunt::crypto {

namespace {

// Two results are derived from byte strings here. For the knot, the data is hashed with a label
// and the digest bytes are scaled into winding numbers, radii, a phase and a closed curve of 256
// points. For the fragments, the length and data are cut into 32-byte blocks, each is masked under
// a fresh random key, and the key itself goes last, masked by a hash over the masked blocks.
// Multi-byte values are assembled by shifts, low byte first, so the host's byte order does not
// matter.
std::uint16_t u16le(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint16_t>(a | (b << 8));
}

}  // namespace

std::array<std::uint8_t, 32> geo_hash(std::span<const std::uint8_t> data) {
    Sha3_256 h;
    h.update(bytes_of(labels::kDomainHash));
    h.update(data);
    return h.finish();
}

KnotFingerprint knot_from_digest(const std::array<std::uint8_t, 32>& d) {
    KnotFingerprint k;
    const std::uint32_t a = d[0] & 15u, b = d[1] & 15u;
    std::uint32_t p = a + 2;
    // Equal nibbles take another formula so that q does not start equal to p; a = b = 14 gives p =
    // 16 and q = (16 & 15) + 3 = 3.
    std::uint32_t q = a == b ? ((b + 2) & 15u) + 3 : b + 2;
    // Walks to the next coprime pair, q first, both kept in 2..18. With a = b = 13, (15, 18)
    // shares 3, (16, 2) shares 2, and (16, 3) is taken.
    while (std::gcd(p, q) != 1) {
        if (q < 18) {
            ++q;
        } else {
            q = 2;
            p = p + 1 > 18 ? 2 : p + 1;
        }
    }
    k.p = p;
    k.q = q;
    k.major = static_cast<float>(d[2]) / 255.0f * 1.5f + 2.0f;
    k.minor = static_cast<float>(d[3]) / 255.0f * 0.8f + 0.4f;
    const float phase = static_cast<float>(u16le(d[4], d[5])) / 65535.0f * kTwoPi;
    const std::uint32_t raw = d[6] | std::uint32_t{d[7]} << 8 | std::uint32_t{d[8]} << 16 |
                              std::uint32_t{d[9]} << 24;
    // The largest raw value rounds up to 2^32 as a float, so v reaches exactly 12.0 and its range
    // is 1.0 to 12.0.
    k.v = static_cast<float>(raw) * 0x1p-32f * 11.0f + 1.0f;
    const float fp = static_cast<float>(p), fq = static_cast<float>(q);
    for (std::size_t i = 0; i < 256; ++i) {
        // The factor is exactly 1/256, so i = 255 stops one step short of a full turn and the
        // first point is not repeated.
        const float t = static_cast<float>(i) * 0.00390625f * kTwoPi + phase;
        const float qt = t * fq, pt = t * fp;
        const float w = zunt_musl_cosf(qt) * k.minor + k.major;
        k.points[i] = {zunt_musl_cosf(pt) * w, w * zunt_musl_sinf(pt), zunt_musl_sinf(qt) * k.minor};
    }
    return k;
}

KnotFingerprint knot_from_hash(std::span<const std::uint8_t> data) {
    return knot_from_digest(geo_hash(data));
}

std::string knot_label(const KnotFingerprint& k) {
    return fmt::format("knot-{}_{}-v{:.1f}", k.p, k.q, k.v);
}

// For n = 24 this is 0 + 63 / 32 + 1 = 2; for n = 25 it is 0 + 64 / 32 + 1 = 3.
std::uint64_t holo_fragment_count(std::uint64_t n) {
    // ceil((n + 8) / 32) + 1, written so that no count overflows.
    return n / 32 + (n % 32 + 8 + 31) / 32 + 1;
}

std::vector<HoloFragment> holo_fragments(std::span<const std::uint8_t> data, ByteSource& random) {
    std::array<std::uint8_t, 32> key;
    random.fill(key);
    const Blake3 masks(key);
    // This hash has no key, so a holder of all the blocks can compute it again and recover the
    // key.
    Blake3 key_mask;
    key_mask.update(bytes_of(labels::kHoloKeyMask));

    const std::uint64_t n = data.size();
    const std::uint64_t g = holo_fragment_count(n) - 1;
    std::vector<HoloFragment> out(static_cast<std::size_t>(g + 1));
    for (std::uint64_t i = 0; i < g; ++i) {
        // Block i of (n as u64 little-endian) || data || zeros.
        std::array<std::uint8_t, 32> m{};
        for (std::uint64_t j = 0; j < 32; ++j) {
            const std::uint64_t at = i * 32 + j;
            // The length comes first so that a reader can tell text from the zero padding.
            if (at < 8)
                m[j] = static_cast<std::uint8_t>(n >> (8 * at));
            else if (at - 8 < n)
                m[j] = data[at - 8];
        }
        // Copying the keyed state gives each block a fresh start; the index added below gives
        // equal blocks different pads.
        Blake3 mask = masks;
        mask.update(bytes_of(labels::kHoloBlockMask));
        const std::uint8_t index[4] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                                       static_cast<std::uint8_t>(i >> 16),
                                       static_cast<std::uint8_t>(i >> 24)};
        mask.update(index);
        std::array<std::uint8_t, 32> pad;
        mask.finalize(pad);
        for (std::size_t j = 0; j < 32; ++j) out[i].block[j] = m[j] ^ pad[j];
        // The masked block is absorbed, in index order; a reader has to repeat that order.
        key_mask.update(out[i].block);
    }
    std::array<std::uint8_t, 32> pad;
    key_mask.finalize(pad);
    for (std::size_t j = 0; j < 32; ++j) out[g].block[j] = key[j] ^ pad[j];

    for (std::size_t u = 0; u < out.size(); ++u) {
        HoloFragment& f = out[u];
        f.index = static_cast<std::uint32_t>(u);
        const auto& c = f.block;
        const float theta = static_cast<float>(u16le(c[0], c[1])) / 65535.0f * kPi;
        const float phi = static_cast<float>(u16le(c[2], c[3])) / 65535.0f * kTwoPi;
        const float e = static_cast<float>(u) * 0.618034f;
        const float psi = (e - std::trunc(e)) * kTwoPi;
        const float st = zunt_musl_sinf(theta), ct = zunt_musl_cosf(theta);
        // The squares sum to st² + ct² = 1, whatever phi and psi are.
        f.point = {st * zunt_musl_cosf(phi), st * zunt_musl_sinf(phi), ct * zunt_musl_cosf(psi),
                   ct * zunt_musl_sinf(psi)};
    }
    return out;
}

}  // namespace zunt::crypto
