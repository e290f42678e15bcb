/*
 * Checks that a forward transform followed by the inverse returns the signal multiplied by its
 * length, for a small and a larger size.
 */
#include "zunt/music/fft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace zunt::music {
namespace {

TEST(RealIfft, UndoesTheForwardTransformTimesItsSize) {
    for (std::size_t n : {std::size_t{8}, std::size_t{2048}}) {
        RealFft forward(n);
        RealIfft inverse(n);
        ASSERT_EQ(inverse.size(), n);
        std::uint32_t x = 12345;
        std::vector<float> signal(n);
        for (float& s : signal) {
            // Unsigned arithmetic wraps at 32 bits, and the fixed start value gives the same
            // signal on every run.
            x = x * 1664525u + 1013904223u;
            // The upper 24 bits, which a float holds exactly, are scaled to the range from -0.5 to
            // just under 0.5.
            s = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
        }
        std::copy(signal.begin(), signal.end(), forward.input().begin());
        forward.run();
        std::copy(forward.output().begin(), forward.output().end(), inverse.input().begin());
        // The imaginary parts of the edge bins are not read.
        inverse.input()[0] += std::complex<float>(0.0f, 3.0f);
        inverse.input()[n / 2] += std::complex<float>(0.0f, -2.0f);
        inverse.run();
        // The tolerance grows with n because the unnormalised output does.
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR(inverse.output()[i], static_cast<float>(n) * signal[i], 1e-3f * n)
                << n << " " << i;
    }
}

}  // namespace
}  // namespace zunt::music
