// The body's analyser: the window, the plan cache and the windowed transform of one frame.
#include "zunt/body/fft.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <new>

namespace zunt::body {

struct StftAnalyser::Buffers {
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    explicit Buffers(std::size_t n)
        : in(fftwf_alloc_real(n)), out(fftwf_alloc_complex(n / 2 + 1)) {
        if (!in || !out) {
            fftwf_free(in);
            fftwf_free(out);
            throw std::bad_alloc();
        }
    }
    ~Buffers() {
        fftwf_free(in);
        fftwf_free(out);
    }
    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;
};

namespace {

// The plan of a size, made on first use and kept. FFTW's planner is made thread-safe first, since
// other parts of the program plan on their own threads; the lock keeps two analysers of one size
// from planning it twice.
fftwf_plan plan_of_size(std::size_t n) {
    static std::once_flag once;
    std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
    static std::mutex lock;
    // Never destroyed: the plans live as long as the process, reachable to the end.
    static auto* const plans = new std::map<std::size_t, fftwf_plan>;
    const std::lock_guard hold(lock);
    if (auto it = plans->find(n); it != plans->end()) return it->second;
    // Buffers from fftwf_alloc have the alignment every analyser's buffers have, which new-array
    // execution requires.
    StftAnalyser::Buffers scratch(n);
    const fftwf_plan plan =
        fftwf_plan_dft_r2c_1d(static_cast<int>(n), scratch.in, scratch.out, FFTW_ESTIMATE);
    if (!plan) throw std::bad_alloc();
    plans->emplace(n, plan);
    return plan;
}

}  // namespace

StftAnalyser::StftAnalyser(std::size_t n)
    : n_(n), window_(n), plan_(plan_of_size(n)), buffers_(std::make_unique<Buffers>(n)) {
    for (std::size_t i = 0; i < n; ++i)
        window_[i] = 0.5f - 0.5f * std::cos(6.2831855f * static_cast<float>(i) /
                                            static_cast<float>(n));
}

StftAnalyser::~StftAnalyser() = default;
StftAnalyser::StftAnalyser(StftAnalyser&&) noexcept = default;
StftAnalyser& StftAnalyser::operator=(StftAnalyser&&) noexcept = default;

std::span<const std::complex<float>> StftAnalyser::forward(std::span<const float> samples,
                                                           std::size_t at) {
    float* in = buffers_->in;
    const std::size_t have = at < samples.size() ? std::min(n_, samples.size() - at) : 0;
    for (std::size_t i = 0; i < have; ++i) in[i] = samples[at + i] * window_[i];
    std::fill(in + have, in + n_, 0.0f);
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(plan_), in, buffers_->out);
    // fftwf_complex is float[2], laid out as std::complex<float>.
    return {reinterpret_cast<const std::complex<float>*>(buffers_->out), n_ / 2 + 1};
}

StftAnalyser stft_new(std::uint64_t requested) {
    std::size_t n = 8;
    while (n < requested && n < kStftMaxSize) n *= 2;
    return StftAnalyser(n);
}

}  // namespace zunt::body
