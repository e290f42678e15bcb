#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "lane_math.hpp"

namespace zunt::daw::dsp {
namespace {

// Every float whose bits are `first` plus a multiple of `step` below `end`, eight at a time,
// against the library; returns the number of differing results.
template <bool Sine = false>
std::uint64_t sweep(std::uint64_t first, std::uint64_t step, std::uint64_t end) {
    std::uint64_t wrong = 0;
    std::array<float, 8> x{}, y{};
    std::size_t n = 0;
    const auto check = [&] {
        (Sine ? sin8 : exp8)(x.data(), y.data());
        for (std::size_t j = 0; j < n; ++j)
            if (std::bit_cast<std::uint32_t>(y[j]) !=
                std::bit_cast<std::uint32_t>(Sine ? std::sin(x[j]) : std::exp(x[j])))
                ++wrong;
        n = 0;
    };
    for (std::uint64_t bits = first; bits < end; bits += step) {
        x[n++] = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        if (n == x.size()) check();
    }
    if (n > 0) check();
    return wrong;
}

TEST(LaneExp, EqualsTheLibraryBitForBit) {
    // Every 29th float over the whole range of bits (both signs, infinities, NaNs, subnormals),
    // then every float of the decade the synthesiser's damping and string loss use most.
    EXPECT_EQ(sweep(0, 29, std::uint64_t{1} << 32), 0u);
    const auto a = std::bit_cast<std::uint32_t>(-4.0f), b = std::bit_cast<std::uint32_t>(-0.4f);
    EXPECT_EQ(sweep(b, 1, a), 0u);
}

TEST(LaneSin, EqualsTheLibraryBitForBit) {
    // Every positive float up to 0.75 and beyond (the polynomial's range and the edges of the
    // library's other paths; the polynomial is odd, so the negative side is swept more thinly),
    // then every 31st float of the whole range.
    EXPECT_EQ(sweep<true>(0x39000000, 1, 0x3f500000), 0u);
    EXPECT_EQ(sweep<true>(0xb9000000, 7, 0xbf500000), 0u);
    EXPECT_EQ(sweep<true>(0, 31, std::uint64_t{1} << 32), 0u);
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
                  std::bit_cast<std::uint32_t>(std::exp(close[j]))) << close[j];
}

}  // namespace
}  // namespace zunt::daw::dsp
