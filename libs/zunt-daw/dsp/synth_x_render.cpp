// What the synthesiser's `render` computes: the per-block values once, then per frame the shared
// LFO and every sounding voice (envelopes, pitch, the four engines, click, formant, filter, level,
// breath, pan), in that order. The random generator is drawn frame by frame and voice by voice
// (oscillator noise, click, breath), so the order of the loops is part of the sound.
#include <algorithm>
#include <cmath>

#include "synth_x.hpp"

namespace zunt::daw::dsp {

struct SynthX::Block {
    float inv_rate;
    float attack_step, decay_step, release_factor, sustain;
    float fenv_attack_step, fenv_decay_step, fenv_release_factor, fenv_sustain;
    float pitch_factor, pitch_depth;
    float click_factor;
    float bend;
    float fm_ratio;
    std::size_t overtones;
    std::array<float, 16> partial_ratio;  // fi / f for i = 1 .. 16
    std::array<float, 16> partial_amp;    // a for i = 2 .. 16
    float string_decay, string_coef, string_comp;
    float formant_g1, formant_g2;
    float morph, pulse_offset;
    float vib_time;
    float lfo_step;
};

SynthX::Block SynthX::block_values() const {
    Block b{};
    const float sr = rate_;
    b.inv_rate = 1.0f / sr;
    b.attack_step = 1.0f / (sr * std::max(p_[kAttack], 0.0001f));
    b.decay_step = (1.0f / (sr * std::max(p_[kDecay], 0.0001f))) * std::max(1.0f - p_[kSustain], 0.01f);
    b.release_factor = std::exp(-6.9f / (sr * std::max(p_[kRelease], 0.001f)));
    b.sustain = p_[kSustain];
    b.fenv_attack_step = 1.0f / (sr * std::max(p_[kFenvAttack], 0.0001f));
    b.fenv_decay_step =
        std::max(1.0f - p_[kFenvSustain], 0.01f) / (sr * std::max(p_[kFenvDecay], 0.0001f));
    b.fenv_release_factor = std::exp(-6.9f / (sr * 0.25f));
    b.fenv_sustain = p_[kFenvSustain];
    const float pt = p_[kPitchTime];
    b.pitch_factor = std::exp(-(1.0f / sr) / (0.6f * pt * pt + 0.004f));
    b.pitch_depth = (p_[kPitchEnv] - 0.5f) * 48.0f;
    b.click_factor = std::exp(-(1.0f / sr) / 0.008f);
    b.bend = std::exp2((23.0f * p_[kBendRange] + 1.0f) * (2.0f * p_[kBend] - 1.0f) / 12.0f);
    b.fm_ratio = std::round(14.0f * p_[kFmRatio]) * 0.25f + 0.5f;
    b.overtones = static_cast<std::size_t>(15.0f * p_[kPartials]);
    const float rolloff = 2.0f * p_[kRolloff] + 0.2f;
    const float h = 0.25f * p_[kInharm] * p_[kInharm] * p_[kInharm];
    for (std::size_t i = 1; i <= 16; ++i) {
        const auto fi = static_cast<float>(i);
        b.partial_ratio[i - 1] = h == 0 ? fi : fi * std::sqrt(h * fi * fi + 1.0f);
        const float weight = i % 2 == 1 ? p_[kOddEven] : 1.0f - p_[kOddEven];
        b.partial_amp[i - 1] = std::min(std::max(2.0f * weight, 0.02f), 1.0f) / std::pow(fi, rolloff);
    }
    b.string_decay = 0.15f * std::pow(120.0f, p_[kStrDecay]);
    b.string_coef = std::clamp(0.75f * p_[kStrBright] + 0.25f, 0.1f, 1.0f);
    b.string_comp = (1.0f - b.string_coef) / b.string_coef;
    static constexpr float kVowels[5][2] = {
        {730, 1090}, {530, 1840}, {270, 2290}, {570, 840}, {300, 870}};
    const float vowel = 4.0f * p_[kVowel];
    const auto k = std::min<std::size_t>(static_cast<std::size_t>(vowel), 3);
    const float mix = vowel - static_cast<float>(k);
    const float f1 = kVowels[k][0] + (kVowels[k + 1][0] - kVowels[k][0]) * mix;
    const float f2 = kVowels[k][1] + (kVowels[k + 1][1] - kVowels[k][1]) * mix;
    b.formant_g1 = svf_coefficient(f1, sr);
    b.formant_g2 = svf_coefficient(f2, sr);
    b.morph = 3.0f * p_[kWave];
    b.pulse_offset = (2.0f * p_[kPulse] - 1.0f) * 0.7f;
    b.vib_time = 1.5f * p_[kVibDelay] * p_[kVibDelay];
    b.lfo_step = (12.0f * p_[kLfoRate] + 0.1f) / sr;
    return b;
}

namespace {

void step_envelope(Envelope& env, float attack, float decay, float sustain, float release,
                   bool zero_when_idle) {
    switch (env.stage) {
        case kAttackStage:
            env.value += attack;
            if (env.value >= 1.0f) env = {1.0f, kDecayStage};
            break;
        case kDecayStage:
            env.value -= decay;
            if (env.value <= sustain) env = {sustain, kSustainStage};
            break;
        case kSustainStage: env.value = sustain; break;
        case kReleaseStage:
            env.value *= release;
            if (env.value <= 0.0005f) env = {zero_when_idle ? 0.0f : env.value, kIdle};
            break;
        default: break;
    }
}

[[gnu::always_inline]] inline float oscillator_shape(float p, float morph, float pulse, float pulse_offset) {
    const float tri = 4.0f * std::fabs(p - 0.5f) - 1.0f;
    if (morph < 1.0f) {
        const float sine = fsin(p);
        return sine + (tri - sine) * morph;
    }
    if (morph < 2.0f) return tri + (2.0f * p - 1.0f - tri) * (morph - 1.0f);
    const float saw = 2.0f * p - 1.0f;
    return saw + ((p < pulse ? 0.7f : -0.7f) - pulse_offset - saw) * (morph - 2.0f);
}

}  // namespace

void SynthX::voice_front(SynthVoice& v, std::size_t voice, const Block& b, float pitch_wobble,
                         float tremolo) {
    const float sr = rate_;
    v.time += b.inv_rate;
    step_envelope(v.amp, b.attack_step, b.decay_step, b.sustain, b.release_factor, true);
    step_envelope(v.fenv, b.fenv_attack_step, b.fenv_decay_step, b.fenv_sustain,
                  b.fenv_release_factor, false);

    const float fade = b.vib_time > 0 ? std::min(v.time / b.vib_time, 1.0f) : 1.0f;
    float f = v.base_freq * b.bend * (1.0f + pitch_wobble * fade);
    if (b.pitch_depth != 0) {
        v.pitch_state *= b.pitch_factor;
        f *= std::exp2(v.pitch_state * b.pitch_depth / 12.0f);
    }
    const float step = f * b.inv_rate;
    float left = 0, right = 0;

    if (const float sub = p_[kSub]; sub > 0) {
        v.osc_phase[0] = advance_phase(v.osc_phase[0], step);
        v.osc_phase[1] = advance_phase(v.osc_phase[1], step * (1.0f + 0.012f * p_[kDetune]));
        const float noise = random_.bipolar() * p_[kNoise];
        left += (oscillator_shape(v.osc_phase[0], b.morph, p_[kPulse], b.pulse_offset) + noise) * sub;
        right += (oscillator_shape(v.osc_phase[1], b.morph, p_[kPulse], b.pulse_offset) + noise) * sub;
    }

    if (const float add = p_[kAdd]; add > 0) {
        const float limit = 0.45f * sr;
        const float f1 = f * b.partial_ratio[0];
        if (f1 <= limit) {
            const float damping = p_[kDamp] > 0 ? std::exp(-8.0f * p_[kDamp] * v.time) : 1.0f;
            // The partials up to the first above the limit (their frequencies rise with i), then
            // the phases and sines of all sixteen side by side, then the sum in partial order.
            std::size_t count = 1;
            while (count <= b.overtones && !(f * b.partial_ratio[count] > limit)) ++count;
            std::array<float, 16> steps, sines;
            for (std::size_t i = 0; i < 16; ++i) steps[i] = f * b.partial_ratio[i] * b.inv_rate;
            advance_sixteen(v.add_phase, steps, count, sines);
            float s = sines[0];
            float sum = 1.0f;
            float d = 1.0f;
            for (std::size_t i = 1; i < count; ++i) {
                d *= damping;
                s += sines[i] * b.partial_amp[i] * d;
                sum += b.partial_amp[i];
            }
            const float bank = s / std::max(sum, 1.0f) * add * 1.4f;
            left += bank;
            right += bank;
        }
    }

    if (const float fm = p_[kFm]; fm > 0) {
        v.fm_mod_phase = advance_phase(v.fm_mod_phase, b.fm_ratio * step);
        v.fm_car_phase = advance_phase(v.fm_car_phase, step);
        const float follow = p_[kFmEnv];
        const float index = (follow * v.amp.value + (1.0f - follow)) * p_[kFmIndex] * 8.0f;
        const float out = fsin(v.fm_car_phase + fsin(v.fm_mod_phase) * index * 0.15915494f) * fm;
        left += out;
        right += out;
    }

    if (const float level = p_[kString]; level > 0 && v.string_active) {
        const std::size_t n = v.string.size();
        const float delay = std::clamp(sr / f - b.string_comp, 2.0f, static_cast<float>(n) - 2.0f);
        float read = static_cast<float>(v.string_write) - delay;
        if (read < 0) read += static_cast<float>(n);
        const float whole = std::floor(read);
        const float frac = read - whole;
        auto i0 = static_cast<std::size_t>(whole);  // at most n, reached by rounding
        if (i0 >= n) i0 -= n;
        const std::size_t i1 = i0 + 1 == n ? 0 : i0 + 1;
        const float y = v.string[i0] * (1.0f - frac) + v.string[i1] * frac;
        v.string_lp += b.string_coef * (y - v.string_lp);
        if (f != v.string_f) {
            v.string_f = f;
            v.string_loss = std::exp(-6.9f / (b.string_decay * f));
        }
        v.string[v.string_write] = v.string_lp * v.string_loss;
        if (++v.string_write == n) v.string_write = 0;
        left += y * level * 1.6f;
        right += y * level * 1.6f;
    }

    if (const float click = p_[kClick]; click > 0 && v.click_state > 0.001f) {
        v.click_state *= b.click_factor;
        const float c = (v.velocity + 0.3f) * random_.bipolar() * v.click_state * click;
        left += c;
        right += c;
    }

    v.level = v.amp.value * v.velocity * p_[kGain] * tremolo;
    if (const float breath = p_[kBreath]; breath > 0) {
        const float fc = std::min(2.5f * f, 0.4f * sr);
        if (fc != v.breath_f) {
            v.breath_f = fc;
            v.breath_g = svf_coefficient(fc, sr);
        }
        breaths_.g[voice] = v.breath_g;
        breaths_.in[voice] = random_.bipolar();
    }
    v.dry_left = left;
    v.dry_right = right;
    const std::size_t lane = 4 * voice;
    formants_.in[lane] = formants_.in[lane + 1] = left;
    formants_.in[lane + 2] = formants_.in[lane + 3] = right;
}

void SynthX::voice_middle(SynthVoice& v, std::size_t voice, float cutoff_offset) {
    float left = v.dry_left, right = v.dry_right;
    if (const float formant = p_[kFormant]; formant > 0) {
        const float dry = 1.0f - formant;
        const float* out = &formants_.out[4 * voice];
        left = left * dry + (out[0] * 1.6f + out[1]) * formant;
        right = right * dry + (out[2] * 1.6f + out[3]) * formant;
    }

    const float u = std::clamp(v.fenv.value * p_[kFiltEnv] + (v.cutoff - 0.5f) * 0.8f + p_[kCutoff] +
                                   cutoff_offset +
                                   (static_cast<float>(v.key) - 60.0f) * p_[kKeyTrack] * 0.0088f +
                                   (v.velocity - 0.7f) * p_[kVelCut] * 0.5f,
                               0.0f, 1.0f);
    if (u != v.filter_u) {
        v.filter_u = u;
        v.filter_g = svf_coefficient(std::max(20.0f, 30.0f * std::pow(666.6667f, u)), rate_);
    }
    const float r = std::clamp((v.reso - 0.5f) * 0.8f + p_[kReso], 0.0f, 0.95f);
    const std::size_t lane = 2 * voice;
    filters_.in[lane] = left;
    filters_.in[lane + 1] = right;
    filters_.g[lane] = filters_.g[lane + 1] = v.filter_g;
    filters_.q[lane] = filters_.q[lane + 1] = 2.0f * (1.0f - r);
}

void SynthX::voice_back(SynthVoice& v, std::size_t voice, float& out_left, float& out_right) {
    const float g = v.level;
    float left = filters_.out[2 * voice] * g;
    float right = filters_.out[2 * voice + 1] * g;
    if (const float breath = p_[kBreath]; breath > 0) {
        const float puff = breaths_.out[voice] * breath * 2.0f * g;
        left += puff;
        right += puff;
    }
    out_left += left * v.pan_left;
    out_right += right * v.pan_right;
}

void SynthX::render(std::span<float> stereo) {
    const std::size_t frames = stereo.size() / 2;
    if (frames == 0) return;
    const Block b = block_values();
    const float lfo_cut = p_[kLfoCut], lfo_pitch = p_[kLfoPitch], lfo_amp = p_[kLfoAmp];
    for (std::size_t lane = 0; lane < formants_.g.size(); ++lane) {
        formants_.g[lane] = lane % 2 == 0 ? b.formant_g1 : b.formant_g2;
        formants_.q[lane] = 0.28f;
    }
    breaths_.q.fill(0.8f);
    for (std::size_t j = 0; j < frames; ++j) {
        lfo_phase_ = advance_phase(lfo_phase_, b.lfo_step);
        const float m = fsin(lfo_phase_);
        const float wobble = lfo_pitch * m * 0.05f;
        const float cutoff_offset = lfo_cut * m * 0.3f;
        const float tremolo = lfo_amp > 0 ? 1.0f - (m + 1.0f) * 0.5f * lfo_amp : 1.0f;
        std::uint32_t sounding = 0;
        for (std::size_t i = 0; i < kVoices; ++i)
            if (voices_[i].amp.stage != kIdle) {
                sounding |= 1u << i;
                voice_front(voices_[i], i, b, wobble, tremolo);
            }
        if (sounding == 0) continue;
        if (p_[kFormant] > 0) formants_.run();
        for (std::size_t i = 0; i < kVoices; ++i)
            if (sounding & (1u << i)) voice_middle(voices_[i], i, cutoff_offset);
        filters_.run();
        if (p_[kBreath] > 0) breaths_.run();
        float left = 0, right = 0;
        for (std::size_t i = 0; i < kVoices; ++i)
            if (sounding & (1u << i)) voice_back(voices_[i], i, left, right);
        stereo[2 * j] += left;
        stereo[2 * j + 1] += right;
    }
}

}  // namespace zunt::daw::dsp
