#pragma once
// Internal: arithmetic of the lattice signatures over Z_q[X]/(X^256 + 1) with q = 8,380,417.
// Coefficients are int32 and, unless said otherwise, any representative of their class mod q
// whose absolute value stays below about 2^31 - 2^22. Products go through Montgomery reduction
// (R = 2^32); the number-theoretic transform keeps its input's scale, so a product of two
// transformed polynomials, reduced and transformed back, is the plain product.

#include <array>
#include <cstdint>

namespace zunt::crypto::mldsa {

inline constexpr std::int32_t kQ = 8380417;
inline constexpr int kN = 256;
inline constexpr int kD = 13;  // bits dropped from t
// The one gamma2 of both parameter sets, (q - 1) / 32; HighBits then has 16 values.
inline constexpr std::int32_t kGamma2 = (kQ - 1) / 32;

using Poly = std::array<std::int32_t, kN>;

// a * 2^-32 mod q for |a| < 2^31 * q; the result lies in (-q, q).
std::int32_t montgomery_reduce(std::int64_t a);
// A representative in [-6283009, 6283008] for |a| < 2^31 - 2^22.
std::int32_t reduce32(std::int32_t a);
// The representative in [0, q) for |a| < 2^31 - 2^22.
std::int32_t to_unsigned(std::int32_t a);
// The representative in [-(q-1)/2, (q-1)/2] ("mod plus-minus q").
std::int32_t mod_pm(std::int32_t a);

// In place; input coefficients below q in absolute value, output below 9q.
void ntt(Poly& a);
// In place, multiplied by 2^32 on the way (so a Montgomery product comes back unscaled); input
// below q in absolute value (reduce first), output below q.
void inverse_ntt(Poly& a);
// c = a * b * 2^-32 coefficient by coefficient, inputs below 9q.
void pointwise(const Poly& a, const Poly& b, Poly& c);
// c += a * b * 2^-32.
void pointwise_add(const Poly& a, const Poly& b, Poly& c);

// r in [0, q) split as r1 * 2^13 + r0 with r0 in (-2^12, 2^12].
struct Split {
    std::int32_t high;
    std::int32_t low;
};
Split power2round(std::int32_t r);
// r in [0, q) split as r1 * 2 * gamma2 + r0 with r0 mod+- 2 * gamma2, the top class folded to
// r1 = 0 (so HighBits is in 0..15 and LowBits in [-gamma2, gamma2]).
Split decompose(std::int32_t r);
// HighBits moved one step by a hint towards r's side, for r in [0, q).
std::int32_t use_hint(bool hint, std::int32_t r);

}  // namespace zunt::crypto::mldsa
