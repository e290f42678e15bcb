// The vector steps of `exp8` and the choice between them and the library at load time.
#include "lane_exp.hpp"

#include <immintrin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace zunt::daw::dsp {

namespace {

constexpr int kTableBits = 5;
constexpr double kN = 1 << kTableBits;
constexpr double kInvLn2N = 0x1.71547652b82fep+0 * kN;
constexpr double kShift = 0x1.8p+52;  // adding it rounds to a whole number in the low bits
// The cubic of 2^(r/N) - 1 in r, highest power first, scaled for r in units of 1/N.
constexpr double kC0 = 0x1.c6af84b912394p-5 / kN / kN / kN;
constexpr double kC1 = 0x1.ebfce50fac4f3p-3 / kN / kN;
constexpr double kC2 = 0x1.62e42ff0c52d6p-1 / kN;
// |x| < 88: bits of |x| below 0x42b00000 (the library's test is on the top twelve bits).
constexpr std::uint32_t kLarge = 0x42b00000;

// tab[i] = bits of 2^(i/N) less i << (52 - 5), so that adding k << (52 - 5) for a whole k scales
// it by 2^(k div N).
const std::array<std::uint64_t, 32> kTable = [] {
    std::array<std::uint64_t, 32> tab{};
    for (std::uint64_t i = 0; i < tab.size(); ++i) {
        const auto v = static_cast<double>(std::exp2(static_cast<long double>(i) / 32.0L));
        tab[i] = std::bit_cast<std::uint64_t>(v) - (i << (52 - kTableBits));
    }
    return tab;
}();

[[gnu::target("avx2,fma")]] __m128 exp4(__m128 x) {
    // z = x N / ln 2 = k + r, k whole, both uses of z fused with their sums.
    const __m256d xd = _mm256_cvtps_pd(x);
    const __m256d scale = _mm256_set1_pd(kInvLn2N);
    __m256d kd = _mm256_fmadd_pd(scale, xd, _mm256_set1_pd(kShift));
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, _mm256_set1_pd(kShift));
    const __m256d r = _mm256_fmsub_pd(scale, xd, kd);
    const __m256i index = _mm256_and_si256(ki, _mm256_set1_epi64x(31));
    __m256i t = _mm256_i64gather_epi64(reinterpret_cast<const long long*>(kTable.data()), index, 8);
    t = _mm256_add_epi64(t, _mm256_slli_epi64(ki, 52 - kTableBits));
    const __m256d s = _mm256_castsi256_pd(t);
    const __m256d c = _mm256_fmadd_pd(_mm256_set1_pd(kC0), r, _mm256_set1_pd(kC1));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_fmadd_pd(_mm256_set1_pd(kC2), r, _mm256_set1_pd(1.0));
    y = _mm256_fmadd_pd(c, r2, y);
    return _mm256_cvtpd_ps(_mm256_mul_pd(y, s));
}

[[gnu::target("avx2,fma")]] void exp8_fma(const float* in, float* out) {
    const __m128 lo = exp4(_mm_loadu_ps(in));
    const __m128 hi = exp4(_mm_loadu_ps(in + 4));
    alignas(16) std::array<float, 8> x{};
    std::copy(in, in + 8, x.begin());
    _mm_storeu_ps(out, lo);
    _mm_storeu_ps(out + 4, hi);
    for (std::size_t j = 0; j < 8; ++j)
        if ((std::bit_cast<std::uint32_t>(x[j]) & 0x7fffffff) >= kLarge) out[j] = std::exp(x[j]);
}

// The library's own choice of its fused multiply-add build.
const bool kVector = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");

}  // namespace

bool exp8_vectorised() {
    return kVector;
}

void exp8(const float* in, float* out) {
    if (kVector) {
        exp8_fma(in, out);
        return;
    }
    std::array<float, 8> x{};
    std::copy(in, in + 8, x.begin());
    for (std::size_t j = 0; j < 8; ++j) out[j] = std::exp(x[j]);
}

}  // namespace zunt::daw::dsp
