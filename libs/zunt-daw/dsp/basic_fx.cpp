#include "basic_fx.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lane_math.hpp"
#include "zunt/common/numbers.hpp"
#include "zunt/common/simd.hpp"
#include "zunt/daw/fx_params.hpp"

namespace zunt::daw::dsp {
namespace {

float db_to_gain(float db) { return std::pow(10.0f, db / 20.0f); }

// A sample count from a product in f32, truncated toward zero, never negative.
std::size_t truncated_samples(float x) { return x > 0.0f ? static_cast<std::size_t>(x) : 0; }

// The compressor's envelope never counts below this level (-120 dB): anything under it is silence.
constexpr float kEnvelopeFloor = 0.000001f;

// How long a compressor's start from rest rises at once: the period of a 20 Hz tone, so that the
// envelope has met the first whole wave of any tone one hears.
constexpr float kRiseSeconds = 0.05f;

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

CompressorEffect::CompressorEffect(float rate)
    : rate_(rate), rising_(truncated_samples(kRiseSeconds * rate)) {
    derive();
}

void CompressorEffect::set_param(std::string_view name, float value) {
    CompressorSettings& s = settings_;
    if (name == "threshold") s.threshold_db = value * 60.0f - 60.0f;
    else if (name == "ratio") s.ratio = value * 19.0f + 1.0f;
    else if (name == "attack") s.attack_s = (value * 199.0f + 1.0f) / 1000.0f;
    else if (name == "release") s.release_s = (value * 990.0f + 10.0f) / 1000.0f;
    else if (name == "makeup") s.makeup_db = value * 24.0f - 12.0f;
    derive();
}

void CompressorEffect::derive() {
    const CompressorSettings& s = settings_;
    CompressorCoefficients& k = coefficients_;
    k.a_att = std::exp(-1.0f / (s.attack_s * rate_));
    k.a_rel = std::exp(-1.0f / (s.release_s * rate_));
    k.curve = {s.threshold_db, 1.0f - 1.0f / s.ratio, db_to_gain(s.makeup_db), 0.0f, false};
    k.curve.finite_slope = std::isfinite(k.curve.slope);
    k.curve.quiet = k.curve.finite_slope ? db_to_gain(s.threshold_db) * 0.999f : -1.0f;
}

namespace {

// The gains of eight floored envelopes: the makeup, less the slope's share of each level over the
// threshold. Below `quiet` a level is under the threshold by far more than the rounding of log10
// and the scale, so nothing is over and the gain is the makeup alone (10 to the power of a zero is
// exactly 1): eight quiet lanes skip the logarithm and any lane not over keeps the makeup. The
// logarithm and the power run on all eight lanes at once with the library's own bits.
void curve_gains8(const CompressorCurve& c, const float* floored, float* gains) {
    using V = simd::VecF<4>;
    constexpr std::size_t kLanes = 8;
    const V quiet = simd::splat<V>(c.quiet), makeup = simd::splat<V>(c.makeup);
    const V low = simd::load<V>(floored), high = simd::load<V>(floored + 4);
    if (!simd::any_lane(~((low < quiet) & (high < quiet)))) {
        std::fill_n(gains, kLanes, c.makeup);
        return;
    }
    std::array<float, kLanes> logs, exponent, power;
    log10_8(floored, logs.data());
    const V threshold = simd::splat<V>(c.threshold_db), slope = simd::splat<V>(c.slope);
    std::array<V, 2> over;
    for (std::size_t h = 0; h < 2; ++h) {
        const V level_db = 20.0f * simd::load<V>(&logs[4 * h]);
        over[h] = simd::vmax(level_db - threshold, V{});
        simd::store(&exponent[4 * h], -over[h] * slope / 20.0f);
    }
    const auto over0 = over[0] != V{}, over1 = over[1] != V{};
    if (c.finite_slope && !simd::any_lane(over0 | over1)) {
        std::fill_n(gains, kLanes, c.makeup);
        return;
    }
    pow10_8(exponent.data(), power.data());
    const auto all = simd::splat<simd::VecI<4>>(c.finite_slope ? 0 : -1);
    simd::store(gains, (over0 | all) ? simd::load<V>(&power[0]) * makeup : makeup);
    simd::store(gains + 4, (over1 | all) ? simd::load<V>(&power[4]) * makeup : makeup);
}

// How the envelope takes its coefficient: the attack's while it is under the level it follows,
// else the release's. Comparing the two sits in the recurrence's chain of dependent steps, ahead of
// the product. With two positive finite coefficients the choice can follow the sign of the
// difference instead, and off the chain: both products run side by side while the sign is read,
// and a mask picks one. The sign is negative exactly when the envelope is under the level, with
// three edges that give the same bits either way: a difference of -0 (or +0) makes a zero of its
// own sign with both coefficients, an infinite one an infinity of its own sign, and a
// not-a-number one the same not-a-number with both (a product keeps its not-a-number operand).
enum class Pick : std::uint8_t { Compare, Sign };

// Runs the envelope through `n` frames of `detected`, storing each value floored; returns the last.
template <Pick P>
[[gnu::always_inline]] inline float follow(float envelope, const float* detected, float* floored,
                                           std::size_t n, float a_att, float a_rel) {
#if defined(__SSE2__)
    if constexpr (P == Pick::Sign) {
        // In vector registers throughout: a scalar select would be a compare and branch or a
        // move through the integer unit, both slower than the and/or of a mask.
        __m128 e = _mm_set_ss(envelope);
        const __m128 att = _mm_set_ss(a_att), rel = _mm_set_ss(a_rel);
        const __m128 floor = _mm_set_ss(kEnvelopeFloor);
        for (std::size_t f = 0; f < n; ++f) {
            const __m128 d = _mm_load_ss(detected + f);
            const __m128 diff = _mm_sub_ss(e, d);
            const __m128 under = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(diff), 31));
            const __m128 step = _mm_or_ps(_mm_and_ps(under, _mm_mul_ss(diff, att)),
                                          _mm_andnot_ps(under, _mm_mul_ss(diff, rel)));
            e = _mm_add_ss(d, step);
            _mm_store_ss(floored + f, _mm_max_ss(floor, e));  // std::max: NaN stays
        }
        return _mm_cvtss_f32(e);
    }
#endif
    for (std::size_t f = 0; f < n; ++f) {
        const float d = detected[f];
        const float diff = envelope - d;
        float step;
        if constexpr (P == Pick::Compare)
            step = diff * (envelope < d ? a_att : a_rel);
        else
            step = std::signbit(diff) ? diff * a_att : diff * a_rel;
        envelope = d + step;
        floored[f] = std::max(envelope, kEnvelopeFloor);
    }
    return envelope;
}

// What the compressor needs besides the samples.
struct CompressorRun {
    CompressorCurve curve;
    float a_att, a_rel;
    bool keyed;
    float key;
};

// What the envelope follows, ahead of it and without a branch: which side is larger changes from
// frame to frame and would be mispredicted in the serial loop. The larger magnitude is
// std::fmax's answer (a not-a-number side loses), four frames at a time.
void detect(const float* run, std::size_t n, const CompressorRun& c, float* detected) {
    if (c.keyed) {
        std::fill_n(detected, n, c.key);
        return;
    }
    using V = simd::VecF<4>;
    using U = simd::VecU<4>;
    const std::size_t whole = n / 4 * 4;
    for (std::size_t f = 0; f < whole; f += 4) {
        const V a = simd::load<V>(run + 2 * f), b = simd::load<V>(run + 2 * f + 4);
        const V al = std::bit_cast<V>(std::bit_cast<U>(__builtin_shufflevector(a, b, 0, 2, 4, 6)) &
                                      0x7fffffffu);
        const V ar = std::bit_cast<V>(std::bit_cast<U>(__builtin_shufflevector(a, b, 1, 3, 5, 7)) &
                                      0x7fffffffu);
        simd::store(detected + f, ((al > ar) | (ar != ar)) ? al : ar);
    }
    for (std::size_t f = whole; f < n; ++f) {
        const float al = std::fabs(run[2 * f]), ar = std::fabs(run[2 * f + 1]);
        detected[f] = (al > ar) | (ar != ar) ? al : ar;
    }
}

// Each frame's two samples times its gain.
void apply_gains(float* run, std::size_t n, const float* gains) {
    using V = simd::VecF<4>;
    const std::size_t whole = n / 4 * 4;
    for (std::size_t f = 0; f < whole; f += 4) {
        const V g = simd::load<V>(gains + f);
        simd::store(run + 2 * f,
                    simd::load<V>(run + 2 * f) * __builtin_shufflevector(g, g, 0, 0, 1, 1));
        simd::store(run + 2 * f + 4,
                    simd::load<V>(run + 2 * f + 4) * __builtin_shufflevector(g, g, 2, 2, 3, 3));
    }
    for (std::size_t f = whole; f < n; ++f) {
        run[2 * f] *= gains[f];
        run[2 * f + 1] *= gains[f];
    }
}

// Frames per run: a multiple of the eight lanes of the gains. Short, so that the gains of one run
// (many independent steps) sit in the processor's window beside the next run's envelope (a chain of
// dependent ones) and run in its shadow; at eight the gains take longer than the chain and hold
// the window up (at the bounce's levels 16 is 7 % quicker than 64, 8 is 25 % slower).
constexpr std::size_t kRun = 16;

// A run of up to kRun frames: the detector, the envelope, the gains and their product.
template <Pick P>
[[gnu::always_inline]] inline float compress_run(float envelope, float* run, std::size_t n,
                                                 const CompressorRun& c) {
    std::array<float, kRun> detected, floored, gains;
    detect(run, n, c, detected.data());
    envelope = follow<P>(envelope, detected.data(), floored.data(), n, c.a_att, c.a_rel);
    // The lanes past a short run's end hold the floor, quiet at any sane threshold; their gains
    // go unused.
    for (std::size_t f = n; f < kRun; ++f) floored[f] = kEnvelopeFloor;
    for (std::size_t f = 0; f < n; f += 8) curve_gains8(c.curve, &floored[f], &gains[f]);
    apply_gains(run, n, gains.data());
    return envelope;
}

template <Pick P>
float compress(float envelope, float* stereo, std::size_t frames, const CompressorRun& c) {
    std::size_t at = 0;
    for (; at + kRun <= frames; at += kRun)
        envelope = compress_run<P>(envelope, stereo + 2 * at, kRun, c);
    if (at < frames) envelope = compress_run<P>(envelope, stereo + 2 * at, frames - at, c);
    return envelope;
}

// The first frame of `n` whose detected level is over the floor, `n` when none is: a frame is
// heard when either side is (a not-a-number side is not).
std::size_t first_heard(const float* run, std::size_t n, std::optional<float> key) {
    if (key) return *key > kEnvelopeFloor ? 0 : n;
    for (std::size_t f = 0; f < n; ++f)
        if (std::fabs(run[2 * f]) > kEnvelopeFloor || std::fabs(run[2 * f + 1]) > kEnvelopeFloor)
            return f;
    return n;
}

}  // namespace

// How many of the block's first frames the envelope still takes at rest: the silence before the
// first sound, then the rise that follows it.
std::size_t CompressorEffect::frames_at_rest(const float* stereo, std::size_t frames) {
    if (rising_ == 0) return 0;
    const std::size_t silent = heard_ ? 0 : first_heard(stereo, frames, key_);
    if (silent == frames) return frames;
    heard_ = true;
    const std::size_t rise = std::min(rising_, frames - silent);
    rising_ -= rise;
    return silent + rise;
}

// The envelope is a recurrence and runs frame by frame; the gains follow eight frames at a time,
// since nothing of them feeds back.
void CompressorEffect::process(std::span<float> stereo) {
    const CompressorCoefficients& k = coefficients_;
    const CompressorRun run{k.curve, k.a_att, k.a_rel, key_.has_value(), key_.value_or(0.0f)};
    const bool positive_finite = run.a_att > 0.0f && run.a_rel > 0.0f && std::isfinite(run.a_att) &&
                                 std::isfinite(run.a_rel);
    // The envelope is passed by value: a member could alias the samples, which would make the
    // compiler store and reload it every frame.
    float* samples = stereo.data();
    std::size_t frames = stereo.size() / 2;
    if (const std::size_t rest = frames_at_rest(samples, frames); rest > 0) {
        // An attack of zero: the envelope takes any level over it at once. Silence before the
        // first sound leaves it at the floor either way.
        CompressorRun rising = run;
        rising.a_att = 0.0f;
        envelope_ = compress<Pick::Compare>(envelope_, samples, rest, rising);
        samples += 2 * rest;
        frames -= rest;
    }
    envelope_ = positive_finite ? compress<Pick::Sign>(envelope_, samples, frames, run)
                                : compress<Pick::Compare>(envelope_, samples, frames, run);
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
