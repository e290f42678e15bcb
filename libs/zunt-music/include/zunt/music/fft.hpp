#pragma once
// Forward Fourier transforms of real single-precision samples, on FFTW (its single-precision
// library, linked statically), and the symmetric Hann window that every analysis multiplies by.
//
// The analyses take only magnitudes of real input, so a transform is FFTW's real-to-complex one:
// the bins 0 .. n/2 of the complex transform of the samples with imaginary parts 0, at half the
// work. Plans are made with FFTW_ESTIMATE (no timing runs: a plan costs microseconds, and the
// spectrum analyser makes one at every start). The planner is made thread-safe before the first
// plan, so plans may be made and dropped on any thread; one plan is run by one thread at a time.

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace zunt::music {

// One transform size with its plan and its own aligned buffers. Move-only.
class RealFft {
  public:
    explicit RealFft(std::size_t n);  // n >= 2
    ~RealFft();
    RealFft(RealFft&& other) noexcept;
    RealFft& operator=(RealFft&& other) noexcept;
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    std::size_t size() const { return n_; }
    // The n samples the next `run` transforms; the caller fills them (a run overwrites nothing
    // of them, but their contents after it are unspecified).
    std::span<float> input() { return {in_, n_}; }
    // Transforms the input; the n/2 + 1 bins are then in `output`.
    void run();
    std::span<const std::complex<float>> output() const;
    // Runs the transform and writes √(re² + im²) of the first out.size() bins (at most n/2 + 1).
    void magnitudes(std::span<float> out);

  private:
    std::size_t n_ = 0;
    float* in_ = nullptr;   // n samples, FFTW-aligned
    void* out_ = nullptr;   // n/2 + 1 fftwf_complex
    void* plan_ = nullptr;  // fftwf_plan
};

// The inverse: n/2 + 1 bins of a spectrum with conjugate symmetry to n real samples, unscaled (a
// forward run then this gives the samples times n). The imaginary parts of bins 0 and n/2 are not
// read. Move-only, like the forward transform.
class RealIfft {
  public:
    explicit RealIfft(std::size_t n);  // n >= 2
    ~RealIfft();
    RealIfft(RealIfft&& other) noexcept;
    RealIfft& operator=(RealIfft&& other) noexcept;
    RealIfft(const RealIfft&) = delete;
    RealIfft& operator=(const RealIfft&) = delete;

    std::size_t size() const { return n_; }
    // The n/2 + 1 bins the next `run` transforms; a run leaves them unspecified.
    std::span<std::complex<float>> input();
    // Transforms the input; the n samples are then in `output`.
    void run();
    std::span<const float> output() const { return {out_, n_}; }

  private:
    std::size_t n_ = 0;
    void* in_ = nullptr;    // n/2 + 1 fftwf_complex, FFTW-aligned
    float* out_ = nullptr;  // n samples
    void* plan_ = nullptr;  // fftwf_plan
};

// The symmetric Hann window of n points: 0.5 × (1 − cos(2π·i ÷ (n − 1))) in f32, with 2π as the
// f32 value 6.2831855. n < 2 gives n ones.
std::vector<float> hann_window(std::size_t n);

// The largest value of a list, NaN skipped, starting from `floor`: maximum searches over spectra
// must answer even when a NaN sample has spread through a transform.
float max_skipping_nan(std::span<const float> values, float floor = 0.0f);

}  // namespace zunt::music
