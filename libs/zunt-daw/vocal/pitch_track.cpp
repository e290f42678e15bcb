// Pitch tracking and sung notes: see pitch_track.hpp.
#include "vocal/pitch_track.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "zunt/common/simd.hpp"

namespace zunt::daw {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

using Lag8 = simd::VecF<8>;
constexpr std::size_t kLagBlock = 8;

// The difference function of one frame, filled eight lags at a time as the lag choice needs them.
// `x` points at the window's first sample inside a buffer padded with zeros far enough past the
// window and the largest lag (plus one block) that every read is inside it.
struct FrameLags {
    const float* x = nullptr;
    std::size_t window = 0;
    std::size_t most = 0;      // Lmax
    std::size_t computed = 0;  // d′ is known for lags 1 .. computed
    float running = 0;         // S(computed)
    float* diff = nullptr;     // d(τ) at τ, room for most + kLagBlock
    float* norm = nullptr;     // d′(τ) at τ, room for most + kLagBlock

    // d′(τ) for τ ≤ most.
    float at(std::size_t tau) {
        while (computed < tau) fill_block();
        return norm[tau];
    }

    void fill_block() {
        const std::size_t first = computed + 1;
        Lag8 acc = {};
        for (std::size_t k = 0; k < window; ++k) {
            Lag8 later;
            std::memcpy(&later, x + k + first, sizeof later);
            const Lag8 d = simd::splat<Lag8>(x[k]) - later;
            acc += d * d;
        }
        const std::size_t last = std::min(first + kLagBlock - 1, most);
        for (std::size_t tau = first; tau <= last; ++tau) {
            const float d = acc[static_cast<int>(tau - first)];
            diff[tau] = d;
            running += d;
            norm[tau] = running > 0 ? d * static_cast<float>(tau) / running : 1.0f;
        }
        computed = last;
    }
};

#pragma GCC diagnostic pop

// The lag of a frame, refined, as a frequency; 0 for an unvoiced frame.
float frame_pitch(FrameLags& lags, std::size_t least, double analysis_rate) {
    const std::size_t most = lags.most;
    if (most <= least) return 0;
    std::size_t tau = 0;
    for (std::size_t t = least; t < most; ++t)
        if (lags.at(t) < 0.16f) {
            tau = t;
            break;
        }
    if (tau != 0) {
        while (tau + 1 < most && lags.at(tau + 1) < lags.at(tau)) ++tau;
    } else {
        float best = 1.0f;
        for (std::size_t t = least; t < most; ++t)
            if (lags.at(t) < best) {
                best = lags.at(t);
                tau = t;
            }
        if (tau == 0 || !(best < 0.28f)) return 0;
    }
    const float a = lags.at(tau - 1), b = lags.at(tau), c = lags.at(tau + 1);
    const float den = a - 2 * b + c;
    const float delta = std::fabs(den) > 1e-9f ? (a - c) * 0.5f / den : 0.0f;
    const double hz = analysis_rate / (static_cast<double>(tau) + static_cast<double>(delta));
    // A parabola through a shallow corner can point anywhere; such a frame counts as unvoiced.
    return std::isfinite(hz) && hz > 0 ? static_cast<float>(hz) : 0.0f;
}

// The element at index count / 2 of the ascending values.
template <class T>
T upper_median(std::span<T> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// A size from a non-negative double, truncated.
std::size_t size_of(double x) {
    return x > 0 ? static_cast<std::size_t>(x) : 0;
}

}  // namespace

double hz_to_midi(double hz) {
    return hz > 0 ? 69.0 + 12.0 * std::log2(hz / 440.0) : std::nan("");
}

PitchTrack track_pitch(std::span<const float> mono, float rate) {
    const double r = rate;
    if (!std::isfinite(r) || r <= 0) return {{0.0f}, 0.005};
    // Decimation by block means.
    const double factor = std::max(1.0, std::round(r / 12000.0));
    const std::size_t len = mono.size();
    const std::size_t block = factor >= static_cast<double>(std::max<std::size_t>(len, 1))
                                  ? std::max<std::size_t>(len, 1)
                                  : size_of(factor);
    const std::size_t n = (len + block - 1) / block;
    const double g = r / factor;
    const std::size_t hop = std::max<std::size_t>(1, size_of(std::floor(0.005 * g)));
    const std::size_t window = size_of(std::floor(0.036 * g));
    const std::size_t most = std::min(window, size_of(std::floor(g / 70.0)));
    const std::size_t least = size_of(std::floor(std::max(g / 800.0, 2.0)));
    const std::size_t half = window / 2;

    // The analysis signal at offset `half` in a zero-padded buffer, so a window centred on any
    // frame and shifted by any lag reads inside it.
    std::vector<float> padded(half + n + window + most + 2 * kLagBlock, 0.0f);
    float* x = padded.data() + half;
    float energy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t from = i * block, to = std::min(from + block, len);
        float sum = 0;
        for (std::size_t k = from; k < to; ++k) sum += mono[k];
        x[i] = sum / static_cast<float>(to - from);
        energy += x[i] * x[i];
    }
    const float gate = 0.06f * std::sqrt(energy / static_cast<float>(std::max<std::size_t>(n, 1)));

    const std::size_t count = n / hop + 1;
    std::vector<float> raw(count, 0.0f);
    std::vector<float> diff(most + 2 * kLagBlock), norm(most + 2 * kLagBlock);
    for (std::size_t j = 0; j < count; ++j) {
        // The window starts `half` samples before the centre j × hop: at padded index j × hop.
        const float* w = padded.data() + j * hop;
        float e = 0;
        for (std::size_t k = 0; k + half < window; ++k) e += w[2 * k] * w[2 * k];
        const float level = std::sqrt(e / static_cast<float>(std::max<std::size_t>(half, 1)));
        if (!(level >= gate) || !(level >= 0.0001f)) continue;
        FrameLags lags{w, window, most, 0, 0, diff.data(), norm.data()};
        norm[0] = 1;
        raw[j] = frame_pitch(lags, least, g);
    }

    return {pitch_frames_cleaned(raw), static_cast<double>(hop) / g};
}

std::vector<float> pitch_frames_cleaned(std::span<const float> raw) {
    const std::size_t count = raw.size();
    std::vector<float> smooth(raw.begin(), raw.end());
    for (std::size_t k = 2; k + 3 <= count; ++k) {
        if (!(raw[k] > 0)) continue;
        float near[5];
        std::size_t m = 0;
        for (std::size_t i = k - 2; i <= k + 2; ++i)
            if (raw[i] > 0) near[m++] = raw[i];
        smooth[k] = upper_median(std::span<float>(near, m));
    }
    std::vector<float> out = smooth;
    for (std::size_t l = 1; l + 1 < count; ++l)
        if (smooth[l] > 0 && smooth[l - 1] == 0 && smooth[l + 1] == 0) out[l] = 0;
    return out;
}

std::vector<VocalNote> vocal_notes_from_pitch(const PitchTrack& track) {
    const std::size_t n = track.frames.size();
    const double period = track.frame_period;
    std::vector<double> p(n);
    for (std::size_t i = 0; i < n; ++i) p[i] = hz_to_midi(track.frames[i]);
    const auto voiced = [&](std::size_t i) { return !std::isnan(p[i]); };
    const std::size_t gap =
        std::max<std::size_t>(2, period > 0 ? size_of(std::floor(0.06 / period)) : 2);

    std::vector<VocalNote> notes;
    std::vector<double> values, recent;
    std::size_t i = 0;
    while (i < n) {
        if (!voiced(i)) {
            ++i;
            continue;
        }
        const std::size_t first = i;
        std::size_t last = first;
        values.assign(1, p[first]);
        std::size_t l = first + 1;
        for (; l < n; ++l) {
            if (!voiced(l)) {
                if (l - last > gap) break;
                continue;
            }
            const std::size_t from = values.size() > 8 ? values.size() - 8 : 0;
            recent.assign(values.begin() + static_cast<std::ptrdiff_t>(from), values.end());
            const double h = upper_median(std::span<double>(recent));
            if (std::fabs(p[l] - h) <= 0.7) {
                values.push_back(p[l]);
                last = l;
                continue;
            }
            std::size_t off = 0;
            for (std::size_t k = l; k <= std::min(l + 3, n - 1); ++k)
                if (voiced(k) && std::fabs(p[k] - h) > 0.7) ++off;
            if (off >= 3) break;
        }
        if (static_cast<double>(last + 1 - first) * period >= 0.07 && values.size() >= 4) {
            VocalNote note;
            note.start = static_cast<double>(first) * period;
            note.end = static_cast<double>(last + 1) * period;
            note.pitch = upper_median(std::span<double>(values));
            notes.push_back(note);
        }
        i = l;
    }

    // Touching notes on one key become one.
    std::vector<VocalNote> merged;
    for (const VocalNote& note : notes) {
        if (!merged.empty() && note.start - merged.back().end < 0.05 &&
            std::round(note.pitch) == std::round(merged.back().pitch)) {
            merged.back().end = note.end;
            continue;
        }
        merged.push_back(note);
    }
    return merged;
}

}  // namespace zunt::daw
