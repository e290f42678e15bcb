#pragma once
// Public interface: what a listening run's two recorded impulse responses become, a sound to
// hear, a band spectrum to draw and resonance notes to read.
//
// The responses are excited with a test sound (a tap of decaying noise, a gliding sawtooth voice,
// or a single impulse that leaves them as they are) by fast convolution, and scaled together so
// the louder channel peaks at 0.9. The spectrum is measured on the raw responses in one Hann
// frame of at most 8192 points, so its cost does not grow with the run's length: 48 bands spaced
// evenly in log frequency from 80 Hz to 0.46 of the sample rate, each the largest magnitude of
// its bins, scaled so the largest band is 1.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zunt::body {

inline constexpr std::size_t kSignatureBands = 48;

// The test sound of an excitation code at `sr`: 1 the tap (0.04 s), 2 the voice (0.6 s), any
// other code the single sample 1.
std::vector<float> listen_excitation(std::uint8_t code, std::uint32_t sr);

struct SignatureSpectrum {
    std::vector<float> bands;  // kSignatureBands values in 0..1
    std::vector<float> power;  // bins 0 .. n/2 of the analysis frame
    std::size_t frame = 0;     // n, the frame's length
};

// The band spectrum of the mean of the two responses over their common length.
SignatureSpectrum signature_spectrum(std::span<const float> first, std::span<const float> second,
                                     std::uint32_t sr);

struct Signature {
    std::vector<float> left, right;  // the excited responses, the louder peaking at 0.9
    std::vector<float> bands;
    std::vector<std::string> notes;  // "signature: {} resonances", then one line a resonance
};

// The whole result of two responses (the first heard on the left) at `sr` Hz.
Signature signature_of(std::span<const float> first, std::span<const float> second,
                       std::uint32_t sr, std::uint8_t code);

}  // namespace zunt::body
