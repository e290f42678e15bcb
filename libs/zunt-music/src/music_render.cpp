// The music engine's frames: the clip, then every voice (LFO, operators from the last to the
// first, the filter), then the master level.
#include <algorithm>
#include <cmath>

#include "synth_sine.hpp"
#include "zunt/music/music_engine.hpp"

namespace zunt::music {

namespace {

// Times not above this are instantaneous.
constexpr float kInstant = 0.00001f;

float wrap(float x) noexcept {
    return x - whole_part(x);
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

// A voice's frame up to its waves, into column j: a scheduled release, the LFO, and every
// operator's envelope and phase, which depend on nothing but the operator itself.
void begin_voice(SynthVoice& v, float dt, RenderScratch& sc, std::size_t j) noexcept {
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
    bool sounding = false;
    for (std::uint32_t u = 0; u < v.op_count; ++u) {
        VoiceOperator& o = v.ops[u];
        const SynthOperator& op = o.op;
        sc.gain[u][j] = advance(o.env, o.steps, op.sustain) * op.level;
        sounding |= o.env.stage != EnvStage::Off;
        const float f = (op.fixed > 0 ? op.fixed : op.ratio * k) * o.detune_factor;
        o.phase = wrap(o.phase + f * dt);
        sc.phase[u][j] = o.phase;
        sc.mod[u][j] = 0;
    }
    sc.voice[j] = &v;
    sc.lfo[j] = l;
    sc.carriers[j] = 0;
    sc.sounding[j] = sounding;
}

// Operator u of the voice in column j gives `wave` times its gain: heard when it is a carrier,
// added to the input of the operator it modulates when that one is lower.
void route(RenderScratch& sc, std::size_t j, std::uint32_t u, float wave) noexcept {
    const std::int32_t target = sc.voice[j]->ops[u].op.target;
    const float out = sc.gain[u][j] * wave;
    if (target < 0) sc.carriers[j] += out;
    else if (static_cast<std::uint32_t>(target) < u) sc.mod[static_cast<std::size_t>(target)][j] += out;
}

void operator_wave(RenderScratch& sc, std::size_t j, std::uint32_t u) noexcept {
    SynthVoice& v = *sc.voice[j];
    if (u >= v.op_count) return;
    route(sc, j, u, wave_at(v.ops[u].op.wave, sc.phase[u][j] + sc.mod[u][j], v.noise));
}

// Operator u of the voices in columns j .. j + 3, four sines at once when all four are sines.
void operator_waves4(RenderScratch& sc, std::size_t j, std::uint32_t u) noexcept {
    for (std::size_t l = 0; l < 4; ++l) {
        const SynthVoice& v = *sc.voice[j + l];
        if (u >= v.op_count || v.ops[u].op.wave != SynthWave::Sine) {
            for (std::size_t m = 0; m < 4; ++m) operator_wave(sc, j + m, u);
            return;
        }
    }
    const Floats4 x = simd::load<Floats4>(&sc.phase[u][j]) + simd::load<Floats4>(&sc.mod[u][j]);
    const Floats4 w = sin_turns(x);
    for (std::size_t l = 0; l < 4; ++l) route(sc, j + l, u, w[l]);
}

// The rest of a voice's frame: velocity, gain and the filter; its value.
float finish_voice(SynthVoice& v, const RenderScratch& sc, std::size_t j, float rate) noexcept {
    float value = sc.carriers[j] * v.velocity * v.gain;
    if (v.filter_on) {
        const float fe = advance(v.filter_env, v.filter_steps, v.filter_adsr.sustain);
        const float c =
            std::clamp(fe * v.filter_env_amount + v.cutoff + sc.lfo[j] * v.lfo_cutoff, 0.02f, 1.0f);
        if (c != v.last_cutoff) {
            const float hz = std::min(80.0f * std::exp2(7.5f * c), 0.45f * rate);
            v.last_g = std::min(kTwoPi * hz / rate, 1.4f);
            v.last_cutoff = c;
        }
        const float g = v.last_g;
        const float q = 1 / (v.resonance * 3.5f + 0.5f);
        v.band += (value - v.low - q * v.band) * g;
        v.low += v.band * g;
        // Near the top cutoff, or with a negative resonance, the filter is unstable and its
        // state overflows; it starts again from rest rather than send NaN to the device.
        if (!std::isfinite(v.low) || !std::isfinite(v.band)) v.low = v.band = 0;
        value = v.low;
    }
    // A frequency pushed past what a float holds (a deep LFO on a high key) leaves the voice's
    // phase NaN; the voice falls silent and ends alone while the others play on.
    ++v.frame;
    if (!sc.sounding[j]) v.active = false;
    if (!std::isfinite(value)) {
        v.active = false;
        return 0;
    }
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

    // Operators run from the last to the first across all voices at once, so an operator's input
    // is complete when its turn comes, and neighbouring voices' sines go four at a time.
    const float dt = 1.0f / e.sample_rate;
    RenderScratch& sc = *e.scratch;
    std::size_t count = 0;
    std::uint32_t most_ops = 0;
    for (std::size_t i = 0; i < e.voices.size(); ++i) {
        SynthVoice& v = e.voices[i];
        if (!v.active) continue;
        begin_voice(v, dt, sc, count++);
        most_ops = std::max(most_ops, v.op_count);
    }
    for (std::uint32_t u = most_ops; u-- > 0;) {
        std::size_t j = 0;
        for (; j + 4 <= count; j += 4) operator_waves4(sc, j, u);
        for (; j < count; ++j) operator_wave(sc, j, u);
    }
    float sum = 0;
    bool finished = false;
    for (std::size_t j = 0; j < count; ++j) {
        sum += finish_voice(*sc.voice[j], sc, j, e.sample_rate);
        finished |= !sc.voice[j]->active;
    }
    sum *= 0.6f;
    if (finished) e.voices.remove_inactive();

    const float c = std::tanh(sum);
    return {std::tanh((clip_left + c) * e.master), std::tanh((clip_right + c) * e.master)};
}

}  // namespace zunt::music
