// The spectrum analyser: its window, transform, bands and readers.
#include "zunt/music/spectrum.hpp"

#include <algorithm>
#include <cmath>
#include <complex>

#include "zunt/canvas/convert.hpp"

namespace zunt::music {

SpectrumAnalyzer::SpectrumAnalyzer()
    : fft_(kWindow),
      hann_(hann_window(kWindow)),
      window_(kWindow, 0.0f),
      magnitudes_(kBins, 0.0f) {}

// Shifts the newest samples in, then recomputes the magnitudes and energies that the readers use.
// Of 3000 samples for a window of 2048 only the last 2048 enter; fewer samples keep the newest
// part of the old window.
void SpectrumAnalyzer::push(std::span<const float> samples) {
    const std::size_t k = std::min(kWindow, samples.size());
    std::copy(window_.begin() + static_cast<std::ptrdiff_t>(k), window_.end(), window_.begin());
    std::copy(samples.end() - static_cast<std::ptrdiff_t>(k), samples.end(),
              window_.end() - static_cast<std::ptrdiff_t>(k));

    std::span<float> in = fft_.input();
    // The Hann weights go into the transform's input only. window_ keeps the plain samples, which
    // rms and the next push need.
    for (std::size_t h = 0; h < kWindow; ++h) in[h] = window_[h] * hann_[h];
    fft_.run();
    // Eight running sums of the squared magnitudes, one per lane, added at the end: the scalar
    // sum's chain of 1,024 dependent additions would cost more than the transform.
    const std::complex<float>* bins = fft_.output().data();
    const float scale = 2.0f / static_cast<float>(kWindow);
    float lanes[8] = {};
    for (std::size_t b = 0; b < kBins; b += 8)
        for (std::size_t l = 0; l < 8; ++l) {
            const float re = bins[b + l].real(), im = bins[b + l].imag();
            const float m = std::sqrt(re * re + im * im) * scale;
            magnitudes_[b + l] = m;
            lanes[l] += m * m;
        }
    const float sum = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
                      ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    energy_ = sum / static_cast<float>(kBins);
    // Each push moves the average 0.8 % of the way to the new energy, so its speed depends on the
    // number of pushes and not on the samples in them.
    average_energy_ = energy_ * 0.008f + average_energy_ * 0.992f;
}

// Splits 20 Hz up to half the sample rate into n bands of equal width in octaves and gives the
// largest magnitude in each.
std::vector<float> SpectrumAnalyzer::log_bands(std::size_t n) const {
    n = std::min(n, kMaxBands);
    std::vector<float> bands(n, 0.0f);
    const float nyquist = static_cast<float>(kRate) * 0.5f;
    const float lo_log = 4.321928f;  // log2(20)
    const float span = std::log2(nyquist) - lo_log;
    const float bins = static_cast<float>(kBins);
    for (std::size_t i = 0; i < n; ++i) {
        const float lo = std::exp2(lo_log + static_cast<float>(i) / static_cast<float>(n) * span);
        const float hi =
            std::exp2(lo_log + static_cast<float>(i + 1) / static_cast<float>(n) * span);
        const std::size_t a =
            std::min(kBins - 1, canvas::floor_sat<std::size_t>(lo / nyquist * bins));
        // The end is exclusive, and the added 1 takes in the bin holding the upper edge. With 8
        // bands the first runs from 20 to 48 Hz, which is bins 0 to 2; the next starts at bin 2
        // again, so neighbours can share a bin.
        const std::size_t b =
            std::min(kBins, canvas::floor_sat<std::size_t>(hi / nyquist * bins) + 1);
        bands[i] =
            a < b ? max_skipping_nan(std::span(magnitudes_).subspan(a, b - a)) : magnitudes_[a];
    }
    return bands;
}

float SpectrumAnalyzer::dominant_freq() const {
    std::size_t best = 0;
    float top = -INFINITY;
    // Equal magnitudes go to the higher bin, so a silent window answers with the last one, about
    // 22,028 Hz. If all are NaN the answer is 0.
    for (std::size_t j = 0; j < kBins; ++j)
        if (magnitudes_[j] >= top) {  // NaN compares false and is skipped
            top = magnitudes_[j];
            best = j;
        }
    return static_cast<float>(best) / static_cast<float>(kBins) *
           (static_cast<float>(kRate) * 0.5f);
}

float SpectrumAnalyzer::rms() const {
    float sum = 0.0f;
    for (float s : window_) sum += s * s;
    return std::sqrt(sum / static_cast<float>(kWindow));
}

float SpectrumAnalyzer::beat_ratio() const {
    // The floor keeps the division finite once long silence has brought the average near zero.
    return energy_ / std::max(average_energy_, 0.000001f);
}

}  // namespace zunt::music
