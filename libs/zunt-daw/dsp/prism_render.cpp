// The wavetable synthesiser's render: the LFOs and voices frame by frame, each voice's control
// update every 8 frames, its envelopes and its sample.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "prism_call.hpp"
#include "zunt/common/numbers.hpp"

namespace zunt::daw::dsp {

namespace {

constexpr float kVoiceTwoPi = 2.0f * kPi;

// Modes 2 and 3 fall through to the plain mix because their effect happens earlier, in
// voice_sample: 2 shifts A's read phase and 3 resets it. In modes 1, 4 and 5, amount crossfades
// from the mix to a combined signal scaled by the sum of both levels.
[[gnu::always_inline]] inline float combine(std::uint32_t mode, float amount, float level_a,
                                            float level_b, float a, float b) {
    const float mix = level_a * a + level_b * b;
    switch (mode) {
        case 1: return (1.0f - amount) * mix + amount * (level_a + level_b) * a * b;
        case 4:
            return (1.0f - amount) * mix +
                   0.5f * amount * (level_a + level_b) * prism_xor_bits(a, b);
        case 5: return (1.0f - amount) * mix + 0.5f * amount * (level_a + level_b) * std::min(a, b);
        default: return mix;
    }
}

// Unison copy m of n: detune in cents, left and right gains.
void unison(std::uint32_t raw, std::uint32_t n, float det, float spread, bool oscillator_b,
            PrismUnisonKey& key, std::array<float, 7>& detune, std::array<float, 7>& left,
            std::array<float, 7>& right) {
    // Everything the three arrays depend on goes into the key, so a new input to this function
    // must be added there too, or the early return keeps stale copies.
    const PrismUnisonKey now{raw, n, det, spread};
    if (now == key) return;  // the copies are where the last update put them
    key = now;
    const float root_n = std::sqrt(static_cast<float>(n));
    for (std::uint32_t m = 0; m < n; ++m) {
        // Spreads the copies evenly over -1..1: n = 3 gives -1, 0 and 1. A raw above 0 must come
        // with n of at least 2, since the step divides by n - 1.
        const float pos =
            raw > 0 ? 2.0f * static_cast<float>(m) / static_cast<float>(n - 1) - 1.0f : 0.0f;
        // A fixed scatter that differs between the oscillators, so their copies do not line up.
        // For m = 0..4, B gets -3, 2, 0, -2, 3 and A gets -2, 0, 2, -1, 1.
        const int offset =
            oscillator_b ? static_cast<int>((5 * m) % 7) - 3 : static_cast<int>((7 * m) % 5) - 2;
        // The spread in cents grows with the square of det, which leaves fine control at the low
        // end: at det 0.5 the outermost copy sits 15 cents out, plus a scatter of at most 0.6.
        detune[m] = 60.0f * det * det * pos + 0.4f * det * static_cast<float>(offset);
        const float q = prism_unit(0.5f + 0.5f * pos * spread);
        // Constant-power panning: the squares of the two gains add up to 1 / n per copy, so the
        // summed power of all copies stays at 1 whatever n and spread are.
        left[m] = std::sin((1.0f - q) * kPi / 2.0f) / root_n;
        right[m] = std::sin(q * kPi / 2.0f) / root_n;
    }
}

// tanh within 4e-7 of the true value, without a branch on the signal (a polynomial ratio, the
// input held to +-7.905, where tanh is 1 within a float's rounding): the drive of every voice
// calls it twice a sample, several times as fast as the library's.
}  // namespace

float prism_tanh(float a) {
    return prism_tanh_steps(a);
}

// sin(2 pi phase) for a phase in 0..1: folded onto a quarter wave and a polynomial there, within
// about 1e-7 of the library's sine.
float prism_cycle_sine(float phase) {
    return prism_cycle_sine_steps(phase);
}

// Runs once per frame ahead of the voices, which all share these two outputs. A voice picks them
// up only in its control update, so it hears them in steps of 8 frames.
void PrismInstrument::advance_lfos(const Call& c) {
    for (std::size_t i = 0; i < 2; ++i) {
        PrismLfo& lfo = lfos_[i];
        lfo.phase += c.lfo_frequency[i] / c.rate;
        // Takes off a single cycle, so an LFO must move less than one cycle per frame. The held
        // random value changes only at this wrap, whichever shape is selected.
        if (lfo.phase >= 1.0f) {
            lfo.phase -= 1.0f;
            lfo.held = draw_bipolar();
        }
        switch (c.lfo_shape[i]) {
            case 0: lfo.out = std::sin(kVoiceTwoPi * lfo.phase); break;
            // Triangle starting at its lowest point: phase 0 gives -1, 0.25 gives 0 and 0.5 gives
            // 1.
            case 1: lfo.out = 1.0f - 4.0f * std::fabs(lfo.phase - 0.5f); break;
            case 2: lfo.out = 1.0f - 2.0f * lfo.phase; break;
            case 3: lfo.out = lfo.phase < 0.5f ? 1.0f : -1.0f; break;
            default: lfo.out = lfo.held;
        }
    }
}

// Turns parameters and modulation into the coefficients voice_sample reads for the next 8 frames.
// Source slots 0..12 follow the order of kSources in the parameter table, and the two must change
// together.
void PrismInstrument::control_update(PrismVoice& v, const Call& c) {
    const PrismParams& p = c.p;
    std::array<float, kPrismSources> source{};
    // Envelopes that no route uses are skipped and their slot stays 0, which nothing reads.
    for (std::size_t k = 0; k < 8; ++k)
        if (routed_sources_ & (1u << k))
            source[k] =
                prism_mod_envelope(&p[kPrismEnvelopeFirst + kPrismEnvelopeParams * k], v.time);
    source[8] = lfos_[0].out;
    source[9] = lfos_[1].out;
    source[10] = v.velocity;
    // Key position around 60: a target of 60 gives 0, 96 and above give 1, 24 and below give -1.
    source[11] = std::clamp((v.target - 60.0f) / 36.0f, -1.0f, 1.0f);
    source[12] = p[kPmWhl];
    v.dest.fill(0.0f);
    // Routes to the same destination add up. The sum has no limit here, so a bound has to be
    // applied where a destination is used.
    for (std::size_t r = 0; r < call_route_count_; ++r) {
        const PrismModRoute& route = call_routes_[r];
        v.dest[route.dest] += source[route.source] * route.amount;
    }

    // Drift is noise through two one-pole smoothers. Their factors count control updates, not
    // seconds, so changing the 8-frame interval changes the drift's speed. The draw is made even
    // at zero drift.
    const float w = draw_bipolar();
    v.drift_walk += (w - v.drift_walk) * 0.0005f;
    v.drift_smooth += (v.drift_walk - v.drift_smooth) * 0.002f;
    const float drift_cents = 3.0f * p[kPmDrift] * v.drift_smooth;

    unison(c.raw_a, c.copies_a, prism_unit(p[kPmADet] + 0.5f * v.dest[kDDet]),
           prism_unit(p[kPmASprd] + v.dest[kDSpr]), false, v.unison_key_a, v.detune_a, v.left_a,
           v.right_a);
    unison(c.raw_b, c.copies_b, prism_unit(p[kPmBDet] + 0.5f * v.dest[kDDet]),
           prism_unit(p[kPmBSprd] + v.dest[kDSpr]), true, v.unison_key_b, v.detune_b, v.left_b,
           v.right_b);
    // Redone on each update even when unison returned early, because the drift moves while the
    // detunes stay. 1200 cents make an octave, so 1200 doubles the ratio.
    for (std::uint32_t m = 0; m < c.copies_a; ++m)
        v.ratio_a[m] = std::exp2((v.detune_a[m] + drift_cents) / 1200.0f);
    for (std::uint32_t m = 0; m < c.copies_b; ++m)
        v.ratio_b[m] = std::exp2((v.detune_b[m] + drift_cents) / 1200.0f);
    // B's interval, summed in octaves: 7 semitones with an octave of -1 gives 2^(7/12 - 1), about
    // 0.75. Full modulation of 1 adds 12 semitones.
    v.ratio_bp = std::exp2((c.semi_b + 12.0f * v.dest[kDBpt]) / 12.0f +
                           static_cast<float>(c.oct_b) + c.fine_b / 12.0f);

    // Envelope amount and key tracking are neutral at 0.5 and turn negative below it. With
    // tracking at 1, a key 12 higher adds 0.5 * 12 / 60 = 0.1, which the next step turns into
    // exactly one octave. The filter envelope's level is the one from the previous frame, since it
    // steps after this call.
    const float cut = prism_unit(
        p[kPmCut] + v.dest[kDCut] + (p[kPmFenv] - 0.5f) * 2.0f * v.filter_env.level +
        (p[kPmKeytr] - 0.5f) * (v.target - 60.0f) / 60.0f + 0.03f * p[kPmDrift] * v.drift_smooth);
    // Ten octaves up from 20 Hz: a cut of 0.5 gives 640 Hz. The ceiling of 0.45 of the rate keeps
    // the tangent below away from its pole at half the rate.
    const float cutoff = std::min(std::max(20.0f * std::exp2(10.0f * cut), 20.0f), 0.45f * c.rate);
    v.g = std::tan(kPi * cutoff / c.rate);
    // Damping, the inverse of resonance: 2 at a resonance of 0 and 0.03 at 1, so full resonance
    // still leaves some damping.
    v.k = 2.0f - 1.97f * std::sqrt(prism_unit(p[kPmRes] + v.dest[kDRes]));
    v.a1 = 1.0f / (1.0f + v.g * (v.g + v.k));
    v.a2 = v.g * v.a1;
    v.a3 = v.g * v.a2;

    const float pan = std::clamp(v.dest[kDPan], -1.0f, 1.0f);
    // Maps pan -1..1 to 0..pi/2. The centre gives 0.7071 on both sides, which the factor of root 2
    // in voice_sample brings back to 1.
    const float angle = (pan + 1.0f) * kPi / 4.0f;
    v.pan_left = std::cos(angle);
    v.pan_right = std::sin(angle);

    const PrismWavetables& bank = *bank_;
    v.shape_a = prism_shape_blend(bank, prism_unit(p[kPmAWave] + v.dest[kDAwv]) * 7.0f,
                                  prism_unit(p[kPmAWarp] + v.dest[kDAwp]));
    v.shape_b = prism_shape_blend(bank, prism_unit(p[kPmBWave] + v.dest[kDBwv]) * 7.0f,
                                  prism_unit(p[kPmBWarp] + v.dest[kDBwp]));
    v.level_a = prism_unit(p[kPmALvl] + v.dest[kDAlv]);
    v.level_b = prism_unit(p[kPmBLvl] + v.dest[kDBlv]);
    v.amount = c.mode != 0 ? prism_unit(p[kPmAmt] + v.dest[kDAmt]) : 0.0f;
    v.sub_level = prism_unit(p[kPmSub] + v.dest[kDSub]);
    v.noise_level = prism_unit(p[kPmNoise] + v.dest[kDNos]);
    v.hum_level = prism_unit(p[kPmHum] + v.dest[kDHum]);
    v.comb_amount = prism_unit(p[kPmComb] + v.dest[kDCmb]);
    v.drive = 1.0f + 8.0f * prism_unit(p[kPmDrive] + v.dest[kDDrv]);
    v.drive_norm = std::sqrt(v.drive);
    const float vel = p[kPmVel];
    // Blends between ignoring and following velocity: a vel of 0 gives 1, and a vel of 0.5 with
    // velocity 0.4 gives 0.7.
    v.velocity_gain = v.velocity * vel + 1.0f - vel;
    v.amp_mod = std::clamp(1.0f + v.dest[kDAmp], 0.0f, 2.0f);
    // The ratios, shapes and amount set above feed the steps and level rows that retune stores, so
    // those are now out of date even if the pitch has not moved.
    v.retune = true;
}

// The copies' steps and level rows at `pitch`.
void PrismInstrument::retune(PrismVoice& v, const Call& c, float pitch) {
    v.memo_freq = prism_pitch_frequency(call_tuning_, pitch);
    v.memo_pitch = pitch;
    v.retune = false;
    const float freq_b = v.memo_freq * v.ratio_bp;
    for (std::uint32_t m = 0; m < c.copies_b; ++m) {
        v.freq_b[m] = freq_b * v.ratio_b[m];
        v.step_b[m] = v.freq_b[m] / c.rate;
        // Each copy picks its own level, as detuned copies can fall on either side of a limit. At
        // 48,000 Hz without warp, the first limit is 0.45 * 48,000 / 64 = 337.5 Hz.
        v.row_b[m] = static_cast<std::uint32_t>(prism_level_row(v.shape_b, c.limits, v.freq_b[m]));
    }
    const float freq_a = v.memo_freq * c.a_ratio;
    // In mode 3, A runs up to four times faster than its pitch while B's wraps restart it; an
    // amount of 0.5 gives 2.5 times. The level rows below must use this raised frequency, or A
    // would alias.
    const float run_a = c.mode == 3 ? freq_a * (1.0f + 3.0f * v.amount) : freq_a;
    for (std::uint32_t m = 0; m < c.copies_a; ++m) {
        v.freq_a[m] = run_a * v.ratio_a[m];
        v.step_a[m] = v.freq_a[m] / c.rate;
        v.row_a[m] = static_cast<std::uint32_t>(prism_level_row(v.shape_a, c.limits, v.freq_a[m]));
    }
}

// Adds one frame of this voice to the outputs: B, then A, sub, noise and hum, then drive, filter,
// comb and gain. B has to come first because A may take its phase shift or restart from it.
void PrismInstrument::voice_sample(PrismVoice& v, const Call& c, float& out_left,
                                   float& out_right) {
    const PrismParams& p = c.p;
    voice_pitch(v, c);
    // B can be skipped only in mode 0. In the other modes it still shapes the result at level 0.
    // While skipped, its phases stand still.
    const bool run_b = !(c.mode == 0 && v.level_b <= 0.0f);
    const float freq = v.memo_freq;
    const float amount = v.amount;
    const float level_a = v.level_a, level_b = v.level_b;

    float b_left = 0, b_right = 0;
    bool sync = false;
    if (run_b) {
        const std::uint32_t middle = c.copies_b / 2;
        for (std::uint32_t m = 0; m < c.copies_b; ++m) {
            float& phase = v.phase_b[m];
            phase += v.step_b[m];
            if (phase >= 1.0f) {
                phase -= std::floor(phase);
                // Only the middle copy restarts A (index 3 of 7, 0 of 1), so A restarts once per
                // cycle of that copy and not at the wrap of every detuned one.
                if (m == middle) sync = true;
            }
            const float s = prism_blend_read_row(v.shape_b, v.row_b[m], phase);
            b_left += s * v.left_b[m];
            b_right += s * v.right_b[m];
        }
    }

    // Without the mode 3 speed-up, so the sub and hum stay at the note's pitch while A sweeps.
    const float freq_a = freq * c.a_ratio;
    const bool hard_sync = c.mode == 3 && amount > 0.01f && sync;
    // In cycles, the same for both channels: at amount 1 with 0.707 on each side, the shift is
    // about 0.35 of a cycle.
    const float shift = 0.25f * amount * (b_left + b_right);
    float a_left = 0, a_right = 0;
    for (std::uint32_t m = 0; m < c.copies_a; ++m) {
        float& phase = v.phase_a[m];
        phase += v.step_a[m];
        if (hard_sync)
            phase = 0.0f;
        else
            phase -= std::floor(phase);
        float read = phase;
        if (c.mode == 2) {
            // Only the read position moves; the stored phase runs on unshifted. std::fmod keeps
            // the sign, so 0.1 - 0.3 gives -0.2 and the next line lifts it to 0.8, inside the
            // table's range.
            read = std::fmod(phase + shift, 1.0f);
            if (read < 0.0f) read += 1.0f;
        }
        const float s = prism_blend_read_row(v.shape_a, v.row_a[m], read);
        a_left += s * v.left_a[m];
        a_right += s * v.right_a[m];
    }

    float left = combine(c.mode, amount, level_a, level_b, a_left, b_left);
    float right = combine(c.mode, amount, level_a, level_b, a_right, b_right);

    v.sub_phase += 0.5f * freq_a / c.rate;
    v.sub_phase -= std::floor(v.sub_phase);
    // The triangle measures the distance to the nearest whole cycle: phase 0 gives -1, 0.5 gives 1
    // and 0.75 gives 0.
    const float sub_wave =
        p[kPmSubW] > 0.5f ? 4.0f * std::fabs(v.sub_phase - std::floor(v.sub_phase + 0.5f)) - 1.0f
                          : prism_cycle_sine(v.sub_phase);
    const float sub = v.sub_level * sub_wave;
    left += sub;
    right += sub;

    const float noise = v.noise_level;
    if (noise > 0.001f) {
        const float w = draw_bipolar();
        // Both filters run whatever the colour, so changing colour during a note picks up a
        // current state. One draw serves both channels, which keeps the noise in the centre.
        v.lp1 += (w - v.lp1) * c.noise_coefficient;
        v.lp2 += (v.lp1 - v.lp2) * c.noise_coefficient;
        const float colour = p[kPmNoiseC];
        const float sound = colour > 0.66f ? 6.0f * v.lp2 : colour > 0.33f ? 2.5f * v.lp1 : w;
        left += 0.5f * noise * sound;
        right += 0.5f * noise * sound;
    }

    const float hum = v.hum_level;
    if (hum > 0.001f) {
        const float d = 1.0f + 0.02f * (p[kPmHumD] - 0.5f);
        // Four partials near 1, 2, 3 and 0.5 times the pitch. d spans 0.99..1.01 for a parameter
        // of 0..1, and dividing the third by it moves that partial against the others, which
        // changes the beating.
        const float freqs[4] = {freq_a, 2.003f * d * freq_a, 3.011f * freq_a / d,
                                0.5f * d * freq_a};
        constexpr float kAmps[4] = {0.5f, 0.3f, 0.18f, 0.4f};
        float sum = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            v.hum_phase[j] += freqs[j] / c.rate;
            v.hum_phase[j] -= std::floor(v.hum_phase[j]);
            sum += kAmps[j] * prism_cycle_sine(v.hum_phase[j]);
        }
        left += 0.6f * hum * sum;
        right += 0.6f * hum * sum;
    }

    // Dividing by the root of the drive tames the level: at drive 9, quiet signals gain 3 times
    // while peaks are held to 1/3.
    left = prism_tanh(v.drive * left) / v.drive_norm;
    right = prism_tanh(v.drive * right) / v.drive_norm;

    float* ch[2] = {&left, &right};
    for (std::size_t cn = 0; cn < 2; ++cn) {
        const float x = *ch[cn];
        // Slots 0..3 hold the first stage's two states per channel, slots 4..7 the second stage's.
        float& s1 = v.svf[cn * 2];
        float& s2 = v.svf[cn * 2 + 1];
        const float t = x - s2;
        const float bp = v.a1 * s1 + v.a2 * t;
        const float lp = s2 + v.a2 * s1 + v.a3 * t;
        // The states move only after bp and lp are worked out, since both need the old values. The
        // second stage below keeps the same order.
        s1 = 2.0f * bp - s1;
        s2 = 2.0f * lp - s2;
        float y;
        switch (c.filter_type) {
            case 0: y = lp; break;
            // Feeds the low-pass into a second identical one for a steeper slope. Its states
            // advance only in this filter type.
            case 1: {
                float& u1 = v.svf[4 + cn * 2];
                float& u2 = v.svf[4 + cn * 2 + 1];
                const float t2 = lp - u2;
                const float bp2 = v.a1 * u1 + v.a2 * t2;
                const float lp2 = u2 + v.a2 * u1 + v.a3 * t2;
                u1 = 2.0f * bp2 - u1;
                u2 = 2.0f * lp2 - u2;
                y = lp2;
                break;
            }
            // The band-pass peaks at 1 / k, so multiplying by k holds its centre at unity for any
            // resonance.
            case 2: y = v.k * bp; break;
            case 3: y = x - v.k * bp - lp; break;
            default: y = x - v.k * bp;
        }
        *ch[cn] = y;
    }

    if (v.comb_amount > 0.001f) comb_step(v, c, left, right);

    const float gain = v.amp.level * v.velocity_gain * v.amp_mod * 0.35f;
    // Added, not assigned, because the active voices share these outputs; the caller zeroes them
    // for each frame.
    out_left += left * gain * std::numbers::sqrt2_v<float> * v.pan_left;
    out_right += right * gain * std::numbers::sqrt2_v<float> * v.pan_right;
}

// The tuned comb of a voice whose comb amount is above 0.001, on both channels.
void PrismInstrument::comb_step(PrismVoice& v, const Call& c, float& left, float& right) {
    const float comb = v.comb_amount;
    float* ch[2] = {&left, &right};
    {
        const float tuned = std::clamp(v.memo_freq * c.comb_ratio, 30.0f, 0.4f * c.rate);
        for (std::size_t cn = 0; cn < 2; ++cn) {
            std::vector<float>& line = v.comb[cn];
            const auto n = static_cast<std::uint32_t>(line.size());
            std::uint32_t& w = v.comb_write[cn];
            // A delay of at least 1 reads only what is already written, and n - 2 keeps the read
            // inside the line, which must hold 3 samples or more for the bounds to be in order. At
            // 48,000 Hz, a comb tuned to 440 Hz reads about 109.1 samples back.
            const float delay = std::clamp(c.rate / tuned, 1.0f, static_cast<float>(n - 2));
            float r = static_cast<float>(w) - delay;
            if (r < 0.0f) r += static_cast<float>(n);
            // The remainder matters even after the wrap above: a tiny negative r plus n can round
            // to n itself, one past the end.
            const std::uint32_t i0 = static_cast<std::uint32_t>(r) % n;
            const std::uint32_t i1 = (i0 + 1) % n;
            const float tap = line[i0] + (line[i1] - line[i0]) * (r - std::floor(r));
            const float x = *ch[cn];
            const float y = x + c.comb_feedback * tap;
            // Bounds what circulates in the feedback loop. The output below uses the unclamped y,
            // with the wet part scaled down as feedback grows: 0.5 gives a factor of 0.7.
            line[w] = std::clamp(y, -4.0f, 4.0f);
            w = (w + 1) % n;
            *ch[cn] = (1.0f - comb) * x + comb * (1.0f - 0.6f * c.comb_feedback) * y;
        }
    }
}

void PrismInstrument::render(std::span<float> stereo) {
    refresh_tables();
    const std::size_t frames = stereo.size() / 2;
    const bool any_active =
        std::any_of(voices_.begin(), voices_.end(), [](const PrismVoice& v) { return v.active; });
    // After 8 silent seconds with no active voice, the call returns without writing to stereo.
    if (frames == 0 ||
        (!any_active && static_cast<double>(silent_frames_) > 8.0 * static_cast<double>(rate_)))
        return;

    // The whole call works on these copies, so one block sees one set of values. They must be
    // filled before Call is built from them.
    call_params_ = params_;
    call_tuning_ = tuning_;
    std::copy_n(routes_.begin(), route_count_, call_routes_.begin());
    call_route_count_ = route_count_;
    routed_sources_ = 0;
    // One bit per source, which lets control_update skip unused envelopes. The 13 sources fit the
    // 16-bit mask.
    for (std::size_t r = 0; r < call_route_count_; ++r)
        routed_sources_ |= static_cast<std::uint16_t>(1u << call_routes_[r].source);
    const Call c(call_params_, rate_);
    mix_.assign(2 * frames, 0.0f);

    if (voice_loop_)
        render_voice_loop(c, frames);
    else
        render_lanes(c, frames);
    output_block(c, stereo, frames);
}

void PrismInstrument::render_voice_loop(const Call& c, std::size_t frames) {
    // Maps 0..1 to -2..2 with 0.5 at rest. The smoothing below closes 0.2% of the gap per frame,
    // about 63% after 500 frames.
    const float bend_target = 4.0f * (call_params_[kPmBend] - 0.5f);
    const float amp_sustain = call_params_[kPmAmpS], filter_sustain = call_params_[kPmFltS];
    for (std::size_t f = 0; f < frames; ++f) {
        advance_lfos(c);
        smoothed_bend_ += (bend_target - smoothed_bend_) * 0.002f;
        float left = 0, right = 0;
        for (PrismVoice& v : voices_) {
            if (!v.active) continue;
            // Counted from the start of the call, so frame 0 always updates and a voice started
            // between calls has coefficients before its first sample.
            if (f % 8 == 0) control_update(v, c);
            envelope_step(v.amp, c.amp_attack, c.amp_decay, amp_sustain, c.amp_release);
            envelope_step(v.filter_env, c.filter_attack, c.filter_decay, filter_sustain,
                          c.filter_release);
            // Checked right after the envelopes step, so a voice that has just finished adds
            // nothing to this frame.
            if (v.amp.stage == kPrismIdle) {
                v.active = false;
                continue;
            }
            voice_sample(v, c, left, right);
        }
        mix_[2 * f] = left;
        mix_[2 * f + 1] = right;
    }
}

}  // namespace zunt::daw::dsp
