#include "basic_fx.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "lane_math.hpp"
#include "zunt/daw/fx_params.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

float db_to_gain(float db) { return std::pow(10.0f, db / 20.0f); }

// A sample count from a product in f32, truncated toward zero, never negative.
std::size_t truncated_samples(float x) { return x > 0.0f ? static_cast<std::size_t>(x) : 0; }

}  // namespace

EqEffect::EqEffect(float rate)
    : a_low_(1.0f - std::exp(-kTwoPi * 250.0f / rate)),
      a_high_(1.0f - std::exp(-kTwoPi * 3500.0f / rate)) {}

void EqEffect::set_param(std::string_view name, float value) {
    const float db = (value - 0.5f) * 24.0f;
    if (name == "low") low_db_ = db;
    else if (name == "mid") mid_db_ = db;
    else if (name == "high") high_db_ = db;
}

void EqEffect::process(std::span<float> stereo) {
    const float g_low = db_to_gain(low_db_), g_mid = db_to_gain(mid_db_),
                g_high = db_to_gain(high_db_);
    // The three bands sum back to the input only up to rounding; at unity they pass it exactly.
    const bool flat = g_low == 1.0f && g_mid == 1.0f && g_high == 1.0f;
    const std::size_t frames = stereo.size() / 2;
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t ch = 0; ch < 2; ++ch) {
            float& x = stereo[2 * f + ch];
            float& lp1 = lp_low_[ch];
            float& lp2 = lp_high_[ch];
            lp1 = lp1 + (x - lp1) * a_low_;
            lp2 = lp2 + (x - lp2) * a_high_;
            if (!flat) x = g_low * lp1 + g_mid * (lp2 - lp1) + g_high * (x - lp2);
        }
    }
}

void CompressorEffect::set_param(std::string_view name, float value) {
    CompressorSettings& s = settings_;
    if (name == "threshold") s.threshold_db = value * 60.0f - 60.0f;
    else if (name == "ratio") s.ratio = value * 19.0f + 1.0f;
    else if (name == "attack") s.attack_s = (value * 199.0f + 1.0f) / 1000.0f;
    else if (name == "release") s.release_s = (value * 990.0f + 10.0f) / 1000.0f;
    else if (name == "makeup") s.makeup_db = value * 24.0f - 12.0f;
}

namespace {

// The compressor's static curve for one block, from its settings.
struct CompressorCurve {
    float threshold_db;
    float slope;   // dB of gain taken per dB over the threshold
    float makeup;  // as a gain
    float quiet;   // floored envelopes below it are far under the threshold
    bool finite_slope;
};

// The gains of eight floored envelopes: the makeup, less the slope's share of each level over the
// threshold. Below `quiet` a level is under the threshold by far more than the rounding of log10
// and the scale, so nothing is over and the gain is the makeup alone (10 to the power of a zero is
// exactly 1): eight quiet lanes skip the logarithm and any lane not over keeps the makeup. The
// logarithm and the power run on all eight lanes at once with the library's own bits.
void curve_gains8(const CompressorCurve& c, const float* floored, float* gains) {
    constexpr std::size_t kLanes = 8;
    bool any_loud = false;
    for (std::size_t j = 0; j < kLanes; ++j) any_loud |= !(floored[j] < c.quiet);
    if (!any_loud) {
        std::fill_n(gains, kLanes, c.makeup);
        return;
    }
    std::array<float, kLanes> over, exponent, power;
    log10_8(floored, over.data());
    bool any_over = !c.finite_slope;
    for (std::size_t j = 0; j < kLanes; ++j) {
        const float level_db = 20.0f * over[j];
        over[j] = std::max(level_db - c.threshold_db, 0.0f);
        any_over |= over[j] != 0.0f;
        exponent[j] = -over[j] * c.slope / 20.0f;
    }
    if (!any_over) {
        std::fill_n(gains, kLanes, c.makeup);
        return;
    }
    pow10_8(exponent.data(), power.data());
    for (std::size_t j = 0; j < kLanes; ++j)
        gains[j] = over[j] != 0.0f || !c.finite_slope ? power[j] * c.makeup : c.makeup;
}

// How the envelope takes its coefficient: the attack's while it is under the level it follows,
// else the release's. Comparing the two sits in the recurrence's chain of dependent steps, ahead of
// the product. With two positive finite coefficients the choice can follow the product instead:
// the difference times the larger coefficient is the larger product when the difference is positive
// and the smaller when it is negative (rounding keeps the order), so when the attack's coefficient
// is the smaller one the attack's product is the larger of the two exactly when the envelope is
// under the level (at a zero or not-a-number difference both products are the same). A maximum
// or minimum is quicker than the compare and select, and the two products run side by side.
enum class Pick : std::uint8_t { Compare, Larger, Smaller };

// Runs the envelope through `n` frames of `detected`, storing each value floored; returns the last.
template <Pick P>
float follow(float envelope, const float* detected, float* floored, std::size_t n, float a_att,
             float a_rel) {
    for (std::size_t f = 0; f < n; ++f) {
        const float d = detected[f];
        const float diff = envelope - d;
        float step;
        if constexpr (P == Pick::Compare) {
            step = diff * (envelope < d ? a_att : a_rel);
        } else {
            const float attack = diff * a_att, release = diff * a_rel;
            if constexpr (P == Pick::Larger) step = attack > release ? attack : release;
            else step = attack < release ? attack : release;
        }
        envelope = d + step;
        floored[f] = std::max(envelope, 0.000001f);
    }
    return envelope;
}

using FollowFn = float (*)(float, const float*, float*, std::size_t, float, float);

FollowFn follower(float a_att, float a_rel) {
    const bool positive_finite = a_att > 0.0f && a_rel > 0.0f && std::isfinite(a_att) &&
                                 std::isfinite(a_rel);
    if (!positive_finite) return follow<Pick::Compare>;
    return a_att <= a_rel ? follow<Pick::Larger> : follow<Pick::Smaller>;
}

}  // namespace

// The envelope is a recurrence and runs frame by frame over a run of frames; the gains of the run
// then follow eight frames at a time, since nothing of them feeds back.
void CompressorEffect::process(std::span<float> stereo) {
    const CompressorSettings& s = settings_;
    const float a_att = std::exp(-1.0f / (s.attack_s * rate_));
    const float a_rel = std::exp(-1.0f / (s.release_s * rate_));
    const FollowFn follow_run = follower(a_att, a_rel);
    CompressorCurve curve{s.threshold_db, 1.0f - 1.0f / s.ratio, db_to_gain(s.makeup_db), 0.0f,
                          false};
    curve.finite_slope = std::isfinite(curve.slope);
    curve.quiet = curve.finite_slope ? db_to_gain(s.threshold_db) * 0.999f : -1.0f;
    const bool keyed = key_.has_value();
    const float key = key_.value_or(0.0f);
    // The envelope lives in a local: a member could alias the samples, which would make the
    // compiler store and reload it every frame.
    float envelope = envelope_;
    constexpr std::size_t kRun = 64;  // frames; a multiple of the eight lanes
    std::array<float, kRun> detected, floored, gains;
    const std::size_t frames = stereo.size() / 2;
    for (std::size_t at = 0; at < frames; at += kRun) {
        const std::size_t n = std::min(kRun, frames - at);
        float* run = stereo.data() + 2 * at;
        // What the envelope follows, ahead of it and without a branch: which side is larger
        // changes from frame to frame and would be mispredicted in the serial loop.
        for (std::size_t f = 0; f < n; ++f) {
            // The larger magnitude with std::fmax's answer (a not-a-number side loses), inline.
            const float al = std::fabs(run[2 * f]), ar = std::fabs(run[2 * f + 1]);
            const bool left = (al > ar) | (ar != ar);
            detected[f] = keyed ? key : (left ? al : ar);
        }
        envelope = follow_run(envelope, detected.data(), floored.data(), n, a_att, a_rel);
        // The lanes past a short run's end hold the floor, quiet at any sane threshold; their
        // gains go unused.
        std::fill(floored.begin() + static_cast<std::ptrdiff_t>(n), floored.end(), 0.000001f);
        for (std::size_t f = 0; f < n; f += 8) curve_gains8(curve, &floored[f], &gains[f]);
        for (std::size_t f = 0; f < n; ++f) {
            run[2 * f] *= gains[f];
            run[2 * f + 1] *= gains[f];
        }
    }
    envelope_ = envelope;
}

void DriveEffect::set_param(std::string_view name, float value) {
    if (name == "amount") amount_ = value;
    else if (name == "mix") mix_ = value;
}

void DriveEffect::process(std::span<float> stereo) {
    const float g = 1.0f + 20.0f * amount_;
    const float norm = 1.0f / std::sqrt(g);
    for (float& x : stereo) x = std::tanh(g * x) * norm * mix_ + x * (1.0f - mix_);
}

ChorusEffect::ChorusEffect(float rate) : sample_rate_(rate) {
    const std::size_t n = truncated_samples(0.06f * rate) + 8;
    for (auto& line : lines_) line.assign(n, 0.0f);
}

void ChorusEffect::set_param(std::string_view name, float value) {
    if (name == "rate") rate_hz_ = value * 4.0f + 0.1f;
    else if (name == "depth") depth_ = value;
    else if (name == "mix") mix_ = value;
}

void ChorusEffect::process(std::span<float> stereo) {
    const std::size_t n = lines_[0].size();
    const float inc = rate_hz_ / sample_rate_;
    const std::size_t frames = stereo.size() / 2;
    float phase = phase_;
    for (std::size_t f = 0; f < frames; ++f) {
        phase += inc;
        phase -= std::trunc(phase);
        const float right_phase = (phase + 0.5f) - std::trunc(phase + 0.5f);
        const std::array<float, 2> phases = {phase, right_phase};
        for (std::size_t ch = 0; ch < 2; ++ch) lines_[ch][write_] = stereo[2 * f + ch];
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const std::vector<float>& line = lines_[ch];
            const float d = (std::sin(kTwoPi * phases[ch]) * depth_ * 0.006f + 0.012f) *
                            sample_rate_;
            const float r = static_cast<float>(write_ + n) - d;
            const float base = std::floor(r);
            // r lies within one line length past the write position: a subtraction in place of
            // a division.
            std::size_t i = truncated_samples(base);
            while (i >= n) i -= n;
            const std::size_t j = i + 1 == n ? 0 : i + 1;
            const float frac = r - base;
            const float wet = (1.0f - frac) * line[i] + frac * line[j];
            float& x = stereo[2 * f + ch];
            x = x * (1.0f - 0.5f * mix_) + wet * mix_ * 0.8f;
        }
        if (++write_ == n) write_ = 0;
    }
    phase_ = phase;
}

DelayEffect::DelayEffect(float rate) : sample_rate_(rate) {
    const std::size_t n = std::max<std::size_t>(truncated_samples(2.0f * rate), 2);
    for (auto& line : lines_) line.assign(n, 0.0f);
}

void DelayEffect::set_param(std::string_view name, float value) {
    if (name == "time") time_ = value * 1.5f + 0.02f;
    else if (name == "feedback") feedback_ = value * 0.95f;
    else if (name == "mix") mix_ = value;
}

void DelayEffect::process(std::span<float> stereo) {
    const std::size_t n = lines_[0].size();
    const std::size_t d = std::clamp<std::size_t>(truncated_samples(time_ * sample_rate_), 1, n - 1);
    const std::size_t frames = stereo.size() / 2;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::size_t read = (position_ + n - d) % n;
        for (std::size_t ch = 0; ch < 2; ++ch) {
            float& x = stereo[2 * f + ch];
            const float y = lines_[ch][read];
            lines_[ch][position_] = x + y * feedback_;
            x = x + y * mix_;
        }
        if (++position_ == n) position_ = 0;
    }
}

void ReverbEffect::set_param(std::string_view name, float value) {
    if (name == "mix") reverb_.wet = value;
    else if (name == "size") reverb_.feedback = value * 0.48f + 0.5f;
    else if (name == "damp") reverb_.damping = value;
}

namespace {

template <class E>
std::unique_ptr<Effect> make(float rate) {
    return std::make_unique<E>(rate);
}

}  // namespace

std::span<const FxMaker> basic_fx_makers() {
    static const std::array<FxMaker, 6> makers = {
        FxMaker{"EQ", fx_param_specs("EQ"), make<EqEffect>},
        FxMaker{"Compressor", fx_param_specs("Compressor"), make<CompressorEffect>},
        FxMaker{"Drive", fx_param_specs("Drive"), make<DriveEffect>},
        FxMaker{"Chorus", fx_param_specs("Chorus"), make<ChorusEffect>},
        FxMaker{"Delay", fx_param_specs("Delay"), make<DelayEffect>},
        FxMaker{"Reverb", fx_param_specs("Reverb"), make<ReverbEffect>},
    };
    return makers;
}

}  // namespace zunt::daw::dsp
