#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "lane_math.hpp"

namespace zunt::daw::dsp {
namespace {

enum class Fn { Exp, Exp2, Sin, Pow };

// The lane function and the library's on eight inputs (for `Pow`, bases `x` and exponents `y`).
template <Fn F>
void lanes(const float* x, const float* y, float* out) {
    if constexpr (F == Fn::Exp)
        exp8(x, out);
    else if constexpr (F == Fn::Exp2)
        exp2_8(x, out);
    else if constexpr (F == Fn::Sin)
        sin8(x, out);
    else
        pow8(x, y, out);
}
template <Fn F>
float library(float x, float y) {
    if constexpr (F == Fn::Exp)
        return std::exp(x);
    else if constexpr (F == Fn::Exp2)
        return std::exp2(x);
    else if constexpr (F == Fn::Sin)
        return std::sin(x);
    else
        return std::pow(x, y);
}

// Every float whose bits are `first` plus a multiple of `step` below `end`, eight at a time,
// against the library (for `Pow` as the exponent of `base`); returns the number of differing
// results.
template <Fn F>
std::uint64_t sweep(std::uint64_t first, std::uint64_t step, std::uint64_t end, float base = 0) {
    std::uint64_t wrong = 0;
    std::array<float, 8> x{}, y{}, got{};
    x.fill(base);
    std::size_t n = 0;
    const auto check = [&] {
        if constexpr (F == Fn::Pow)
            lanes<F>(x.data(), y.data(), got.data());
        else
            lanes<F>(y.data(), nullptr, got.data());
        for (std::size_t j = 0; j < n; ++j) {
            const float want = F == Fn::Pow ? library<F>(x[j], y[j]) : library<F>(y[j], 0);
            if (std::bit_cast<std::uint32_t>(got[j]) != std::bit_cast<std::uint32_t>(want)) ++wrong;
        }
        n = 0;
    };
    for (std::uint64_t bits = first; bits < end; bits += step) {
        y[n++] = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        if (n == y.size()) check();
    }
    if (n > 0) check();
    return wrong;
}

constexpr std::uint64_t kAll = std::uint64_t{1} << 32;

TEST(LaneExp, EqualsTheLibraryBitForBit) {
    // Every 29th float over the whole range of bits (both signs, infinities, NaNs, subnormals),
    // then every float of the decade the synthesiser's damping and string loss use most.
    EXPECT_EQ(sweep<Fn::Exp>(0, 29, kAll), 0u);
    const auto a = std::bit_cast<std::uint32_t>(-4.0f), b = std::bit_cast<std::uint32_t>(-0.4f);
    EXPECT_EQ(sweep<Fn::Exp>(b, 1, a), 0u);
}

TEST(LaneExp2, EqualsTheLibraryBitForBit) {
    // Every 31st float over the whole range, then every 5th of ±(1/16 .. 4), where the pitch
    // envelope's exponents lie.
    EXPECT_EQ(sweep<Fn::Exp2>(0, 31, kAll), 0u);
    for (const std::uint32_t sign : {0u, 0x80000000u})
        EXPECT_EQ(sweep<Fn::Exp2>(sign | 0x3d800000, 5, sign | 0x40800000), 0u) << sign;
}

TEST(LanePow, EqualsTheLibraryBitForBit) {
    // The synthesiser's cutoff base over every 53rd exponent and every 11th in 0 .. 1, then 251
    // bases spread over the whole range of bits (the odd ones go to the library) against a
    // spread of exponents each.
    EXPECT_EQ(sweep<Fn::Pow>(0, 53, kAll, 666.6667f), 0u);
    EXPECT_EQ(sweep<Fn::Pow>(0, 11, std::bit_cast<std::uint32_t>(1.0f) + 1, 666.6667f), 0u);
    for (std::uint64_t b = 0; b < kAll; b += kAll / 251) {
        const float base = std::bit_cast<float>(static_cast<std::uint32_t>(b));
        EXPECT_EQ(sweep<Fn::Pow>(b % 65521, 65521, kAll, base), 0u) << base;
    }
}

TEST(LaneSin, EqualsTheLibraryBitForBit) {
    // Every positive float up to 0.75 and beyond (the polynomial's range and the edges of the
    // library's other paths; the polynomial is odd, so the negative side is swept more thinly),
    // then every 31st float of the whole range.
    EXPECT_EQ(sweep<Fn::Sin>(0x39000000, 1, 0x3f500000), 0u);
    EXPECT_EQ(sweep<Fn::Sin>(0xb9000000, 7, 0xbf500000), 0u);
    EXPECT_EQ(sweep<Fn::Sin>(0, 31, kAll), 0u);
}

// With a mask of wanted lanes, the halves holding one give the library's bits (the library's
// own paths among them) and the others keep what the output held, the output an input or not.
TEST(LanePow, WantedHalvesOnly) {
    constexpr float kKept = -7.25f;
    const std::array<float, 8> x = {666.6667f, -2.0f, 2.0f, 0.0f, 3.0f, 666.6667f, NAN, 0.5f};
    const std::array<float, 8> y = {0.3f, 3.0f, 128.0f, -1.0f, 0.5f, 1.0f, 2.0f, -INFINITY};
    for (const unsigned wanted : {0x00u, 0x01u, 0x08u, 0x10u, 0x80u, 0x0fu, 0x21u, 0xffu}) {
        for (const bool in_place : {false, true}) {
            std::array<float, 8> pow_out, sin_out;
            pow_out.fill(kKept);
            sin_out.fill(kKept);
            std::array<float, 8> base = x, sines = y;
            if (in_place) {
                pow8(base.data(), y.data(), base.data(), wanted);
                sin8(sines.data(), sines.data(), wanted);
                pow_out = base;
                sin_out = sines;
            } else {
                pow8(x.data(), y.data(), pow_out.data(), wanted);
                sin8(y.data(), sin_out.data(), wanted);
            }
            for (std::size_t j = 0; j < 8; ++j) {
                const bool worked = (wanted >> (j / 4 * 4) & 0xfu) != 0;
                const float want_pow = worked ? std::pow(x[j], y[j]) : in_place ? x[j] : kKept;
                const float want_sin = worked ? std::sin(y[j]) : in_place ? y[j] : kKept;
                EXPECT_EQ(std::bit_cast<std::uint32_t>(pow_out[j]),
                          std::bit_cast<std::uint32_t>(want_pow))
                    << wanted << ' ' << in_place << ' ' << j;
                EXPECT_EQ(std::bit_cast<std::uint32_t>(sin_out[j]),
                          std::bit_cast<std::uint32_t>(want_sin))
                    << wanted << ' ' << in_place << ' ' << j;
            }
        }
    }
}

TEST(LaneExp, EdgesAndTheSameArrayInAndOut) {
    constexpr float kInf = INFINITY;
    std::array<float, 8> x = {0.0f, -0.0f, 88.0f, 88.8f, -104.0f, -kInf, kInf, NAN};
    const std::array<float, 8> want = {1.0f, 1.0f, std::exp(88.0f), kInf, 0.0f, 0.0f, kInf, NAN};
    exp8(x.data(), x.data());
    for (std::size_t j = 0; j < 7; ++j) EXPECT_EQ(x[j], want[j]) << j;
    EXPECT_TRUE(std::isnan(x[7]));
    // Two of the few inputs whose result shows whether x N / ln 2 is fused with its sums (a
    // sweep of every float found no others that differ).
    std::array<float, 8> close = {0x1.04845ep+5f, -0x1.f8cbb2p+5f, 1, 2, 3, 4, 5, 6};
    std::array<float, 8> got{};
    exp8(close.data(), got.data());
    for (std::size_t j = 0; j < 8; ++j)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[j]),
                  std::bit_cast<std::uint32_t>(std::exp(close[j])))
            << close[j];
}

TEST(LanePow, EdgesAndTheSameArrayInAndOut) {
    constexpr float kInf = INFINITY, kTiny = 0x1p-140f;
    // Each pair is one of the library's other paths or a result at the float range's edges.
    const std::array<std::array<float, 2>, 16> pairs = {{{NAN, 0.0f},
                                                         {1.0f, NAN},
                                                         {0.0f, -1.0f},
                                                         {-0.0f, 3.0f},
                                                         {-2.0f, 3.0f},
                                                         {-2.0f, 0.5f},
                                                         {kTiny, 0.5f},
                                                         {kInf, -2.0f},
                                                         {2.0f, kInf},
                                                         {0.5f, -kInf},
                                                         {2.0f, 127.99f},
                                                         {2.0f, 128.0f},
                                                         {2.0f, -149.5f},
                                                         {2.0f, -126.0f},
                                                         {666.6667f, 0.0f},
                                                         {666.6667f, -0.0f}}};
    for (std::size_t h = 0; h < pairs.size(); h += 8) {
        std::array<float, 8> x{}, y{}, want{};
        for (std::size_t j = 0; j < 8; ++j) {
            x[j] = pairs[h + j][0];
            y[j] = pairs[h + j][1];
            want[j] = std::pow(x[j], y[j]);
        }
        pow8(x.data(), y.data(), y.data());
        for (std::size_t j = 0; j < 8; ++j)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(y[j]), std::bit_cast<std::uint32_t>(want[j]))
                << pairs[h + j][0] << " ^ " << pairs[h + j][1];
    }
    std::array<float, 8> e = {-kInf, kInf, NAN, 128.0f, -150.0f, -149.5f, 127.9f, 0.0f};
    std::array<float, 8> want{};
    for (std::size_t j = 0; j < 8; ++j) want[j] = std::exp2(e[j]);
    exp2_8(e.data(), e.data());
    for (std::size_t j = 0; j < 8; ++j)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(e[j]), std::bit_cast<std::uint32_t>(want[j])) << j;
}

// A one-input lane function against the library's on every `step`th float from bits `first`
// below `end`; the number of differing results.
std::uint64_t unary_sweep(void (*lanes)(const float*, float*), float (*library)(float),
                          std::uint64_t first, std::uint64_t step, std::uint64_t end) {
    std::uint64_t wrong = 0;
    std::array<float, 8> x{}, got{};
    for (std::uint64_t bits = first; bits < end; bits += 8 * step) {
        for (std::size_t j = 0; j < 8; ++j)
            x[j] = std::bit_cast<float>(static_cast<std::uint32_t>((bits + j * step) % kAll));
        lanes(x.data(), got.data());
        for (std::size_t j = 0; j < 8 && bits + j * step < end; ++j)
            wrong +=
                std::bit_cast<std::uint32_t>(got[j]) != std::bit_cast<std::uint32_t>(library(x[j]));
    }
    return wrong;
}

float log10_of(float x) {
    return std::log10(x);
}

float ten_to(float y) {
    return std::pow(10.0f, y);
}

// A one-input lane function on sixteen edge inputs, its output written over its input, against
// the library's results, which it returns.
std::array<float, 16> expect_library_bits_in_place(void (*lanes)(const float*, float*),
                                                   float (*library)(float),
                                                   std::array<float, 16> x) {
    std::array<float, 16> want{};
    for (std::size_t j = 0; j < x.size(); ++j) want[j] = library(x[j]);
    lanes(x.data(), x.data());
    lanes(x.data() + 8, x.data() + 8);
    for (std::size_t j = 0; j < x.size(); ++j)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(x[j]), std::bit_cast<std::uint32_t>(want[j])) << j;
    return want;
}

TEST(LaneLog10, EqualsTheLibraryBitForBit) {
    // Every 61st float over the whole range of bits (both signs, zeros, subnormals, infinities,
    // NaNs), then every 7th from the compressor's floor of 1e-6 to 32, its largest sample.
    EXPECT_EQ(unary_sweep(log10_8, log10_of, 0, 61, kAll), 0u);
    EXPECT_EQ(unary_sweep(log10_8, log10_of, std::bit_cast<std::uint32_t>(1e-6f), 7,
                          std::bit_cast<std::uint32_t>(32.0f)),
              0u);
}

TEST(LaneLog10, EdgesAndTheSameArrayInAndOut) {
    // Exact powers of ten and the two sides of 1 (where the library's split of x changes), then
    // the lanes the library takes.
    std::array<float, 16> x = {
        1.0f,       10.0f, 1e-6f, 0x1.fffffep-1f, 0x1p-126f, 0x1p+127f, 0x1.fffffep+127f,
        1.0000001f, 0.0f,  -0.0f, -1.0f,          0x1p-149f, INFINITY,  -INFINITY,
        NAN,        -NAN};
    const auto want = expect_library_bits_in_place(log10_8, log10_of, x);
    EXPECT_EQ(want[0], 0.0f);
    EXPECT_EQ(want[1], 1.0f);
}

TEST(LanePow10, EqualsTheLibraryBitForBit) {
    // Every 59th float over the whole range of bits, then every 97th exponent from -8 to 0, where
    // the compressor's gains lie.
    EXPECT_EQ(unary_sweep(pow10_8, ten_to, 0, 59, kAll), 0u);
    EXPECT_EQ(unary_sweep(pow10_8, ten_to, 0x80000000, 97, std::bit_cast<std::uint32_t>(-8.0f)),
              0u);
}

TEST(LanePow10, EdgesAndTheSameArrayInAndOut) {
    // Zeros, whole powers, the ends of the float range either side of the library's other path,
    // infinities and NaNs.
    std::array<float, 16> y = {0.0f,   -0.0f,  1.0f,     -1.0f,     38.0f, 38.5f, -37.9f, -45.0f,
                               -46.0f, 37.93f, INFINITY, -INFINITY, NAN,   -NAN,  -6.0f,  0.05f};
    const auto want = expect_library_bits_in_place(pow10_8, ten_to, y);
    EXPECT_EQ(want[0], 1.0f);
    EXPECT_EQ(want[2], 10.0f);
}

float tangent(float x) {
    return std::tan(x);
}

TEST(LaneTan, EqualsTheLibraryBitForBit) {
    // Every 3rd float from 2^-14 to 1 (the polynomial's range, the fold at 0.6744 and the library's
    // paths just beyond), every 11th of the negative side, then every 67th of the whole range.
    EXPECT_EQ(unary_sweep(tan8, tangent, 0x38800000, 3, 0x3f800000), 0u);
    EXPECT_EQ(unary_sweep(tan8, tangent, 0xb8800000, 11, 0xbf800000), 0u);
    EXPECT_EQ(unary_sweep(tan8, tangent, 0, 67, kAll), 0u);
}

TEST(LaneTan, EdgesAndTheSameArrayInAndOut) {
    // Both sides of 2^-13, of the fold (bits 0x3f2ca140) and of pi/4, a lane within 2^-13 of pi/4
    // (the library's own answer there), zeros, a subnormal, infinities and NaNs.
    std::array<float, 16> x = {
        0x1p-13f,        0x1.fffffep-14f, 0x1.594280p-1f,  0x1.59427ep-1f,
        0x1.921fb4p-1f,  0x1.921fb6p-1f,  -0x1.921f00p-1f, 0x1.92p-1f,
        0.0f,            -0.0f,           0x1p-149f,       INFINITY,
        -INFINITY,       NAN,             -0.3f,           1.4137167f};
    const auto want = expect_library_bits_in_place(tan8, tangent, x);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(want[9]), 0x80000000u);
}

}  // namespace
}  // namespace zunt::daw::dsp

namespace zunt::daw::dsp {
namespace {

// The base of `pow_base_lanes`, set before each sweep.
float sweep_base = 0;

void pow_base_lanes(const float* y, float* out) {
    pow_base8(power_base(sweep_base), y, out);
}

float sweep_base_to(float y) {
    return std::pow(sweep_base, y);
}

// A base worked out once gives the library's bits: every 53rd exponent over the whole range of
// bits for the filter's base, every 997th for bases at the ends of the vector path and those the
// library takes whole (zero, negative, subnormal, infinite, NaN).
TEST(LanePowBase, EqualsTheLibraryBitForBit) {
    sweep_base = 666.6667f;
    EXPECT_EQ(unary_sweep(pow_base_lanes, sweep_base_to, 0, 53, kAll), 0u);
    for (const float base : {10.0f, 2.0f, 0.5f, 1.0f, 0x1.fffffep+127f, 0x1p-126f, 0x1p-140f,
                             0.0f, -0.0f, -2.0f, INFINITY, -INFINITY, NAN}) {
        sweep_base = base;
        EXPECT_EQ(unary_sweep(pow_base_lanes, sweep_base_to, 0, 997, kAll), 0u) << base;
    }
}

// With a mask, the halves holding a wanted lane give the library's bits and the others keep
// what the output held, the output the input or not.
TEST(LanePowBase, WantedHalvesOnly) {
    constexpr float kKept = -7.25f;
    const PowerBase b = power_base(666.6667f);
    const std::array<float, 8> y = {0.3f, NAN, 128.0f, -1.0f, 0.0f, -0.0f, INFINITY, -14.0f};
    for (const unsigned wanted : {0x00u, 0x01u, 0x08u, 0x10u, 0x80u, 0x0fu, 0x21u, 0xffu}) {
        for (const bool in_place : {false, true}) {
            std::array<float, 8> out = y;
            if (!in_place) out.fill(kKept);
            pow_base8(b, in_place ? out.data() : y.data(), out.data(), wanted);
            for (std::size_t j = 0; j < 8; ++j) {
                const bool worked = (wanted >> (j / 4 * 4) & 0xfu) != 0;
                const float want = worked ? std::pow(b.base, y[j]) : in_place ? y[j] : kKept;
                EXPECT_EQ(std::bit_cast<std::uint32_t>(out[j]), std::bit_cast<std::uint32_t>(want))
                    << wanted << ' ' << in_place << ' ' << j;
            }
        }
    }
}

}  // namespace
}  // namespace zunt::daw::dsp
