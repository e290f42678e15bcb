// The vector steps of the lane functions and the choice between them and the library at load time.
#include "lane_math.hpp"

#include <immintrin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "vector_build.hpp"

namespace zunt::daw::dsp {

namespace {

// The vector steps: built for AVX2 and FMA, and inlined into the one function that calls them, so
// that their lanes and masks stay in registers.
#define LANE_STEP [[gnu::target("avx2,fma"), gnu::always_inline]] inline

constexpr int kTableBits = 5;
constexpr double kN = 1 << kTableBits;
constexpr double kInvLn2N = 0x1.71547652b82fep+0 * kN;
constexpr double kShift = 0x1.8p+52;  // adding it rounds to a whole number in the low bits
// The cubic of 2^r - 1 in r, highest power first.
constexpr double kC0 = 0x1.c6af84b912394p-5;
constexpr double kC1 = 0x1.ebfce50fac4f3p-3;
constexpr double kC2 = 0x1.62e42ff0c52d6p-1;
// |x| < 88 for e^x, |x| < 128 for 2^x: bits of |x| below these (the library's tests are on the
// top twelve bits).
constexpr std::uint32_t kExpLarge = 0x42b00000, kExp2Large = 0x43000000;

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

// 2^(k / N) (1 + the cubic at r), k the whole number in the low bits of `ki`, the cubic's
// coefficients given highest power first.
LANE_STEP __m256d scale_cubic(__m256i ki, __m256d r, double c0, double c1, double c2) {
    const __m256i index = _mm256_and_si256(ki, _mm256_set1_epi64x(31));
    __m256i t = _mm256_i64gather_epi64(reinterpret_cast<const long long*>(kTable.data()), index, 8);
    t = _mm256_add_epi64(t, _mm256_slli_epi64(ki, 52 - kTableBits));
    const __m256d s = _mm256_castsi256_pd(t);
    const __m256d c = _mm256_fmadd_pd(_mm256_set1_pd(c0), r, _mm256_set1_pd(c1));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_fmadd_pd(_mm256_set1_pd(c2), r, _mm256_set1_pd(1.0));
    y = _mm256_fmadd_pd(c, r2, y);
    return _mm256_mul_pd(y, s);
}

// Lanes whose bits of |x| are `large` or more (NaNs too), as a mask of four bits.
LANE_STEP int size_at_least(__m128 x, std::uint32_t large) {
    const __m128i size = _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7fffffff));
    const __m128i big = _mm_cmpgt_epi32(size, _mm_set1_epi32(static_cast<int>(large - 1)));
    return _mm_movemask_ps(_mm_castsi128_ps(big));
}

LANE_STEP __m128 exp4(__m128 x, int& redo) {
    // z = x N / ln 2 = k + r, k whole, both uses of z fused with their sums; the cubic then
    // takes r in units of 1/N.
    const __m256d xd = _mm256_cvtps_pd(x);
    const __m256d scale = _mm256_set1_pd(kInvLn2N);
    __m256d kd = _mm256_fmadd_pd(scale, xd, _mm256_set1_pd(kShift));
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, _mm256_set1_pd(kShift));
    const __m256d r = _mm256_fmsub_pd(scale, xd, kd);
    redo = size_at_least(x, kExpLarge);
    return _mm256_cvtpd_ps(scale_cubic(ki, r, kC0 / kN / kN / kN, kC1 / kN / kN, kC2 / kN));
}

// 2^x of doubles: x = k / N + r, k whole (the sums unfused, as the library rounds them).
LANE_STEP __m256d exp2_core(__m256d xd) {
    const __m256d shift = _mm256_set1_pd(kShift / kN);
    __m256d kd = _mm256_add_pd(xd, shift);
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, shift);
    return scale_cubic(ki, _mm256_sub_pd(xd, kd), kC0, kC1, kC2);
}

LANE_STEP __m128 exp2_4(__m128 x, int& redo) {
    redo = size_at_least(x, kExp2Large);
    return _mm256_cvtpd_ps(exp2_core(_mm256_cvtps_pd(x)));
}

// log2 c and 1/c (rounded) for 16 subintervals c of [0x3f330000, 2 × that) in bits, and the
// quintic of log2(1 + r) in r, highest power first, with no constant term.
struct LogRow {
    double invc, logc;
};
constexpr std::array<LogRow, 16> kLog2 = {{
    {0x1.661ec79f8f3bep+0, -0x1.efec65b963019p-2},
    {0x1.571ed4aaf883dp+0, -0x1.b0b6832d4fca4p-2},
    {0x1.49539f0f010b0p+0, -0x1.7418b0a1fb77bp-2},
    {0x1.3c995b0b80385p+0, -0x1.39de91a6dcf7bp-2},
    {0x1.30d190c8864a5p+0, -0x1.01d9bf3f2b631p-2},
    {0x1.25e227b0b8ea0p+0, -0x1.97c1d1b3b7af0p-3},
    {0x1.1bb4a4a1a343fp+0, -0x1.2f9e393af3c9fp-3},
    {0x1.12358f08ae5bap+0, -0x1.960cbbf788d5cp-4},
    {0x1.0953f419900a7p+0, -0x1.a6f9db6475fcep-5},
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.e608cfd9a47acp-1, 0x1.338ca9f24f53dp-4},
    {0x1.ca4b31f026aa0p-1, 0x1.476a9543891bap-3},
    {0x1.b2036576afce6p-1, 0x1.e840b4ac4e4d2p-3},
    {0x1.9c2d163a1aa2dp-1, 0x1.40645f0c6651cp-2},
    {0x1.886e6037841edp-1, 0x1.88e9c2c1b9ff8p-2},
    {0x1.767dcf5534862p-1, 0x1.ce0a44eb17bccp-2},
}};
constexpr std::array<double, 5> kLogPoly = {0x1.27616c9496e0bp-2, -0x1.71969a075c67ap-2,
                                            0x1.ec70a6ca7baddp-2, -0x1.7154748bef6c8p-1,
                                            0x1.71547652ab82bp+0};
constexpr std::int32_t kLogOffset = 0x3f330000;

// log2 x for positive normal x: x = 2^k z with z in the subinterval of c, log2 x = k + log2 c +
// log2(z / c), the last from r = z / c - 1 fused.
LANE_STEP __m256d log2_core(__m128i ix) {
    const __m128i tmp = _mm_sub_epi32(ix, _mm_set1_epi32(kLogOffset));
    const __m128i row = _mm_and_si128(_mm_srli_epi32(tmp, 23 - 4), _mm_set1_epi32(15));
    const __m128i top = _mm_and_si128(tmp, _mm_set1_epi32(static_cast<int>(0xff800000)));
    const __m128i k = _mm_srai_epi32(top, 23);
    const __m256d z = _mm256_cvtps_pd(_mm_castsi128_ps(_mm_sub_epi32(ix, top)));
    const __m128i at = _mm_slli_epi32(row, 1);  // in doubles, two to a row
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m256d invc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), &kLog2[0].invc, at, all, 8);
    const __m256d logc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), &kLog2[0].logc, at, all, 8);
    const __m256d r = _mm256_fmadd_pd(z, invc, _mm256_set1_pd(-1.0));
    const __m256d y0 = _mm256_add_pd(logc, _mm256_cvtepi32_pd(k));
    const __m256d a0 = _mm256_set1_pd(kLogPoly[0]), a1 = _mm256_set1_pd(kLogPoly[1]);
    const __m256d a2 = _mm256_set1_pd(kLogPoly[2]), a3 = _mm256_set1_pd(kLogPoly[3]);
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_fmadd_pd(a0, r, a1);
    const __m256d p = _mm256_fmadd_pd(a2, r, a3);
    const __m256d r4 = _mm256_mul_pd(r2, r2);
    __m256d q = _mm256_fmadd_pd(_mm256_set1_pd(kLogPoly[4]), r, y0);
    q = _mm256_fmadd_pd(p, r2, q);
    y = _mm256_fmadd_pd(y, r4, q);
    return y;
}

// x^y = 2^(y log2 x) for positive normal x and |y log2 x| below 126; other lanes (zero, negative,
// subnormal, infinite or NaN x, NaN y, results near or past the float range) to the library.
LANE_STEP __m128 pow4(__m128 x, __m128 y, int& redo) {
    const __m128i ix = _mm_castps_si128(x);
    const __m128i d = _mm_sub_epi32(ix, _mm_set1_epi32(0x00800000));
    const __m128i odd_x = _mm_or_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), d),
                                       _mm_cmpgt_epi32(d, _mm_set1_epi32(0x7effffff)));
    const __m256d ylogx = _mm256_mul_pd(_mm256_cvtps_pd(y), log2_core(ix));
    const __m256d size = _mm256_andnot_pd(_mm256_set1_pd(-0.0), ylogx);
    const int large = _mm256_movemask_pd(_mm256_cmp_pd(size, _mm256_set1_pd(126.0), _CMP_NLT_UQ));
    redo = _mm_movemask_ps(_mm_castsi128_ps(odd_x)) | large;
    return _mm256_cvtpd_ps(exp2_core(ylogx));
}

// The sine's odd polynomial x + s1 x^3 + x^7 (s2 + s3 x^2), from 2^-12 to 0.75 in size (bits of
// |x| from 0x39800000 up to 0x3f400000; below, the library returns x, above it reduces x first).
constexpr double kS1 = -0x1.555545995a603p-3;
constexpr double kS2 = 0x1.1107605230bc4p-7;
constexpr double kS3 = -0x1.994eb3774cf24p-13;
constexpr std::uint32_t kSinLow = 0x39800000, kSinHigh = 0x3f400000;

LANE_STEP __m128 sin4(__m128 x, int& redo) {
    const __m256d xd = _mm256_cvtps_pd(x);
    const __m256d x2 = _mm256_mul_pd(xd, xd);
    const __m256d x3 = _mm256_mul_pd(xd, x2);
    const __m256d s1 = _mm256_fmadd_pd(x2, _mm256_set1_pd(kS3), _mm256_set1_pd(kS2));
    const __m256d x7 = _mm256_mul_pd(x3, x2);
    const __m256d s = _mm256_fmadd_pd(x3, _mm256_set1_pd(kS1), xd);
    redo = (~size_at_least(x, kSinLow) & 15) | size_at_least(x, kSinHigh);
    return _mm256_cvtpd_ps(_mm256_fmadd_pd(x7, s1, s));
}

enum class Fn : std::uint8_t { Exp, Exp2, Pow, Sin };

template <Fn F>
float library(float x, float y) {
    if constexpr (F == Fn::Exp)
        return std::exp(x);
    else if constexpr (F == Fn::Exp2)
        return std::exp2(x);
    else if constexpr (F == Fn::Pow)
        return std::pow(x, y);
    else
        return std::sin(x);
}

// Four lanes of the vector step, `redo` set to the mask of lanes the library must take instead.
template <Fn F>
LANE_STEP __m128 step4(__m128 x, __m128 y, int& redo) {
    if constexpr (F == Fn::Exp)
        return exp4(x, redo);
    else if constexpr (F == Fn::Exp2)
        return exp2_4(x, redo);
    else if constexpr (F == Fn::Pow)
        return pow4(x, y, redo);
    else
        return sin4(x, redo);
}

// The vector step and the library function of `F`, for `halves_fma`.
template <Fn F>
struct FnSteps {
    LANE_STEP __m128 step(__m128 x, __m128 y, int& redo) const { return step4<F>(x, y, redo); }
    float library_of(float x, float y) const { return library<F>(x, y); }
};

// The library's values of the lanes in `redo` (a mask of four bits) into out.
template <typename Steps>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void redo_lanes(const Steps& steps,
                                                                       unsigned redo, __m128 x,
                                                                       __m128 y, float* out) {
    alignas(16) std::array<float, 4> xs, ys;
    _mm_store_ps(xs.data(), x);
    _mm_store_ps(ys.data(), y);
    for (; redo != 0; redo &= redo - 1) {
        const auto j = static_cast<std::size_t>(std::countr_zero(redo));
        out[j] = steps.library_of(xs[j], ys[j]);
    }
}

// The lanes of the halves holding a lane of `wanted`. Both halves are loaded and worked out
// before either is stored, since the output may be an input; the inputs go to memory again only
// for the rare lanes the library takes.
template <typename Steps>
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void halves_fma(const Steps& steps,
                                                                       const float* in,
                                                                       const float* in2,
                                                                       float* out,
                                                                       unsigned wanted) {
    const auto load = [](const float* p) {
        return p != nullptr ? _mm_loadu_ps(p) : _mm_setzero_ps();
    };
    if ((wanted & 0xff) == 0) return;
    if ((wanted & 0xf0) == 0 || (wanted & 0x0f) == 0) {
        const std::size_t at = (wanted & 0x0f) == 0 ? 4 : 0;
        const __m128 x = _mm_loadu_ps(in + at), y = load(in2 != nullptr ? in2 + at : nullptr);
        int redo = 0;
        _mm_storeu_ps(out + at, steps.step(x, y, redo));
        if (redo != 0) redo_lanes(steps, static_cast<unsigned>(redo), x, y, out + at);
        return;
    }
    const __m128 x0 = _mm_loadu_ps(in), x1 = _mm_loadu_ps(in + 4);
    const __m128 y0 = load(in2), y1 = load(in2 != nullptr ? in2 + 4 : nullptr);
    int redo0 = 0, redo1 = 0;
    const __m128 out0 = steps.step(x0, y0, redo0), out1 = steps.step(x1, y1, redo1);
    _mm_storeu_ps(out, out0);
    _mm_storeu_ps(out + 4, out1);
    if (redo0 != 0) redo_lanes(steps, static_cast<unsigned>(redo0), x0, y0, out);
    if (redo1 != 0) redo_lanes(steps, static_cast<unsigned>(redo1), x1, y1, out + 4);
}

template <Fn F>
[[gnu::target("avx2,fma")]] void lanes_fma(const float* in, const float* in2, float* out,
                                           unsigned wanted) {
    halves_fma(FnSteps<F>{}, in, in2, out, wanted);
}

// The library's own choice of its fused multiply-add build.
const bool kVector = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");

// Whether the vector steps run now: where the library takes that build, unless a test holds the
// loops to the plain build (the library lane by lane, as on a processor without it).
bool vector_now() {
    return kVector && vector_build() != VectorBuild::Plain;
}

// The library lane by lane on the halves holding a lane of `wanted`.
template <typename Steps>
void library_lanes(const Steps& steps, const float* in, const float* in2, float* out,
                   unsigned wanted) {
    std::array<float, 8> x{}, y{};
    std::copy(in, in + 8, x.begin());
    if (in2 != nullptr) std::copy(in2, in2 + 8, y.begin());
    for (std::size_t j = 0; j < 8; ++j)
        if (wanted & (0xfu << (j / 4 * 4))) out[j] = steps.library_of(x[j], y[j]);
}

// The steps where the library takes its fused multiply-add build, else the library.
template <Fn F>
void lanes(const float* in, const float* in2, float* out, unsigned wanted = 0xff) {
    if (vector_now())
        lanes_fma<F>(in, in2, out, wanted);
    else
        library_lanes(FnSteps<F>{}, in, in2, out, wanted);
}

#undef LANE_STEP

}  // namespace

bool lanes_vectorised() {
    return kVector;
}

void exp8(const float* in, float* out) {
    lanes<Fn::Exp>(in, nullptr, out);
}

void exp2_8(const float* in, float* out) {
    lanes<Fn::Exp2>(in, nullptr, out);
}

void pow8(const float* x, const float* y, float* out, unsigned wanted) {
    lanes<Fn::Pow>(x, y, out, wanted);
}

void sin8(const float* in, float* out, unsigned wanted) {
    lanes<Fn::Sin>(in, nullptr, out, wanted);
}

namespace {

// ln c for the subintervals of `kLog2` (the same c), then ln 2 and the cubic of ln(1 + r) less
// r, highest power first, with no constant term.
constexpr std::array<double, 16> kLnC = {
    -0x1.57bf7808caadep-2, -0x1.2bef0a7c06ddbp-2, -0x1.01eae7f513a67p-2, -0x1.b31d8a68224e9p-3,
    -0x1.6574f0ac07758p-3, -0x1.1aa2bc79c8100p-3, -0x1.a4e76ce8c0e5ep-4, -0x1.1973c5a611cccp-4,
    -0x1.252f438e10c1ep-5, 0x0.0p+0,              0x1.aa5aa5df25984p-5,  0x1.c5e53aa362eb4p-4,
    0x1.526e57720db08p-3,  0x1.bc2860d224770p-3,  0x1.1058bc8a07ee1p-2,  0x1.4043057b6ee09p-2};
constexpr double kLn2 = 0x1.62e42fefa39efp-1;
constexpr std::array<double, 3> kLnPoly = {-0x1.00ea348b88334p-2, 0x1.5575b0be00b6ap-2,
                                           -0x1.ffffef20a4123p-2};
// log10 2 split in a high part with a short mantissa and the rest, and 1 / ln 10, in floats.
constexpr float kLog10TwoHigh = 0x1.3441p-2f, kLog10TwoLow = 0x1.a84fb6p-21f;
constexpr float kInvLn10 = 0x1.bcb7b2p-2f;

// ln m for four floats m in [1/2, 2): m = 2^k z with z in the subinterval of c, ln m = k ln 2 +
// ln c + ln(z / c), the last from r = z / c - 1, each sum fused as the library's build fuses it.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256d ln_core(__m128i im) {
    const __m128i tmp = _mm_sub_epi32(im, _mm_set1_epi32(kLogOffset));
    const __m128i row = _mm_and_si128(_mm_srli_epi32(tmp, 23 - 4), _mm_set1_epi32(15));
    const __m128i top = _mm_and_si128(tmp, _mm_set1_epi32(static_cast<int>(0xff800000)));
    const __m256d k = _mm256_cvtepi32_pd(_mm_srai_epi32(top, 23));
    const __m256d z = _mm256_cvtps_pd(_mm_castsi128_ps(_mm_sub_epi32(im, top)));
    const __m128i at = _mm_slli_epi32(row, 1);  // `kLog2` holds two doubles to a row
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m256d invc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), &kLog2[0].invc, at, all, 8);
    const __m256d lnc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), kLnC.data(), row, all, 8);
    const __m256d r = _mm256_fmadd_pd(z, invc, _mm256_set1_pd(-1.0));
    const __m256d y0 = _mm256_fmadd_pd(k, _mm256_set1_pd(kLn2), lnc);
    __m256d y = _mm256_fmadd_pd(r, _mm256_set1_pd(kLnPoly[1]), _mm256_set1_pd(kLnPoly[2]));
    const __m256d r2 = _mm256_mul_pd(r, r);
    y = _mm256_fmadd_pd(r2, _mm256_set1_pd(kLnPoly[0]), y);
    return _mm256_fmadd_pd(r2, y, _mm256_add_pd(r, y0));
}

// log10 x of four floats, `redo` the mask of lanes that are not positive normal numbers. x =
// 2^k m, m's exponent that of 1 (of 1/2 for k < 0); then k log10 2 + ln m / ln 10 in floats,
// each step rounded and in the library's order.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m128 log10_4(__m128 x, int& redo) {
    const __m128i ix = _mm_castps_si128(x);
    const __m128i d = _mm_sub_epi32(ix, _mm_set1_epi32(0x00800000));
    redo = _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(
        _mm_cmpgt_epi32(_mm_setzero_si128(), d), _mm_cmpgt_epi32(d, _mm_set1_epi32(0x7effffff)))));
    const __m128i k = _mm_sub_epi32(_mm_srli_epi32(ix, 23), _mm_set1_epi32(127));
    const __m128i below = _mm_srai_epi32(k, 31);  // all ones where k < 0
    const __m128 kf = _mm_cvtepi32_ps(_mm_sub_epi32(k, below));
    const __m128i m =
        _mm_or_si128(_mm_and_si128(ix, _mm_set1_epi32(0x007fffff)),
                     _mm_add_epi32(_mm_set1_epi32(0x3f800000), _mm_slli_epi32(below, 23)));
    const __m128 ln_m = _mm256_cvtpd_ps(ln_core(m));
    const __m128 low = _mm_add_ps(_mm_mul_ps(ln_m, _mm_set1_ps(kInvLn10)),
                                  _mm_mul_ps(kf, _mm_set1_ps(kLog10TwoLow)));
    return _mm_add_ps(low, _mm_mul_ps(kf, _mm_set1_ps(kLog10TwoHigh)));
}

// log2 10 as the power's logarithm works it out in double precision: 10^y is then 2^(y times it)
// with the power's own steps and bits.
[[gnu::target("avx2,fma")]] double power_log2_of_ten() {
    return _mm256_cvtsd_f64(log2_core(_mm_castps_si128(_mm_set1_ps(10.0f))));
}
const double kLog2Ten = kVector ? power_log2_of_ten() : 0.0;

// x^y of four floats as `pow4`, log2 x known; `redo` the lanes whose results are near or past
// the float range (NaN and infinite y among them).
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m128 pow_known_4(__m128 y, double log2x,
                                                                          int& redo) {
    const __m256d ylogx = _mm256_mul_pd(_mm256_cvtps_pd(y), _mm256_set1_pd(log2x));
    const __m256d size = _mm256_andnot_pd(_mm256_set1_pd(-0.0), ylogx);
    redo = _mm256_movemask_pd(_mm256_cmp_pd(size, _mm256_set1_pd(126.0), _CMP_NLT_UQ));
    return _mm256_cvtpd_ps(exp2_core(ylogx));
}

// 10^y of four floats as `pow4` with a base of 10, its logarithm known.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m128 pow10_4(__m128 y, int& redo) {
    return pow_known_4(y, kLog2Ten, redo);
}

// tan x of four floats as the library's tanf works it out for |x| from 2^-13 to pi/4 (bits of
// |x| from 0x39000000 up to 0x3f490fda): odd polynomials in x^4 in single precision, each product
// and sum rounded in the library's order, and from 0.6744 up the same on pi/4 - |x| (pi/4 held
// as a sum of two floats) turned back by tan(pi/4 - t) = (1 - tan t) / (1 + tan t). `redo` the
// lanes below or above that range and those within 2^-13 of pi/4, where the library takes
// other paths.
constexpr std::array<float, 13> kTan = {
    0x1.555556p-2f, 0x1.111112p-3f, 0x1.ba1ba2p-5f, 0x1.664f48p-6f, 0x1.226e3ep-7f,
    0x1.d6d22cp-9f, 0x1.7dbc9p-10f, 0x1.344d9p-11f, 0x1.026f72p-12f, 0x1.47e88ap-14f,
    0x1.2b80f4p-14f, -0x1.375cbep-16f, 0x1.b2a708p-16f};
constexpr float kPio4 = 0x1.921fb4p-1f, kPio4Low = 0x1.4442d0p-25f;
constexpr std::uint32_t kTanLow = 0x39000000, kTanHigh = 0x3f490fda, kTanFar = 0x3f2ca140;

[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m128 tan4(__m128 x, int& redo) {
    const auto set = [](float c) { return _mm_set1_ps(c); };
    const auto add = [](__m128 a, __m128 b) { return _mm_add_ps(a, b); };
    const auto mul = [](__m128 a, __m128 b) { return _mm_mul_ps(a, b); };
    const __m128i ix = _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7fffffff));
    const __m128 ax = _mm_castsi128_ps(ix);
    const __m128i far = _mm_cmpgt_epi32(ix, _mm_set1_epi32(static_cast<int>(kTanFar - 1)));
    const __m128 fold = add(_mm_sub_ps(set(kPio4), ax), set(kPio4Low));
    const __m128i near_quarter = _mm_and_si128(
        far, _mm_castps_si128(_mm_cmplt_ps(_mm_andnot_ps(set(-0.0f), fold), set(0x1p-13f))));
    const __m128i outside =
        _mm_or_si128(_mm_cmplt_epi32(ix, _mm_set1_epi32(static_cast<int>(kTanLow))),
                     _mm_cmpgt_epi32(ix, _mm_set1_epi32(static_cast<int>(kTanHigh))));
    redo = _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(outside, near_quarter)));
    const __m128 farf = _mm_castsi128_ps(far);
    const __m128 t = _mm_blendv_ps(x, fold, farf);
    const __m128 z = mul(t, t), w = mul(z, z), zero = _mm_setzero_ps();
    __m128 odd = set(kTan[11]), even = set(kTan[12]);
    for (int i = 9; i >= 1; i -= 2) {
        odd = add(mul(odd, w), set(kTan[static_cast<std::size_t>(i)]));
        even = add(mul(even, w), set(kTan[static_cast<std::size_t>(i) + 1]));
    }
    const __m128 s = mul(z, t);
    __m128 r = add(zero, mul(z, add(mul(s, add(odd, mul(z, even))), zero)));
    r = add(r, mul(set(kTan[0]), s));
    const __m128 sum = add(t, r);
    // 1 - 2 (t - (sum^2 / (sum + 1) - r)), its sign that of x.
    const __m128 q = _mm_sub_ps(_mm_div_ps(mul(sum, sum), add(sum, set(1.0f))), r);
    const __m128 d = _mm_sub_ps(t, q);
    const __m128 turned = _mm_sub_ps(set(1.0f), add(d, d));
    const __m128 sign = _mm_and_ps(x, set(-0.0f));
    return _mm_blendv_ps(sum, _mm_xor_ps(turned, sign), farf);
}

float library_tan(float x) {
    return std::tan(x);
}

float library_log10(float x) {
    return std::log10(x);
}

float library_pow10(float y) {
    return std::pow(10.0f, y);
}

// Eight lanes of a one-input step, the library taking the lanes the step hands back.
template <__m128 (*Step)(__m128, int&), float (*Library)(float)>
[[gnu::target("avx2,fma")]] void unary_lanes_fma(const float* in, float* out) {
    const __m128 x0 = _mm_loadu_ps(in), x1 = _mm_loadu_ps(in + 4);
    int redo0 = 0, redo1 = 0;
    const __m128 out0 = Step(x0, redo0), out1 = Step(x1, redo1);
    unsigned redo = static_cast<unsigned>(redo0 | redo1 << 4);
    alignas(16) std::array<float, 8> x;
    if (redo != 0) {
        _mm_store_ps(&x[0], x0);
        _mm_store_ps(&x[4], x1);
    }
    _mm_storeu_ps(out, out0);
    _mm_storeu_ps(out + 4, out1);
    for (; redo != 0; redo &= redo - 1) {
        const auto j = static_cast<std::size_t>(std::countr_zero(redo));
        out[j] = Library(x[j]);
    }
}

template <__m128 (*Step)(__m128, int&), float (*Library)(float)>
void unary_lanes(const float* in, float* out) {
    if (vector_now()) {
        unary_lanes_fma<Step, Library>(in, out);
        return;
    }
    std::array<float, 8> x{};
    std::copy(in, in + 8, x.begin());
    for (std::size_t j = 0; j < 8; ++j) out[j] = Library(x[j]);
}

}  // namespace

void log10_8(const float* in, float* out) {
    unary_lanes<log10_4, library_log10>(in, out);
}

void pow10_8(const float* in, float* out) {
    unary_lanes<pow10_4, library_pow10>(in, out);
}

namespace {

// The steps of `pow_base8`: the exponents are the first input.
struct BaseSteps {
    const PowerBase& b;
    [[gnu::target("avx2,fma"), gnu::always_inline]] __m128 step(__m128 y, __m128, int& redo) const {
        return pow_known_4(y, b.log2, redo);
    }
    float library_of(float y, float) const { return std::pow(b.base, y); }
};

[[gnu::target("avx2,fma")]] void pow_base_fma(const PowerBase& b, const float* y, float* out,
                                              unsigned wanted) {
    halves_fma(BaseSteps{b}, y, nullptr, out, wanted);
}

[[gnu::target("avx2,fma")]] double power_log2(float base) {
    return _mm256_cvtsd_f64(log2_core(_mm_castps_si128(_mm_set1_ps(base))));
}

}  // namespace

PowerBase power_base(float base) {
    const bool normal = std::isnormal(base) && base > 0;
    const bool vector = kVector && normal;
    return {base, vector ? power_log2(base) : 0.0, vector};
}

void pow_base8(const PowerBase& b, const float* y, float* out, unsigned wanted) {
    if (b.vector && vector_now())
        pow_base_fma(b, y, out, wanted);
    else
        library_lanes(BaseSteps{b}, y, nullptr, out, wanted);
}

void tan8(const float* in, float* out) {
    unary_lanes<tan4, library_tan>(in, out);
}

}  // namespace zunt::daw::dsp
