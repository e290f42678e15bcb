// The synthesiser's render with few voices sounding: a song's line played a note at a time has
// one or two, and eight lanes a voice would leave most lanes idle while every frame pays for
// their bookkeeping. Here each sounding voice steps in plain arithmetic what carries from frame to
// frame (the random draws, frame by frame and voice by voice; the envelopes, time, pitch and
// phases), and the rest of its sums take eight of its frames side by side in the lanes (the LFO's
// sine, the waves, the level, the filter's position and coefficient); the voices' main filters,
// left and right of each voice in neighbouring lanes, run together a frame at a time and their
// outputs are added to the frame in voice order. Every sum is the lanes' sum in the lanes' order,
// so the bits are those of the lanes (and of a voice at a time); the pieces both forms use are
// written once, over lanes or one float. The state of the voices stays in registers for the block:
// a block is built for each count of voices up to four.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "lane_math.hpp"
#include "synth_x.hpp"
#include "synth_x_shared.hpp"
#include "vector_build.hpp"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace zunt::daw::dsp {

using namespace synth_x;

namespace {

// Frames go in groups of eight, a group's steps a group apart (see `few_block`), so that each
// pass reads what an earlier one wrote long after it was written: a vector read of values just
// written one by one waits for the writes to reach the cache.
constexpr std::size_t kRing = 4;  // groups in hand at once
constexpr std::size_t kMost = SynthX::kMostFewVoices;
static_assert(2 * kMost == kWidth, "a voice's two filters are neighbouring lanes");

// A sounding voice's working state for the block, read from and written back to its voice.
struct FewVoice {
    std::size_t index;  // the voice it stands for
    Envelope amp, fenv;
    float time, osc0, osc1, pitch_state;
    float pitch_arg, pitch_mul;  // the pitch envelope's exponent and its power of two
    float velocity, base_freq;
    float step0, step1;  // the oscillators' steps where the pitch holds for the block
    NoteTerms terms;
    float filter_u, filter_g;  // the last position the coefficient was taken for
};

// The voices' main filters side by side for the block, lane 2s + channel for voice s's filter on
// that channel (left 0, right 1): their state, damping, pan and response.
struct FewFilters {
    Lane low, band, q, pan;
    Mask mode;
};

// The block's values the frames read, held apart from the parameters so that they stay in
// registers across the stores of each frame.
struct FewValues {
    float inv_rate, attack_step, decay_step, sustain, release_factor;
    float fenv_attack_step, fenv_decay_step, fenv_sustain, fenv_release_factor;
    float vib_time, bend, pitch_factor, pitch_depth, detune, lfo_step;
    float morph, pulse, pulse_offset, sub, noise, gain, rate;
    const float* p;  // the parameters, for what is read once per eight frames
};

// What a block rendered with N voices sounding at its start carries from frame to frame.
template <std::size_t N>
struct FewRun {
    std::array<FewVoice, N> voices;
    FewFilters filters;
    XorShift32 random;
    float lfo_phase;
    std::uint32_t sounding_now;       // bit s for voices[s], in the next frame
    std::array<std::size_t, N> ends;  // the frame of the block after each voice's last
};

}  // namespace

// What the frames hand from one pass to the next, kept from block to block (a type of this file
// alone, outside the anonymous namespace since the header's `SynthX::Few` derives from it).
struct FewFrames {
    // (Frames by their number in the block modulo the ring's, groups by their parity.)
    // What a voice's recurrences leave for each of eight frames, for the rest of its sums to
    // take the frames side by side.
    struct Trail {
        alignas(32) std::array<float, kWidth> amp, fenv, osc0, osc1, noise;
    };
    // One frame for the filters, in their lanes.
    struct Frame {
        alignas(32) std::array<float, kWidth> in, g, level;
    };
    PowerBase cutoff_range = power_base(666.6667f);
    std::array<std::uint32_t, kRing * kWidth> sounding;  // the voices sounding in each frame
    std::array<std::array<Trail, kMost>, 2> trails;      // by the parity of the group
    alignas(
        32) std::array<std::array<float, kWidth>, 2> lfo_phase;  // the LFO's phases, the same way
    std::array<Frame, kRing * kWidth> frames;
};

struct SynthX::Few : FewFrames {};

void SynthX::FewDeleter::operator()(Few* f) const {
    delete f;
}

std::unique_ptr<SynthX::Few, SynthX::FewDeleter> SynthX::make_few() {
    return std::unique_ptr<Few, FewDeleter>(new Few());
}

bool SynthX::few_voices_fit() const {
    for (const SynthParam p : {kAdd, kFm, kString, kClick, kBreath, kFormant})
        if (p_[p] > 0) return false;
    return true;
}

namespace {

// One step of an envelope as `step_envelopes` takes a lane: attack up to 1, decay down to the
// sustain level, sustain, release by a factor down to 0.0005 (then idle at 0 or where it
// stopped); an idle one stays.
[[gnu::always_inline]] inline void step_envelope(Envelope& env, float attack, float decay,
                                                 float sustain, float release,
                                                 bool zero_when_idle) {
    switch (env.stage) {
        case kAttackStage:
            if (const float up = env.value + attack; up >= 1.0f) {
                env = {1.0f, kDecayStage};
            } else {
                env.value = up;
            }
            break;
        case kDecayStage:
            if (const float down = env.value - decay; down <= sustain) {
                env = {sustain, kSustainStage};
            } else {
                env.value = down;
            }
            break;
        case kSustainStage: env.value = sustain; break;
        case kReleaseStage:
            if (const float fading = env.value * release; fading <= 0.0005f) {
                env = {zero_when_idle ? 0.0f : fading, kIdle};
            } else {
                env.value = fading;
            }
            break;
        default: break;
    }
}

}  // namespace

namespace {

using Few = FewFrames;

// What carries from frame to frame, a voice at a time in voice order: the LFO's phase, the random
// draws, the envelopes, the time, the pitch and the oscillators' phases; `j` counts the block's
// frames. `Steady`: the oscillators sound without noise and their pitch holds for the block (no
// pitch envelope, no LFO on pitch: its wobble is then ±0, and 1 ± 0 is 1 whatever the vibrato's
// fade), so their steps are the note's frequency times the bend (times 1) over the rate, taken
// once.
template <std::size_t N, bool Steady>
[[gnu::always_inline]] inline void recurrences(FewRun<N>& r, Few& w, const FewValues& c,
                                               std::size_t j) {
    const std::uint32_t sounding = r.sounding_now;
    w.sounding[j % (kRing * kWidth)] = sounding;
    const std::size_t t = j % kWidth, k = j / kWidth % 2;
    r.lfo_phase = advance_phase(r.lfo_phase, c.lfo_step);
    w.lfo_phase[k][t] = r.lfo_phase;
    const bool sub = Steady || c.sub > 0;
    if (sub) {
#pragma GCC unroll 4
        for (std::size_t s = 0; s < N; ++s) {
            if (!(sounding >> s & 1)) continue;
            if constexpr (Steady)
                r.random.draw();  // without noise, only the generator's steps matter
            else
                w.trails[k][s].noise[t] = r.random.bipolar() * c.noise;
        }
    }
#pragma GCC unroll 4
    for (std::size_t s = 0; s < N; ++s) {
        if (!(sounding >> s & 1)) continue;
        FewVoice& v = r.voices[s];
        Few::Trail& trail = w.trails[k][s];
        v.time += c.inv_rate;
        step_envelope(v.amp, c.attack_step, c.decay_step, c.sustain, c.release_factor, true);
        step_envelope(v.fenv, c.fenv_attack_step, c.fenv_decay_step, c.fenv_sustain,
                      c.fenv_release_factor, false);
        trail.amp[t] = v.amp.value;
        trail.fenv[t] = v.fenv.value;
        if (v.amp.stage == kIdle) {
            r.sounding_now &= ~(1u << s);
            r.ends[s] = j + 1;
        }
        if constexpr (Steady) {
            trail.osc0[t] = v.osc0 = advance_phase(v.osc0, v.step0);
            trail.osc1[t] = v.osc1 = advance_phase(v.osc1, v.step1);
            continue;
        }
        const float wobble = lfo_values(fsin(r.lfo_phase), c.p).wobble;
        float fade = 1.0f;
        if (c.vib_time > 0) {
            const float time = v.time / c.vib_time;
            fade = vpick(1.0f < time, 1.0f, time);
        }
        float f = v.base_freq * c.bend * (1.0f + wobble * fade);
        if (c.pitch_depth != 0) {
            v.pitch_state *= c.pitch_factor;
            const float arg = v.pitch_state * c.pitch_depth / 12.0f;
            if (!(arg == v.pitch_arg)) {
                v.pitch_arg = arg;
                v.pitch_mul = pitch_power(arg);
            }
            f *= v.pitch_mul;
        }
        if (!sub) continue;
        const float step = f * c.inv_rate;
        trail.osc0[t] = v.osc0 = advance_phase(v.osc0, step);
        trail.osc1[t] = v.osc1 = advance_phase(v.osc1, step * c.detune);
    }
}

// The lanes of a and b taken in turn: a0 b0 a1 b1 ... a7 b7.
[[gnu::always_inline]] inline void interleave(const Lane& a, const Lane& b, float* out) {
    simd::store(out, __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11));
    simd::store(out + kWidth, __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15));
}

// The LFO's sine of the group from `start` and what follows from it, its frames side by side.
[[gnu::always_inline]] inline LfoFrame<Lane> lfo_group(const Few& w, const FewValues& c,
                                                       std::size_t start) {
    return lfo_values(vsin(simd::load<Lane>(w.lfo_phase[start / kWidth % 2].data())), c.p);
}

// The rest of voice s's sums for the `n` frames from `start` (a group), its frames side by side:
// the oscillators' waves, the level, the filter's position and (as the lanes take them) its
// coefficient, kept where all the positions held.
template <std::size_t N>
[[gnu::always_inline]] inline void voice_group(FewRun<N>& r, Few& w, const FewValues& c,
                                               const LfoFrame<Lane>& lfo, std::size_t s,
                                               std::size_t start, std::size_t n_frames) {
    const std::size_t k = start / kWidth % 2, ring = start % (kRing * kWidth);
    if (!(w.sounding[ring] >> s & 1)) return;
    FewVoice& v = r.voices[s];
    const Few::Trail& trail = w.trails[k][s];
    // The frames it sounds in: from the first up to some frame.
    const std::size_t n = std::min(r.ends[s], start + n_frames) - start;
    const unsigned wanted = (1u << n) - 1;
    Lane left{}, right{};
    if (c.sub > 0) {
        // Noise of amount 0 is ±0, which leaves the wave as it is but for the sign of a
        // zero, and the sum from +0 below gives +0 for either: so it is left out.
        const Lane noise = c.noise == 0 ? Lane{} : simd::load<Lane>(trail.noise.data());
        left += (oscillator_shape(simd::load<Lane>(trail.osc0.data()), c.morph, c.pulse,
                                  c.pulse_offset) +
                 noise) *
                c.sub;
        right += (oscillator_shape(simd::load<Lane>(trail.osc1.data()), c.morph, c.pulse,
                                   c.pulse_offset) +
                  noise) *
                 c.sub;
    }
    const Lane level = simd::load<Lane>(trail.amp.data()) * v.velocity * c.gain * lfo.tremolo;
    const Lane u =
        filter_position(simd::load<Lane>(trail.fenv.data()), Lane{} + v.terms.cutoff_base,
                        Lane{} + v.terms.key_cut, Lane{} + v.terms.vel_cut, lfo.cutoff_offset, c.p);
    const Mask on =
        (((Mask{} + static_cast<std::int32_t>(wanted)) >> simd::lane_index<Mask>()) & 1) != 0;
    alignas(32) std::array<float, kWidth> g;
    if (simd::any_lane(on & ~(u == v.filter_u))) {
        simd::store(g.data(), u);
        v.filter_u = g[n - 1];
        cutoff_coefficients(w.cutoff_range, g, c.rate, wanted);
        v.filter_g = g[n - 1];
    } else {
        g.fill(v.filter_g);
    }
    // Each frame's pair of lanes for this voice, in one move each.
    alignas(32) std::array<float, 2 * kWidth> in, levels, gs;
    interleave(left, right, in.data());
    interleave(level, level, levels.data());
    interleave(simd::load<Lane>(g.data()), simd::load<Lane>(g.data()), gs.data());
    for (std::size_t t = 0; t < n; ++t) {
        Few::Frame& frame = w.frames[ring + t];
        std::memcpy(&frame.in[2 * s], &in[2 * t], 2 * sizeof(float));
        std::memcpy(&frame.level[2 * s], &levels[2 * t], 2 * sizeof(float));
        std::memcpy(&frame.g[2 * s], &gs[2 * t], 2 * sizeof(float));
    }
}

// The filters of every voice in one set of lanes; the sounding voices' outputs at their level
// and pan added to the frame in voice order. (The lanes of a voice that ended run on unheard: a
// note clears its filters as it starts.)
template <std::size_t N>
[[gnu::always_inline]] inline void last_pass(FewRun<N>& r, const Few& w, std::size_t j,
                                             float& out_left, float& out_right) {
    const std::uint32_t sounding = w.sounding[j % (kRing * kWidth)];
    if (sounding == 0) return;
    const Few::Frame& frame = w.frames[j % (kRing * kWidth)];
    FewFilters& f = r.filters;
    const Lane filtered = svf_lanes(f.low, f.band, simd::load<Lane>(frame.in.data()),
                                    simd::load<Lane>(frame.g.data()), f.q, f.mode);
    const Lane out = filtered * simd::load<Lane>(frame.level.data()) * f.pan;
    float left = 0, right = 0;
#pragma GCC unroll 4
    for (std::size_t s = 0; s < N; ++s) {
        if (!(sounding >> s & 1)) continue;
        left += out[2 * s];
        right += out[2 * s + 1];
    }
    out_left += left;
    out_right += right;
}

// What the frames of one pass of the loop in `few_block` do: the recurrences of `n` frames from
// `start` and the filters of `filtered` frames from `lagged`.
struct FramePlan {
    std::size_t n, filtered, start, lagged;
};

// Frame t of that pass.
template <std::size_t N, bool Steady>
[[gnu::always_inline]] inline void frame_step(FewRun<N>& r, Few& w, const FewValues& c,
                                              const FramePlan& plan, std::span<float> stereo,
                                              std::size_t t) {
    if (t < plan.n) recurrences<N, Steady>(r, w, c, plan.start + t);
    if (t < plan.filtered) {
        const std::size_t j = plan.lagged + t;
        last_pass(r, w, j, stereo[2 * j], stereo[2 * j + 1]);
    }
}

// The block with N voices sounding at its start, their state moved into the run and back. Group
// g's recurrences run beside the filters of group g - 3, then the rest of group g - 1's sums: each
// pass reads what the one before wrote a group or more earlier, and the filters' long chain of
// dependent sums overlaps with the recurrences' work.
template <std::size_t N, bool Steady>
[[gnu::always_inline]] inline void few_block(std::array<FewVoice, kMost>& voices,
                                             FewFilters& filters, XorShift32& random,
                                             float& lfo_phase, Few& w, const FewValues& c,
                                             std::span<float> stereo) {
    FewRun<N> r;
    for (std::size_t s = 0; s < N; ++s) r.voices[s] = voices[s];
    r.filters = filters;
    r.random = random;
    r.lfo_phase = lfo_phase;
    r.sounding_now = (1u << N) - 1;
    const std::size_t frames = stereo.size() / 2;
    r.ends.fill(frames);
    constexpr std::size_t kLag = kRing - 1;
    const std::size_t groups = (frames + kWidth - 1) / kWidth;
    const auto in_group = [frames](std::size_t g) { return std::min(kWidth, frames - g * kWidth); };
    for (std::size_t g = 0; g < groups + kLag; ++g) {
        const std::size_t n = g < groups ? in_group(g) : 0;
        const std::size_t filtered = g >= kLag ? in_group(g - kLag) : 0;
        const std::size_t start = g * kWidth, lagged = (g - kLag) * kWidth;
        // Group g - 1's voices, half of them half way through the frames and the rest after,
        // so that the filters' chain keeps going beside them; no call inside the loops over
        // frames, so that the filters' state stays in registers there. (Functions, not lambdas:
        // a lambda's body is a function of its own, built without the wider registers of the
        // clone that calls it.)
        const std::size_t steps = std::max(n, filtered), half = steps / 2;
        const bool behind = g >= 1 && g <= groups;
        const std::size_t previous = start - kWidth, previous_n = behind ? in_group(g - 1) : 0;
        const LfoFrame<Lane> lfo = behind ? lfo_group(w, c, previous) : LfoFrame<Lane>{};
        constexpr std::size_t kFirst = (N + 1) / 2;
        const FramePlan plan{n, filtered, start, lagged};
        for (std::size_t t = 0; t < half; ++t) frame_step<N, Steady>(r, w, c, plan, stereo, t);
        if (behind) {
#pragma GCC unroll 4
            for (std::size_t s = 0; s < kFirst; ++s)
                voice_group(r, w, c, lfo, s, previous, previous_n);
        }
        for (std::size_t t = half; t < steps; ++t) frame_step<N, Steady>(r, w, c, plan, stereo, t);
        if (behind) {
#pragma GCC unroll 4
            for (std::size_t s = kFirst; s < N; ++s)
                voice_group(r, w, c, lfo, s, previous, previous_n);
        }
    }
    for (std::size_t s = 0; s < N; ++s) voices[s] = r.voices[s];
    filters = r.filters;
    random = r.random;
    lfo_phase = r.lfo_phase;
}

}  // namespace

[[gnu::always_inline]] inline void SynthX::few_body(std::span<float> stereo, const Block& b,
                                                    std::uint32_t voices) {
    std::array<FewVoice, kMost> few{};
    std::size_t count = 0;
    alignas(32) std::array<float, kWidth> low{}, band{}, q{}, pan{};
    alignas(32) std::array<std::int32_t, kWidth> mode{};
    for (std::uint32_t m = voices; m != 0; m &= m - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(m));
        const SynthVoice& from = voices_[i];
        const std::size_t s = count++;
        FewVoice& v = few[s];
        v.index = i;
        v.amp = from.amp;
        v.fenv = from.fenv;
        v.time = from.time;
        v.osc0 = from.osc_phase[0];
        v.osc1 = from.osc_phase[1];
        v.pitch_state = from.pitch_state;
        v.pitch_arg = std::numeric_limits<float>::quiet_NaN();
        v.pitch_mul = 1;
        v.velocity = from.velocity;
        v.base_freq = from.base_freq;
        v.terms = note_terms(from, p_.data());
        v.filter_u = from.filter_u;
        v.filter_g = from.filter_g;
        for (std::size_t channel = 0; channel < 2; ++channel) {
            const std::size_t lane = filter_lane(i, channel);
            low[2 * s + channel] = filters_.low[lane];
            band[2 * s + channel] = filters_.band[lane];
            mode[2 * s + channel] = filters_.mode[lane];
            q[2 * s + channel] = v.terms.q;
        }
        pan[2 * s] = from.pan_left;
        pan[2 * s + 1] = from.pan_right;
    }
    FewFilters filters{simd::load<Lane>(low.data()), simd::load<Lane>(band.data()),
                       simd::load<Lane>(q.data()), simd::load<Lane>(pan.data()),
                       simd::load<Mask>(mode.data())};
    const FewValues c{b.inv_rate,
                      b.attack_step,
                      b.decay_step,
                      b.sustain,
                      b.release_factor,
                      b.fenv_attack_step,
                      b.fenv_decay_step,
                      b.fenv_sustain,
                      b.fenv_release_factor,
                      b.vib_time,
                      b.bend,
                      b.pitch_factor,
                      b.pitch_depth,
                      b.detune,
                      b.lfo_step,
                      b.morph,
                      p_[kPulse],
                      b.pulse_offset,
                      p_[kSub],
                      p_[kNoise],
                      p_[kGain],
                      rate_,
                      p_.data()};
    // (The pitch envelope is off where its depth is 0, the LFO's wobble where its amount is.)
    const bool steady = p_[kSub] > 0 && b.pitch_depth == 0 && p_[kLfoPitch] == 0 && p_[kNoise] == 0;
    for (std::size_t s = 0; s < count; ++s) {
        few[s].step0 = few[s].base_freq * b.bend * b.inv_rate;
        few[s].step1 = few[s].step0 * b.detune;
    }
    // (Plain calls, not a lambda: a lambda's body is a function of its own, built without the
    // wider registers of the clone that calls it.)
    switch (count * 2 + (steady ? 1 : 0)) {
        case 2: few_block<1, false>(few, filters, random_, lfo_phase_, *few_, c, stereo); break;
        case 3: few_block<1, true>(few, filters, random_, lfo_phase_, *few_, c, stereo); break;
        case 4: few_block<2, false>(few, filters, random_, lfo_phase_, *few_, c, stereo); break;
        case 5: few_block<2, true>(few, filters, random_, lfo_phase_, *few_, c, stereo); break;
        case 6: few_block<3, false>(few, filters, random_, lfo_phase_, *few_, c, stereo); break;
        case 7: few_block<3, true>(few, filters, random_, lfo_phase_, *few_, c, stereo); break;
        case 8: few_block<4, false>(few, filters, random_, lfo_phase_, *few_, c, stereo); break;
        default: few_block<4, true>(few, filters, random_, lfo_phase_, *few_, c, stereo); break;
    }
    simd::store(low.data(), filters.low);
    simd::store(band.data(), filters.band);
    for (std::size_t s = 0; s < count; ++s) {
        const FewVoice& v = few[s];
        SynthVoice& to = voices_[v.index];
        to.amp = v.amp;
        to.fenv = v.fenv;
        to.time = v.time;
        to.osc_phase[0] = v.osc0;
        to.osc_phase[1] = v.osc1;
        to.pitch_state = v.pitch_state;
        to.filter_u = v.filter_u;
        to.filter_g = v.filter_g;
        for (std::size_t channel = 0; channel < 2; ++channel) {
            const std::size_t lane = filter_lane(v.index, channel);
            filters_.low[lane] = low[2 * s + channel];
            filters_.band[lane] = band[2 * s + channel];
        }
    }
}

[[gnu::target(ZUNT_AVX512_TARGET)]] void SynthX::render_few_avx512(std::span<float> stereo,
                                                                   const Block& b,
                                                                   std::uint32_t voices) {
    few_body(stereo, b, voices);
}

[[gnu::target("avx2")]] void SynthX::render_few_avx2(std::span<float> stereo, const Block& b,
                                                     std::uint32_t voices) {
    few_body(stereo, b, voices);
}

// Built for the two wider builds of `render_frames`, not for the plain one: a processor without
// AVX2 renders these blocks in the lanes (the same bits, more slowly), and the build compiles two
// copies of the blocks in place of three.
bool SynthX::render_few(std::span<float> stereo, const Block& b, std::uint32_t voices) {
    switch (vector_build()) {
        case VectorBuild::Avx512: render_few_avx512(stereo, b, voices); return true;
        case VectorBuild::Avx2: render_few_avx2(stereo, b, voices); return true;
        default: return false;
    }
}

}  // namespace zunt::daw::dsp
