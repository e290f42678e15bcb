// The music engine's frames: the clip, then every voice (LFO, operators from the last to the
// first, the filter), then the master level.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "zunt/music/music_engine.hpp"

namespace zunt::music {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
// Times not above this are instantaneous.
constexpr float kInstant = 0.00001f;

// The whole part of x toward zero, as std::trunc gives it but without a library call: from 2^23
// up every float is whole.
float whole_part(float x) noexcept {
    return std::fabs(x) < 8388608.0f ? static_cast<float>(static_cast<std::int32_t>(x)) : x;
}

float wrap(float x) noexcept {
    return x - whole_part(x);
}

// sin(2 pi t) for t in turns. The whole turns are dropped exactly first, so a large phase loses
// nothing to a rounded 2 pi t; the polynomial is within 2.5e-7 of the sine (the audio engine's).
float sin_turns(float t) noexcept {
    const float whole = std::fabs(t) < 8388608.0f ? whole_part(t + std::copysign(0.5f, t)) : t;
    float r = t - whole;  // |r| <= 0.5, NaN and infinities stay NaN
    // sin(pi - x) = sin x, without a branch that the phase would mispredict.
    r = std::min(r, 0.5f - r);
    r = std::max(r, -0.5f - r);
    const float x = r * kTwoPi;  // |x| <= pi / 2
    const float x2 = x * x;
    return x * (1.0f +
                x2 * (-1.0f / 6 +
                      x2 * (1.0f / 120 +
                            x2 * (-1.0f / 5040 + x2 * (1.0f / 362880 - x2 * (1.0f / 39916800))))));
}

// Advances an envelope by one frame and gives its level; `s` is the sustain level.
float advance(Envelope& env, const EnvSteps& step, float s) noexcept {
    switch (env.stage) {
        case EnvStage::Attack:
            env.level += step.attack;
            if (env.level >= 1) env.level = 1, env.stage = EnvStage::Decay;
            break;
        case EnvStage::Decay:
            env.level -= (1 - s) * step.decay;
            if (env.level <= s) env.level = s, env.stage = EnvStage::Sustain;
            break;
        case EnvStage::Sustain: env.level = s; break;
        case EnvStage::Release:
            env.level -= step.release * std::max(s, env.level);
            if (env.level <= 0.0001f) env.level = 0, env.stage = EnvStage::Off;
            break;
        case EnvStage::Off: env.level = 0; break;
    }
    return env.level;
}

float wave_at(SynthWave wave, float x, std::uint32_t& noise) noexcept {
    switch (wave) {
        case SynthWave::Sine: return sin_turns(x);
        case SynthWave::Saw: return 2 * (x - std::floor(x + 0.5f));
        case SynthWave::Square: return wrap(x) < 0.5f ? 1.0f : -1.0f;
        case SynthWave::Triangle: return 1 - 4 * std::fabs(x - 0.5f);
        case SynthWave::Noise:
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            return static_cast<float>(noise) * 0x1p-32f * 2 - 1;
    }
    return 0;
}

// One frame of a voice.
float voice_value(SynthVoice& v, float dt, float rate) noexcept {
    if (v.release_scheduled && v.frame >= v.release_frame) {
        for (std::uint32_t i = 0; i < v.op_count; ++i) v.ops[i].env.stage = EnvStage::Release;
        v.filter_env.stage = EnvStage::Release;
        v.release_scheduled = false;
    }
    // Without depths the LFO's value changes nothing, so its sine is skipped.
    float l = 0;
    if (v.lfo_pitch != 0 || v.lfo_cutoff != 0) l = sin_turns(v.lfo_phase);
    v.lfo_phase = wrap(v.lfo_phase + v.lfo_rate * dt);
    const float k = v.key_hz * (1 + 0.06f * v.lfo_pitch * l);

    // The envelopes and phases first: they depend on nothing but the operator itself, so the
    // processor overlaps them freely. Then the waves from the last operator to the first, each
    // output added to the operator it modulates, whose input is thus complete when its turn comes.
    std::array<float, kMaxOperators> gain, phase, mod;
    bool sounding = false;
    for (std::uint32_t u = 0; u < v.op_count; ++u) {
        VoiceOperator& o = v.ops[u];
        const SynthOperator& op = o.op;
        gain[u] = advance(o.env, o.steps, op.sustain) * op.level;
        sounding |= o.env.stage != EnvStage::Off;
        const float f = (op.fixed > 0 ? op.fixed : op.ratio * k) * o.detune_factor;
        o.phase = wrap(o.phase + f * dt);
        phase[u] = o.phase;
        mod[u] = 0;
    }
    float carriers = 0;
    for (std::uint32_t u = v.op_count; u-- > 0;) {
        const SynthOperator& op = v.ops[u].op;
        const float out = gain[u] * wave_at(op.wave, phase[u] + mod[u], v.noise);
        if (op.target < 0) carriers += out;
        else if (static_cast<std::uint32_t>(op.target) < u) mod[static_cast<std::size_t>(op.target)] += out;
    }
    float value = carriers * v.velocity * v.gain;

    if (v.filter_on) {
        const float fe = advance(v.filter_env, v.filter_steps, v.filter_adsr.sustain);
        const float c =
            std::clamp(fe * v.filter_env_amount + v.cutoff + l * v.lfo_cutoff, 0.02f, 1.0f);
        if (c != v.last_cutoff) {
            const float hz = std::min(80.0f * std::exp2(7.5f * c), 0.45f * rate);
            v.last_g = std::min(kTwoPi * hz / rate, 1.4f);
            v.last_cutoff = c;
        }
        const float g = v.last_g;
        const float q = 1 / (v.resonance * 3.5f + 0.5f);
        v.band += (value - v.low - q * v.band) * g;
        v.low += v.band * g;
        value = v.low;
    }
    ++v.frame;
    if (!sounding) v.active = false;
    return value;
}

}  // namespace

EnvSteps env_steps(float attack, float decay, float release, float dt) noexcept {
    const auto step = [dt](float time) { return time > kInstant ? dt / time : 1.0f; };
    return {step(attack), step(decay), step(release)};
}

std::pair<float, float> music_render_frame(MusicEngine& e) noexcept {
    float clip_left = 0, clip_right = 0;
    ClipPlayer& clip = e.clip;
    if (clip.state == ClipState::Playing && clip.samples && clip.samples->size() >= 4) {
        const std::vector<float>& s = *clip.samples;
        const double frames = static_cast<double>(s.size() / 2);
        const double whole = std::floor(clip.position);
        if (whole + 1 < frames) {
            const auto i = static_cast<std::size_t>(whole);
            const auto t = static_cast<float>(clip.position - whole);
            clip_left = s[2 * i] + (s[2 * i + 2] - s[2 * i]) * t;
            clip_right = s[2 * i + 1] + (s[2 * i + 3] - s[2 * i + 1]) * t;
            clip.position += static_cast<double>(clip.rate) / static_cast<double>(e.rate);
        } else {
            clip.state = ClipState::Stopped;
        }
    }

    const float dt = 1.0f / e.sample_rate;
    float sum = 0;
    bool finished = false;
    for (std::size_t i = 0; i < e.voices.size(); ++i) {
        SynthVoice& v = e.voices[i];
        if (!v.active) continue;
        sum += voice_value(v, dt, e.sample_rate);
        finished |= !v.active;
    }
    sum *= 0.6f;
    if (finished) e.voices.remove_inactive();

    const float c = std::tanh(sum);
    return {std::tanh((clip_left + c) * e.master), std::tanh((clip_right + c) * e.master)};
}

}  // namespace zunt::music
