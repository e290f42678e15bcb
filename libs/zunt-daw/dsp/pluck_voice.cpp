// One voice of Zunt Pluck: the settings derived from the parameters, the tuning of a string, the
// pluck that fills the strings, the 16-sample control update and the per-sample string loop.
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "pluck.hpp"
#include "svf.hpp"

namespace zunt::daw::dsp {

namespace {

// Renders one voice as two slightly detuned string loops. After any strum wait, the first sounding
// sample fills both buffers with one period of shaped excitation. Each later step reads a loop
// about one period back, filters it and writes it in again. Every 16 samples a control update
// moves the pitch and retunes both loops before they are read. Settings and per-call constants
// come in through the voice block, while counters, filter memories and the random state stay in
// the voice between calls.
constexpr float kPluckTwoPi = 2.0f * std::numbers::pi_v<float>;

// A signed draw of a voice's generator.
float pluck_draw(std::uint32_t& state) {
    // The generator steps a local copy, so its state must be written back or every draw would
    // repeat.
    XorShift32 g{state};
    const float w = g.bipolar();
    state = g.state;
    return w;
}

float pitch_frequency(float p, float rate) {
    // Pitch 69 gives 440 Hz and 81 gives 880 Hz. The 28 Hz floor matches the lowest pitch that
    // pluck_buffer_length allows for.
    return std::min(std::max(440.0f * std::exp2((p - 69.0f) / 12.0f), 28.0f), 0.1f * rate);
}

// Takes off the mean; when the RMS that is left exceeds 1e-9, scales it to `rms` (1 normalises).
void centre_and_scale(float* e, std::size_t n, float rms) {
    float sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += e[i];
    const float mean = sum / static_cast<float>(n);
    float sq = 0;
    for (std::size_t i = 0; i < n; ++i) {
        e[i] -= mean;
        sq += e[i] * e[i];
    }
    const float r = std::sqrt(sq / static_cast<float>(n));
    if (r > 0.000000001f)
        for (std::size_t i = 0; i < n; ++i) e[i] = e[i] / r * rms;
}

void pluck_strings(PluckVoice& v, const PluckVoiceBlock& b) {
    const PluckSettings& s = b.settings;
    const float rate = b.rate;
    const std::size_t length = v.string1.buffer.size();
    const float f0 = pitch_frequency(v.pitch + v.bend, rate);
    float pr = std::round(rate / f0);
    // At 48000 Hz a 440 Hz note gives 109 samples. Both strings share this length, and their
    // detuning comes later from control_update.
    std::size_t period = pr < 8.0f ? 8 : std::min(static_cast<std::size_t>(pr), length - 1);
    const float p = static_cast<float>(period);
    const float center = p * 0.5f;
    const float half_width = std::max(p * ((1.0f - s.hardness) * 0.2f + 0.04f), 1.5f);
    const float pick_f = std::round((0.02f + 0.48f * s.pos) * p);
    const std::size_t pick_max = std::max<std::size_t>(period - 1, 1);
    // A pick distance below the period keeps the comb further down from subtracting the excitation
    // from itself, which would leave silence.
    const std::size_t pick =
        std::clamp<std::size_t>(pick_f < 1.0f ? 1 : static_cast<std::size_t>(pick_f), 1, pick_max);
    // Soft or gentle plucks darken the noise: h = 1 makes bcol 1, which passes it unfiltered,
    // while h = 0 leaves 0.04.
    const float h = (0.45f * v.velocity + 0.55f) * s.hardness;
    const float bcol = 0.96f * h * h + 0.04f;
    const float a1 = 0.12f * (0.85f * v.velocity + 0.15f);
    const float amps[2] = {a1, 0.8f * a1};
    PluckString* strings[2] = {&v.string1, &v.string2};
    for (int k = 0; k < 2; ++k) {
        float* e = b.scratch1.data();
        float* q = b.scratch2.data();
        float c1 = 0, c2 = 0;
        for (std::size_t i = 0; i < period; ++i) {
            const float w = pluck_draw(v.random);
            c1 += (w - c1) * bcol;
            c2 += (c1 - c2) * bcol;
            e[i] = c2;
        }
        // Noise and bump are both brought to RMS 1 first, so the type blend does not favour the
        // louder one.
        centre_and_scale(e, period, 1.0f);
        if (s.type > 0.001f) {
            for (std::size_t i = 0; i < period; ++i) {
                const float x = (static_cast<float>(i) - center) / half_width;
                q[i] = std::fabs(x) < 1.0f ? (1.0f + std::cos(std::numbers::pi_v<float> * x)) / 2.0f
                                           : 0.0f;
            }
            centre_and_scale(q, period, 1.0f);
            for (std::size_t i = 0; i < period; ++i) e[i] = s.type * q[i] + (1.0f - s.type) * e[i];
        }
        // Subtracts a copy delayed by the pick distance, wrapping round the period: with period
        // 109 and pick 28, sample 0 subtracts sample 81. Adding the period first keeps the
        // unsigned index from going below zero, and the result needs its own buffer because e is
        // still being read.
        for (std::size_t i = 0; i < period; ++i) q[i] = e[i] - e[(period + i - pick) % period];
        std::swap(e, q);
        centre_and_scale(e, period, amps[k]);
        PluckString& str = *strings[k];
        std::fill(str.buffer.begin(), str.buffer.end(), 0.0f);
        str.ap_in = str.ap_out = str.damp_prev = str.s1 = str.s2 = str.s3 = str.buzz_env = 0;
        std::copy(e, e + period, str.buffer.begin());
        // The next write lands just after the excitation, and a read about one period back starts
        // near its beginning.
        str.counter = period;
    }
    v.noise_env = b.constants.noise_start;
    v.noise_decay = b.constants.noise_decay_value;
    v.peak = 0;
    v.lp = v.lp_prev = v.out = 0;
    v.last1 = v.last2 = 0;
    v.plucked = true;
    // Forces a control update in this same sample, so the loops have delays and gains before
    // string_step reads them.
    v.countdown = 0;
}

void control_update(PluckVoice& v, const PluckVoiceBlock& b) {
    const PluckSettings& s = b.settings;
    const float rate = b.rate;
    v.pitch = s.glide_time > 0 ? v.pitch + (v.target - v.pitch) * b.constants.glide_coef : v.target;
    v.bend *= b.constants.bend_factor;
    if (std::fabs(v.bend) < 0.0001f) v.bend = 0;
    float p = v.pitch + v.bend;
    if (s.vibrato_cents > 0.01f) {
        v.vib_phase += b.constants.vib_step;
        if (v.vib_phase > kPluckTwoPi) v.vib_phase -= kPluckTwoPi;
        // Vibrato is absent for the first 0.2 s of the note and reaches full depth at 0.6 s.
        const float fade = std::clamp((static_cast<float>(v.age) / rate - 0.2f) / 0.4f, 0.0f, 1.0f);
        p += std::sin(v.vib_phase) * s.vibrato_cents * 0.01f * fade;
    }
    const float f = pitch_frequency(p, rate);
    const float extra = v.released ? s.release_time : 0.0f;
    // Each string moves half the detune in opposite directions, so 8 cents becomes 4 down and 4
    // up.
    pluck_string_tune(v.string1, s, f * std::exp2(-s.detune_cents / 2400.0f), rate, extra);
    pluck_string_tune(v.string2, s, f * std::exp2(s.detune_cents / 2400.0f), rate, extra);
    const float t = std::clamp(v.tone_offset + s.tone, 0.0f, 1.0f);
    const float fc = 350.0f * std::pow(45.0f, t) * (0.5f * f / 261.63f + 0.7f);
    v.tone_coef = std::clamp(1.0f - std::exp(-kPluckTwoPi * fc / rate), 0.001f, 1.0f);
}

float string_step(PluckString& s, bool buzz_on, float buzz, float n, float q) {
    // Masking wraps the index only because the buffer length is a power of two.
    const float x = s.buffer[(s.counter - s.delay) & s.mask];
    // A first-order all-pass supplies the fractional part of the delay that the whole-sample read
    // cannot.
    const float y = s.eta * (x - s.ap_out) + s.ap_in;
    s.ap_in = x;
    s.ap_out = y;
    float d = s.damp * y + (1.0f - s.damp) * s.damp_prev;
    s.damp_prev = y;
    // Three equal all-pass sections delay frequencies by different amounts without changing their
    // level, which makes the partials inharmonic.
    if (s.stages != 0) {
        float t = s.stiff * d + s.s1;
        s.s1 = d - s.stiff * t;
        d = t;
        t = s.stiff * d + s.s2;
        s.s2 = d - s.stiff * t;
        d = t;
        t = s.stiff * d + s.s3;
        s.s3 = d - s.stiff * t;
        d = t;
    }
    if (buzz_on) {
        const float m = std::fabs(d);
        s.buzz_env = s.buzz_env < m ? m : s.buzz_decay * s.buzz_env;
        const float theta = s.buzz_env * (1.0f - 0.9f * buzz);
        // Folds back what exceeds the threshold, on the positive side only. With buzz 1 and an
        // envelope of 0.1, theta is 0.01 and a sample of 0.1 becomes -0.044.
        if (d > theta) d = theta - (d - theta) * 0.6f * buzz;
    }
    d = std::clamp(d * s.gain, -4.0f, 4.0f);
    // std::clamp lets NaN through, and one NaN written back would circulate in the loop.
    if (std::isnan(d)) d = 0;
    // Noise and coupling enter the buffer but not the returned value, so they are heard only after
    // a trip round the loop.
    s.buffer[s.counter & s.mask] = q + n + d;
    s.counter += 1;
    return d;
}

}  // namespace

PluckSettings pluck_settings(const PluckValues& v) {
    PluckSettings s{};
    s.type = v[kPkType];
    s.tone = v[kPkTone];
    s.hardness = v[kPkHardness];
    s.pos = v[kPkPos];
    s.decay_time = 0.06f * std::pow(333.0f, v[kPkDecay]);
    s.damping = v[kPkDamping];
    s.stiffness = v[kPkStiffness];
    s.detune_cents = 16.0f * v[kPkDetune] + 0.1f;
    s.buzz = v[kPkBuzz];
    s.vibrato_cents = 60.0f * v[kPkVibrato];
    s.vibrato_rate = 8.0f * v[kPkVibrate] + 2.0f;
    s.glide_time = v[kPkGlide] < 0.01f ? 0.0f : 0.5f * v[kPkGlide] + 0.01f;
    // Higher values damp faster: 1 gives 0.03 s. Below 0.02 the time is 0, which control_update
    // passes on as no extra damping.
    s.release_time = v[kPkRelease] < 0.02f ? 0.0f : 0.03f * std::pow(400.0f, 1.0f - v[kPkRelease]);
    s.noise = v[kPkNoise];
    s.width = v[kPkWidth];
    return s;
}

PluckCallConstants pluck_call_constants(const PluckSettings& s, float rate) {
    PluckCallConstants c{};
    c.noise_decay_value = std::exp(-4.6f / std::max(0.012f * rate, 8.0f));
    // The 16 here and in the glide and vibrato steps is the countdown in pluck_voice_render;
    // changing one alone alters all these speeds.
    c.bend_factor = std::exp((16.0f / rate) / -0.12f);
    c.glide_coef = s.glide_time > 0 ? 1.0f - std::exp(-(16.0f / rate) / s.glide_time) : 0.0f;
    c.vib_step = s.vibrato_rate * kPluckTwoPi * (16.0f / rate);
    c.noise_start = s.noise > 0.001f ? 1.0f : 0.0f;
    return c;
}

std::size_t pluck_buffer_length(float rate) {
    const float need = std::trunc(rate / 28.0f * 1.05f) + 16.0f;
    // At 48000 Hz about 1816 samples are needed, which rounds up to 2048.
    return std::bit_ceil(static_cast<std::size_t>(need));
}

void pluck_string_tune(PluckString& s, const PluckSettings& settings, float f, float rate,
                       float extra) {
    const float fp = std::clamp(f, 20.0f, 0.1f * rate);
    const float w = kPluckTwoPi * fp / rate;
    const float period = rate / fp;
    s.damp = std::pow(std::max(1.0f - settings.damping, 0.0f), 0.7f) * 0.5f + 0.5f;
    if (settings.stiffness >= 0.02f) {
        s.stiff = std::pow(settings.stiffness, 1.5f) * 0.45f / (fp / 1500.0f + 1.0f);
        s.stages = 3;
    } else {
        s.stiff = 0;
        s.stages = 0;
    }
    const float sw = std::sin(w), cw = std::cos(w);
    // The damping filter's phase delay in samples at the fundamental, taken off the loop length
    // below to keep the string in tune. A damp of 0.5 delays by half a sample.
    float d = std::atan2((1.0f - s.damp) * sw, s.damp + (1.0f - s.damp) * cw) / w;
    if (s.stages == 3)
        d += -3.0f *
             (std::atan2(-sw, cw + s.stiff) - std::atan2(-s.stiff * sw, s.stiff * cw + 1.0f)) / w;
    const float total = std::clamp(period - d, 1.6f, static_cast<float>(s.buffer.size()) - 7.0f);
    // Leaves the all-pass a fraction from 0.5 up to 1.5, keeping eta small: a total of 108.6 reads
    // 108 back, with t = 0.6 and eta = 0.25.
    const float whole = std::floor(total - 0.5f);
    s.delay = static_cast<std::uint64_t>(whole);
    const float t = total - whole;
    s.eta = (1.0f - t) / (1.0f + t);
    const float tt = std::max(
        settings.decay_time * std::clamp(std::pow(261.63f / fp, 0.45f), 0.12f, 4.0f), 0.02f);
    // exp(-6.908) is about 0.001, so the loop loses 60 dB in tt seconds. A period of 109 samples
    // at 48000 Hz with tt = 1 gives 0.984 per trip.
    float gain = std::exp(-6.908f * period / (tt * rate));
    if (extra > 0) gain *= std::exp(-6.908f * period / (rate * extra));
    s.gain = std::min(gain, 0.99995f);
    s.buzz_decay = std::exp(-0.7f / period);
}

void pluck_voice_render(PluckVoice& v, const PluckVoiceBlock& b) {
    const PluckSettings& s = b.settings;
    const bool buzz_on = s.buzz > 0.001f;
    const float vel_gain = 0.85f * v.velocity + 0.15f;
    for (std::size_t i = 0; i < b.frames; ++i) {
        if (v.strum_wait > 0) {
            v.strum_wait -= 1;
            continue;
        }
        if (!v.plucked) pluck_strings(v, b);
        if (v.countdown == 0) {
            control_update(v, b);
            v.countdown = 16;
        }
        v.countdown -= 1;
        float n = 0;
        if (v.noise_env > 0.0001f) {
            const float w = pluck_draw(v.random);
            n = w * 0.25f * s.noise * vel_gain * v.noise_env;
            v.noise_env *= v.noise_decay;
        }
        const float y1 = string_step(v.string1, buzz_on, s.buzz, n, (v.last2 - v.last1) * 0.02f);
        // Both calls use the previous sample's outputs, so last1 and last2 may change only after
        // both strings have stepped.
        const float y2 = string_step(v.string2, buzz_on, s.buzz, n, (v.last1 - v.last2) * 0.02f);
        v.last1 = y1;
        v.last2 = y2;
        v.lp = v.lp + ((y1 + y2) * 0.7f - v.lp) * v.tone_coef;
        // A leaky integrator over differences removes any constant offset from the output.
        v.out = v.out * 0.9995f + (v.lp - v.lp_prev);
        v.lp_prev = v.lp;
        // Stops before the mix is touched, so a non-finite sample never reaches the shared
        // buffers.
        if (!std::isfinite(v.out)) {
            v.active = false;
            return;
        }
        const float mag = std::fabs(v.out);
        v.peak = mag > v.peak ? mag : v.peak * 0.9995f;
        b.mix_left[i] += v.gain_left * v.out;
        b.mix_right[i] += v.gain_right * v.out;
        // Saturates instead of wrapping, since a wrap would restart the vibrato fade.
        if (v.age != 4294967295u) v.age += 1;
    }
    // The plucked test keeps a voice alive while it still waits for its strum.
    if (v.plucked && v.peak < 0.000001f && v.age > 256) v.active = false;
}

}  // namespace zunt::daw::dsp
