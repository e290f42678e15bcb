// The ring arithmetic of the lattice signatures: Montgomery products, the number-theoretic
// transform with the 512th root of unity 1753, and the rounding functions.
#include "mldsa_field.hpp"

namespace zunt::crypto::mldsa {

namespace {

constexpr std::int32_t kQinv = 58728449;  // q^-1 mod 2^32
constexpr std::int32_t kRoot = 1753;

constexpr std::int64_t pow_mod(std::int64_t b, unsigned e) {
    std::int64_t r = 1;
    for (; e != 0; e >>= 1, b = b * b % kQ)
        if (e & 1) r = r * b % kQ;
    return r;
}

constexpr unsigned bit_reverse8(unsigned k) {
    unsigned r = 0;
    for (int i = 0; i < 8; ++i) r |= ((k >> i) & 1u) << (7 - i);
    return r;
}

// root^bitrev(i) * 2^32 mod q, centred.
constexpr std::array<std::int32_t, kN> make_zetas() {
    std::array<std::int32_t, kN> z{};
    const std::int64_t r32 = (std::int64_t{1} << 32) % kQ;
    for (unsigned i = 0; i < kN; ++i) {
        std::int64_t v = pow_mod(kRoot, bit_reverse8(i)) * r32 % kQ;
        if (v > kQ / 2) v -= kQ;
        z[i] = static_cast<std::int32_t>(v);
    }
    return z;
}

// ntt reads entries 1 to 255 upwards and inverse_ntt reads the same ones downwards; neither reads
// entry 0.
constexpr std::array<std::int32_t, kN> kZetas = make_zetas();
// 2^64 / 256 mod q: undoes the transform's factor 256 and scales by 2^32.
constexpr std::int32_t kInverseScale = 41978;

}  // namespace

std::int32_t montgomery_reduce(std::int64_t a) {
    // t * q agrees with a in its low 32 bits, so the subtraction clears them and the shift divides
    // exactly: a = 2^32 gives t = 0 and the result 1. The product is taken unsigned because it has
    // to wrap.
    const auto t = static_cast<std::int32_t>(static_cast<std::uint32_t>(a) *
                                             static_cast<std::uint32_t>(kQinv));
    return static_cast<std::int32_t>((a - static_cast<std::int64_t>(t) * kQ) >> 32);
}

std::int32_t reduce32(std::int32_t a) {
    const std::int32_t t = (a + (1 << 22)) >> 23;
    return a - t * kQ;
}

std::int32_t to_unsigned(std::int32_t a) {
    a = reduce32(a);
    return a + ((a >> 31) & kQ);
}

std::int32_t mod_pm(std::int32_t a) {
    a = to_unsigned(a);
    return a > (kQ - 1) / 2 ? a - kQ : a;
}

void ntt(Poly& a) {
    int k = 0;
    for (int len = 128; len > 0; len >>= 1) {
        for (int start = 0; start < kN; start += 2 * len) {
            const std::int64_t zeta = kZetas[++k];
            for (int j = start; j < start + len; ++j) {
                const std::int32_t t = montgomery_reduce(zeta * a[j + len]);
                // Neither half is reduced: t is below q in absolute value, so each of the eight
                // layers adds less than q, hence the growth from q to 9q. The 2^32 held in zeta
                // cancels the one montgomery_reduce divides out.
                a[j + len] = a[j] - t;
                a[j] = a[j] + t;
            }
        }
    }
}

void inverse_ntt(Poly& a) {
    int k = kN;
    for (int len = 1; len < kN; len <<= 1) {
        for (int start = 0; start < kN; start += 2 * len) {
            const std::int64_t zeta = -kZetas[--k];
            for (int j = start; j < start + len; ++j) {
                const std::int32_t t = a[j];
                // Sums may double in each layer and stay below 256q = 2,145,386,752, just under
                // 2^31; a larger input could overflow here.
                a[j] = t + a[j + len];
                a[j + len] = montgomery_reduce(zeta * (t - a[j + len]));
            }
        }
    }
    for (auto& c : a) c = montgomery_reduce(std::int64_t{kInverseScale} * c);
}

void pointwise(const Poly& a, const Poly& b, Poly& c) {
    for (int i = 0; i < kN; ++i) c[i] = montgomery_reduce(std::int64_t{a[i]} * b[i]);
}

void pointwise_add(const Poly& a, const Poly& b, Poly& c) {
    for (int i = 0; i < kN; ++i) c[i] += montgomery_reduce(std::int64_t{a[i]} * b[i]);
}

Split power2round(std::int32_t r) {
    // Ties go down: r = 4096 gives high 0 and low 4096, while r = 4097 gives high 1 and low -4095.
    const std::int32_t high = (r + (1 << (kD - 1)) - 1) >> kD;
    return {high, r - (high << kD)};
}

Split decompose(std::int32_t r) {
    std::int32_t high = (r + 127) >> 7;
    // Divides by 4092 = 2 * gamma2 / 128 with a multiplication and a shift. For r = q - 1 the
    // quotient is 16, which the mask folds to 0; low is then q - 1, and the last step subtracts q
    // to leave -1.
    high = ((high * 1025 + (1 << 21)) >> 22) & 15;
    std::int32_t low = r - high * 2 * kGamma2;
    low -= (((kQ - 1) / 2 - low) >> 31) & kQ;
    return {high, low};
}

std::int32_t use_hint(bool hint, std::int32_t r) {
    const Split s = decompose(r);
    if (!hint) return s.high;
    // The mask closes the 16 classes into a ring: 15 + 1 gives 0 and 0 - 1 gives 15. A low part of
    // exactly 0 steps down.
    return s.low > 0 ? (s.high + 1) & 15 : (s.high - 1) & 15;
}

}  // namespace zunt::crypto::mldsa
