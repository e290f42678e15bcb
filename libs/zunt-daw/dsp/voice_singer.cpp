// One singer's sound, sample by sample: segment playback, pitch, the glottal source and its
// unison, the formant cascade, loudness control, ring, nasality, frication, bursts, envelope,
// tremolo and pan. All in single precision, in the order of the steps below.
#include <algorithm>
#include <cmath>

#include "voice.hpp"
#include "zunt/common/numbers.hpp"

namespace zunt::daw::dsp {

// Capacity is taken once here, so up to 128 held keys and 64 segments per list fit without
// allocating while notes are playing.
Singer::Singer() {
    held.reserve(128);
    segs.active.reserve(64);
    segs.pending.reserve(64);
}

namespace {

// Starts the segment's clock only. Its formant and level targets are not copied, because
// singer_render reads them from the active list on each frame and glides towards them.
void enter_segment(Singer& s, const VoiceSegment& seg) {
    s.countdown = seg.duration;
    // A steady segment leaves a running burst alone: a burst lasts its 30 ms even past a
    // shorter burst segment.
    if (seg.kind == kBurstSegment) {
        s.kind = kBurstSegment;
        s.burst_freq = seg.burst_freq;
        s.burst_bw = seg.burst_bw;
        s.burst_amp = seg.burst_amp;
        // A second burst entered while one is running starts the 30 ms again. The burst resonator
        // keeps its state.
        s.burst_time = 0.0f;
    }
}

// A resonator's coefficients; its gain at 0 Hz is 1.
struct Coeffs {
    float a, k, c;
};

// The part of the coefficients that depends on bandwidth alone. Keeping it apart lets a moving
// formant pay for one cosine per frame while its two exponentials are computed once per call. At
// 70 Hz and 48 kHz, c is about 0.9909 and twice about 1.9909.
struct Band {
    float c;      // exp(-2 pi B / S)
    float twice;  // 2 exp(-pi B / S)
};

Band band(float bw, float rate) {
    return {std::exp(-kTwoPi * bw / rate), 2.0f * std::exp(-kPi * bw / rate)};
}

Coeffs coeffs(const Band& b, float centre, float rate) {
    const float k = b.twice * std::cos(kTwoPi * centre / rate);
    return {1.0f - k + b.c, k, b.c};
}

// The old y1 must move to y2 before y is stored, or both delays would hold the same sample.
float resonate(Resonator& r, const Coeffs& q, float x) {
    const float y = q.a * x + q.k * r.y1 - q.c * r.y2;
    r.y2 = r.y1;
    r.y1 = y;
    return y;
}

// Airflow over one cycle, with phi in [0, 1). It rises from 0 to 1 over the first 70 % of the open
// part, falls to 0 at oq and stays closed. With oq 0.5 the peak is at phi 0.35. The fall is still
// steep when it reaches 0, which gives the difference taken later its sharp edge.
float flow(float phi, float oq) {
    if (phi >= oq) return 0.0f;
    const float x = phi / oq;
    if (x < 0.7f) return (1.0f - std::cos(kPi * x / 0.7f)) / 2.0f;
    return std::cos((x - 0.7f) * (kPi / 2.0f) / 0.3f);
}

}  // namespace

// With no segments this resets the index alone; the countdown and kind keep their values.
void Singer::enter_first_segment() {
    index = 0;
    if (!segs.active.empty()) enter_segment(*this, segs.active.front());
}

// Adds to the interleaved stereo buffer and never clears it, so singers can be summed. Parameters
// and pan are read once per call; what must last between calls lives in s.
void singer_render(Singer& s, const VoiceParams& p, float rate, float choir_norm,
                   std::span<float> stereo) {
    const std::size_t frames = stereo.size() / 2;
    if (frames == 0) return;
    const float S = rate;
    // Formant scale from 0.82 to 1.32, exactly 1 at "gender" 0.36. Formants 4 and 5 and the ring
    // use its square root and so move less.
    const float g = 0.82f + 0.5f * p[Vp::Gender];
    const float root_g = std::sqrt(g);
    const float kb = 1.0f - std::exp(-kTwoPi * (1200.0f + 7000.0f * p[Vp::Bright]) / S);
    // Squaring gives short times more of the control's travel: "attack" 0.5 is 0.104 s. The
    // constant term keeps the envelope's division away from zero.
    const float ta = 0.004f + 0.4f * p[Vp::Attack] * p[Vp::Attack];
    const float tr = 0.02f + 0.8f * p[Vp::Release] * p[Vp::Release];
    const float kg = 1.0f - std::exp(-1.0f / (S * (0.002f + 0.3f * p[Vp::Glide] * p[Vp::Glide])));
    const float k3 = 1.0f - std::exp(-1.0f / (0.003f * S));
    const float wv = kTwoPi * (3.5f + 4.0f * p[Vp::VibRate]);
    const float dv = 70.0f * p[Vp::VibDepth];
    const float td = 1.2f * p[Vp::VibDelay];
    const float gain = 2.0f * p[Vp::Gain] * choir_norm;
    const float oq = 0.35f + 0.54f * p[Vp::Open];
    const float drift_amount = p[Vp::Drift] / 0.3f;
    const float ring_amount = 1.2f * p[Vp::Ring];
    const float trem_depth = 0.45f * p[Vp::Trem];
    const float nasal_amount = 0.6f * p[Vp::Nasal];
    const float whisp = p[Vp::Whisp];
    const float voiced_share = 1.0f - whisp;
    const float breath_noise = (p[Vp::Breath] * 0.35f) * 0.4f;
    const float fry = p[Vp::Fry];
    const float fry_weak = 1.0f - 0.6f * fry;
    const float fry_jitter = 0.25f * fry;
    const float choir = p[Vp::Choir];
    const float unison_div = 1.0f + 0.9f * choir;
    const float detune1 = 28.0f * choir;
    const float detune2 = detune1 * 0.8f;
    // Equal-power pan. A pan of 0 gives both sides a gain of 1; -1 gives the left 1.414 and the
    // right 0.
    const float theta = (s.pan + 1.0f) * 0.7853982f;
    const float pan_l = 1.4142135f * std::cos(theta);
    const float pan_r = 1.4142135f * std::sin(theta);
    const float scoop_decay = std::exp(-1.0f / (0.09f * S));
    const auto clamp_f = [S](float f) { return resonator_centre(f, S); };
    const Coeffs f4 = coeffs(band(220.0f, S), clamp_f(3300.0f * root_g), S);
    const Coeffs f5 = coeffs(band(300.0f, S), clamp_f(3750.0f * root_g), S);
    const Coeffs ring_q = coeffs(band(380.0f, S), clamp_f(2850.0f * root_g), S);
    const Coeffs nasal_q = coeffs(band(90.0f, S), resonator_centre(260.0f, S), S);
    const Band b1 = band(70.0f, S), b2 = band(90.0f, S), b3 = band(140.0f, S);
    const float low_k = kTwoPi * 25.0f / S;
    const float dt = 1.0f / S;
    const float fric_scale = 0.1f * g + 0.9f;

    const std::size_t n_segs = s.segs.active.size();
    for (std::size_t frame = 0; frame < frames; ++frame) {
        // 1-2: segment playback and articulation.
        if (s.index < n_segs) {
            // Counting down comes before the test, so a segment of 3 samples entered in frame n
            // gives way in frame n + 3. The last segment has no successor and is held for as long
            // as the singer renders.
            if (s.countdown > 0) --s.countdown;
            if (s.countdown == 0 && s.index + 1 < n_segs) {
                ++s.index;
                enter_segment(s, s.segs.active[s.index]);
            }
            const VoiceSegment& seg = s.segs.active[s.index];
            // The exponential is recomputed only when the transition time changes. Times under 1
            // ms count as 1 ms.
            if (seg.transition != s.k_transition) {
                s.k_transition = seg.transition;
                s.k_segment = 1.0f - std::exp(-1.0f / (S * std::max(seg.transition, 0.001f)));
            }
            const float k = s.k_segment;
            s.f1 += k * (seg.f1 - s.f1);
            s.f2 += k * (seg.f2 - s.f2);
            s.f3 += k * (seg.f3 - s.f3);
            s.voicing += k * (seg.voicing - s.voicing);
            s.aspiration += k * (seg.aspiration - s.aspiration);
            // While the noise is nearly silent its frequency and width jump to the new segment's.
            // Gliding there would make the start of the consonant sweep audibly from the last
            // one's place.
            if (s.noise_amp < 0.01f && seg.noise_amp > 0.0f) {
                s.noise_freq = seg.noise_freq;
                s.noise_bw = seg.noise_bw;
            } else {
                s.noise_freq += k * (seg.noise_freq - s.noise_freq);
                s.noise_bw += k * (seg.noise_bw - s.noise_bw);
            }
            s.noise_amp += k * (seg.noise_amp - s.noise_amp);
            s.nasal += k * (seg.nasal - s.nasal);
        }
        // 3: smoothing and glide.
        s.voicing_s += k3 * (s.voicing - s.voicing_s);
        s.aspiration_s += k3 * (s.aspiration - s.aspiration_s);
        s.pitch += kg * (s.target - s.pitch);
        s.noise_amp_s += k3 * (s.noise_amp - s.noise_amp_s);
        // 4-5: vibrato, drift, scoop and the pitch.
        s.time += dt;
        float vibrato = 0.0f;
        // The sine starts at phase 0 and its depth grows over half a second, so vibrato enters
        // without a pitch jump. "vib delay" 0.5 starts it at 0.6 s and reaches full depth at 1.1
        // s.
        if (s.time > td) {
            const float since = s.time - td;
            vibrato = dv * std::sin(wv * since) * std::min(2.0f * since, 1.0f);
        }
        s.drift += (s.random.bipolar() * 6.0f * drift_amount - s.drift) * 0.002f;
        s.scoop *= scoop_decay;
        // Vibrato, drift and scoop are in cents, pitch in semitones with 69 at 440 Hz. Pitch 57
        // with no modulation gives 220 Hz.
        const float f0 =
            440.0f * std::exp2(((vibrato + s.drift + s.scoop) / 100.0f + s.pitch - 69.0f) / 12.0f);
        // 6: envelope; a released singer below the floor adds nothing.
        const float gate_value = s.gate ? 1.0f : 0.0f;
        // Linear ramps that start from the present level, so a retriggered note does not click. At
        // level 1 with the gate set, the lower branch is taken and its max holds the level at 1.
        if (s.level < gate_value)
            s.level = std::min(gate_value, s.level + dt / ta);
        else
            s.level = std::max(gate_value, s.level - dt / tr);
        // Articulation, glide and drift have already advanced. The source and resonators below
        // freeze and resume from the same state at the next note.
        if (s.level < 0.0005f && !s.gate) continue;

        // 7-8: the glottal pulse.
        s.phase += f0 / S;
        // The gain is drawn once per cycle, at the wrap, where the flow is closed, so a change of
        // gain makes no step. With "fry" above 0, full and weakened pulses alternate by parity.
        if (s.phase >= 1.0f) {
            s.phase -= std::floor(s.phase);
            const bool was = s.parity;
            s.parity = !s.parity;
            s.pulse_gain = fry > 0.0f ? (was ? 1.0f : fry_weak) *
                                            (1.0f - std::fabs(s.random.bipolar()) * fry_jitter)
                                      : 1.0f;
        }
        const float pulse_scale = 9.0f * std::sqrt(f0 / 110.0f);
        const float fl = flow(s.phase, oq);
        // The excitation is the change in flow since the last frame, so prev_flow must be updated
        // after this line.
        float e = (fl - s.prev_flow) * pulse_scale * s.pulse_gain;
        s.prev_flow = fl;
        // 9: unison.
        if (choir > 0.001f) {
            const float r1 = s.random.bipolar();
            const float r2 = s.random.bipolar();
            s.unison_walk[0] += (8.0f * r1 - s.unison_walk[0]) * 0.001f;
            s.unison_walk[1] += (8.0f * r2 - s.unison_walk[1]) * 0.001f;
            // 0.000578 is one cent as a frequency ratio, in linear form. At "choir" 1, before the
            // random walk of a few cents, the two extra voices run at about 1.0162 and 0.9871
            // times f0.
            const float ratio1 = 1.0f + 0.000578f * (choir * s.unison_walk[0] + detune1);
            const float ratio2 = 1.0f - 0.000578f * (choir * s.unison_walk[1] + detune2);
            s.unison_phase[0] += (f0 / S) * ratio1;
            s.unison_phase[0] -= std::floor(s.unison_phase[0]);
            s.unison_phase[1] += (f0 / S) * ratio2;
            s.unison_phase[1] -= std::floor(s.unison_phase[1]);
            const float u1 = flow(s.unison_phase[0], oq);
            const float u2 = flow(s.unison_phase[1], oq);
            e = (e +
                 ((u1 - s.unison_prev[0]) + (u2 - s.unison_prev[1])) * pulse_scale * choir * 0.7f) /
                unison_div;
            s.unison_prev[0] = u1;
            s.unison_prev[1] = u2;
        }
        // 10-11: brightness and the excitation mix.
        s.bright += (e - s.bright) * kb;
        const float u = s.bright;
        // One noise value per frame serves both breath and frication; the burst draws its own.
        const float n = s.random.bipolar();
        const float voiced = s.voicing_s * u * voiced_share;
        const float breath =
            0.5f * s.aspiration_s + breath_noise + 0.12f * whisp * (s.voicing_s + 0.3f);
        const float x = voiced + breath * n;
        // 12: the formant cascade.
        float y = resonate(s.formant[0], coeffs(b1, clamp_f(g * s.f1), S), x);
        y = resonate(s.formant[1], coeffs(b2, clamp_f(g * s.f2), S), y);
        y = resonate(s.formant[2], coeffs(b3, clamp_f(g * s.f3), S), y);
        y = resonate(s.formant[3], f4, y);
        y = resonate(s.formant[4], f5, y);
        // 13: loudness control, frozen through consonants.
        if (s.voicing_s > 0.3f) {
            s.power += (y * y - s.power) * (100.0f / S);
            const float target =
                std::min(8.0f, std::max(0.05f, 0.09f / (std::sqrt(s.power) + 0.0001f)));
            s.loud_gain += (target - s.loud_gain) * (s.loud_gain > target ? 0.03f : 0.002f);
        }
        // 14: singer's formant.
        float out = ring_amount > 0.001f ? y + ring_amount * resonate(s.ring, ring_q, y) : y;
        out *= s.loud_gain;
        // 15: nasality.
        const float m = std::min(s.nasal + (1.0f - s.nasal) * nasal_amount, 1.0f);
        out *= 1.0f - 0.55f * m;
        if (m > 0.01f) out += m * resonate(s.nasal_res, nasal_q, 3.0f * voiced) * 0.3f;
        // 16: frication.
        if (s.noise_amp_s > 0.001f) {
            const Coeffs q = coeffs(band(s.noise_bw, S), clamp_f(s.noise_freq * fric_scale), S);
            out += s.noise_amp_s * resonate(s.frication, q, n) * 0.45f;
        }
        // 17: the plosive burst.
        if (s.kind == kBurstSegment) {
            s.burst_time += dt;
            if (s.burst_time > 0.03f) {
                s.kind = kSteadySegment;
            } else {
                const float b =
                    std::min(s.burst_time / 0.0005f, 1.0f) * std::exp(-s.burst_time / 0.004f);
                const float nb = s.random.bipolar();
                const Coeffs q = coeffs(band(s.burst_bw, S), clamp_f(s.burst_freq), S);
                out += b * s.burst_amp * resonate(s.burst, q, nb) * 0.5f;
            }
        }
        // 18: output.
        s.low += (out - s.low) * low_k;
        const float sat = std::tanh(1.5f * (out - s.low)) / 1.5f;
        const float amplitude = (0.35f + 0.65f * s.velocity) * gain * s.level;
        // Tremolo runs at the vibrato's rate but ignores its delay. At full depth the gain swings
        // between 0.55 and 1.
        const float trem =
            trem_depth == 0.0f ? 1.0f : 1.0f - (0.5f - 0.5f * std::sin(wv * s.time)) * trem_depth;
        const float v = sat * amplitude * trem;
        stereo[2 * frame] += v * pan_l;
        stereo[2 * frame + 1] += v * pan_r;
    }
}

}  // namespace zunt::daw::dsp
