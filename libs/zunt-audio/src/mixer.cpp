// The mixer: one output frame from every source, then echo, reverb, low-pass and the master
// stage, in that order. Runs on the output thread with the engine's lock held, so it allocates
// nothing: finished sources leave their lists by compaction in place.
#include <algorithm>
#include <cmath>

#include "voice_math.hpp"
#include "zunt/audio/engine.hpp"

namespace zunt::audio {

namespace {

struct Frame {
    float left = 0, right = 0;
    void add(const PanGains& g, float sample) noexcept {
        left += g.left * sample;
        right += g.right * sample;
    }
};

void mix_tones(AudioEngine& e, float dt, Frame& out) noexcept {
    for (SpatialTone& t : e.tones) {
        if (!t.active) continue;
        t.current_frequency += (t.frequency - t.current_frequency) * 0.012f;
        const PanGains& g = placed(e, t.gains, t.x, t.y, t.z, false);
        t.current_amplitude += (t.amplitude - t.current_amplitude) * 0.004f;
        const float sample = t.current_amplitude * std::sin(kTwoPi * t.carrier_phase);
        const float vibrato = 1.0f + t.vibrato_depth * std::sin(kTwoPi * t.vibrato_phase);
        const float wobble = 1.0f + 0.02f * std::sin(kTwoPi * t.wobble_phase);
        t.carrier_phase = wrap_phase(t.carrier_phase + t.current_frequency * vibrato * wobble * dt);
        t.vibrato_phase = wrap_phase(t.vibrato_phase + t.vibrato_rate * dt);
        t.wobble_phase =
            wrap_phase(t.wobble_phase + 0.007f * std::fabs(t.wobble) * t.current_frequency * dt);
        out.add(g, sample);
    }
}

void mix_blips(AudioEngine& e, float dt, Frame& out) noexcept {
    float sum = 0;
    for (BlipTone& b : e.blips) {
        const float env = tone_envelope(b.age, b.duration);
        const float v = wave_value(b.wave, b.phase, b.noise);
        sum += env * (v * b.amplitude);
        b.phase = wrap_phase(b.phase + b.frequency * dt);
        b.age += dt;
    }
    out.left += sum;
    out.right += sum;
    std::erase_if(e.blips, [](const BlipTone& b) { return b.age >= b.duration; });
}

void mix_sfx(AudioEngine& e, float dt, Frame& out) noexcept {
    for (SfxTone& s : e.sfx) {
        const PanGains& g = placed(e, s.gains, s.x, s.y, s.z, true);
        const float env = tone_envelope(s.age, s.duration);
        const float old_wobble = s.wobble_phase;
        s.wobble_phase =
            wrap_phase(s.wobble_phase + 0.007f * std::fabs(s.wobble) * s.frequency * dt);
        const float v = wave_value(s.wave, s.phase, s.noise);
        const float sample = env * v * s.amplitude;
        s.phase = wrap_phase(s.phase +
                             s.frequency * (1.0f + 0.015f * std::sin(kTwoPi * old_wobble)) * dt);
        s.age += dt;
        out.add(g, sample);
    }
    std::erase_if(e.sfx, [](const SfxTone& s) { return s.age >= s.duration; });
}

float morph_excitation(const MorphNote& m, float noise, float env) noexcept {
    switch (m.kind) {
        case 0: return noise * 0.5f * env;
        case 1: return m.age < 0.004f ? noise * 0.4f : 0.0f;
        case 2: return noise * 0.32f * env;
        default: return m.age < 0.0015f ? noise * 1.5f : 0.0f;
    }
}

void mix_morph_notes(AudioEngine& e, float dt, Frame& out) noexcept {
    for (MorphNote& m : e.morph_notes) {
        const PanGains& g = placed(e, m.gains, m.x, m.y, m.z, true);
        const float env = morph_envelope(m.age, m.decay);
        const float x = morph_excitation(m, morph_noise(m.noise), env);
        float* line = e.delay_lines.line(m.line);
        const float a = line[m.index];
        const std::uint64_t next = (m.index + 1) % m.n;
        const float b = line[next];
        m.loss_value += ((a + b) * 0.5f - m.loss_value) * m.loss;
        line[m.index] = x + m.loss_value * m.feedback;
        m.index = next;
        const float old_carrier = m.fm_carrier_phase, old_modulator = m.fm_modulator_phase;
        m.fm_carrier_phase = wrap_phase(m.fm_carrier_phase + m.frequency * dt);
        m.fm_modulator_phase = wrap_phase(m.fm_modulator_phase + m.frequency * m.fm_ratio * dt);
        m.hold_counter += 1.0f;
        const float hold = m.morph * 10.0f + 1.0f;
        if (m.hold_counter >= hold) {
            m.hold_counter -= hold;
            // With no morph the held value is weighted by 0: its sines are skipped.
            if (m.morph != 0.0f) {
                const float y = std::sin(kTwoPi * (std::sin(kTwoPi * old_modulator) * m.fm_index *
                                                       (m.morph * 1.8f + 0.3f) +
                                                   old_carrier));
                const float q = std::exp2(11.0f - 8.0f * m.morph);
                m.held = std::round(y * q) / q;
            }
        }
        const float o =
            std::tanh((m.morph * 3.5f + 1.0f) * (m.held * m.morph + a * (1.0f - m.morph)));
        m.age += dt;
        out.add(g, env * o * m.amplitude);
    }
    // Compaction in place; a finished note's line goes back to the pool.
    std::size_t kept = 0;
    for (MorphNote& m : e.morph_notes) {
        if (m.age >= m.decay) {
            e.delay_lines.release(m.line);
        } else {
            e.morph_notes[kept++] = m;
        }
    }
    e.morph_notes.resize(kept);
}

void mix_voices(AudioEngine& e, Frame& out) noexcept {
    for (SampleVoice& v : e.voices) {
        if (!v.active) continue;
        if (v.sample >= e.samples.size() || e.samples[v.sample].samples->size() < 2) {
            v.active = false;
            continue;
        }
        const SampleSlot& slot = e.samples[v.sample];
        const std::vector<float>& s = *slot.samples;
        const std::size_t frames = s.size();
        const double fi = std::floor(v.position);
        const std::size_t i = static_cast<std::size_t>(fi);
        const float value = i + 1 < frames
                                ? s[i] + (s[i + 1] - s[i]) * static_cast<float>(v.position - fi)
                                : s[std::min(i, frames - 1)];
        static constexpr PanGains kFlat{1.0f, 1.0f, 0};
        const PanGains& g = v.spatial ? placed(e, v.gains, v.x, v.y, v.z, true) : kFlat;
        out.add(g, value * v.gain);
        v.position += static_cast<double>(v.rate) *
                      (static_cast<double>(slot.rate) / static_cast<double>(e.rate));
        if (std::floor(v.position) >= static_cast<double>(frames - 1)) {
            if (v.looping) {
                v.position = 0;
            } else {
                v.active = false;
            }
        }
    }
    std::erase_if(e.voices, [](const SampleVoice& v) { return !v.active; });
}

void mix_background(AudioEngine& e, Frame& out) noexcept {
    if (!e.background || e.background->samples.size() < 4) return;
    BackgroundTrack& t = *e.background;
    const std::vector<float>& s = t.samples;
    const std::size_t frames = s.size() / 2;
    const double fi = std::floor(t.position);
    const std::size_t i = static_cast<std::size_t>(fi);
    const std::size_t next = (i + 1) % frames;
    const float f = static_cast<float>(t.position - fi);
    out.left += (s[2 * i] + (s[2 * next] - s[2 * i]) * f) * t.gain;
    out.right += (s[2 * i + 1] + (s[2 * next + 1] - s[2 * i + 1]) * f) * t.gain;
    t.position += static_cast<double>(t.rate) / static_cast<double>(e.rate);
    if (std::floor(t.position) >= static_cast<double>(frames - 1)) t.position = 0;
}

void mix_echo(AudioEngine& e, Frame& out) noexcept {
    if (!(e.echo_mix > 0) || e.echo_delay == 0) return;
    const std::uint64_t m = e.echo_left.size();
    const std::uint64_t r = (e.echo_write + m - e.echo_delay) % m;
    const float a = e.echo_left[r], b = e.echo_right[r];
    e.echo_left[e.echo_write] = a * e.echo_feedback + out.left;
    e.echo_right[e.echo_write] = b * e.echo_feedback + out.right;
    e.echo_write = (e.echo_write + 1) % m;
    out.left += a * e.echo_mix;
    out.right += b * e.echo_mix;
}

void mix_reverb(AudioEngine& e, Frame& out) noexcept {
    if (!(e.reverb_wet > 0)) return;
    const float input = (out.left + out.right) * 0.5f;
    float sum = 0;
    for (CombFilter& c : e.combs) {
        const float o = c.buffer[c.index];
        c.store = o * (1.0f - c.damping) + c.store * c.damping;
        c.buffer[c.index] = c.store * c.feedback + input;
        if (++c.index == c.buffer.size()) c.index = 0;
        sum += o;
    }
    float x = sum * 0.25f;
    for (AllpassFilter& a : e.allpasses) {
        const float b = a.buffer[a.index];
        a.buffer[a.index] = b * 0.5f + x;
        if (++a.index == a.buffer.size()) a.index = 0;
        x = b - x;
    }
    out.left += e.reverb_wet * x;
    out.right += e.reverb_wet * x;
}

void mix_lowpass(AudioEngine& e, Frame& out) noexcept {
    e.lowpass_current += (e.lowpass_target - e.lowpass_current) * 0.001f;
    if (e.lowpass_current >= 0.999f) return;
    const float c = std::min(1.0f, std::max(0.0008f, e.lowpass_current * e.lowpass_current));
    std::array<float, 4>& st = e.lowpass_stages;
    st[0] += (out.left - st[0]) * c;
    st[1] += (st[0] - st[1]) * c;
    out.left = st[1];
    st[2] += (out.right - st[2]) * c;
    st[3] += (st[2] - st[3]) * c;
    out.right = st[3];
}

}  // namespace

std::pair<float, float> audio_engine_mix_frame(AudioEngine& e) noexcept {
    const float dt = 1.0f / static_cast<float>(e.rate);
    Frame out;
    mix_tones(e, dt, out);
    mix_blips(e, dt, out);
    mix_sfx(e, dt, out);
    mix_morph_notes(e, dt, out);
    mix_voices(e, out);
    mix_background(e, out);
    mix_echo(e, out);
    mix_reverb(e, out);
    mix_lowpass(e, out);
    return {std::tanh(out.left * e.master), std::tanh(out.right * e.master)};
}

}  // namespace zunt::audio
