/*
 * Convolves two real sequences through their spectra, and computes the power spectrum of a single
 * frame, with single-precision FFTW. A convolution pads both inputs to one power of two,
 * transforms them in turn through a shared input buffer, multiplies the spectra and transforms
 * back into that buffer. Each thread keeps the buffers and plans of its latest convolution size,
 * so running them needs no lock. The power spectrum makes its own buffers and plan on each call.
 */
#include "zunt/body/fft_convolve.hpp"

#include <fftw3.h>

#include <bit>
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

namespace {

// The buffers and plans of one transform size, kept for the next call of the same size (the
// listening result convolves both channels at one size).
struct ConvolvePlans {
    // Members are destroyed in reverse order, so the plans go before the arrays they were made
    // for.
    std::size_t n = 0;
    FftwBuffer<float> sig;
    FftwBuffer<fftwf_complex> fa, fb;
    Plan forward_a, forward_b, inverse;
};

// The returned reference holds until this thread asks for another size.
const ConvolvePlans& convolve_plans(std::size_t n) {
    thread_local std::unique_ptr<ConvolvePlans> kept;
    if (kept && kept->n == n) return *kept;
    // Freeing the old set first avoids holding two at once. If an allocation or plan below throws,
    // nothing is kept and the next call starts afresh.
    kept.reset();
    planner_thread_safe();
    auto p = std::make_unique<ConvolvePlans>();
    p->n = n;
    const std::size_t bins = n / 2 + 1;
    p->sig.reset(fftwf_alloc_real(n));
    p->fa.reset(fftwf_alloc_complex(bins));
    p->fb.reset(fftwf_alloc_complex(bins));
    if (!p->sig || !p->fa || !p->fb) throw std::bad_alloc();
    const int size = static_cast<int>(n);
    p->forward_a.reset(fftwf_plan_dft_r2c_1d(size, p->sig.get(), p->fa.get(), FFTW_ESTIMATE));
    p->forward_b.reset(fftwf_plan_dft_r2c_1d(size, p->sig.get(), p->fb.get(), FFTW_ESTIMATE));
    // The inverse overwrites sig and may destroy fa, which is harmless because each convolution
    // fills both again.
    p->inverse.reset(fftwf_plan_dft_c2r_1d(size, p->fa.get(), p->sig.get(), FFTW_ESTIMATE));
    if (!p->forward_a || !p->forward_b || !p->inverse) throw std::bad_alloc();
    kept = std::move(p);
    return *kept;
}

}  // namespace

std::vector<float> fft_convolve(std::span<const float> a, std::span<const float> b) {
    const std::size_t u = a.size() + b.size();
    // The result has u - 1 samples, so nothing is left for u of 0 or 1.
    if (u < 2) return {};
    // A size of at least u leaves no wrap-around: lengths 3 and 4 give u = 7, n = 8 and 6 output
    // samples.
    const std::size_t n = std::bit_ceil(u);
    if (n > (std::size_t{1} << 30)) throw std::length_error("convolution too long");
    const ConvolvePlans& p = convolve_plans(n);
    float* sig = p.sig.get();
    const auto load = [&](std::span<const float> x) {
        std::copy(x.begin(), x.end(), sig);
        std::fill(sig + x.size(), sig + n, 0.0f);
    };
    load(a);
    fftwf_execute(p.forward_a.get());
    // Both forward plans read sig, so the first must have run before b replaces a.
    load(b);
    fftwf_execute(p.forward_b.get());
    fftwf_complex* fa = p.fa.get();
    const fftwf_complex* fb = p.fb.get();
    for (std::size_t k = 0; k < n / 2 + 1; ++k) {
        // Both parts are computed before either is stored, since fa is input and output here.
        const float re = fa[k][0] * fb[k][0] - fa[k][1] * fb[k][1];
        const float im = fa[k][0] * fb[k][1] + fa[k][1] * fb[k][0];
        fa[k][0] = re;
        fa[k][1] = im;
    }
    fftwf_execute(p.inverse.get());

    // FFTW's inverse is unnormalised and returns n times the signal.
    const float scale = 1.0f / static_cast<float>(n);
    std::vector<float> out(u - 1);
    for (std::size_t i = 0; i + 1 < u; ++i) out[i] = sig[i] * scale;
    return out;
}

std::vector<float> real_power_spectrum(std::span<const float> frame) {
    const std::size_t n = frame.size();
    // The upper bound also keeps n within the int that FFTW takes.
    if (n < 2 || !std::has_single_bit(n) || n > (std::size_t{1} << 30))
        throw std::length_error("transform size must be a power of two");
    const std::size_t bins = n / 2 + 1;
    planner_thread_safe();
    FftwBuffer<float> sig(fftwf_alloc_real(n));
    FftwBuffer<fftwf_complex> freq(fftwf_alloc_complex(bins));
    if (!sig || !freq) throw std::bad_alloc();
    const Plan forward(
        fftwf_plan_dft_r2c_1d(static_cast<int>(n), sig.get(), freq.get(), FFTW_ESTIMATE));
    if (!forward) throw std::bad_alloc();
    std::copy(frame.begin(), frame.end(), sig.get());
    fftwf_execute(forward.get());
    // The powers are unscaled: a frame of eight ones gives 64 in bin 0.
    std::vector<float> power(bins);
    for (std::size_t k = 0; k < bins; ++k)
        power[k] = freq[k][0] * freq[k][0] + freq[k][1] * freq[k][1];
    return power;
}

}  // namespace zunt::body
