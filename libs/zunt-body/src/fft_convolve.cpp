#include "zunt/body/fft_convolve.hpp"

#include <fftw3.h>

#include <bit>
#include <complex>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

namespace zunt::body {
namespace {

struct FftwFree {
    void operator()(void* p) const { fftwf_free(p); }
};
template <class T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

struct PlanDestroy {
    void operator()(fftwf_plan p) const { fftwf_destroy_plan(p); }
};
using Plan = std::unique_ptr<std::remove_pointer_t<fftwf_plan>, PlanDestroy>;

// FFTW's planner is shared by the whole process; other components plan on other threads.
void planner_thread_safe() {
    static std::once_flag once;
    std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
}

}  // namespace

std::vector<float> fft_convolve(std::span<const float> a, std::span<const float> b) {
    const std::size_t u = a.size() + b.size();
    if (u < 2) return {};
    const std::size_t n = std::bit_ceil(u);
    if (n > (std::size_t{1} << 30)) throw std::length_error("convolution too long");
    const std::size_t bins = n / 2 + 1;
    planner_thread_safe();
    FftwBuffer<float> sig(fftwf_alloc_real(n));
    FftwBuffer<fftwf_complex> fa(fftwf_alloc_complex(bins)), fb(fftwf_alloc_complex(bins));
    if (!sig || !fa || !fb) throw std::bad_alloc();
    const int size = static_cast<int>(n);
    const Plan forward_a(fftwf_plan_dft_r2c_1d(size, sig.get(), fa.get(), FFTW_ESTIMATE));
    const Plan forward_b(fftwf_plan_dft_r2c_1d(size, sig.get(), fb.get(), FFTW_ESTIMATE));
    const Plan inverse(fftwf_plan_dft_c2r_1d(size, fa.get(), sig.get(), FFTW_ESTIMATE));
    if (!forward_a || !forward_b || !inverse) throw std::bad_alloc();

    const auto load = [&](std::span<const float> x) {
        std::copy(x.begin(), x.end(), sig.get());
        std::fill(sig.get() + x.size(), sig.get() + n, 0.0f);
    };
    load(a);
    fftwf_execute(forward_a.get());
    load(b);
    fftwf_execute(forward_b.get());
    auto* pa = reinterpret_cast<std::complex<float>*>(fa.get());
    const auto* pb = reinterpret_cast<const std::complex<float>*>(fb.get());
    for (std::size_t k = 0; k < bins; ++k) pa[k] *= pb[k];
    fftwf_execute(inverse.get());

    const float scale = 1.0f / static_cast<float>(n);
    std::vector<float> out(u - 1);
    for (std::size_t i = 0; i + 1 < u; ++i) out[i] = sig[i] * scale;
    return out;
}

std::vector<float> real_power_spectrum(std::span<const float> frame) {
    const std::size_t n = frame.size();
    if (n < 2 || !std::has_single_bit(n) || n > (std::size_t{1} << 30))
        throw std::length_error("transform size must be a power of two");
    const std::size_t bins = n / 2 + 1;
    planner_thread_safe();
    FftwBuffer<float> sig(fftwf_alloc_real(n));
    FftwBuffer<fftwf_complex> spec(fftwf_alloc_complex(bins));
    if (!sig || !spec) throw std::bad_alloc();
    const Plan forward(
        fftwf_plan_dft_r2c_1d(static_cast<int>(n), sig.get(), spec.get(), FFTW_ESTIMATE));
    if (!forward) throw std::bad_alloc();
    std::copy(frame.begin(), frame.end(), sig.get());
    fftwf_execute(forward.get());
    std::vector<float> power(bins);
    for (std::size_t k = 0; k < bins; ++k)
        power[k] = spec[k][0] * spec[k][0] + spec[k][1] * spec[k][1];
    return power;
}

}  // namespace zunt::body
