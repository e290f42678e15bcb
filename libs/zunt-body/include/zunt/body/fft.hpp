#pragma once
// Public interface: the body's spectrum analyser set-up, a frame size with its window and its
// forward transform, shared by the listening signature and the estimate of a recipe from sound.
//
// The transform is FFTW's single-precision one. Plans are made once per size and kept for the
// whole process (one planning, under a lock, for any number of analysers and frames); each
// analyser owns its aligned buffers and runs the shared plan on them through FFTW's new-array
// execution, which may run on several threads at once. The input is real, so the plan is the
// real-to-complex transform: the bins 0 .. n/2 of the complex transform of the frame, unscaled.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zunt::body {

// The largest frame any analysis asks for; larger requests get this size.
inline constexpr std::size_t kStftMaxSize = std::size_t{1} << 20;

// Move-only: the buffers are the analyser's own.
class StftAnalyser {
  public:
    struct Buffers;  // the aligned input and output of the transform

    explicit StftAnalyser(std::size_t n);  // n a power of two, 8 .. kStftMaxSize
    ~StftAnalyser();
    StftAnalyser(StftAnalyser&&) noexcept;
    StftAnalyser& operator=(StftAnalyser&&) noexcept;

    std::size_t size() const { return n_; }
    // The periodic Hann window, 0.5 − 0.5·cos(2π·i ÷ n) in f32.
    std::span<const float> window() const { return window_; }

    // Windows the n samples from `at` (zeros past the end of `samples`), transforms them and
    // returns the n/2 + 1 bins, valid until the next call.
    std::span<const std::complex<float>> forward(std::span<const float> samples, std::size_t at);

  private:
    std::size_t n_;
    std::vector<float> window_;
    void* plan_;  // fftwf_plan, owned by the process-wide cache
    std::unique_ptr<Buffers> buffers_;
};

// The analyser for a requested frame length: n is the smallest power of two at least
// max(requested, 8), and at most kStftMaxSize. Never fails.
StftAnalyser stft_new(std::uint64_t requested);

}  // namespace zunt::body
