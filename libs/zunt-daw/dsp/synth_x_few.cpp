// The synthesiser's render with few voices sounding: a song's line played a note at a time has
// one or two, and eight lanes a voice would leave most lanes idle while every frame pays for
// their bookkeeping. Here each sounding voice steps in plain arithmetic, the same sums in the same
// order as its lane (the shared pieces are written once, over lanes or one float), and the
// out-of-order core overlaps the voices' independent work; only the envelopes, phases and filters
// carry from frame to frame. The passes are those of the lanes: frame by frame up to the main
// filters' inputs and positions (the random draws frame by frame, voice by voice), the filters'
// coefficients eight frames at a time, then, eight frames behind, the filters and the frame's
// sums in voice order.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "lane_math.hpp"
#include "synth_x.hpp"
#include "synth_x_shared.hpp"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace zunt::daw::dsp {

using namespace synth_x;

struct SynthX::Few {
    static constexpr std::size_t kStretch = 64;  // frames per stretch, as the lanes take them
    static constexpr std::size_t kMost = kMostFewVoices;
    static_assert(2 * kMost == kWidth, "a voice's two filters are neighbouring lanes");

    // A sounding voice's working state for the block, read from and written back to its voice.
    struct Voice {
        std::size_t index;  // the voice it stands for
        Envelope amp, fenv;
        float time, osc0, osc1, pitch_state;
        float pitch_arg, pitch_mul;  // the pitch envelope's exponent and its power of two
        float velocity, base_freq;
        NoteTerms terms;
        float filter_u, filter_g;  // the last position the coefficient was taken for
    };
    // What a voice's recurrences leave for each of eight frames, for the rest of its sums to
    // take the frames side by side.
    struct Trail {
        alignas(32) std::array<float, kWidth> amp, fenv, osc0, osc1, noise;
    };
    // One frame from the first pass to the last, for the filters: lane 2s + channel holds
    // voices[s]'s main filter on that channel (left 0, right 1).
    struct Frame {
        alignas(32) std::array<float, kWidth> in, g, level;
    };
    // The voices' main filters side by side in those lanes for the block: their state, damping,
    // pan and response.
    struct Filters {
        Lane low, band, q, pan;
        Mask mode;
    };

    std::array<Voice, kMost> voices;
    std::size_t count = 0;
    PowerBase cutoff_range = power_base(666.6667f);
    std::array<std::uint32_t, kStretch> sounding;  // bit s for voices[s], per frame
    std::uint32_t sounding_now;                    // those of the next frame
    LfoFrame<Lane> lfo;                            // of the eight frames in hand
    std::array<Trail, kMost> trails;
    std::array<Frame, kStretch> frames;

    static void lfo_ahead(SynthX& x, std::size_t frames, const Block& b);
    static void recurrences(SynthX& x, std::size_t frame, const Block& b);
    static void voice_frames(SynthX& x, std::size_t start, std::size_t end, const Block& b);
    static void last_pass(const Few& w, Filters& f, std::size_t frame, float& left, float& right);
    static void stretch(SynthX& x, Filters& f, std::span<float> stereo, const Block& b);
};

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

// The LFO of the next `frames` (at most eight) frames: its phase steps frame by frame, its sine
// and what follows from it eight frames at once.
[[gnu::always_inline]] inline void SynthX::Few::lfo_ahead(SynthX& x, std::size_t frames,
                                                          const Block& b) {
    alignas(32) std::array<float, kWidth> phase{};
    for (std::size_t t = 0; t < frames; ++t)
        phase[t] = x.lfo_phase_ = advance_phase(x.lfo_phase_, b.lfo_step);
    x.few_->lfo = lfo_values(vsin(simd::load<Lane>(phase.data())), x.p_.data());
}

// What carries from frame to frame, a voice at a time in voice order: the random draws, the
// envelopes, the time, the pitch and the oscillators' phases.
[[gnu::always_inline]] inline void SynthX::Few::recurrences(SynthX& x, std::size_t j,
                                                            const Block& b) {
    Few& w = *x.few_;
    const float* p = x.p_.data();
    const std::uint32_t sounding = w.sounding_now;
    w.sounding[j] = sounding;
    const std::size_t t = j % kWidth;
    const bool sub = p[kSub] > 0;
    if (sub)
        for (std::uint32_t m = sounding; m != 0; m &= m - 1)
            w.trails[std::countr_zero(m)].noise[t] = x.random_.bipolar() * p[kNoise];
    const float wobble = w.lfo.wobble[t];
    // (Plain loops over the voices, not lambdas, which the compiler leaves as calls.)
    for (std::uint32_t m = sounding; m != 0; m &= m - 1) {
        const auto s = static_cast<std::size_t>(std::countr_zero(m));
        Voice& v = w.voices[s];
        Trail& trail = w.trails[s];
        v.time += b.inv_rate;
        step_envelope(v.amp, b.attack_step, b.decay_step, b.sustain, b.release_factor, true);
        step_envelope(v.fenv, b.fenv_attack_step, b.fenv_decay_step, b.fenv_sustain,
                      b.fenv_release_factor, false);
        trail.amp[t] = v.amp.value;
        trail.fenv[t] = v.fenv.value;
        if (v.amp.stage == kIdle) w.sounding_now &= ~(1u << s);
        float fade = 1.0f;
        if (b.vib_time > 0) {
            const float time = v.time / b.vib_time;
            fade = vpick(1.0f < time, 1.0f, time);
        }
        float f = v.base_freq * b.bend * (1.0f + wobble * fade);
        if (b.pitch_depth != 0) {
            v.pitch_state *= b.pitch_factor;
            const float arg = v.pitch_state * b.pitch_depth / 12.0f;
            if (!(arg == v.pitch_arg)) {
                v.pitch_arg = arg;
                v.pitch_mul = pitch_power(arg);
            }
            f *= v.pitch_mul;
        }
        if (!sub) continue;
        const float step = f * b.inv_rate;
        trail.osc0[t] = v.osc0 = advance_phase(v.osc0, step);
        trail.osc1[t] = v.osc1 = advance_phase(v.osc1, step * b.detune);
    }
}

// The rest of each voice's sums for the frames `start` to `end` (at most eight, from a multiple
// of eight), its frames side by side: the oscillators' waves, the level, the filter's position
// and (as the lanes take them) its coefficient, kept where all the positions held.
[[gnu::always_inline]] inline void SynthX::Few::voice_frames(SynthX& x, std::size_t start,
                                                             std::size_t end, const Block& b) {
    Few& w = *x.few_;
    const float* p = x.p_.data();
    for (std::uint32_t m = w.sounding[start]; m != 0; m &= m - 1) {
        const auto s = static_cast<std::size_t>(std::countr_zero(m));
        Voice& v = w.voices[s];
        const Trail& trail = w.trails[s];
        std::size_t n = 1;  // the frames it sounds in: from the first up to some frame
        while (start + n < end && (w.sounding[start + n] >> s & 1)) ++n;
        const unsigned wanted = (1u << n) - 1;
        Lane left{}, right{};
        if (const float sub = p[kSub]; sub > 0) {
            const Lane noise = simd::load<Lane>(trail.noise.data());
            left += (oscillator_shape(simd::load<Lane>(trail.osc0.data()), b.morph, p[kPulse],
                                      b.pulse_offset) +
                     noise) *
                    sub;
            right += (oscillator_shape(simd::load<Lane>(trail.osc1.data()), b.morph, p[kPulse],
                                       b.pulse_offset) +
                      noise) *
                     sub;
        }
        const Lane level =
            simd::load<Lane>(trail.amp.data()) * v.velocity * p[kGain] * w.lfo.tremolo;
        const Lane u = filter_position(simd::load<Lane>(trail.fenv.data()),
                                       Lane{} + v.terms.cutoff_base, Lane{} + v.terms.key_cut,
                                       Lane{} + v.terms.vel_cut, w.lfo.cutoff_offset, p);
        alignas(32) std::array<float, kWidth> g;
        simd::store(g.data(), u);
        bool moved = false;
        for (std::size_t t = 0; t < n; ++t) moved |= !(g[t] == v.filter_u);
        if (moved) {
            v.filter_u = g[n - 1];
            cutoff_coefficients(w.cutoff_range, g, x.rate_, wanted);
            v.filter_g = g[n - 1];
        } else {
            g.fill(v.filter_g);
        }
        for (std::size_t t = 0; t < n; ++t) {
            Frame& frame = w.frames[start + t];
            frame.in[2 * s] = left[t];
            frame.in[2 * s + 1] = right[t];
            frame.level[2 * s] = frame.level[2 * s + 1] = level[t];
            frame.g[2 * s] = frame.g[2 * s + 1] = g[t];
        }
    }
}

// The filters of every voice in one set of lanes; the sounding voices' outputs at their level
// and pan added to the frame in voice order. (The lanes of a voice that ended run on unheard: a
// note clears its filters as it starts.)
[[gnu::always_inline]] inline void SynthX::Few::last_pass(const Few& w, Filters& f, std::size_t j,
                                                          float& out_left, float& out_right) {
    const std::uint32_t sounding = w.sounding[j];
    if (sounding == 0) return;
    const Frame& frame = w.frames[j];
    const Lane filtered = svf_lanes(f.low, f.band, simd::load<Lane>(frame.in.data()),
                                    simd::load<Lane>(frame.g.data()), f.q, f.mode);
    const Lane out = filtered * simd::load<Lane>(frame.level.data()) * f.pan;
    float left = 0, right = 0;
    for (std::uint32_t m = sounding; m != 0; m &= m - 1) {
        const auto s = static_cast<std::size_t>(std::countr_zero(m));
        left += out[2 * s];
        right += out[2 * s + 1];
    }
    out_left += left;
    out_right += right;
}

// The filters run eight frames behind the rest, so that their long chain of dependent sums
// overlaps with the later frames' work.
[[gnu::always_inline]] inline void SynthX::Few::stretch(SynthX& x, Filters& f,
                                                        std::span<float> stereo, const Block& b) {
    const std::size_t frames = stereo.size() / 2;
    constexpr std::size_t kLag = kWidth;
    for (std::size_t j = 0; j < frames + kLag; ++j) {
        if (j < frames) {
            if (j % kWidth == 0) lfo_ahead(x, std::min(kWidth, frames - j), b);
            recurrences(x, j, b);
            if ((j + 1) % kWidth == 0 || j + 1 == frames) voice_frames(x, j - j % kWidth, j + 1, b);
        }
        if (j >= kLag)
            last_pass(*x.few_, f, j - kLag, stereo[2 * (j - kLag)], stereo[2 * (j - kLag) + 1]);
    }
}

[[gnu::target_clones("avx2", "default")]] void SynthX::render_few(std::span<float> stereo,
                                                                  const Block& b,
                                                                  std::uint32_t voices) {
    Few& w = *few_;
    w.count = 0;
    alignas(32) std::array<float, kWidth> low{}, band{}, q{}, pan{};
    alignas(32) std::array<std::int32_t, kWidth> mode{};
    for (std::uint32_t m = voices; m != 0; m &= m - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(m));
        const SynthVoice& from = voices_[i];
        const std::size_t s = w.count++;
        Few::Voice& v = w.voices[s];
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
    Few::Filters f{simd::load<Lane>(low.data()), simd::load<Lane>(band.data()),
                   simd::load<Lane>(q.data()), simd::load<Lane>(pan.data()),
                   simd::load<Mask>(mode.data())};
    w.sounding_now = (1u << w.count) - 1;
    const std::size_t frames = stereo.size() / 2;
    for (std::size_t start = 0; start < frames; start += Few::kStretch)
        Few::stretch(*this, f,
                     stereo.subspan(2 * start, 2 * std::min(Few::kStretch, frames - start)), b);
    simd::store(low.data(), f.low);
    simd::store(band.data(), f.band);
    for (std::size_t s = 0; s < w.count; ++s) {
        const Few::Voice& v = w.voices[s];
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

}  // namespace zunt::daw::dsp
