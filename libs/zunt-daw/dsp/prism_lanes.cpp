// The wavetable synthesiser's voices eight at a time. Each frame first takes the voices one by one
// in voice order for what is cheap or draws from the random generator (control updates, the
// envelopes, glide and pitch, the noise draw, the gain), then steps the sample path of each group
// of eight voices with one sounding at least in vector lanes: oscillators and their unison
// copies, the way of combining them, sub, noise, hum, drive and filter. Every lane does the
// operations of `voice_sample` in its order (the build has no fused multiply-adds), the few
// rarely used steps that do not go into lanes (the comb, phase modulation's remainder, the bit
// combination) are taken lane by lane with the one-voice code, and the voices' outputs are added
// in voice order: the sound is that of the voice loop, bit for bit.
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "prism_call.hpp"
#include "vector_build.hpp"

// Vectors never cross a call here (every vector helper is inlined), so notes on their passing
// do not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zunt::daw::dsp {

namespace {

using PLane = F8;
using PMask = I8;
constexpr std::size_t kPrismWidth = 8;
constexpr std::uint32_t kPrismGroup = (1u << kPrismWidth) - 1;

template <typename T>
[[gnu::always_inline]] inline PLane row_at(const T& row, std::size_t first) {
    return simd::load<PLane>(&row[first]);
}
template <typename T>
[[gnu::always_inline]] inline PMask index_at(const T& row, std::size_t first) {
    return simd::load<PMask>(&row[first]);
}

// What one oscillator of eight voices reads: where its two shapes start in the bank, their
// blend and warp.
struct LaneShapes {
    PMask lower, upper;
    PLane blend, warp;
    bool warped;  // some lane warps (0.001 or more)
};

// `prism_blend_read_row` of eight copies: both shapes at the copy's level row and phase.
[[gnu::always_inline]] inline PLane lanes_blend_read(const float* bank, const LaneShapes& s,
                                                     const PMask& row, const PLane& phase) {
    PLane p = phase;
    if (s.warped) {
        const PLane m = 0.5f - 0.45f * s.warp;
        const PLane bent =
            vpick(phase < m, phase * 0.5f / m, 0.5f + (phase - m) * 0.5f / (1.0f - m));
        p = vpick(s.warp < 0.001f, phase, bent);
    }
    const PLane x = p * static_cast<float>(PrismWavetables::kSize);
    const PLane fl = vfloor(x);
    constexpr std::int32_t kWrap = PrismWavetables::kSize - 1;
    const PMask i0 = __builtin_convertvector(fl, PMask) & kWrap;
    const PMask i1 = (i0 + 1) & kWrap;
    const PLane frac = x - fl;
    const PMask lo = s.lower + row, hi = s.upper + row;
    const PLane lo0 = simd::gather<PLane>(bank, lo + i0), lo1 = simd::gather<PLane>(bank, lo + i1);
    const PLane hi0 = simd::gather<PLane>(bank, hi + i0), hi1 = simd::gather<PLane>(bank, hi + i1);
    const PLane low = lo0 + (lo1 - lo0) * frac;
    const PLane high = hi0 + (hi1 - hi0) * frac;
    return low * (1.0f - s.blend) + high * s.blend;
}

template <typename F>
[[gnu::always_inline]] inline void each_lane(std::uint32_t mask, F f) {
    for (; mask != 0; mask &= mask - 1) f(static_cast<std::size_t>(std::countr_zero(mask)));
}

}  // namespace

void PrismInstrument::lanes_load(std::size_t i) {
    const PrismVoice& v = voices_[i];
    PrismLanes& l = lanes_;
    for (std::size_t m = 0; m < 7; ++m) {
        l.phase_a[m][i] = v.phase_a[m];
        l.phase_b[m][i] = v.phase_b[m];
    }
    for (std::size_t j = 0; j < 8; ++j) l.svf[j][i] = v.svf[j];
    for (std::size_t j = 0; j < 4; ++j) l.hum_phase[j][i] = v.hum_phase[j];
    l.sub_phase[i] = v.sub_phase;
    l.lp1[i] = v.lp1;
    l.lp2[i] = v.lp2;
}

void PrismInstrument::lanes_store(std::size_t i) {
    PrismVoice& v = voices_[i];
    const PrismLanes& l = lanes_;
    for (std::size_t m = 0; m < 7; ++m) {
        v.phase_a[m] = l.phase_a[m][i];
        v.phase_b[m] = l.phase_b[m][i];
    }
    for (std::size_t j = 0; j < 8; ++j) v.svf[j] = l.svf[j][i];
    for (std::size_t j = 0; j < 4; ++j) v.hum_phase[j] = l.hum_phase[j][i];
    v.sub_phase = l.sub_phase[i];
    v.lp1 = l.lp1[i];
    v.lp2 = l.lp2[i];
}

// A control update's settings of voice i into its lane.
void PrismInstrument::lanes_control(std::size_t i, const PrismVoice& v) {
    PrismLanes& l = lanes_;
    for (std::size_t m = 0; m < v.unison_key_a.copies; ++m) {
        l.left_a[m][i] = v.left_a[m];
        l.right_a[m][i] = v.right_a[m];
    }
    for (std::size_t m = 0; m < v.unison_key_b.copies; ++m) {
        l.left_b[m][i] = v.left_b[m];
        l.right_b[m][i] = v.right_b[m];
    }
    const float* base = bank_->samples.data();
    l.lower_a[i] = static_cast<std::int32_t>(v.shape_a.lower - base);
    l.upper_a[i] = static_cast<std::int32_t>(v.shape_a.upper - base);
    l.lower_b[i] = static_cast<std::int32_t>(v.shape_b.lower - base);
    l.upper_b[i] = static_cast<std::int32_t>(v.shape_b.upper - base);
    l.blend_a[i] = v.shape_a.blend;
    l.warp_a[i] = v.shape_a.warp;
    l.blend_b[i] = v.shape_b.blend;
    l.warp_b[i] = v.shape_b.warp;
    l.level_a[i] = v.level_a;
    l.level_b[i] = v.level_b;
    l.amount[i] = v.amount;
    l.sub_level[i] = v.sub_level;
    l.noise_level[i] = v.noise_level;
    l.hum_level[i] = v.hum_level;
    l.comb_amount[i] = v.comb_amount;
    l.drive[i] = v.drive;
    l.drive_norm[i] = v.drive_norm;
    l.a1[i] = v.a1;
    l.a2[i] = v.a2;
    l.a3[i] = v.a3;
    l.k[i] = v.k;
    l.pan_left[i] = v.pan_left;
    l.pan_right[i] = v.pan_right;
}

// The copies' steps and level rows of voice i after `voice_pitch` worked them out.
void PrismInstrument::lanes_tune(std::size_t i, const PrismVoice& v, const Call& c) {
    PrismLanes& l = lanes_;
    for (std::uint32_t m = 0; m < c.copies_a; ++m) {
        l.step_a[m][i] = v.step_a[m];
        l.row_a[m][i] = static_cast<std::int32_t>(v.row_a[m]);
    }
    for (std::uint32_t m = 0; m < c.copies_b; ++m) {
        l.step_b[m][i] = v.step_b[m];
        l.row_b[m][i] = static_cast<std::int32_t>(v.row_b[m]);
    }
    const float freq_a = v.memo_freq * c.a_ratio;
    l.freq_a[i] = freq_a;
    l.sub_step[i] = 0.5f * freq_a / c.rate;
}

// The voices one by one for frame f, in voice order: control update, envelopes, pitch, noise
// draw and gain; `live` gets the voices whose sample the lanes then take.
void PrismInstrument::lanes_voice_pass(std::size_t f, const Call& c, std::uint32_t& live) {
    const float amp_sustain = c.p[kPmAmpS], filter_sustain = c.p[kPmFltS];
    live = 0;
    for (std::size_t i = 0; i < kVoices; ++i) {
        PrismVoice& v = voices_[i];
        if (!v.active) continue;
        if (f % 8 == 0) {
            control_update(v, c);
            lanes_control(i, v);
        }
        envelope_step(v.amp, c.amp_attack, c.amp_decay, amp_sustain, c.amp_release);
        envelope_step(v.filter_env, c.filter_attack, c.filter_decay, filter_sustain,
                      c.filter_release);
        if (v.amp.stage == kPrismIdle) {
            v.active = false;
            lanes_store(i);
            continue;
        }
        if (voice_pitch(v, c)) lanes_tune(i, v, c);
        if (v.noise_level > 0.001f) lanes_.noise_draw[i] = draw_bipolar();
        lanes_.gain[i] = v.amp.level * v.velocity_gain * v.amp_mod * 0.35f;
        live |= 1u << i;
    }
}

// One sample of the eight voices from `first` (those in `live` sounding) into their outputs.
[[gnu::always_inline]] inline void PrismInstrument::lanes_group(std::size_t first,
                                                                std::uint32_t live, const Call& c) {
    PrismLanes& l = lanes_;
    const PrismParams& p = c.p;
    const std::size_t k = first;
    const float* bank = bank_->samples.data();
    const PLane amount = row_at(l.amount, k);
    const PLane level_a = row_at(l.level_a, k), level_b = row_at(l.level_b, k);

    // Oscillator B, where it runs; the wrap of its middle copy syncs A.
    const PMask run_b = c.mode == 0 ? ~(level_b <= 0.0f) : PMask{} - 1;
    PLane b_left{}, b_right{};
    PMask sync{};
    if (simd::any_lane(run_b)) {
        const PLane warp = row_at(l.warp_b, k);
        const LaneShapes shapes{index_at(l.lower_b, k), index_at(l.upper_b, k),
                                row_at(l.blend_b, k), warp, simd::any_lane(warp >= 0.001f)};
        const std::uint32_t middle = c.copies_b / 2;
        for (std::uint32_t m = 0; m < c.copies_b; ++m) {
            const PLane was = row_at(l.phase_b[m], k);
            PLane phase = was + row_at(l.step_b[m], k);
            const PMask wrap = phase >= 1.0f;
            phase = vpick(wrap, phase - vfloor(phase), phase);
            if (m == middle) sync = wrap & run_b;
            simd::store(&l.phase_b[m][k], vpick(run_b, phase, was));
            const PLane s = lanes_blend_read(bank, shapes, index_at(l.row_b[m], k), phase);
            b_left += s * row_at(l.left_b[m], k);
            b_right += s * row_at(l.right_b[m], k);
        }
        b_left = vpick(run_b, b_left, PLane{});
        b_right = vpick(run_b, b_right, PLane{});
    }

    // Oscillator A: hard sync in mode 3, its phase moved by B in mode 2.
    const PMask hard_sync = c.mode == 3 ? (amount > 0.01f) & (sync != 0) : PMask{};
    const PLane shift = 0.25f * amount * (b_left + b_right);
    const PLane warp_a = row_at(l.warp_a, k);
    const LaneShapes shapes_a{index_at(l.lower_a, k), index_at(l.upper_a, k), row_at(l.blend_a, k),
                              warp_a, simd::any_lane(warp_a >= 0.001f)};
    PLane a_left{}, a_right{};
    for (std::uint32_t m = 0; m < c.copies_a; ++m) {
        PLane phase = row_at(l.phase_a[m], k) + row_at(l.step_a[m], k);
        phase = vpick(hard_sync, PLane{}, phase - vfloor(phase));
        simd::store(&l.phase_a[m][k], phase);
        PLane read = phase;
        if (c.mode == 2) {
            read = phase + shift;
            for (std::size_t j = 0; j < kPrismWidth; ++j) {
                float r = std::fmod(read[j], 1.0f);
                if (r < 0.0f) r += 1.0f;
                read[j] = r;
            }
        }
        const PLane s = lanes_blend_read(bank, shapes_a, index_at(l.row_a[m], k), read);
        a_left += s * row_at(l.left_a[m], k);
        a_right += s * row_at(l.right_a[m], k);
    }

    PLane left = level_a * a_left + level_b * b_left;
    PLane right = level_a * a_right + level_b * b_right;
    switch (c.mode) {
        case 1:
            left = (1.0f - amount) * left + amount * (level_a + level_b) * a_left * b_left;
            right = (1.0f - amount) * right + amount * (level_a + level_b) * a_right * b_right;
            break;
        case 4:
            for (std::size_t j = 0; j < kPrismWidth; ++j) {
                const float both = 0.5f * amount[j] * (level_a[j] + level_b[j]);
                left[j] =
                    (1.0f - amount[j]) * left[j] + both * prism_xor_bits(a_left[j], b_left[j]);
                right[j] =
                    (1.0f - amount[j]) * right[j] + both * prism_xor_bits(a_right[j], b_right[j]);
            }
            break;
        case 5:
            left = (1.0f - amount) * left +
                   0.5f * amount * (level_a + level_b) * simd::vmin(a_left, b_left);
            right = (1.0f - amount) * right +
                    0.5f * amount * (level_a + level_b) * simd::vmin(a_right, b_right);
            break;
        default: break;
    }

    PLane sub_phase = row_at(l.sub_phase, k) + row_at(l.sub_step, k);
    sub_phase -= vfloor(sub_phase);
    simd::store(&l.sub_phase[k], sub_phase);
    const PLane sub_wave = p[kPmSubW] > 0.5f
                               ? 4.0f * vabs(sub_phase - vfloor(sub_phase + 0.5f)) - 1.0f
                               : prism_cycle_sine_steps(sub_phase);
    const PLane sub = row_at(l.sub_level, k) * sub_wave;
    left += sub;
    right += sub;

    const PLane noise = row_at(l.noise_level, k);
    if (const PMask on = noise > 0.001f; simd::any_lane(on)) {
        const PLane w = row_at(l.noise_draw, k);
        const float coefficient = c.noise_coefficient;
        const PLane lp1_was = row_at(l.lp1, k), lp2_was = row_at(l.lp2, k);
        const PLane lp1 = lp1_was + (w - lp1_was) * coefficient;
        const PLane lp2 = lp2_was + (lp1 - lp2_was) * coefficient;
        simd::store(&l.lp1[k], vpick(on, lp1, lp1_was));
        simd::store(&l.lp2[k], vpick(on, lp2, lp2_was));
        const float colour = p[kPmNoiseC];
        const PLane sound = colour > 0.66f ? 6.0f * lp2 : colour > 0.33f ? 2.5f * lp1 : w;
        left = vpick(on, left + 0.5f * noise * sound, left);
        right = vpick(on, right + 0.5f * noise * sound, right);
    }

    const PLane hum = row_at(l.hum_level, k);
    if (const PMask on = hum > 0.001f; simd::any_lane(on)) {
        const float d = 1.0f + 0.02f * (p[kPmHumD] - 0.5f);
        const PLane freq_a = row_at(l.freq_a, k);
        const PLane freqs[4] = {freq_a, 2.003f * d * freq_a, 3.011f * freq_a / d,
                                0.5f * d * freq_a};
        constexpr float kAmps[4] = {0.5f, 0.3f, 0.18f, 0.4f};
        PLane sum{};
        for (std::size_t j = 0; j < 4; ++j) {
            PLane phase = row_at(l.hum_phase[j], k) + freqs[j] / c.rate;
            phase -= vfloor(phase);
            simd::store(&l.hum_phase[j][k], vpick(on, phase, row_at(l.hum_phase[j], k)));
            sum += kAmps[j] * prism_cycle_sine_steps(phase);
        }
        left = vpick(on, left + 0.6f * hum * sum, left);
        right = vpick(on, right + 0.6f * hum * sum, right);
    }

    const PLane drive = row_at(l.drive, k), drive_norm = row_at(l.drive_norm, k);
    left = prism_tanh_steps(drive * left) / drive_norm;
    right = prism_tanh_steps(drive * right) / drive_norm;

    const PLane a1 = row_at(l.a1, k), a2 = row_at(l.a2, k), a3 = row_at(l.a3, k);
    const PLane kk = row_at(l.k, k);
    PLane* ch[2] = {&left, &right};
    for (std::size_t cn = 0; cn < 2; ++cn) {
        const PLane x = *ch[cn];
        PLane s1 = row_at(l.svf[cn * 2], k), s2 = row_at(l.svf[cn * 2 + 1], k);
        const PLane t = x - s2;
        const PLane bp = a1 * s1 + a2 * t;
        const PLane lp = s2 + a2 * s1 + a3 * t;
        simd::store(&l.svf[cn * 2][k], 2.0f * bp - s1);
        simd::store(&l.svf[cn * 2 + 1][k], 2.0f * lp - s2);
        PLane y;
        switch (c.filter_type) {
            case 0: y = lp; break;
            case 1: {
                const PLane u1 = row_at(l.svf[4 + cn * 2], k),
                            u2 = row_at(l.svf[4 + cn * 2 + 1], k);
                const PLane t2 = lp - u2;
                const PLane bp2 = a1 * u1 + a2 * t2;
                const PLane lp2 = u2 + a2 * u1 + a3 * t2;
                simd::store(&l.svf[4 + cn * 2][k], 2.0f * bp2 - u1);
                simd::store(&l.svf[4 + cn * 2 + 1][k], 2.0f * lp2 - u2);
                y = lp2;
                break;
            }
            case 2: y = kk * bp; break;
            case 3: y = x - kk * bp - lp; break;
            default: y = x - kk * bp;
        }
        *ch[cn] = y;
    }

    // The comb, voice by voice, where it sounds.
    const std::uint32_t sounding = (live >> first) & kPrismGroup;
    if (simd::any_lane(row_at(l.comb_amount, k) > 0.001f))
        each_lane(sounding, [&](std::size_t j) {
            PrismVoice& v = voices_[first + j];
            if (!(v.comb_amount > 0.001f)) return;
            float lj = left[j], rj = right[j];
            comb_step(v, c, lj, rj);
            left[j] = lj;
            right[j] = rj;
        });

    const PLane gain = row_at(l.gain, k);
    simd::store(&l.out_left[k], left * gain * std::numbers::sqrt2_v<float> * row_at(l.pan_left, k));
    simd::store(&l.out_right[k],
                right * gain * std::numbers::sqrt2_v<float> * row_at(l.pan_right, k));
}

[[gnu::always_inline]] inline void PrismInstrument::render_lanes_body(const Call& c,
                                                                      std::size_t frames) {
    std::uint32_t active = 0;
    for (std::size_t i = 0; i < kVoices; ++i)
        if (voices_[i].active) {
            lanes_load(i);
            active |= 1u << i;
        }
    const float bend_target = 4.0f * (c.p[kPmBend] - 0.5f);
    for (std::size_t f = 0; f < frames; ++f) {
        advance_lfos(c);
        smoothed_bend_ += (bend_target - smoothed_bend_) * 0.002f;
        std::uint32_t live = 0;
        if (active != 0) lanes_voice_pass(f, c, live);
        for (std::size_t g = 0; g < kVoices / kPrismWidth; ++g)
            if ((live >> (g * kPrismWidth)) & kPrismGroup) lanes_group(g * kPrismWidth, live, c);
        float left = 0, right = 0;
        each_lane(live, [&](std::size_t i) {
            left += lanes_.out_left[i];
            right += lanes_.out_right[i];
        });
        mix_[2 * f] = left;
        mix_[2 * f + 1] = right;
        active = live;
    }
    for (std::size_t i = 0; i < kVoices; ++i)
        if (voices_[i].active) lanes_store(i);
}

[[gnu::target(ZUNT_AVX512_TARGET)]] void PrismInstrument::render_lanes_avx512(const Call& c,
                                                                              std::size_t frames) {
    render_lanes_body(c, frames);
}

[[gnu::target("avx2")]] void PrismInstrument::render_lanes_avx2(const Call& c, std::size_t frames) {
    render_lanes_body(c, frames);
}

// Built three times, for processors with AVX-512, with AVX2 and for any; all give the same bits.
void PrismInstrument::render_lanes(const Call& c, std::size_t frames) {
    switch (vector_build()) {
        case VectorBuild::Avx512: render_lanes_avx512(c, frames); break;
        case VectorBuild::Avx2: render_lanes_avx2(c, frames); break;
        default: render_lanes_body(c, frames); break;
    }
}

}  // namespace zunt::daw::dsp
