#pragma once
// The tonal facts of a stretch of stereo audio from which a key is chosen: a pitch-class profile
// (chroma) from the spectral peaks of at most about 300 frames of 4,096 values of the signal
// decimated to about 11 kHz, the tuning offset of those peaks from the 440 Hz grid, the level,
// and how many independent pitches sound at once in the loud frames.

#include <array>
#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace zunt::daw {

struct ChromaSummary {
    std::array<double, 12> chroma{};  // sums to 1, or all 0 when nothing was found
    double tuning_cents = 0;          // -50..50, positive = sharp
    double rms = 0;                   // of the decimated mono signal
    double polyphony = 1;             // non-harmonic peaks per loud frame, at least 1
};

// `samples` is interleaved stereo beginning on a frame; too little audio (under 8,192 values or
// 4,096 decimated values) or a rate below 8,000 Hz gives the default summary.
ChromaSummary detect_key(std::span<const float> samples, float sample_rate);

// The in-place forward radix-2 transform of 2^k points in 32-bit floats: bit-reversal
// permutation, then butterflies for block lengths 2, 4 .. n, each block's twiddle starting at 1
// and multiplied by (cos θ, sin θ), θ = -2π / length, after every butterfly.
void radix2_fft(std::span<std::complex<float>> data);
// Per block length 2, 4 .. n, its twiddles in the recurrence's order: the real parts, then the
// imaginary parts. Each block of a length makes these same numbers, so they are made once.
std::vector<float> radix2_twiddles(std::size_t n);
// The butterflies alone, on real and imaginary parts held apart and already in bit-reversed
// order, with the twiddles of `radix2_twiddles` for their size: the same numbers as
// `radix2_fft`, with the butterflies of a block side by side in vector registers.
void radix2_butterflies(std::span<float> re, std::span<float> im, std::span<const float> twiddles);
// The bit-reversed position of each index below n (a power of two).
std::vector<std::uint32_t> radix2_bit_reversal(std::size_t n);

// How many frames `detect_key` analyses in `n` decimated values.
std::size_t detect_key_frame_count(std::size_t n);

}  // namespace zunt::daw
