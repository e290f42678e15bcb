#pragma once
// Public interface: the resonance finder, the strongest peaks of a power spectrum.
//
// A peak is a local maximum above a thousandth of the largest power, its frequency refined by a
// parabola through the logarithms of its bin and the two beside it, its width read at half its
// power. Peaks are taken strongest first, and one closer than 6 % (at least 40 Hz) to a stronger
// one already taken is passed over, so one broad resonance is not reported several times.

#include <cstddef>
#include <span>
#include <vector>

namespace zunt::body {

struct SpectralPeak {
    std::size_t bin = 0;  // the local maximum
    float freq = 0;       // interpolated, Hz
    float power = 0;      // the bin's power
    float width = 0;      // half-power bandwidth over freq (1 / quality factor)
};

// At most 6 peaks of `power` (the bins 0 .. n/2 of an n-point transform at `sr` Hz), strongest
// first: local maxima above 0.001 x the largest power between 40 Hz and 0.45 x n bins, a peak
// dropped when a stronger one lies within max(6 %, 40 Hz) of it.
std::vector<SpectralPeak> spectral_peaks(std::span<const float> power, std::size_t n, float sr);

}  // namespace zunt::body
