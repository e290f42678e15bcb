#pragma once
// The small signal blocks every guitar-rig node is made of, all in 32-bit floats: a biquad in
// transposed direct form II whose two states are flushed to exact zeros below 1e-18 (a filter
// ringing out into subnormal numbers would cost a hundred times its normal price), its fixed
// designs, the rational soft clipper T and its asymmetric form, a twice-oversampled nonlinear
// stage with a fourth-order Butterworth anti-alias cascade, one-pole smoothing coefficients, an
// envelope follower, a fractional delay line and a phase oscillator. Designs (with their
// transcendental functions) run at a node's `update`, once per 128-frame chunk; the per-sample
// steps are inline and allocate nothing.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace zunt::daw::dsp {

inline constexpr float kRigFlush = 1e-18f;

// A design's coefficients, already divided by a0.
struct BiquadCoeffs {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

struct Biquad {
    BiquadCoeffs c;  // starts as a wire until its first design
    float s1 = 0, s2 = 0;

    float run(float x) {
        const float y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        if (std::fabs(s1) < kRigFlush) s1 = 0;
        if (std::fabs(s2) < kRigFlush) s2 = 0;
        return y;
    }
};

// The designs at the rate fs; `d` is the divisor of alpha = sin(w0) / d. Every frequency is first
// held to at most 0.45 fs; the high shelf's is also raised to 10 Hz.
BiquadCoeffs rig_low_pass(float hz, float d, float fs);
BiquadCoeffs rig_high_pass(float hz, float d, float fs);
BiquadCoeffs rig_peaking(float hz, float d, float gain_db, float fs);
BiquadCoeffs rig_high_shelf(float hz, float gain_db, float fs);
BiquadCoeffs rig_low_shelf(float hz, float gain_db, float fs);

// A frequency that a kind calls clamped: at least 10 Hz (the 0.45 fs bound is the design's).
inline float rig_hz(float hz) {
    return std::max(hz, 10.0f);
}

// base^p with p held to 0..1.
inline float rig_pow(float base, float p) {
    return std::pow(base, std::clamp(p, 0.0f, 1.0f));
}

// A gain of ±`db` dB over 0..1, 0 dB at 0.5.
inline float rig_level(float p, float db) {
    return std::pow(10.0f, ((p - 0.5f) * 2.0f * db) / 20.0f);
}

// T on an argument held to -3..3: T(±3) = ±1, monotonic in between.
inline float rig_clip(float x) {
    x = std::clamp(x, -3.0f, 3.0f);
    return (x * x + 27.0f) * x / (9.0f * x * x + 27.0f);
}

// The asymmetric clipper: the negative half is driven k times harder and scaled back.
inline float rig_clip_asym(float v, float k) {
    if (v >= 0.0f) return rig_clip(std::min(v, 3.0f));
    return rig_clip(std::max(k * v, -3.0f)) / k;
}

// A blend of T and a hard clip at ±1, all hard at `hard` = 1.
inline float rig_clip_blend(float v, float hard) {
    const float s = rig_clip(v);
    return s + (std::clamp(v, -1.0f, 1.0f) - s) * hard;
}

// A nonlinearity run at twice the rate: the midpoint with the previous input, then the input,
// each through the function and the anti-alias cascade; the midpoint's output is dropped.
struct OversampledStage {
    float prev = 0;
    Biquad aa[2];

    // The cascade for twice `fs` at 0.42 fs (held to 10 Hz..0.9 fs).
    void design(float fs);

    template <class F>
    float run(float u, F nonlinear) {
        const float m = (prev + u) * 0.5f;
        prev = u;
        aa[1].run(aa[0].run(nonlinear(m)));
        return aa[1].run(aa[0].run(nonlinear(u)));
    }
};

// One-pole coefficients: for a time in milliseconds, and for a corner frequency.
inline float rig_smooth_ms(float ms, float fs) {
    return 1.0f - std::exp(-1.0f / std::max(ms * 0.001f * fs, 1.0f));
}
inline float rig_smooth_hz(float hz, float fs) {
    return 1.0f - std::exp(-2.0f * 3.14159265358979f * hz / fs);
}

// e follows |x|: up with the attack coefficient, down with the release one.
inline float rig_follow(float e, float x, float attack, float release) {
    const float a = std::fabs(x);
    e += (a - e) * (a > e ? attack : release);
    return std::fabs(e) < kRigFlush ? 0.0f : e;
}

// A circular line of N samples fixed when its node is built; `w` is the most recent write.
class RigDelayLine {
  public:
    explicit RigDelayLine(std::size_t n) : line_(std::max<std::size_t>(n, 3), 0.0f) {}
    void write(float x) {
        w_ = w_ + 1 == line_.size() ? 0 : w_ + 1;
        line_[w_] = x;
    }
    // Linear interpolation at d samples before the most recent write, d held to 1..N-2.
    float read(float d) const {
        const std::size_t n = line_.size();
        d = std::clamp(d, 1.0f, static_cast<float>(n - 2));
        const auto i = static_cast<std::size_t>(d);
        const float fr = d - static_cast<float>(i);
        // i <= N-2, so one wrap suffices (no division on the per-sample path).
        const std::size_t at0 = w_ >= i ? w_ - i : w_ + n - i;
        const std::size_t at1 = at0 == 0 ? n - 1 : at0 - 1;
        const float r0 = line_[at0];
        const float r1 = line_[at1];
        return r0 + (r1 - r0) * fr;
    }
    std::size_t size() const { return line_.size(); }

  private:
    std::vector<float> line_;
    std::size_t w_ = 0;
};

// sin(2 pi turns) without a library call, for the oscillators' per-sample reads: the argument is
// folded into a quarter turn either side of 0 and a Taylor polynomial to the 11th power gives the
// sine there within 1e-7, a float's own precision.
inline float rig_sin_turns(float turns) {
    float x = turns - std::floor(turns + 0.5f);  // -0.5..0.5
    if (x > 0.25f) x = 0.5f - x;
    if (x < -0.25f) x = -0.5f - x;
    const float t = 6.28318530717958f * x;
    const float t2 = t * t;
    return t * (1.0f +
                t2 * (-1.0f / 6 +
                      t2 * (1.0f / 120 +
                            t2 * (-1.0f / 5040 + t2 * (1.0f / 362880 + t2 * (-1.0f / 39916800))))));
}

// A phase in 0..1 advancing by hz / fs per sample.
struct RigPhase {
    float phase = 0, inc = 0;
    void set_rate(float hz, float fs) { inc = hz / fs; }
    void advance() {
        phase += inc;
        if (phase >= 1.0f) phase -= 1.0f;
    }
};

}  // namespace zunt::daw::dsp
