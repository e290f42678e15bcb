#pragma once
// The tonal facts of a stretch of stereo audio from which a key is chosen: a pitch-class profile
// (chroma) from the spectral peaks of at most about 300 frames of 4,096 values of the signal
// decimated to about 11 kHz, the tuning offset of those peaks from the 440 Hz grid, the level,
// and how many independent pitches sound at once in the loud frames.

#include <array>
#include <complex>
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

// The in-place forward radix-2 transform of 2^k points in 32-bit floats, twiddles by recurrence.
void radix2_fft(std::span<std::complex<float>> data);
// The same with the twiddles of `radix2_twiddles` for its size, made once for many transforms.
void radix2_fft(std::span<std::complex<float>> data, std::span<const float> twiddles);
// Per block length 2, 4 .. n, its twiddles (re, im) in the recurrence's order.
std::vector<float> radix2_twiddles(std::size_t n);

// How many frames `detect_key` analyses in `n` decimated values.
std::size_t detect_key_frame_count(std::size_t n);

}  // namespace zunt::daw
