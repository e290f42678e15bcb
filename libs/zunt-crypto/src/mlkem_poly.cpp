// The ring arithmetic, samplers and packing of the lattice key exchange, written from the
// standard's algorithms. The transforms and products run on signed 16-bit lanes with Montgomery
// products and lazy reduction, and hand back fully reduced coefficients; elsewhere reductions are
// by the constant q, which the compiler turns into multiplications. Nothing branches on secret
// values.
#include "mlkem_poly.hpp"

#include "zunt/crypto/keccak.hpp"

namespace zunt::crypto::mlkem {

namespace {

constexpr std::uint8_t bit_rev7(std::uint8_t i) {
    std::uint8_t r = 0;
    for (int b = 0; b < 7; ++b) r = static_cast<std::uint8_t>(r | (((i >> b) & 1) << (6 - b)));
    return r;
}

constexpr std::uint32_t pow_mod(std::uint32_t base, std::uint32_t e) {
    std::uint32_t r = 1;
    for (std::uint32_t i = 0; i < e; ++i) r = r * base % kQ;
    return r;
}

// zeta^BitRev7(i) for the transform, zeta^(2 BitRev7(i) + 1) for the base multiplication.
constexpr auto kZetas = [] {
    std::array<std::uint16_t, 128> z{};
    for (std::uint32_t i = 0; i < 128; ++i)
        z[i] = static_cast<std::uint16_t>(pow_mod(17, bit_rev7(static_cast<std::uint8_t>(i))));
    return z;
}();
constexpr auto kGammas = [] {
    std::array<std::uint16_t, 128> g{};
    for (std::uint32_t i = 0; i < 128; ++i)
        g[i] = static_cast<std::uint16_t>(
            pow_mod(17, 2u * bit_rev7(static_cast<std::uint8_t>(i)) + 1));
    return g;
}();

inline std::uint16_t reduce(std::uint32_t x) {
    return static_cast<std::uint16_t>(x % kQ);
}

// x mod q for x below 2^12 (less than 2q): one masked subtraction.
inline std::uint16_t below_q(std::uint32_t x) {
    return static_cast<std::uint16_t>(x - (kQ & (0u - static_cast<std::uint32_t>(x >= kQ))));
}

// The transforms work on signed 16-bit lanes with lazy reduction: products are Montgomery
// products (a b 2^-16 mod q, from the high and low halves of two 16-bit multiplications) and sums
// are left to grow while they fit. Written one coefficient at a time, every inner loop becomes
// 16-bit vector multiplies, where the 32-bit remainders it replaces did not vectorise.
using Lanes = std::array<std::int16_t, kN>;

constexpr std::int16_t kQ16 = static_cast<std::int16_t>(kQ);
constexpr std::int16_t kQInv = -3327;  // q^-1 mod 2^16
constexpr std::uint32_t kMont = (std::uint32_t{1} << 16) % kQ;  // 2^16 mod q
static_assert(static_cast<std::uint16_t>(kQ * static_cast<std::uint16_t>(kQInv)) == 1);

// The representative of x mod q in (-q/2, q/2].
constexpr std::int16_t centred(std::uint32_t x) {
    x %= kQ;
    return static_cast<std::int16_t>(x > kQ / 2 ? static_cast<std::int32_t>(x) - kQ16 : x);
}

// The transform's twiddles times 2^16, so that a Montgomery product by one is a plain product.
constexpr auto kZetasMont = [] {
    std::array<std::int16_t, 128> z{};
    for (std::size_t i = 0; i < 128; ++i) z[i] = centred(kZetas[i] * kMont);
    return z;
}();
constexpr auto kGammasMont = [] {
    std::array<std::int16_t, 128> g{};
    for (std::size_t i = 0; i < 128; ++i) g[i] = centred(kGammas[i] * kMont);
    return g;
}();
constexpr std::int16_t kMontSquared = centred(kMont * kMont);
constexpr std::int16_t kInverseScale = centred(3303 * kMont);  // 128^-1 = 3303 mod q

inline std::int16_t mul_high(std::int16_t a, std::int16_t b) {
    return static_cast<std::int16_t>((std::int32_t{a} * b) >> 16);
}
inline std::int16_t mul_low(std::int16_t a, std::int16_t b) {
    return static_cast<std::int16_t>(std::uint32_t{static_cast<std::uint16_t>(a)} *
                                     static_cast<std::uint16_t>(b));
}
// a b 2^-16 mod q, in (-q, q) whenever |a b| < q 2^15: t q cancels the low half of a b exactly.
inline std::int16_t mont_mul(std::int16_t a, std::int16_t b) {
    const std::int16_t t = mul_low(mul_low(a, b), kQInv);
    return static_cast<std::int16_t>(mul_high(a, b) - mul_high(t, kQ16));
}
// x mod q in [-q/2, q/2] (within one), for any x: x - round(x / q) q with 1/q as 20159 / 2^26.
inline std::int16_t barrett(std::int16_t x) {
    const int quotient = (mul_high(x, 20159) + 512) >> 10;
    return static_cast<std::int16_t>(x - quotient * kQ16);
}
// x mod q in [0, q).
inline std::uint16_t normalise(std::int16_t x) {
    std::int16_t r = barrett(x);
    r = static_cast<std::int16_t>(r + (kQ16 & (r >> 15)));
    return static_cast<std::uint16_t>(r);
}

}  // namespace

void ntt(Poly& f) {
    Lanes a;
    for (std::size_t i = 0; i < kN; ++i) a[i] = static_cast<std::int16_t>(f[i]);
    // Each layer adds less than q to the magnitude: below 8q = 26632 after all seven.
    std::size_t k = 1;
    for (std::size_t len = 128; len >= 2; len /= 2) {
        for (std::size_t start = 0; start < kN; start += 2 * len) {
            const std::int16_t zeta = kZetasMont[k++];
            for (std::size_t j = start; j < start + len; ++j) {
                const std::int16_t t = mont_mul(zeta, a[j + len]);
                a[j + len] = static_cast<std::int16_t>(a[j] - t);
                a[j] = static_cast<std::int16_t>(a[j] + t);
            }
        }
    }
    for (std::size_t i = 0; i < kN; ++i) f[i] = normalise(a[i]);
}

void ntt_inverse(Poly& f) {
    Lanes a;
    for (std::size_t i = 0; i < kN; ++i) a[i] = static_cast<std::int16_t>(f[i]);
    // Every value stays within (-q, q) between layers: sums are reduced, differences multiplied.
    std::size_t k = 127;
    for (std::size_t len = 2; len <= 128; len *= 2) {
        for (std::size_t start = 0; start < kN; start += 2 * len) {
            const std::int16_t zeta = kZetasMont[k--];
            for (std::size_t j = start; j < start + len; ++j) {
                const std::int16_t t = a[j];
                a[j] = barrett(static_cast<std::int16_t>(t + a[j + len]));
                a[j + len] = mont_mul(zeta, static_cast<std::int16_t>(a[j + len] - t));
            }
        }
    }
    for (std::size_t i = 0; i < kN; ++i) f[i] = normalise(mont_mul(a[i], kInverseScale));
}

void multiply_add_ntts(Poly& acc, const Poly& f, const Poly& g) {
    // Montgomery products leave a factor 2^-16 in c0 and c1; one more product by 2^32 mod q
    // takes it out.
    for (std::size_t i = 0; i < 128; ++i) {
        const auto a0 = static_cast<std::int16_t>(f[2 * i]), a1 = static_cast<std::int16_t>(f[2 * i + 1]);
        const auto b0 = static_cast<std::int16_t>(g[2 * i]), b1 = static_cast<std::int16_t>(g[2 * i + 1]);
        const auto c0 = static_cast<std::int16_t>(mont_mul(mont_mul(a1, b1), kGammasMont[i]) +
                                                  mont_mul(a0, b0));
        const auto c1 = static_cast<std::int16_t>(mont_mul(a0, b1) + mont_mul(a1, b0));
        acc[2 * i] = normalise(static_cast<std::int16_t>(acc[2 * i] + mont_mul(c0, kMontSquared)));
        acc[2 * i + 1] =
            normalise(static_cast<std::int16_t>(acc[2 * i + 1] + mont_mul(c1, kMontSquared)));
    }
}

Poly multiply_ntts(const Poly& f, const Poly& g) {
    Poly h{};
    multiply_add_ntts(h, f, g);
    return h;
}

void add_to(Poly& acc, const Poly& f) {
    for (std::size_t i = 0; i < kN; ++i) acc[i] = reduce(acc[i] + f[i]);
}

void sub_from(Poly& acc, const Poly& f) {
    for (std::size_t i = 0; i < kN; ++i) acc[i] = reduce(acc[i] + kQ - f[i]);
}

Poly sample_ntt(std::span<const std::uint8_t, 32> seed, std::uint8_t a, std::uint8_t b) {
    Shake128 xof;
    xof.absorb(seed);
    const std::uint8_t idx[2] = {a, b};
    xof.absorb(idx);
    Poly f{};
    std::size_t j = 0;
    std::array<std::uint8_t, 168> block;  // one rate's worth, a multiple of three bytes
    while (j < kN) {
        xof.squeeze(block);
        for (std::size_t p = 0; p < block.size() && j < kN; p += 3) {
            const std::uint16_t d1 = static_cast<std::uint16_t>(block[p] | ((block[p + 1] & 15) << 8));
            const std::uint16_t d2 = static_cast<std::uint16_t>((block[p + 1] >> 4) | (block[p + 2] << 4));
            if (d1 < kQ) f[j++] = d1;
            if (d2 < kQ && j < kN) f[j++] = d2;
        }
    }
    return f;
}

Poly sample_cbd2(std::span<const std::uint8_t, 128> bytes) {
    Poly f{};
    // Each byte holds two coefficients: bits (0,1) - (2,3) and (4,5) - (6,7).
    for (std::size_t i = 0; i < 128; ++i) {
        const unsigned b = bytes[i];
        for (unsigned half = 0; half < 2; ++half) {
            const unsigned v = b >> (4 * half);
            const unsigned x = (v & 1) + ((v >> 1) & 1);
            const unsigned y = ((v >> 2) & 1) + ((v >> 3) & 1);
            f[2 * i + half] = reduce(kQ + x - y);
        }
    }
    return f;
}

Poly sample_noise(std::span<const std::uint8_t, 32> seed, std::uint8_t n) {
    Shake256 prf;
    prf.absorb(seed);
    const std::uint8_t nb[1] = {n};
    prf.absorb(nb);
    std::array<std::uint8_t, 128> bytes;
    prf.squeeze(bytes);
    return sample_cbd2(bytes);
}

void byte_encode(const Poly& f, unsigned d, std::span<std::uint8_t> out) {
    std::uint64_t acc = 0;
    unsigned bits = 0;
    std::size_t o = 0;
    for (std::size_t i = 0; i < kN; ++i) {
        acc |= std::uint64_t{f[i]} << bits;
        bits += d;
        while (bits >= 8) {
            out[o++] = static_cast<std::uint8_t>(acc);
            acc >>= 8;
            bits -= 8;
        }
    }
}

Poly byte_decode(std::span<const std::uint8_t> in, unsigned d) {
    Poly f{};
    if (d == 12) {
        // Two coefficients in every three bytes.
        for (std::size_t i = 0; i < kN / 2; ++i) {
            const std::uint32_t b0 = in[3 * i], b1 = in[3 * i + 1], b2 = in[3 * i + 2];
            f[2 * i] = below_q(b0 | (b1 & 15) << 8);
            f[2 * i + 1] = below_q(b1 >> 4 | b2 << 4);
        }
        return f;
    }
    std::uint64_t acc = 0;
    unsigned bits = 0;
    std::size_t o = 0;
    const std::uint64_t mask = (std::uint64_t{1} << d) - 1;
    for (std::size_t i = 0; i < kN; ++i) {
        while (bits < d) {
            acc |= std::uint64_t{in[o++]} << bits;
            bits += 8;
        }
        const auto v = static_cast<std::uint32_t>(acc & mask);
        f[i] = d == 12 ? reduce(v) : static_cast<std::uint16_t>(v);
        acc >>= d;
        bits -= d;
    }
    return f;
}

void compress(Poly& f, unsigned d) {
    // round(2^d x / q) mod 2^d, with the rounding as floor((2^(d+1) x + q) / 2q).
    const std::uint32_t mask = (1u << d) - 1;
    for (auto& c : f)
        c = static_cast<std::uint16_t>((((std::uint32_t{c} << (d + 1)) + kQ) / (2 * kQ)) & mask);
}

void decompress(Poly& f, unsigned d) {
    // round(q y / 2^d), halves rounded up.
    for (auto& c : f)
        c = static_cast<std::uint16_t>((kQ * c + (1u << (d - 1))) >> d);
}

}  // namespace zunt::crypto::mlkem
