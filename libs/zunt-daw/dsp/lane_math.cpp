// The vector steps of `exp8` and `sin8` and the choice between them and the library at load time.
#include "lane_math.hpp"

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

// The sine's odd polynomial x + s1 x^3 + x^7 (s2 + s3 x^2), from 2^-12 to 0.75 in size (bits of
// |x| from 0x39800000 up to 0x3f400000; below, the library returns x, above it reduces x first).
constexpr double kS1 = -0x1.555545995a603p-3;
constexpr double kS2 = 0x1.1107605230bc4p-7;
constexpr double kS3 = -0x1.994eb3774cf24p-13;
constexpr std::uint32_t kSinLow = 0x39800000, kSinHigh = 0x3f400000;

[[gnu::target("avx2,fma")]] __m128 sin4(__m128 x) {
    const __m256d xd = _mm256_cvtps_pd(x);
    const __m256d x2 = _mm256_mul_pd(xd, xd);
    const __m256d x3 = _mm256_mul_pd(xd, x2);
    const __m256d s1 = _mm256_fmadd_pd(x2, _mm256_set1_pd(kS3), _mm256_set1_pd(kS2));
    const __m256d x7 = _mm256_mul_pd(x3, x2);
    const __m256d s = _mm256_fmadd_pd(x3, _mm256_set1_pd(kS1), xd);
    return _mm256_cvtpd_ps(_mm256_fmadd_pd(x7, s1, s));
}

// Lanes outside the range of the vector steps, where the library takes other paths.
bool library_only(float x, bool sine) {
    const std::uint32_t size = std::bit_cast<std::uint32_t>(x) & 0x7fffffff;
    return sine ? size < kSinLow || size >= kSinHigh : size >= kLarge;
}

[[gnu::target("avx2,fma")]] void lanes_fma(const float* in, float* out, bool sine) {
    alignas(16) std::array<float, 8> x{};
    std::copy(in, in + 8, x.begin());
    for (std::size_t h = 0; h < 8; h += 4) {
        const __m128 v = _mm_load_ps(&x[h]);
        _mm_storeu_ps(out + h, sine ? sin4(v) : exp4(v));
    }
    for (std::size_t j = 0; j < 8; ++j)
        if (library_only(x[j], sine)) out[j] = sine ? std::sin(x[j]) : std::exp(x[j]);
}

// The library's own choice of its fused multiply-add build.
const bool kVector = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");

// The steps where the library takes its fused multiply-add build, else the library.
void lanes(const float* in, float* out, bool sine) {
    if (kVector) {
        lanes_fma(in, out, sine);
        return;
    }
    std::array<float, 8> x{};
    std::copy(in, in + 8, x.begin());
    for (std::size_t j = 0; j < 8; ++j) out[j] = sine ? std::sin(x[j]) : std::exp(x[j]);
}

}  // namespace

bool lanes_vectorised() {
    return kVector;
}

void exp8(const float* in, float* out) {
    lanes(in, out, false);
}

void sin8(const float* in, float* out) {
    lanes(in, out, true);
}

}  // namespace zunt::daw::dsp
