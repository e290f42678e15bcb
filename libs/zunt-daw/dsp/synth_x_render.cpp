// What the synthesiser's `render` computes: the per-block values once, then per frame the shared
// LFO and every sounding voice (envelopes, pitch, the four engines, click, formant, filter, level,
// breath, pan), in that order. Frames go in stretches of up to 64 and in three passes: up to the
// main filters' inputs and positions, then the filters' coefficients of the whole stretch at once
// (across frames where few voices sound, so their powers and sines fill the lanes), then the
// filters and the rest; each voice's sums and their order are those of a frame at a time. The
// voices' working state is laid out side by side for the block so that eight voices step at once,
// each lane doing the one-voice sums in the one-voice order, so the bits are those of a voice at a
// time; groups of eight with no sounding voice are not touched. The random generator is drawn frame
// by frame and voice by voice (oscillator noise, click, breath) before the lanes run, and the
// voices' outputs are added to the frame in voice order, so those orders are kept too.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "lane_math.hpp"
#include "synth_x.hpp"
#include "synth_x_shared.hpp"
#include "vector_build.hpp"

// Vectors never cross a call here (every vector helper is inlined), so notes on their passing
// do not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zunt::daw::dsp {

using namespace synth_x;

SynthX::Block SynthX::block_values() const {
    Block b{};
    const float sr = rate_;
    b.inv_rate = 1.0f / sr;
    b.attack_step = 1.0f / (sr * std::max(p_[kAttack], 0.0001f));
    b.decay_step =
        (1.0f / (sr * std::max(p_[kDecay], 0.0001f))) * std::max(1.0f - p_[kSustain], 0.01f);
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
        b.partial_amp[i - 1] =
            std::min(std::max(2.0f * weight, 0.02f), 1.0f) / std::pow(fi, rolloff);
    }
    b.partial_sum[0] = 1.0f;
    for (std::size_t i = 1; i < 16; ++i) b.partial_sum[i] = b.partial_sum[i - 1] + b.partial_amp[i];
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
    b.detune = 1.0f + 0.012f * p_[kDetune];
    b.damp_rate = -8.0f * p_[kDamp];
    b.vib_time = 1.5f * p_[kVibDelay] * p_[kVibDelay];
    b.lfo_step = (12.0f * p_[kLfoRate] + 0.1f) / sr;
    return b;
}

struct SynthX::Lanes {
    using Row = std::array<float, kVoices>;
    std::array<std::int32_t, kVoices> amp_stage, fenv_stage;
    Row amp, fenv, time, osc0, osc1, fm_mod, fm_car, pitch_state, click_state, velocity, base_freq;
    std::array<Row, 16> add_phase;  // partial by voice
    Row pitch_arg, pitch_mul;       // the pitch envelope's exponent and its power of two
    // Fixed for the block: the note's terms of the filter position, the filter's damping, pan.
    Row cutoff_base, key_cut, vel_cut, q, pan_left, pan_right;
    Row filter_u, filter_g, breath_f, breath_g;
    // The plucked strings: write point, loop filter state, the frequency their loss belongs to
    // and that loss, and whether the string sounds (1 or 0).
    std::array<std::int32_t, kVoices> string_write, string_active;
    Row string_lp, string_f, string_loss;
    // This sample's draws (noise already scaled) and sum before the formants.
    Row noise, click_draw, breath_draw, dry_left, dry_right;

    // The voices not idle (bit i for voice i).
    std::uint32_t sounding() const {
        std::uint32_t voices = 0;
        for (std::size_t i = 0; i < kVoices; ++i)
            if (amp_stage[i] != kIdle) voices |= 1u << i;
        return voices;
    }
};

namespace {

// Pairs each voice field that `render` changes with its lane, for `copy(field, lane)` to move
// one way or the other.
template <typename Voice, typename Lanes, typename Copy>
void pair_state(Voice& v, Lanes& l, std::size_t i, Copy copy) {
    copy(v.amp.stage, l.amp_stage[i]);
    copy(v.fenv.stage, l.fenv_stage[i]);
    copy(v.amp.value, l.amp[i]);
    copy(v.fenv.value, l.fenv[i]);
    copy(v.time, l.time[i]);
    copy(v.osc_phase[0], l.osc0[i]);
    copy(v.osc_phase[1], l.osc1[i]);
    copy(v.fm_mod_phase, l.fm_mod[i]);
    copy(v.fm_car_phase, l.fm_car[i]);
    copy(v.pitch_state, l.pitch_state[i]);
    copy(v.click_state, l.click_state[i]);
    for (std::size_t k = 0; k < 16; ++k) copy(v.add_phase[k], l.add_phase[k][i]);
    copy(v.filter_u, l.filter_u[i]);
    copy(v.filter_g, l.filter_g[i]);
    copy(v.breath_f, l.breath_f[i]);
    copy(v.breath_g, l.breath_g[i]);
    copy(v.string_write, l.string_write[i]);
    copy(v.string_active, l.string_active[i]);
    copy(v.string_lp, l.string_lp[i]);
    copy(v.string_f, l.string_f[i]);
    copy(v.string_loss, l.string_loss[i]);
}

}  // namespace

namespace {

// The lanes of a filter bank holding `copies` runs of the voices in voice order that belong to
// the voices in `voices`.
constexpr std::uint64_t bank_lanes(std::uint32_t voices, std::size_t copies) {
    std::uint64_t lanes = 0;
    for (std::size_t c = 0; c < copies; ++c)
        lanes |= std::uint64_t{voices} << (SynthX::kVoices * c);
    return lanes;
}

}  // namespace

// One frame of eight voices from the first pass to the last: the main filters' inputs, their
// positions and (worked out between) coefficients, the voices' level, and the breath filters'
// input and coefficient.
struct SynthX::GroupStep {
    using Row = std::array<float, kWidth>;
    Row in_left, in_right, u, g, level, breath_in, breath_g;
};

struct SynthX::Work {
    // Frames per stretch: few enough for the steps to stay in the nearest cache.
    static constexpr std::size_t kStretch = 64;
    Block block;
    // Kept, so that the lanes of voices not loaded hold the finite values of an earlier block.
    Lanes lanes;
    PowerBase cutoff_range = power_base(666.6667f);
    std::array<std::uint32_t, kStretch> sounding;  // the voices sounding in each frame
    std::uint32_t sounding_now;                    // those of the next frame
    std::array<std::array<GroupStep, kVoices / kWidth>, kStretch> steps;
};

void SynthX::WorkDeleter::operator()(Work* w) const {
    delete w;
}

std::unique_ptr<SynthX::Work, SynthX::WorkDeleter> SynthX::make_work() {
    return std::unique_ptr<Work, WorkDeleter>(new Work());
}

void SynthX::load_lanes(Lanes& l, std::uint32_t voices) const {
    for (std::size_t i = 0; i < kVoices; ++i) l.amp_stage[i] = voices_[i].amp.stage;
    each_bit(voices, [&](std::size_t i) {
        const SynthVoice& v = voices_[i];
        pair_state(v, l, i, [](const auto& field, auto& lane) {
            lane = static_cast<std::remove_cvref_t<decltype(lane)>>(field);
        });
        l.velocity[i] = v.velocity;
        l.base_freq[i] = v.base_freq;
        l.pitch_arg[i] = std::numeric_limits<float>::quiet_NaN();
        l.pitch_mul[i] = 1;
        const NoteTerms terms = note_terms(v, p_.data());
        l.cutoff_base[i] = terms.cutoff_base;
        l.key_cut[i] = terms.key_cut;
        l.vel_cut[i] = terms.vel_cut;
        l.q[i] = terms.q;
        l.pan_left[i] = v.pan_left;
        l.pan_right[i] = v.pan_right;
    });
}

void SynthX::store_lanes(const Lanes& l, std::uint32_t voices) {
    each_bit(voices, [&](std::size_t i) {
        pair_state(voices_[i], l, i, [](auto& field, const auto& lane) {
            field = static_cast<std::remove_cvref_t<decltype(field)>>(lane);
        });
    });
}

namespace {

[[gnu::always_inline]] inline Mask load_mask(const std::int32_t* p) {
    return simd::load<Mask>(p);
}
[[gnu::always_inline]] inline bool none(const Mask& mask) {
    return !simd::any_lane(mask);
}

// One step of a group of envelopes: attack up to 1, decay down to the sustain level, sustain,
// release by a factor down to 0.0005 (then idle at 0 or where it stopped); idle ones stay.
[[gnu::always_inline]] inline void step_envelopes(Lane& value, Mask& stage, float attack,
                                                  float decay, float sustain, float release,
                                                  bool zero_when_idle) {
    const Lane up = value + attack, down = value - decay, fading = value * release;
    const Mask top = up >= 1.0f, floor = down <= sustain, gone = fading <= 0.0005f;
    const Lane fade_end = zero_when_idle ? Lane{} : fading;
    const Mask is_attack = stage == std::int32_t{kAttackStage};
    const Mask is_decay = stage == std::int32_t{kDecayStage};
    const Mask is_sustain = stage == std::int32_t{kSustainStage};
    const Mask is_release = stage == std::int32_t{kReleaseStage};
    const Lane held = Lane{} + sustain;
    value = vpick(
        is_attack, vpick(top, Lane{} + 1.0f, up),
        vpick(is_decay, vpick(floor, held, down),
              vpick(is_sustain, held, vpick(is_release, vpick(gone, fade_end, fading), value))));
    const Mask next = (is_attack & top & std::int32_t{kDecayStage}) |
                      (is_decay & floor & std::int32_t{kSustainStage}) |
                      (is_release & gone & std::int32_t{kIdle});
    stage = (stage & ~((is_attack & top) | (is_decay & floor) | (is_release & gone))) | next;
}

// The set lanes of a mask as bits. The lanes are copied out to plain integers first: g++ 12 with
// -fsanitize=shift,bounds (as in -fsanitize=undefined) miscompiles a vector read at a variable
// index inside a shift's operand (the index it checks is never set, so every lane reads as lane
// 0), and the sanitized build then heard other filters than the plain one.
[[gnu::always_inline]] inline std::uint32_t lane_bits(const Mask& mask) {
    std::array<std::int32_t, kWidth> lanes;
    simd::store(lanes.data(), mask);
    std::uint32_t bits = 0;
    for (std::size_t j = 0; j < kWidth; ++j) bits |= (lanes[j] != 0 ? 1u : 0u) << j;
    return bits;
}

// Stores the active lanes of x at p, leaving the others.
[[gnu::always_inline]] inline void store_active(float* p, const Mask& active, const Lane& x) {
    simd::store(p, vpick(active, x, simd::load<Lane>(p)));
}

}  // namespace

[[gnu::always_inline]] inline void SynthX::draw_noise(Lanes& l, std::uint32_t sounding) {
    const bool noise = p_[kSub] > 0, click = p_[kClick] > 0, breath = p_[kBreath] > 0;
    each_bit(sounding, [&](std::size_t i) {
        if (noise) l.noise[i] = random_.bipolar() * p_[kNoise];
        if (click && l.click_state[i] > 0.001f) l.click_draw[i] = random_.bipolar();
        if (breath) l.breath_draw[i] = random_.bipolar();
    });
}

[[gnu::always_inline]] inline bool SynthX::voices_front(Lanes& l, std::size_t first, const Block& b,
                                                        float pitch_wobble, float tremolo,
                                                        GroupStep& out) {
    const float sr = rate_;
    const std::size_t k = first;
    Mask amp_stage = load_mask(&l.amp_stage[k]), fenv_stage = load_mask(&l.fenv_stage[k]);
    const Mask active = amp_stage != std::int32_t{kIdle};
    const Lane time = simd::load<Lane>(&l.time[k]) + b.inv_rate;
    Lane amp = simd::load<Lane>(&l.amp[k]), fenv = simd::load<Lane>(&l.fenv[k]);
    step_envelopes(amp, amp_stage, b.attack_step, b.decay_step, b.sustain, b.release_factor, true);
    step_envelopes(fenv, fenv_stage, b.fenv_attack_step, b.fenv_decay_step, b.fenv_sustain,
                   b.fenv_release_factor, false);

    Lane fade = Lane{} + 1.0f;
    if (b.vib_time > 0) {
        const Lane x = time / b.vib_time;
        fade = vpick(1.0f < x, Lane{} + 1.0f, x);
    }
    Lane f = simd::load<Lane>(&l.base_freq[k]) * b.bend * (1.0f + pitch_wobble * fade);
    Lane pitch_state = simd::load<Lane>(&l.pitch_state[k]);
    if (b.pitch_depth != 0) {
        pitch_state *= b.pitch_factor;
        const Lane arg = pitch_state * b.pitch_depth / 12.0f;
        const Lane was = simd::load<Lane>(&l.pitch_arg[k]);
        const Mask moved = active & ~(arg == was);
        // `pitch_power` of the moved lanes, the powers of two taken together where any is not 1.
        const Mask near_one = vabs(arg) < kPitchPowerOne;
        if (!none(moved)) {
            Lane mul = Lane{} + 1.0f;
            if (!none(moved & ~near_one)) {
                alignas(32) std::array<float, kWidth> power;
                simd::store(power.data(), arg);
                exp2_8(power.data(), power.data());
                mul = vpick(near_one, mul, simd::load<Lane>(power.data()));
            }
            simd::store(&l.pitch_mul[k], vpick(moved, mul, simd::load<Lane>(&l.pitch_mul[k])));
        }
        simd::store(&l.pitch_arg[k], vpick(moved, arg, was));
        f *= simd::load<Lane>(&l.pitch_mul[k]);
    }
    const Lane step = f * b.inv_rate;
    Lane left{}, right{};

    if (const float sub = p_[kSub]; sub > 0) {
        const Lane p0 = vadvance_phase(simd::load<Lane>(&l.osc0[k]), step);
        const Lane p1 = vadvance_phase(simd::load<Lane>(&l.osc1[k]), step * b.detune);
        simd::store(&l.osc0[k], vpick(active, p0, simd::load<Lane>(&l.osc0[k])));
        simd::store(&l.osc1[k], vpick(active, p1, simd::load<Lane>(&l.osc1[k])));
        const Lane noise = simd::load<Lane>(&l.noise[k]);
        left += (oscillator_shape(p0, b.morph, p_[kPulse], b.pulse_offset) + noise) * sub;
        right += (oscillator_shape(p1, b.morph, p_[kPulse], b.pulse_offset) + noise) * sub;
    }

    if (const float add = p_[kAdd]; add > 0) {
        const float limit = 0.45f * sr;
        const Mask on = active & (f * b.partial_ratio[0] <= limit);
        if (!none(on)) {
            Lane damping = Lane{} + 1.0f;
            if (p_[kDamp] > 0) {
                alignas(32) std::array<float, kWidth> x;
                simd::store(x.data(), b.damp_rate * time);
                exp8(x.data(), x.data());
                damping = vpick(on, simd::load<Lane>(x.data()), damping);
            }
            // How many partials each voice plays: up to the first above the limit (their
            // frequencies rise with i); then the phases, sines and sums partial by partial.
            Mask count = Mask{} + 1, more = on;
            for (std::size_t i = 1; i <= b.overtones; ++i) {
                more &= ~(f * b.partial_ratio[i] > limit);
                count -= more;
            }
            // A moving partial's step is at most 0.45 of a cycle. A voice's partials stop
            // moving for good at its count, so from there its damping product may run on unused,
            // and its sum takes +0 (never -0, so the sum stays).
            Lane s{}, d = Lane{} + 1.0f;
            for (std::size_t i = 0; i < 16; ++i) {
                const Mask moving = on & (static_cast<std::int32_t>(i) < count);
                if (none(moving)) break;
                const Lane phase = vadvance_unit_phase(simd::load<Lane>(&l.add_phase[i][k]),
                                                       f * b.partial_ratio[i] * b.inv_rate, moving);
                simd::store(&l.add_phase[i][k], phase);
                const Lane sine = vunit_sine(phase);
                if (i == 0) {
                    s = sine;
                    continue;
                }
                d *= damping;
                s += __builtin_bit_cast(
                    Lane, __builtin_bit_cast(Mask, sine * b.partial_amp[i] * d) & moving);
            }
            Lane sum;
            for (std::size_t j = 0; j < kWidth; ++j)
                sum[j] = b.partial_sum[static_cast<std::size_t>(std::clamp(count[j], 1, 16)) - 1];
            const Lane bank = s / vpick(sum < 1.0f, Lane{} + 1.0f, sum) * add * 1.4f;
            left = vpick(on, left + bank, left);
            right = vpick(on, right + bank, right);
        }
    }

    if (const float fm = p_[kFm]; fm > 0) {
        const Lane mod = vadvance_phase(simd::load<Lane>(&l.fm_mod[k]), b.fm_ratio * step);
        const Lane car = vadvance_phase(simd::load<Lane>(&l.fm_car[k]), step);
        simd::store(&l.fm_mod[k], vpick(active, mod, simd::load<Lane>(&l.fm_mod[k])));
        simd::store(&l.fm_car[k], vpick(active, car, simd::load<Lane>(&l.fm_car[k])));
        const float follow = p_[kFmEnv];
        const Lane index = (follow * amp + (1.0f - follow)) * p_[kFmIndex] * 8.0f;
        const Lane out = vsin(car + vsin(mod) * index * 0.15915494f) * fm;
        left += out;
        right += out;
    }

    if (p_[kString] > 0) {
        const Mask on = active & (load_mask(&l.string_active[k]) != 0);
        if (!none(on)) {
            // The loss of each string at this frequency (used where the frequency moved).
            alignas(32) std::array<float, kWidth> loss;
            simd::store(loss.data(), -6.9f / (b.string_decay * f));
            exp8(loss.data(), loss.data());
            Lane y;
            strings_step(l, k, on, f, simd::load<Lane>(loss.data()), b, y);
            y = y * p_[kString] * 1.6f;
            left = vpick(on, left + y, left);
            right = vpick(on, right + y, right);
        }
    }

    if (const float click = p_[kClick]; click > 0) {
        const Lane state = simd::load<Lane>(&l.click_state[k]);
        const Mask on = active & (state > 0.001f);
        const Lane next = state * b.click_factor;
        const Lane c = (simd::load<Lane>(&l.velocity[k]) + 0.3f) *
                       simd::load<Lane>(&l.click_draw[k]) * next * click;
        left = vpick(on, left + c, left);
        right = vpick(on, right + c, right);
        simd::store(&l.click_state[k], vpick(on, next, state));
    }

    simd::store(out.level.data(), amp * simd::load<Lane>(&l.velocity[k]) * p_[kGain] * tremolo);
    if (p_[kBreath] > 0) {
        const Lane fc = 2.5f * f;
        const float top = 0.4f * sr;
        const Lane c = vpick(top < fc, Lane{} + top, fc);
        const Lane was = simd::load<Lane>(&l.breath_f[k]);
        const Mask moved = active & ~(c == was);
        if (!none(moved)) {
            alignas(32) std::array<float, kWidth> g;
            simd::store(g.data(), c);
            svf_coefficients(g, sr);
            simd::store(&l.breath_f[k], vpick(moved, c, was));
            simd::store(&l.breath_g[k],
                        vpick(moved, simd::load<Lane>(g.data()), simd::load<Lane>(&l.breath_g[k])));
        }
        simd::store(out.breath_g.data(), simd::load<Lane>(&l.breath_g[k]));
        simd::store(out.breath_in.data(), simd::load<Lane>(&l.breath_draw[k]));
    }
    simd::store(&l.dry_left[k], left);
    simd::store(&l.dry_right[k], right);
    if (p_[kFormant] > 0)
        for (std::size_t formant = 0; formant < 2; ++formant) {
            store_active(&formants_.in[formant_lane(k, 0, formant)], active, left);
            store_active(&formants_.in[formant_lane(k, 1, formant)], active, right);
        }

    simd::store(&l.time[k], vpick(active, time, simd::load<Lane>(&l.time[k])));
    simd::store(&l.amp[k], vpick(active, amp, simd::load<Lane>(&l.amp[k])));
    simd::store(&l.fenv[k], vpick(active, fenv, simd::load<Lane>(&l.fenv[k])));
    simd::store(&l.amp_stage[k], (amp_stage & active) | (load_mask(&l.amp_stage[k]) & ~active));
    simd::store(&l.fenv_stage[k], (fenv_stage & active) | (load_mask(&l.fenv_stage[k]) & ~active));
    simd::store(&l.pitch_state[k], vpick(active, pitch_state, simd::load<Lane>(&l.pitch_state[k])));
    return !none(active & (amp_stage == std::int32_t{kIdle}));
}

// The next sample of the strings in `on` among eight from `first`, at frequencies f: each read
// behind its write point by the period less the loop filter's delay, low-passed and fed back
// with its loss (e^(-6.9 / (decay f)), given). The strings are one buffer per voice, so their
// reads and writes go lane by lane; the rest steps together.
[[gnu::always_inline]] inline void SynthX::strings_step(Lanes& l, std::size_t first, const Mask& on,
                                                        const Lane& f, const Lane& loss,
                                                        const Block& b, Lane& y) {
    const std::size_t k = first;
    const auto size = static_cast<std::int32_t>(voices_[k].string.size());
    const auto n = static_cast<float>(size);
    const Mask write = load_mask(&l.string_write[k]);
    Lane delay = rate_ / f - b.string_comp;
    delay = vpick(delay < 2.0f, Lane{} + 2.0f, vpick(n - 2.0f < delay, Lane{} + (n - 2.0f), delay));
    Lane read = __builtin_convertvector(write, Lane) - delay;
    read = vpick(read < 0.0f, read + n, read);
    const Lane whole = vfloor(read);
    const Lane frac = read - whole;
    // At most n, reached by rounding; lanes not in `on` are left at 0.
    Mask i0 = __builtin_convertvector(vpick(on, whole, Lane{}), Mask);
    i0 = vpick(i0 >= size, i0 - size, i0);
    const Mask i1 = vpick(i0 + 1 == size, Mask{}, i0 + 1);
    Lane y0{}, y1{};
    each_bit(lane_bits(on), [&](std::size_t j) {
        const float* string = voices_[k + j].string.data();
        y0[j] = string[i0[j]];
        y1[j] = string[i1[j]];
    });
    y = y0 * (1.0f - frac) + y1 * frac;
    Lane lp = simd::load<Lane>(&l.string_lp[k]);
    lp += b.string_coef * (y - lp);
    const Lane was_f = simd::load<Lane>(&l.string_f[k]);
    const Mask moved = ~(f == was_f);
    const Lane kept_loss = vpick(moved, loss, simd::load<Lane>(&l.string_loss[k]));
    const Lane out = lp * kept_loss;
    each_bit(lane_bits(on), [&](std::size_t j) { voices_[k + j].string[write[j]] = out[j]; });
    const Mask next = vpick(write + 1 == size, Mask{}, write + 1);
    simd::store(&l.string_write[k], vpick(on, next, write));
    store_active(&l.string_lp[k], on, lp);
    store_active(&l.string_f[k], on, vpick(moved, f, was_f));
    store_active(&l.string_loss[k], on, kept_loss);
}

// The formant mix and the main filters' inputs and positions of the voices among eight from
// `first`.
[[gnu::always_inline]] inline void SynthX::voices_middle(Lanes& l, std::size_t first,
                                                         float cutoff_offset, GroupStep& out) {
    const std::size_t k = first;
    Lane left = simd::load<Lane>(&l.dry_left[k]), right = simd::load<Lane>(&l.dry_right[k]);
    if (const float formant = p_[kFormant]; formant > 0) {
        const float dry = 1.0f - formant;
        const auto at = [&](std::size_t channel, std::size_t which) {
            return &formants_.out[formant_lane(k, channel, which)];
        };
        left =
            left * dry + (simd::load<Lane>(at(0, 0)) * 1.6f + simd::load<Lane>(at(0, 1))) * formant;
        right = right * dry +
                (simd::load<Lane>(at(1, 0)) * 1.6f + simd::load<Lane>(at(1, 1))) * formant;
    }
    const Lane u = filter_position(
        simd::load<Lane>(&l.fenv[k]), simd::load<Lane>(&l.cutoff_base[k]),
        simd::load<Lane>(&l.key_cut[k]), simd::load<Lane>(&l.vel_cut[k]), cutoff_offset, p_.data());
    simd::store(out.in_left.data(), left);
    simd::store(out.in_right.data(), right);
    simd::store(out.u.data(), u);
}

// The main filters' coefficients for the positions of the frames `start` to `end` (at most
// eight) of a stretch: the cutoffs 30 × 666.6667^u Hz (at least 20) and their coefficients. A
// coefficient depends on the position alone, so a group of eight voices whose sounding frames
// all hold their last positions keeps its coefficients; in the others each voice that sounds
// takes its frames side by side in the lanes (with one note sounding, eight of its frames fill
// the lanes that eight voices would).
[[gnu::always_inline]] inline void SynthX::filter_coefficients(Lanes& l, std::size_t start,
                                                               std::size_t end) {
    Work& w = *work_;
    // The voices sounding at the start: notes start between blocks, so those of later frames
    // are among them, and each sounds from the start up to some frame.
    const std::uint32_t voices = w.sounding[start];
    for (std::size_t g = 0; g < kVoices / kWidth; ++g) {
        const std::size_t first = g * kWidth;
        if (((voices >> first) & kGroup) == 0) continue;
        const Lane was = simd::load<Lane>(&l.filter_u[first]);
        Mask moved{};
        for (std::size_t j = start; j < end; ++j) {
            const Mask bits = Mask{} + static_cast<std::int32_t>((w.sounding[j] >> first) & kGroup);
            const Mask on = ((bits >> simd::lane_index<Mask>()) & 1) != 0;
            moved |= on & ~(simd::load<Lane>(w.steps[j][g].u.data()) == was);
        }
        if (none(moved)) {
            const Lane kept = simd::load<Lane>(&l.filter_g[first]);
            for (std::size_t j = start; j < end; ++j) simd::store(w.steps[j][g].g.data(), kept);
            continue;
        }
        each_bit((voices >> first) & kGroup, [&](std::size_t lane) {
            const std::size_t i = first + lane;
            std::size_t n = 0;
            alignas(32) std::array<float, kWidth> c{};
            for (; start + n < end && (w.sounding[start + n] >> i & 1); ++n)
                c[n] = w.steps[start + n][g].u[lane];
            const float last = c[n - 1];
            const unsigned wanted = (1u << n) - 1;
            cutoff_coefficients(w.cutoff_range, c, rate_, wanted);
            for (std::size_t t = 0; t < n; ++t) w.steps[start + t][g].g[lane] = c[t];
            l.filter_u[i] = last;
            l.filter_g[i] = c[n - 1];
        });
    }
}

// The filtered output of the sounding voices among eight from `first`, with their breath, at
// their level and pan, added to the frame in voice order.
[[gnu::always_inline]] inline void SynthX::voices_back(const Lanes& l, std::size_t first,
                                                       std::uint32_t sounding, const GroupStep& in,
                                                       float& out_left, float& out_right) const {
    const std::size_t k = first;
    const Lane g = simd::load<Lane>(in.level.data());
    Lane left = simd::load<Lane>(&filters_.out[filter_lane(k, 0)]) * g;
    Lane right = simd::load<Lane>(&filters_.out[filter_lane(k, 1)]) * g;
    if (const float breath = p_[kBreath]; breath > 0) {
        const Lane puff = simd::load<Lane>(&breaths_.out[k]) * breath * 2.0f * g;
        left += puff;
        right += puff;
    }
    left *= simd::load<Lane>(&l.pan_left[k]);
    right *= simd::load<Lane>(&l.pan_right[k]);
    each_bit((sounding >> k) & kGroup, [&](std::size_t j) {
        out_left += left[j];
        out_right += right[j];
    });
}

// (Plain loops over the groups, not lambdas: a lambda's body is a function of its own, built
// without the wider registers of the clone that calls it.)
namespace {

constexpr std::size_t kGroups = SynthX::kVoices / kWidth;

constexpr bool in_group(std::uint32_t voices, std::size_t g) {
    return ((voices >> (g * kWidth)) & kGroup) != 0;
}

}  // namespace

[[gnu::always_inline]] inline void SynthX::first_pass(std::size_t j, const Block& b) {
    Work& w = *work_;
    Lanes& l = w.lanes;
    lfo_phase_ = advance_phase(lfo_phase_, b.lfo_step);
    const auto [wobble, cutoff_offset, tremolo] = lfo_values(fsin(lfo_phase_), p_.data());
    const std::uint32_t sounding = w.sounding_now;
    w.sounding[j] = sounding;
    if (sounding == 0) return;
    draw_noise(l, sounding);
    bool ended = false;
    for (std::size_t g = 0; g < kGroups; ++g)
        if (in_group(sounding, g))
            ended |= voices_front(l, g * kWidth, b, wobble, tremolo, w.steps[j][g]);
    if (ended) w.sounding_now = l.sounding();
    // Only the filters of sounding voices run: a note clears its filters as it starts, so what
    // the others would compute is never heard.
    if (p_[kFormant] > 0) formants_.run(bank_lanes(sounding, 4));
    for (std::size_t g = 0; g < kGroups; ++g)
        if (in_group(sounding, g)) voices_middle(l, g * kWidth, cutoff_offset, w.steps[j][g]);
}

[[gnu::always_inline]] inline void SynthX::last_pass(std::size_t j, float& out_left,
                                                     float& out_right) {
    const Work& w = *work_;
    const Lanes& l = w.lanes;
    const std::uint32_t sounding = w.sounding[j];
    if (sounding == 0) return;
    const bool breath = p_[kBreath] > 0;
    const auto move = [](const float* from, float* to) { simd::store(to, simd::load<Lane>(from)); };
    for (std::size_t g = 0; g < kGroups; ++g) {
        if (!in_group(sounding, g)) continue;
        const GroupStep& step = w.steps[j][g];
        const std::size_t first = g * kWidth;
        for (std::size_t channel = 0; channel < 2; ++channel) {
            const std::size_t lane = filter_lane(first, channel);
            move((channel == 0 ? step.in_left : step.in_right).data(), &filters_.in[lane]);
            move(step.g.data(), &filters_.g[lane]);
            move(&l.q[first], &filters_.q[lane]);
        }
        if (breath) {
            move(step.breath_in.data(), &breaths_.in[first]);
            move(step.breath_g.data(), &breaths_.g[first]);
        }
    }
    filters_.run(bank_lanes(sounding, 2));
    if (breath) breaths_.run(sounding);
    float left = 0, right = 0;
    for (std::size_t g = 0; g < kGroups; ++g)
        if (in_group(sounding, g)) voices_back(l, g * kWidth, sounding, w.steps[j][g], left, right);
    out_left += left;
    out_right += right;
}

// The last pass runs a group of eight frames behind the first, so that the long chain of
// dependent sums in each frame's filters overlaps with a later frame's first pass; the
// coefficients of each group of frames are taken between.
[[gnu::always_inline]] inline void SynthX::stretch(std::span<float> stereo, const Block& b) {
    const std::size_t frames = stereo.size() / 2;
    constexpr std::size_t kLag = kWidth;
    for (std::size_t j = 0; j < frames + kLag; ++j) {
        if (j < frames) {
            first_pass(j, b);
            if ((j + 1) % kWidth == 0 || j + 1 == frames)
                filter_coefficients(work_->lanes, j - j % kWidth, j + 1);
        }
        if (j >= kLag) last_pass(j - kLag, stereo[2 * (j - kLag)], stereo[2 * (j - kLag) + 1]);
    }
}

[[gnu::always_inline]] inline void SynthX::frames_body(std::span<float> stereo, const Block& b) {
    const std::size_t frames = stereo.size() / 2;
    for (std::size_t lane = 0; lane < formants_.g.size(); ++lane) {
        formants_.g[lane] = (lane / kVoices) % 2 == 0 ? b.formant_g1 : b.formant_g2;
        formants_.q[lane] = 0.28f;
    }
    breaths_.q.fill(0.8f);
    // Notes start between blocks, so the voices idle now stay idle: they are left out.
    std::uint32_t voices = 0;
    for (std::size_t i = 0; i < kVoices; ++i)
        if (voices_[i].amp.stage != kIdle) voices |= 1u << i;
    if (voices == 0) {
        for (std::size_t j = 0; j < frames; ++j) lfo_phase_ = advance_phase(lfo_phase_, b.lfo_step);
        return;
    }
    if (static_cast<std::size_t>(std::popcount(voices)) <= std::min(few_voices_, kMostFewVoices) &&
        few_voices_fit() && render_few(stereo, b, voices))
        return;
    Lanes& l = work_->lanes;
    load_lanes(l, voices);
    work_->sounding_now = voices;
    for (std::size_t start = 0; start < frames; start += Work::kStretch)
        stretch(stereo.subspan(2 * start, 2 * std::min(Work::kStretch, frames - start)), b);
    store_lanes(l, voices);
}

[[gnu::target(ZUNT_AVX512_TARGET)]] void SynthX::render_frames_avx512(std::span<float> stereo,
                                                                      const Block& b) {
    frames_body(stereo, b);
}

[[gnu::target("avx2")]] void SynthX::render_frames_avx2(std::span<float> stereo, const Block& b) {
    frames_body(stereo, b);
}

// Built three times, for processors with AVX-512, with AVX2 and for any; all give the same bits
// (no fused multiply-adds in any).
void SynthX::render_frames(std::span<float> stereo, const Block& b) {
    switch (vector_build()) {
        case VectorBuild::Avx512: render_frames_avx512(stereo, b); break;
        case VectorBuild::Avx2: render_frames_avx2(stereo, b); break;
        default: frames_body(stereo, b); break;
    }
}

void SynthX::render(std::span<float> stereo) {
    if (stereo.size() / 2 == 0) return;
    if (block_stale_) {
        work_->block = block_values();
        block_stale_ = false;
    }
    render_frames(stereo, work_->block);
}

}  // namespace zunt::daw::dsp
