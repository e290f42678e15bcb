// The analyser set-up: frame sizes, the periodic window, and a transform that lands a tone on its
// bin whatever other analysers of the same size do in between.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "zunt/body/fft.hpp"

namespace zunt::body {
namespace {

TEST(BodyFft, SizesArePowersOfTwoFromEight) {
    const struct {
        std::uint64_t requested;
        std::size_t n;
    } cases[] = {{0, 8}, {1, 8}, {8, 8}, {9, 16}, {1024, 1024}, {1025, 2048},
                 {std::uint64_t{1} << 40, kStftMaxSize}, {UINT64_MAX, kStftMaxSize}};
    for (const auto& c : cases) EXPECT_EQ(stft_new(c.requested).size(), c.n) << c.requested;
}

TEST(BodyFft, PeriodicHannWindowOfEight) {
    const float want[] = {0, 0.1464466f, 0.5f, 0.8535534f, 1, 0.8535534f, 0.5f, 0.1464466f};
    const StftAnalyser a = stft_new(8);
    ASSERT_EQ(a.window().size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(a.window()[i], want[i], 2e-7f) << i;
}

TEST(BodyFft, ToneLandsOnItsBinAcrossAnalysers) {
    constexpr std::size_t n = 64;
    std::vector<float> tone(n), other(n, 0.5f);
    for (std::size_t i = 0; i < n; ++i)
        tone[i] = static_cast<float>(std::cos(2 * std::numbers::pi * 5 * double(i) / n));
    StftAnalyser a = stft_new(n), b = stft_new(n);
    const auto first = a.forward(tone, 0);
    std::vector<std::complex<float>> kept(first.begin(), first.end());
    b.forward(other, 0);  // another analyser of the size runs the same plan on its own buffers
    const auto again = a.forward(tone, 0);
    ASSERT_EQ(again.size(), n / 2 + 1);
    for (std::size_t k = 0; k < again.size(); ++k) EXPECT_EQ(again[k], kept[k]) << k;
    // A periodic Hann window puts n/4 on the tone's bin and n/8 on each neighbour, nothing else.
    for (std::size_t k = 0; k < again.size(); ++k) {
        const float want = k == 5 ? n / 4.0f : (k == 4 || k == 6) ? n / 8.0f : 0.0f;
        EXPECT_NEAR(std::abs(again[k]), want, 1e-4f) << k;
    }
    // Past the end of the samples the frame is zeros.
    const auto tail = a.forward(tone, n - 1);
    EXPECT_NEAR(std::abs(tail[0]), 0.0f, 1e-6f);  // one sample under a window value of ~0
    const auto beyond = a.forward(tone, 10 * n);
    for (auto x : beyond) EXPECT_EQ(x, std::complex<float>(0, 0));
}

}  // namespace
}  // namespace zunt::body
