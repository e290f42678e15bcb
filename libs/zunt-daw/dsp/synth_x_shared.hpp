#pragma once
// What the two forms of the synthesiser's render share: the per-block values, the lanes the
// coefficients are taken in, and the pieces of the voice both forms compute the same way.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "lane_math.hpp"
#include "synth_x.hpp"

// Vectors never cross a call here (every vector helper is inlined), so notes on their passing
// do not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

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
    std::array<float, 16> partial_sum;    // 1 + the a of partials 2 .. n, for n = 1 .. 16
    float string_decay, string_coef, string_comp;
    float formant_g1, formant_g2;
    float morph, pulse_offset;
    float detune;     // the second oscillator's step over the first's
    float damp_rate;  // -8 × "damp", the additive partials' damping per second
    float vib_time;
    float lfo_step;
};

namespace synth_x {

// Voices step in groups of eight lanes: one register each where the processor has them wide
// enough, two halves otherwise.
using Lane = F8;
using Mask = I8;
constexpr std::size_t kWidth = 8;
constexpr std::uint32_t kGroup = (1u << kWidth) - 1;

// Calls f(i) for each set bit i of `mask`, lowest first.
template <typename F>
[[gnu::always_inline]] inline void each_bit(std::uint32_t mask, F f) {
    for (; mask != 0; mask &= mask - 1) f(static_cast<std::size_t>(std::countr_zero(mask)));
}

// `svf_coefficient` of eight cutoffs, in place, with the sines taken together (those of the
// lanes in `wanted` at least, as `sin8` takes it).
[[gnu::always_inline]] inline void svf_coefficients(std::array<float, kWidth>& c, float rate,
                                                    unsigned wanted = 0xff) {
    const float high = std::max(20.0f, 0.45f * rate);
    Lane x = simd::load<Lane>(c.data());
    x = vpick(x < 20.0f, Lane{} + 20.0f, vpick(high < x, Lane{} + high, x));  // std::clamp
    simd::store(c.data(), 3.14159265f * x / (4.0f * rate));
    sin8(c.data(), c.data(), wanted);
    simd::store(c.data(), simd::vmin(2.0f * simd::load<Lane>(c.data()), Lane{} + 0.6f));
}

// The main filters' coefficients of eight positions u in place (those of the lanes in `wanted`
// at least): the cutoffs 30 × 666.6667^u Hz (at least 20), `range` holding the base.
[[gnu::always_inline]] inline void cutoff_coefficients(const PowerBase& range,
                                                       std::array<float, kWidth>& c, float rate,
                                                       unsigned wanted) {
    pow_base8(range, c.data(), c.data(), wanted);
    simd::store(c.data(), simd::vmax(Lane{} + 20.0f, 30.0f * simd::load<Lane>(c.data())));
    svf_coefficients(c, rate, wanted);
}

// What the shared LFO gives a frame from its sine m: the pitch wobble, the cutoff's offset and
// the level's tremolo; of one frame or of eight side by side.
template <typename V>
struct LfoFrame {
    V wobble, cutoff_offset, tremolo;
};
template <typename V>
[[gnu::always_inline]] inline LfoFrame<V> lfo_values(const V& m, const float* p) {
    const float lfo_amp = p[kLfoAmp];
    return {p[kLfoPitch] * m * 0.05f, p[kLfoCut] * m * 0.3f,
            lfo_amp > 0 ? 1.0f - (m + 1.0f) * 0.5f * lfo_amp : V{} + 1.0f};
}

// The note's fixed terms of a voice's filter for the block: its share of the filter position
// (the note's cutoff, key and velocity tracking, added in that order) and the damping.
struct NoteTerms {
    float cutoff_base, key_cut, vel_cut, q;
};
inline NoteTerms note_terms(const SynthVoice& v, const float* p) {
    return {(v.cutoff - 0.5f) * 0.8f, (static_cast<float>(v.key) - 60.0f) * p[kKeyTrack] * 0.0088f,
            (v.velocity - 0.7f) * p[kVelCut] * 0.5f,
            2.0f * (1.0f - std::clamp((v.reso - 0.5f) * 0.8f + p[kReso], 0.0f, 0.95f))};
}

// The main filter's position: the filter envelope's share, the note's terms and the knob's and
// LFO's in the one order, clamped to [0, 1]; of eight voices or of one.
template <typename V>
[[gnu::always_inline]] inline V filter_position(const V& fenv, const V& cutoff_base,
                                                const V& key_cut, const V& vel_cut,
                                                const auto& cutoff_offset, const float* p) {
    const V u = fenv * p[kFiltEnv] + cutoff_base + p[kCutoff] + cutoff_offset + key_cut + vel_cut;
    return vpick(u < 0.0f, V{}, vpick(1.0f < u, V{} + 1.0f, u));  // std::clamp to [0, 1]
}

// The oscillators' wave at phase p: sine to triangle to saw to pulse as `morph` goes from 0 to
// 3; of eight voices or of one.
template <typename V>
[[gnu::always_inline]] inline V oscillator_shape(const V& p, float morph, float pulse,
                                                 float pulse_offset) {
    const V tri = 4.0f * vabs(p - 0.5f) - 1.0f;
    if (morph < 1.0f) {
        const V sine = vsin(p);
        return sine + (tri - sine) * morph;
    }
    if (morph < 2.0f) return tri + (2.0f * p - 1.0f - tri) * (morph - 1.0f);
    const V saw = 2.0f * p - 1.0f;
    return saw + (vpick(p < pulse, V{} + 0.7f, V{} - 0.7f) - pulse_offset - saw) * (morph - 2.0f);
}

}  // namespace synth_x

}  // namespace zunt::daw::dsp

#pragma GCC diagnostic pop
