#pragma once
// The spectrum analyser that scripts draw and react to sound with: a sliding window of the last
// 2,048 samples fed (pushed by the script, from the microphone or from a loaded track), and after
// every feed the 1,024 magnitudes of its Hann-windowed transform, an energy and a slowly moving
// average of it. The builtins read logarithmic bands, the dominant frequency, the level and a beat
// flag from it. The rate is fixed at 44,100 Hz whatever fed the samples.
//
// One analyser belongs to one run and is used from the script thread only; nothing locks it. Its
// plan is made once with it. Feeding never fails: a NaN sample spreads through the transform, and
// every maximum search skips NaN so the readers still answer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zunt/music/fft.hpp"

namespace zunt::music {

class SpectrumAnalyzer {
  public:
    static constexpr std::size_t kWindow = 2048;       // samples in the window, N
    static constexpr std::size_t kBins = kWindow / 2;  // magnitudes kept, B
    static constexpr std::uint32_t kRate = 44100;      // fixed for the analyser's life
    static constexpr std::size_t kMaxBands = 65536;    // band counts above it count as it

    SpectrumAnalyzer();

    // Shifts the last min(N, count) of the samples into the window (newest last) and recomputes
    // the magnitudes and energies; an empty feed recomputes from the unchanged window.
    void push(std::span<const float> samples);

    // n bands spaced logarithmically from 20 Hz to half the rate, each the largest magnitude of
    // its bins (n above kMaxBands counts as kMaxBands).
    std::vector<float> log_bands(std::size_t n) const;
    // Frequency of the largest magnitude; on equal values the highest bin wins, NaN is skipped.
    float dominant_freq() const;
    // √(Σ window² ÷ N) over the whole window.
    float rms() const;
    bool beat() const { return energy_ > 1.5f * average_energy_; }
    float beat_ratio() const;

    std::span<const float> window() const { return window_; }
    std::span<const float> magnitudes() const { return magnitudes_; }
    float energy() const { return energy_; }
    float average_energy() const { return average_energy_; }

  private:
    RealFft fft_;                    // the window's transform, planned once
    std::vector<float> hann_;        // weights of the window's samples
    std::vector<float> window_;      // the last N samples fed, oldest first; zeros at start
    std::vector<float> magnitudes_;  // |X_k| × 2 ÷ N for k < B
    float energy_ = 0.0f;            // mean of the squared magnitudes
    float average_energy_ = 0.001f;  // energy × 0.008 + average × 0.992 per feed
};

}  // namespace zunt::music
