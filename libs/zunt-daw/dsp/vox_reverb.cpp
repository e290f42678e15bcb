/*
 * Adds a reverb to interleaved stereo, frame by frame, from rings that are all sized in the
 * constructor. set_param stores working values, update derives line gains and cut filters from
 * them, and process fixes delays and rates once per block before its frame loop. In a frame, the
 * pre-delayed input feeds both the early taps and the eight lines; all lines are read before any
 * is written, because the matrix mixes every output into every input.
 */
#include <algorithm>
#include <cmath>

#include "prism_call.hpp"
#include "vox_fx.hpp"
#include "zunt/daw/fx_params.hpp"

namespace zunt::daw::dsp {
namespace {

// Tap times at size 1 with their falling weights. Even entries go to the left wet signal and odd
// ones to the right.
constexpr std::array<float, 6> kEarlyMs = {7.3f, 11.9f, 17.1f, 23.7f, 31.3f, 41.9f};
constexpr std::array<float, 6> kEarlyWeight = {0.6f, 0.5f, 0.42f, 0.36f, 0.28f, 0.2f};

// trunc(x) + extra for a non-negative length worked out in double (in f32, 0.12 × 44100 and
// 0.26 × 44100 fall just under their whole values).
std::size_t vox_samples(double x, std::size_t extra) {
    return (x > 0.0 ? static_cast<std::size_t>(x) : 0) + extra;
}

float finite_or_zero(float y) {
    return std::isfinite(y) ? y : 0.0f;
}

}  // namespace

// The rings outlast the longest settings: 0.26 s against a pre-delay of at most 0.2 s, and 0.12 s
// against a last tap of 41.9 ms × 1.6, about 67 ms. pre_r_ takes its length from pre_l_, which is
// declared before it.
VoxReverbEffect::VoxReverbEffect(float rate)
    : pre_l_(vox_samples(0.26 * rate, 8), 0.0f),
      pre_r_(pre_l_.size(), 0.0f),
      early_(vox_samples(0.12 * rate, 8), 0.0f),
      predelay_(static_cast<std::uint32_t>(vox_samples(0.02 * rate, 0))),
      rate_(rate),
      duck_follower_(0.005, 0.18, rate) {
    const double scale = double{rate} / 44100.0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        lines_[i].buffer.assign(vox_samples(1.7 * kVoxLineBase[i] * scale, 64), 0.0f);
        phases_[i] = 0.37f * static_cast<float>(i);
        // Each line gets its own rate, from 0.11 to 0.411 Hz, so the modulators do not move
        // together.
        lfo_hz_[i] = 0.11f + 0.043f * static_cast<float>(i);
    }
    update();
}

void VoxReverbEffect::set_param(std::string_view name, float value) {
    const float v = std::clamp(value, 0.0f, 1.0f);
    // Decay is exponential from 0.2 to 8 s, about 1.26 s at 0.5. The cuts are too: 20 to 1000 Hz
    // and 2000 to 20000 Hz. Size runs from 0.6 to 1.6, and the buffer lengths chosen in the
    // constructor depend on that upper end.
    if (name == "mix")
        mix_ = v;
    else if (name == "decay")
        decay_ = static_cast<float>(0.2 * std::pow(40.0, double{v}));
    else if (name == "predelay")
        predelay_ = static_cast<std::uint32_t>(vox_samples(0.2 * double{v} * rate_, 0));
    else if (name == "size")
        size_ = v + 0.6f;
    else if (name == "damp")
        damp_ = 0.9f * v;
    else if (name == "lowcut")
        low_cut_hz_ = 20.0 * std::pow(50.0, double{v});
    else if (name == "highcut")
        high_cut_hz_ = 2000.0 * std::pow(10.0, double{v});
    else if (name == "duck")
        duck_ = v;
    else if (name == "width")
        width_ = v;
    else if (name == "early")
        early_amount_ = v;
    else if (name == "mod")
        mod_ = v;
    else
        return;
    needs_update_ = true;
}

void VoxReverbEffect::update() {
    const double rate = rate_, scale = rate / 44100.0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const double exponent =
            -3.0 * kVoxLineBase[i] * scale * double{size_} / (rate * std::max(double{decay_}, 0.1));
        gains_[i] = static_cast<float>(std::min(std::pow(10.0, exponent), 0.9995));
    }
    vocal_highpass(low_cut_l_, low_cut_hz_, rate);
    vocal_highpass(low_cut_r_, low_cut_hz_, rate);
    vocal_lowpass(high_cut_l_, high_cut_hz_, rate);
    vocal_lowpass(high_cut_r_, high_cut_hz_, rate);
    needs_update_ = false;
}

void VoxReverbEffect::process(std::span<float> stereo) {
    if (needs_update_) update();
    const std::size_t frames = stereo.size() / 2;
    const std::size_t p_len = pre_l_.size(), e_len = early_.size();
    const float scale = rate_ / 44100.0f;
    const float damp = std::clamp(damp_, 0.0f, 0.93f);
    // Smoothing per frame, scaled so that ducking takes a similar time at different rates: 0.002
    // at 44100 Hz, 0.001 from 88200 Hz up.
    const float duck_rate = 0.002f * std::clamp(44100.0f / rate_, 0.5f, 2.0f);
    std::array<std::size_t, 6> early_delay{};
    for (std::size_t k = 0; k < 6; ++k) {
        const float d = size_ * kEarlyMs[k] / 1000.0f * rate_;
        early_delay[k] = std::min(d > 0 ? static_cast<std::size_t>(d) : 0, e_len - 1);
    }
    const std::size_t pre = std::min<std::size_t>(predelay_, p_len - 1);
    std::array<float, 8> base_offset{}, longest{}, step{};
    for (std::size_t i = 0; i < 8; ++i) {
        // The same length that update uses for the gains; changing one without the other would
        // shift the decay time.
        base_offset[i] = static_cast<float>(kVoxLineBase[i]) * scale * size_;
        longest[i] = static_cast<float>(lines_[i].buffer.size() - 4);
        step[i] = lfo_hz_[i] / rate_;
    }
    const float swing = mod_ * 5.0f * scale;
    for (std::size_t f = 0; f < frames; ++f) {
        const float left = stereo[2 * f], right = stereo[2 * f + 1];
        // Pre-delay.
        const float in_l = vocal_finite(left), in_r = vocal_finite(right);
        // Written before the read, so a pre-delay of 0 returns the present sample.
        pre_l_[pre_write_] = in_l;
        pre_r_[pre_write_] = in_r;
        const std::size_t read = vocal_wrap(pre_write_ + p_len - pre, p_len);
        const float a = pre_l_[read], b = pre_r_[read];
        pre_write_ = pre_write_ + 1 == p_len ? 0 : pre_write_ + 1;
        // Early reflections.
        early_[early_write_] = (a + b) / 2;
        std::array<float, 6> e{};
        for (std::size_t k = 0; k < 6; ++k)
            e[k] =
                kEarlyWeight[k] * early_[vocal_wrap(early_write_ + e_len - early_delay[k], e_len)];
        early_write_ = early_write_ + 1 == e_len ? 0 : early_write_ + 1;
        // Network read: the modulated offsets of the eight lines side by side (a phase below 2
        // loses its integer part by one compare), their reads one by one, then the dampers.
        std::array<float, 8> offset{}, got{}, y{};
        for (std::size_t i = 0; i < 8; ++i) {
            const float p = phases_[i] + step[i];
            phases_[i] = p >= 1.0f ? p - 1.0f : p;
            offset[i] = std::min(
                longest[i],
                std::max(8.0f, base_offset[i] + prism_cycle_sine_steps(phases_[i]) * swing));
        }
        for (std::size_t i = 0; i < 8; ++i) {
            Line& line = lines_[i];
            const std::size_t len = line.buffer.size();
            // offset = k + φ: the sample written offset frames ago lies between the ones written
            // k + 1 and k frames ago (k alone when φ is 0); offset is 8 .. len - 4, so one wrap
            // brings the position into the line.
            const auto k = static_cast<std::size_t>(offset[i]);
            // For an offset of 1031.25, phi is 0.25 and back is 1032, so the sample 1032 frames
            // old weighs 0.25 and the one 1031 frames old weighs 0.75.
            const float phi = offset[i] - static_cast<float>(k);
            const std::size_t back = phi > 0.0f ? k + 1 : k;
            const std::size_t i0 = vocal_wrap(line.write + len - back, len);
            const std::size_t i1 = i0 + 1 == len ? 0 : i0 + 1;
            const float frac = phi > 0.0f ? 1.0f - phi : 0.0f;
            got[i] = (1.0f - frac) * line.buffer[i0] + frac * line.buffer[i1];
        }
        for (std::size_t i = 0; i < 8; ++i) {
            // A one-pole low-pass with unit gain at DC: highs fade faster than lows, whose decay
            // stays set by gains_.
            damp_states_[i] = damp_states_[i] * damp + got[i] * (1.0f - damp);
            y[i] = damp_states_[i] * gains_[i];
        }
        // Feedback through the normalised Walsh–Hadamard matrix, fed with the pre-delayed input.
        std::array<float, 8> v = y;
        // Three in-place passes of sums and differences, at distances 1, 2 and 4, do the work of
        // the full 8 × 8 matrix. Each pass doubles the energy, which the factor 0.35355338, 1/√8,
        // undoes below.
        for (std::size_t h = 1; h < 8; h <<= 1)
            for (std::size_t i = 0; i < 8; i += 2 * h)
                for (std::size_t j = i; j < i + h; ++j) {
                    const float p = v[j], q = v[j + h];
                    v[j] = p + q;
                    v[j + h] = p - q;
                }
        for (std::size_t i = 0; i < 8; ++i) {
            // Even lines take the left input and odd ones the right, with signs in the pattern + +
            // - - that the wet sums use again.
            const float in = (i % 2 == 0 ? a : b) * ((i / 2) % 2 == 0 ? 0.25f : -0.25f);
            float w = 0.35355338f * v[i] + in;
            // A non-finite value would circulate for good, so it is dropped before it enters a
            // line.
            w = std::isfinite(w) ? std::clamp(w, -8.0f, 8.0f) : 0.0f;
            Line& line = lines_[i];
            line.buffer[line.write] = w;
            line.write = line.write + 1 == line.buffer.size() ? 0 : line.write + 1;
        }
        // The wet pair, cut, ducked and widened.
        float wf = early_amount_ * (e[0] + e[2] + e[4]) + 0.45f * (y[0] - y[2] + y[4] - y[6]);
        float wg = early_amount_ * (e[1] + e[3] + e[5]) + 0.45f * (y[1] - y[3] + y[5] - y[7]);
        wf = high_cut_l_.run(low_cut_l_.run(wf));
        wg = high_cut_r_.run(low_cut_r_.run(wg));
        duck_follower_.follow((std::fabs(in_l) + std::fabs(in_r)) / 2);
        // The target falls with the undelayed input level. With duck_ at 0.35 it reaches its
        // lowest value, 0.678, once the follower passes 1/7.
        duck_gain_ +=
            ((1.0f - 0.92f * duck_ * std::min(7.0f * duck_follower_.value, 1.0f)) - duck_gain_) *
            duck_rate;
        // Width 0.5 gives back wf and wg unchanged, 0 gives mono, and 1 doubles the difference
        // between the sides.
        const float mid = (wf + wg) / 2, side = width_ * (wf - wg);
        const float level = 1.4f * mix_ * duck_gain_;
        stereo[2 * f] = finite_or_zero(left + level * (mid + side));
        stereo[2 * f + 1] = finite_or_zero(right + level * (mid - side));
    }
}

FxMaker vox_reverb_maker() {
    return FxMaker{"Vox Reverb", fx_param_specs("Vox Reverb"),
                   [](float rate) -> std::unique_ptr<Effect> {
                       return std::make_unique<VoxReverbEffect>(rate);
                   }};
}

}  // namespace zunt::daw::dsp
