#include "theory/audio_key.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace zunt::daw {
namespace {

constexpr std::size_t kFrame = 4096;
constexpr std::size_t kHop = 2048;

std::size_t frame_stride(std::size_t n) {
    const std::size_t nominal = (n - kFrame) / kHop + 1;
    return std::max<std::size_t>((nominal + 299) / 300, 1);
}

bool is_peak(const std::vector<float>& mag, std::size_t i) {
    return mag[i] > mag[i - 1] && mag[i] >= mag[i + 1];
}

}  // namespace

std::vector<float> radix2_twiddles(std::size_t n) {
    // Per block length, the twiddles in the recurrence's order: the same numbers each block of
    // that length would make, held so the butterflies of a stage do not wait on each other.
    std::vector<float> t;
    t.reserve(2 * n);
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const float theta = -6.2831855f / static_cast<float>(len);
        const float step_re = std::cos(theta), step_im = std::sin(theta);
        float w_re = 1, w_im = 0;
        for (std::size_t j = 0; j < len / 2; ++j) {
            t.push_back(w_re);
            t.push_back(w_im);
            const float next_re = w_re * step_re - w_im * step_im;
            w_im = w_re * step_im + w_im * step_re;
            w_re = next_re;
        }
    }
    return t;
}

void radix2_fft(std::span<std::complex<float>> a, std::span<const float> twiddles) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Products written out: std::complex's operator* checks for infinities on every call.
    auto* z = reinterpret_cast<float*>(a.data());
    const float* tw = twiddles.data();
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::size_t half = len / 2;
        for (std::size_t i = 0; i < n; i += len) {
            float* u = z + 2 * i;
            float* v = z + 2 * (i + half);
            for (std::size_t j = 0; j < half; ++j) {
                const float w_re = tw[2 * j], w_im = tw[2 * j + 1];
                const float v_re = v[2 * j] * w_re - v[2 * j + 1] * w_im;
                const float v_im = v[2 * j] * w_im + v[2 * j + 1] * w_re;
                v[2 * j] = u[2 * j] - v_re;
                v[2 * j + 1] = u[2 * j + 1] - v_im;
                u[2 * j] += v_re;
                u[2 * j + 1] += v_im;
            }
        }
        tw += 2 * half;
    }
}

void radix2_fft(std::span<std::complex<float>> a) {
    const std::vector<float> twiddles = radix2_twiddles(a.size());
    radix2_fft(a, twiddles);
}

std::size_t detect_key_frame_count(std::size_t n) {
    if (n < kFrame) return 0;
    const std::size_t hop = kHop * frame_stride(n);
    return (n - kFrame) / hop + 1;
}

ChromaSummary detect_key(std::span<const float> samples, float sample_rate) {
    ChromaSummary out;
    if (samples.size() < 8192 || !(sample_rate >= 8000.0f)) return out;
    const float kf = std::round(sample_rate / 11025.0f);
    std::size_t k = kf >= 1.8e19f ? ~std::size_t{0} : static_cast<std::size_t>(kf > 0 ? kf : 0);
    if (k == 0) k = 1;
    const double r = static_cast<double>(sample_rate) / static_cast<double>(k);
    const std::size_t group = 2 * k;
    const std::size_t n = samples.size() / group;
    if (n < kFrame) return out;
    // The decimated signal is made twice, the same way: once whole for the level and peak, then
    // frame by frame; the frames cover about 300 × 4,096 values however long the audio is.
    auto decimated = [&](std::size_t g) {
        float sum = 0;
        for (std::size_t i = 0; i < group; ++i) sum += samples[g * group + i];
        return sum / static_cast<float>(group);
    };
    float sq = 0, peak = 0;
    for (std::size_t g = 0; g < n; ++g) {
        const float v = decimated(g);
        sq += v * v;
        if (std::fabs(v) > peak) peak = std::fabs(v);
    }
    out.rms = std::sqrt(static_cast<double>(sq / static_cast<float>(n)));
    const float loud = 0.15f * peak;

    std::vector<float> window(kFrame);
    for (std::size_t i = 0; i < kFrame; ++i)
        window[i] = 0.5f - 0.5f * std::cos(static_cast<float>(i) * 6.2831855f * 0x1p-12f);
    const auto lo =
        std::max<std::size_t>(static_cast<std::size_t>(std::ceil(60.0 * kFrame / r)), 1);
    const auto hi =
        std::min<std::size_t>(static_cast<std::size_t>(std::floor(2500.0 * kFrame / r)), 2046);
    const std::size_t hop = kHop * frame_stride(n);

    std::vector<std::complex<float>> spectrum(kFrame);
    const std::vector<float> twiddles = radix2_twiddles(kFrame);
    std::vector<float> mag(kFrame / 2);
    std::vector<double> freqs, accepted;
    double ssin = 0, scos = 0, counts = 0;
    std::size_t counted = 0;
    for (std::size_t start = 0; start + kFrame <= n; start += hop) {
        float frame_peak = 0;
        for (std::size_t i = 0; i < kFrame; ++i) {
            const float v = decimated(start + i);
            if (std::fabs(v) > frame_peak) frame_peak = std::fabs(v);
            spectrum[i] = {v * window[i], 0.0f};
        }
        radix2_fft(spectrum, twiddles);
        for (std::size_t i = 0; i < mag.size(); ++i) {
            const float re = spectrum[i].real(), im = spectrum[i].imag();
            mag[i] = std::sqrt(re * re + im * im);
        }
        float m = 0;
        for (std::size_t i = lo; i <= hi; ++i)
            if (mag[i] > m) m = mag[i];
        if (m <= 0.0001f) continue;

        if (frame_peak > loud) {
            freqs.clear();
            accepted.clear();
            for (std::size_t i = lo; i <= hi; ++i)
                if (mag[i] > 0.2f * m && is_peak(mag, i))
                    freqs.push_back(static_cast<double>(i) * r / kFrame);
            for (double f : freqs) {
                bool harmonic = false;
                for (double a : accepted) {
                    const double q = f / a;
                    const double whole = std::round(q);
                    if (q > 1.5 && q < 9 && std::fabs(q - whole) < 0.04 * whole) harmonic = true;
                }
                if (!harmonic) accepted.push_back(f);
            }
            counts += static_cast<double>(std::max<std::size_t>(accepted.size(), 1));
            ++counted;
        }
        const float floor_mag = 0.04f * m;
        for (std::size_t i = lo; i <= hi; ++i) {
            if (!(mag[i] >= floor_mag) || !is_peak(mag, i)) continue;
            const float l1 = std::log(std::max(mag[i - 1], 1e-9f));
            const float l2 = std::log(std::max(mag[i], 1e-9f));
            const float l3 = std::log(std::max(mag[i + 1], 1e-9f));
            const double delta =
                std::clamp(0.5 * (l1 - l3) / std::min(static_cast<double>(l1 - 2 * l2 + l3), -1e-9),
                           -0.5, 0.5);
            const double f = (static_cast<double>(i) + delta) * r / kFrame;
            const double midi = 12 * std::log2(f / 440) + 69;
            const double note = std::round(midi);
            double weight = std::pow(static_cast<double>(mag[i] / m), 0.7);
            if (midi < 52) weight *= 1.6;
            const auto pc =
                static_cast<std::size_t>(((static_cast<long long>(note) % 12) + 12) % 12);
            out.chroma[pc] += weight;
            ssin += weight * std::sin(2 * std::numbers::pi * (midi - note));
            scos += weight * std::cos(2 * std::numbers::pi * (midi - note));
        }
    }
    if (counted > 0) out.polyphony = counts / static_cast<double>(counted);
    double sum = 0;
    for (double c : out.chroma) sum += c;
    if (sum > 0) {
        for (double& c : out.chroma) c /= sum;
        out.tuning_cents =
            std::clamp(std::atan2(ssin, scos) / (2 * std::numbers::pi) * 100, -50.0, 50.0);
    } else {
        out.chroma.fill(0);
    }
    return out;
}

}  // namespace zunt::daw
