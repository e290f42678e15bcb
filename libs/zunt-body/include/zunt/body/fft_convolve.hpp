#pragma once
// Public interface: linear convolution of two signals through power-of-two transforms.
//
// Both signals are zero-padded to the smallest power of two that holds the whole result, taken
// to the frequency domain, multiplied bin by bin and brought back; the cost is three transforms
// of that size instead of the a·b products of a direct sum. FFTW's single-precision real
// transforms do the work (a real signal's spectrum is determined by its first half, so they do
// the complex transform's work at half the cost).

#include <span>
#include <vector>

namespace zunt::body {

// The a + b - 1 samples of the linear convolution of `a` and `b`; empty when a + b < 2.
std::vector<float> fft_convolve(std::span<const float> a, std::span<const float> b);

}  // namespace zunt::body

namespace zunt::body {

// re² + im² of bins 0 .. n/2 of the forward transform of `frame` (n = its length, a power of two
// of at least 2), unnormalised.
std::vector<float> real_power_spectrum(std::span<const float> frame);

}  // namespace zunt::body
