// FFTW's single-precision real transform behind RealFft, and the shared window.
#include "zunt/music/fft.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <utility>

namespace zunt::music {

namespace {

// Makes FFTW's planner safe to call from several threads, once per process, before any plan.
void planner_thread_safe() {
    static std::once_flag once;
    // Both constructors come through here before planning; threads that arrive during the first
    // call wait until it has finished.
    std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
}

}  // namespace

RealFft::RealFft(std::size_t n) : n_(n < 2 ? 2 : n) {
    planner_thread_safe();
    in_ = fftwf_alloc_real(n_);
    // The spectrum of real input is symmetric, so only n / 2 + 1 bins are stored: 5 for 8 samples.
    auto* out = fftwf_alloc_complex(n_ / 2 + 1);
    out_ = out;
    if (!in_ || !out) throw std::bad_alloc();
    for (std::size_t i = 0; i < n_; ++i) in_[i] = 0.0f;
    // The plan is tied to these two buffers, so callers write into input() before each run.
    // FFTW_ESTIMATE chooses a plan without timing trial transforms and leaves the zeroed input as
    // it is.
    plan_ = fftwf_plan_dft_r2c_1d(static_cast<int>(n_), in_, out, FFTW_ESTIMATE);
    if (!plan_) throw std::bad_alloc();
}

RealFft::~RealFft() {
    // The plan is null in a transform that was moved from.
    if (plan_) fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    fftwf_free(in_);
    fftwf_free(out_);
}

// Only pointers change hands; the buffers keep their addresses, so the plan made for them stays
// valid.
RealFft::RealFft(RealFft&& other) noexcept
    : n_(std::exchange(other.n_, 0)),
      in_(std::exchange(other.in_, nullptr)),
      out_(std::exchange(other.out_, nullptr)),
      plan_(std::exchange(other.plan_, nullptr)) {}

// Swapping hands this object's old plan and buffers to `other`, whose destructor releases them;
// assigning to itself changes nothing.
RealFft& RealFft::operator=(RealFft&& other) noexcept {
    std::swap(n_, other.n_);
    std::swap(in_, other.in_);
    std::swap(out_, other.out_);
    std::swap(plan_, other.plan_);
    return *this;
}

void RealFft::run() {
    fftwf_execute(static_cast<fftwf_plan>(plan_));
}

std::span<const std::complex<float>> RealFft::output() const {
    // fftwf_complex is float[2], laid out as std::complex<float>.
    return {reinterpret_cast<const std::complex<float>*>(out_), n_ / 2 + 1};
}

void RealFft::magnitudes(std::span<float> out) {
    run();
    const auto* bins = static_cast<const fftwf_complex*>(out_);
    // A shorter `out` receives just the lowest bins, and in a longer one the values past the last
    // bin are left untouched.
    const std::size_t count = std::min(out.size(), n_ / 2 + 1);
    for (std::size_t k = 0; k < count; ++k) {
        const float re = bins[k][0], im = bins[k][1];
        out[k] = std::sqrt(re * re + im * im);
    }
}

RealIfft::RealIfft(std::size_t n) : n_(n < 2 ? 2 : n) {
    planner_thread_safe();
    auto* in = fftwf_alloc_complex(n_ / 2 + 1);
    in_ = in;
    out_ = fftwf_alloc_real(n_);
    if (!in || !out_) throw std::bad_alloc();
    for (std::size_t i = 0; i <= n_ / 2; ++i) in[i][0] = in[i][1] = 0.0f;
    plan_ = fftwf_plan_dft_c2r_1d(static_cast<int>(n_), in, out_, FFTW_ESTIMATE);
    if (!plan_) throw std::bad_alloc();
}

RealIfft::~RealIfft() {
    if (plan_) fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    fftwf_free(in_);
    fftwf_free(out_);
}

RealIfft::RealIfft(RealIfft&& other) noexcept
    : n_(std::exchange(other.n_, 0)),
      in_(std::exchange(other.in_, nullptr)),
      out_(std::exchange(other.out_, nullptr)),
      plan_(std::exchange(other.plan_, nullptr)) {}

RealIfft& RealIfft::operator=(RealIfft&& other) noexcept {
    std::swap(n_, other.n_);
    std::swap(in_, other.in_);
    std::swap(out_, other.out_);
    std::swap(plan_, other.plan_);
    return *this;
}

std::span<std::complex<float>> RealIfft::input() {
    return {reinterpret_cast<std::complex<float>*>(in_), n_ / 2 + 1};
}

// The result is not normalised: a forward and inverse pair returns the signal times n. A
// complex-to-real transform may also overwrite its input, so fill input() again before every run.
void RealIfft::run() {
    fftwf_execute(static_cast<fftwf_plan>(plan_));
}

std::vector<float> hann_window(std::size_t n) {
    std::vector<float> w(n, 1.0f);
    // A window of one sample stays 1; the formula below would divide by zero.
    if (n < 2) return w;
    // Dividing by n - 1 makes the window symmetric with zeros at both ends: for n = 5 it is 0,
    // 0.5, 1, 0.5, 0.
    const float last = static_cast<float>(n - 1);
    for (std::size_t i = 0; i < n; ++i)
        w[i] = 0.5f * (1.0f - std::cos(6.2831855f * static_cast<float>(i) / last));
    return w;
}

// Returns `floor` when the list is empty or holds nothing larger, so the result is never below it.
float max_skipping_nan(std::span<const float> values, float floor) {
    // Eight running maxima, so the loop compiles to vector maxima; the largest value does not
    // depend on the order it is met in.
    float lanes[8] = {floor, floor, floor, floor, floor, floor, floor, floor};
    // The part that fills whole groups of eight: of 19 values, 16 go through the lanes and the
    // last 3 through the final loop.
    const std::size_t whole = values.size() / 8 * 8;
    for (std::size_t b = 0; b < whole; b += 8)
        for (std::size_t l = 0; l < 8; ++l) {
            const float v = values[b + l];
            lanes[l] = v > lanes[l] ? v : lanes[l];  // NaN compares false and is skipped
        }
    float best = floor;
    for (float v : lanes) best = v > best ? v : best;
    for (std::size_t i = whole; i < values.size(); ++i) best = values[i] > best ? values[i] : best;
    return best;
}

}  // namespace zunt::music
