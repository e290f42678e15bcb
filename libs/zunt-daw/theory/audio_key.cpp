#include "theory/audio_key.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace zunt::daw {
namespace {

constexpr std::size_t kFrame = 4096;
constexpr std::size_t kKeyHop = 2048;

std::size_t frame_stride(std::size_t n) {
    const std::size_t nominal = (n - kFrame) / kKeyHop + 1;
    return std::max<std::size_t>((nominal + 299) / 300, 1);
}

bool is_peak(const std::vector<float>& mag, std::size_t i) {
    return mag[i] > mag[i - 1] && mag[i] >= mag[i + 1];
}

// One mono value per group of values: their 32-bit sum in order from 0, divided by the group
// size. The common group of 8 (44.1 and 48 kHz) has its own loop, unrolled and vectorised
// across groups.
template <std::size_t kGroup>
void decimate_fixed(const float* in, std::size_t count, float* out) {
    for (std::size_t g = 0; g < count; ++g) {
        float sum = 0;
        for (std::size_t i = 0; i < kGroup; ++i) sum += in[g * kGroup + i];
        out[g] = sum / static_cast<float>(kGroup);
    }
}

void decimate(const float* in, std::size_t group, std::size_t count, float* out) {
    if (group == 8) return decimate_fixed<8>(in, count, out);
    for (std::size_t g = 0; g < count; ++g) {
        float sum = 0;
        for (std::size_t i = 0; i < group; ++i) sum += in[g * group + i];
        out[g] = sum / static_cast<float>(group);
    }
}

}  // namespace

std::vector<float> radix2_twiddles(std::size_t n) {
    std::vector<float> t(n >= 2 ? 2 * (n - 1) : 0);
    float* out = t.data();
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::size_t half = len / 2;
        const float theta = -6.2831855f / static_cast<float>(len);
        const float step_re = std::cos(theta), step_im = std::sin(theta);
        float w_re = 1, w_im = 0;
        for (std::size_t j = 0; j < half; ++j) {
            out[j] = w_re;
            out[half + j] = w_im;
            const float next_re = w_re * step_re - w_im * step_im;
            w_im = w_re * step_im + w_im * step_re;
            w_re = next_re;
        }
        out += len;
    }
    return t;
}

std::vector<std::uint32_t> radix2_bit_reversal(std::size_t n) {
    std::vector<std::uint32_t> rev(n);
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        rev[i] = static_cast<std::uint32_t>(j);
    }
    return rev;
}

// One butterfly: v times the twiddle w, then u + that and u - that, as the transform defines it.
[[gnu::always_inline]] inline void butterfly(float& u_re, float& u_im, float& v_re, float& v_im,
                                             float w_re, float w_im) {
    const float x_re = v_re * w_re - v_im * w_im;
    const float x_im = v_re * w_im + v_im * w_re;
    v_re = u_re - x_re;
    v_im = u_im - x_im;
    u_re = u_re + x_re;
    u_im = u_im + x_im;
}

// The stages of short blocks (lengths 2, 4, 8), whole blocks per step so the compiler vectorises
// across blocks; `tw` is the stage's twiddles.
template <std::size_t kHalf>
[[gnu::always_inline]] inline void short_stage(float* __restrict re, float* __restrict im,
                                               const float* __restrict tw, std::size_t n) {
    float w_re[kHalf], w_im[kHalf];
    for (std::size_t j = 0; j < kHalf; ++j) w_re[j] = tw[j], w_im[j] = tw[kHalf + j];
    for (std::size_t i = 0; i < n; i += 2 * kHalf)
        for (std::size_t j = 0; j < kHalf; ++j)
            butterfly(re[i + j], im[i + j], re[i + kHalf + j], im[i + kHalf + j], w_re[j], w_im[j]);
}

// Built twice, for AVX2 and the baseline, chosen at load time; pointers cross the call, never
// vectors. Each lane of a vector butterfly does one butterfly's scalar operations in order.
[[gnu::target_clones("avx2", "default")]] void radix2_stages(float* __restrict re,
                                                             float* __restrict im,
                                                             const float* __restrict tw,
                                                             std::size_t n) {
    std::size_t len = 2;
    if (n >= 16) {
        short_stage<1>(re, im, tw, n);
        short_stage<2>(re, im, tw + 2, n);
        short_stage<4>(re, im, tw + 6, n);
        tw += 14;
        len = 16;
    }
    for (; len <= n; len <<= 1) {
        const std::size_t half = len / 2;
        const float* w_re = tw;
        const float* w_im = tw + half;
        for (std::size_t i = 0; i < n; i += len) {
            float* __restrict u_re = re + i;
            float* __restrict u_im = im + i;
            float* __restrict v_re = re + i + half;
            float* __restrict v_im = im + i + half;
            for (std::size_t j = 0; j < half; ++j)
                butterfly(u_re[j], u_im[j], v_re[j], v_im[j], w_re[j], w_im[j]);
        }
        tw += len;
    }
}

void radix2_butterflies(std::span<float> re, std::span<float> im, std::span<const float> twiddles) {
    radix2_stages(re.data(), im.data(), twiddles.data(), re.size());
}

void radix2_fft(std::span<std::complex<float>> a) {
    const std::size_t n = a.size();
    const std::vector<std::uint32_t> rev = radix2_bit_reversal(n);
    std::vector<float> re(n), im(n);
    for (std::size_t i = 0; i < n; ++i) {
        re[rev[i]] = a[i].real();
        im[rev[i]] = a[i].imag();
    }
    radix2_butterflies(re, im, radix2_twiddles(n));
    for (std::size_t i = 0; i < n; ++i) a[i] = {re[i], im[i]};
}

std::size_t detect_key_frame_count(std::size_t n) {
    if (n < kFrame) return 0;
    const std::size_t hop = kKeyHop * frame_stride(n);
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
    std::vector<float> window(kFrame);
    for (std::size_t i = 0; i < kFrame; ++i)
        window[i] = 0.5f - 0.5f * std::cos(static_cast<float>(i) * 6.2831855f * 0x1p-12f);
    const auto lo =
        std::max<std::size_t>(static_cast<std::size_t>(std::ceil(60.0 * kFrame / r)), 1);
    const auto hi =
        std::min<std::size_t>(static_cast<std::size_t>(std::floor(2500.0 * kFrame / r)), 2046);
    const std::size_t hop = kKeyHop * frame_stride(n);

    // One pass over the audio, decimated a block at a time: the level and peak take every value
    // in order, and each frame is analysed as soon as its values are made, so the audio is read
    // once. Which frames are loud depends on the peak of the whole signal, so each analysed
    // frame's peak and polyphony count are kept and summed at the end.
    std::vector<float> frame(kFrame), between(kFrame);
    float sq = 0, peak = 0;
    const auto level = [&](const float* v, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            sq += v[i] * v[i];
            if (std::fabs(v[i]) > peak) peak = std::fabs(v[i]);
        }
    };
    std::size_t made = 0;  // decimated values made so far
    const auto level_up_to = [&](std::size_t end) {
        while (made < end) {
            const std::size_t count = std::min(kFrame, end - made);
            decimate(samples.data() + made * group, group, count, between.data());
            level(between.data(), count);
            made += count;
        }
    };

    // The spectrum's real and imaginary parts are held apart, the input written straight into
    // its bit-reversed places.
    std::vector<float> re(kFrame), im(kFrame);
    const std::vector<float> twiddles = radix2_twiddles(kFrame);
    const std::vector<std::uint32_t> reversed = radix2_bit_reversal(kFrame);
    std::vector<float> mag(kFrame / 2);
    std::vector<double> freqs, accepted;
    std::vector<std::pair<float, std::size_t>> frame_counts;  // (frame peak, polyphony count)
    double ssin = 0, scos = 0;
    for (std::size_t start = 0; start + kFrame <= n; start += hop) {
        level_up_to(start);
        // Frames overlap when the hop is below the frame: the shared values move to the front.
        const std::size_t kept = made - start;
        std::copy(frame.end() - static_cast<std::ptrdiff_t>(kept), frame.end(), frame.begin());
        decimate(samples.data() + made * group, group, kFrame - kept, frame.data() + kept);
        level(frame.data() + kept, kFrame - kept);
        made = start + kFrame;

        float frame_peak = 0;
        for (std::size_t i = 0; i < kFrame; ++i)
            if (std::fabs(frame[i]) > frame_peak) frame_peak = std::fabs(frame[i]);
        for (std::size_t i = 0; i < kFrame; ++i) {
            re[reversed[i]] = frame[i] * window[i];
            im[reversed[i]] = 0.0f;
        }
        radix2_butterflies(re, im, twiddles);
        for (std::size_t i = 0; i < mag.size(); ++i)
            mag[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
        float m = 0;
        for (std::size_t i = lo; i <= hi; ++i)
            if (mag[i] > m) m = mag[i];
        if (m <= 0.0001f) continue;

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
        frame_counts.emplace_back(frame_peak, std::max<std::size_t>(accepted.size(), 1));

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
    level_up_to(n);
    out.rms = std::sqrt(static_cast<double>(sq / static_cast<float>(n)));
    const float loud = 0.15f * peak;
    double counts = 0;
    std::size_t counted = 0;
    for (const auto& [frame_peak, count] : frame_counts)
        if (frame_peak > loud) {
            counts += static_cast<double>(count);
            ++counted;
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
