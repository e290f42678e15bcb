// The generated sources of the mixer (tone slots, blips, sound effects, morph notes), a group of a
// kind at a time (8 with AVX2, 4 otherwise): a group's fields are loaded into lanes at the start
// of a block, advanced frame by frame in registers and stored back at its end. A lane whose source
// ended stops contributing after the frame in which it ended, exactly as the source leaves its
// list after that frame; unused lanes of the last group contribute nothing. Both widths give the
// same bits.
#include <algorithm>
#include <array>
#include <cmath>

#include "lanes.hpp"
#include "mixer_parts.hpp"
#include "voice_math.hpp"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace zunt::audio {

namespace {

using lanes::any;
using lanes::splat;

// The vector types of a width.
#define ZUNT_WIDTH_TYPES(n)                \
    using F = typename lanes::Width<n>::F; \
    using I = typename lanes::Width<n>::I; \
    using U [[maybe_unused]] = typename lanes::Width<n>::U

// The group's contributions, lane by lane in list order, into one frame's sum.
template <class F>
ZUNT_LANES void add_in_order(float& sum, F p, int count) {
    // Scalar additions in list order, not a horizontal vector sum: float addition depends on its
    // order, and this order is what makes groups of 4 and of 8 agree to the bit.
    for (int l = 0; l < count; ++l) sum += p[l];
}

// `alive` is a lane mask; a lane outside it adds 0, whatever its sample holds.
template <class F, class I>
ZUNT_LANES void add_placed(Block& out, std::size_t f, F gl, F gr, F sample, I alive, int count) {
    add_in_order(out.left[f], alive ? gl * sample : splat<F>(0.0f), count);
    add_in_order(out.right[f], alive ? gr * sample : splat<F>(0.0f), count);
}

// Mask of the lanes in use: a count of 3 in a group of 4 gives (-1, -1, -1, 0).
template <class I>
ZUNT_LANES I lanes_below(int count) {
    return lanes::lane_index<I>() < count;
}

// The linear congruential step of the noise generators.
template <class U>
ZUNT_LANES U noise_next(U state) {
    // Unsigned lanes wrap at 2^32, which serves as the modulus.
    return state * 1664525u + 1013904223u;
}

// Blips and sound effects of duration `d` at age `t`.
template <class F>
ZUNT_LANES F tone_envelope(F t, F d) {
    // A linear rise over 5 ms meets the exponential fall at 1. The fall's time constant is about
    // 0.4 d, so a tone of 0.1 s ends near exp(-0.095 / 0.0401), or 0.09. The added 0.0001 keeps
    // the divisor above zero for a duration of 0.
    const F rise = t / 0.005f;
    const F fall = lanes::exp(-(t - 0.005f) / (0.4f * d + 0.0001f));
    return t < 0.005f ? rise : fall;
}

template <class F>
ZUNT_LANES F morph_envelope(F t, F decay) {
    // The same shape as tone_envelope with a 6 ms rise and a slower fall: with a decay of 0.4 s
    // the note ends near exp(-0.394 / 0.2001), or 0.14.
    const F rise = t / 0.006f;
    const F fall = lanes::exp(-(t - 0.006f) / (0.5f * decay + 0.0001f));
    return t < 0.006f ? rise : fall;
}

// The waves a group holds: the sine and the noise are computed only for groups that have them.
template <class I>
struct GroupWaves {
    I wave{};
    bool sine = false, noise = false;

    // From the waves of the group's sources; unused lanes are sines.
    template <class T, std::size_t N>
    GroupWaves(const std::array<T*, N>& group, int count) {
        // Reads only the first `count` pointers, since those after them may be null or left from
        // the group before.
        for (int l = 0; l < count; ++l) {
            const AudioWave w = group[l]->wave;
            wave = lanes::lane_index<I>() == l ? lanes::splat<I>(static_cast<int>(w)) : wave;
            sine |= w == AudioWave::Sine;
            noise |= w == AudioWave::Noise;
        }
    }
};

// The wave of each lane at phase p; noise lanes advance their generator.
template <class F, class I, class U>
ZUNT_LANES F wave_value(const GroupWaves<I>& g, F p, U& noise) {
    // The triangle is the starting value, and each selection below replaces it in the lanes of its
    // wave. All lanes compute the cheap waves, so there is no branch per lane.
    const I wave = g.wave;
    const F square = p < 0.5f ? splat<F>(1.0f) : splat<F>(-1.0f);
    const F saw = 2.0f * p - 1.0f;
    // Runs from -1 at phase 0 through 0 at 0.25 to 1 at 0.5, and back down.
    F v = 1.0f - 4.0f * lanes::fabs(p - 0.5f);  // triangle
    if (g.noise) {
        const U next = noise_next(noise);
        const I is_noise = wave == static_cast<int>(AudioWave::Noise);
        // Only noise lanes keep the new state, so a source's stored generator does not depend on
        // which waves share its group.
        noise = is_noise ? next : noise;
        // The shift leaves 24 bits, which a float holds exactly; the scale maps them to 0..2 and
        // the subtraction to -1 up to just below 1.
        v = is_noise ? lanes::to_f<F>(__builtin_bit_cast(I, next >> 8)) * 0x1p-23f - 1.0f : v;
    }
    v = wave == static_cast<int>(AudioWave::Saw) ? saw : v;
    v = wave == static_cast<int>(AudioWave::Square) ? square : v;
    if (g.sine) v = wave == static_cast<int>(AudioWave::Sine) ? lanes::sin_turns(p) : v;
    return v;
}

// Runs `mix_group(sources, count)` over the list in groups of up to N, in list order.
template <int N, class T, class Pick, class Mix>
ZUNT_LANES void in_groups(std::vector<T>& list, Pick pick, Mix mix_group) {
    // Keeps pointers into the list, so `mix_group` must not add or remove elements. Entries from
    // `count` on can be left over from an earlier group. Eleven sources make groups of 8 and 3, or
    // of 4, 4 and 3.
    std::array<T*, N> group{};
    int count = 0;
    for (T& s : list) {
        if (!pick(s)) continue;
        group[count++] = &s;
        if (count == N) {
            mix_group(group, count);
            count = 0;
        }
    }
    if (count > 0) mix_group(group, count);
}

// For the lists whose ended sources are erased after each block, so everything still in them is to
// be played.
constexpr auto kEvery = [](const auto&) { return true; };

// Advances up to N tone slots. Frequency and amplitude glide toward the slot's targets, while
// vibrato and wobble bend the carrier's frequency and leave its level alone.
template <int N>
ZUNT_LANES void mix_tone_group(AudioEngine& e, const std::array<SpatialTone*, N>& g, int count,
                               float dt, Block& out) {
    ZUNT_WIDTH_TYPES(N);
    F cf{}, target_f{}, ca{}, target_a{}, depth{}, vrate{}, wobble{}, cp{}, vp{}, wp{}, gl{}, gr{};
    for (int l = 0; l < count; ++l) {
        SpatialTone& t = *g[l];
        // The last argument is false only here: tone slots are placed without regard to the
        // listener's position, whereas the other kinds follow it.
        const PanGains& pan = placed(e, t.gains, t.x, t.y, t.z, false);
        cf[l] = t.current_frequency, target_f[l] = t.frequency;
        ca[l] = t.current_amplitude, target_a[l] = t.amplitude;
        depth[l] = t.vibrato_depth, vrate[l] = t.vibrato_rate, wobble[l] = std::fabs(t.wobble);
        cp[l] = t.carrier_phase, vp[l] = t.vibrato_phase, wp[l] = t.wobble_phase;
        gl[l] = pan.left, gr[l] = pan.right;
    }
    // A tone does not end by age, so this mask stays fixed for the block and there is no early
    // exit.
    const I alive = lanes_below<I>(count);
    for (std::size_t f = 0; f < out.n; ++f) {
        // The glide comes before the sample, so a new target is already felt in the first frame:
        // from 220 toward 440 it gives 222.64.
        cf += (target_f - cf) * 0.012f;
        ca += (target_a - ca) * 0.004f;
        const F sample = ca * lanes::sin_turns(cp);
        const F vibrato = 1.0f + depth * lanes::sin_turns(vp);
        const F wob = 1.0f + 0.02f * lanes::sin_turns(wp);
        // Each phase is read before it is advanced. Keeping only the fraction stops a long-held
        // tone from losing precision as its phase grows.
        cp = lanes::wrap_phase(cp + cf * vibrato * wob * dt);
        vp = lanes::wrap_phase(vp + vrate * dt);
        // The wobble's speed follows the gliding frequency: a wobble of 3 at 100 Hz turns 2.1
        // times a second, shifting the pitch by at most 2%.
        wp = lanes::wrap_phase(wp + 0.007f * wobble * cf * dt);
        add_placed(out, f, gl, gr, sample, alive, count);
    }
    // Only the state that moved is written back; the targets stay as the caller set them.
    for (int l = 0; l < count; ++l) {
        SpatialTone& t = *g[l];
        t.current_frequency = cf[l], t.current_amplitude = ca[l];
        t.carrier_phase = cp[l], t.vibrato_phase = vp[l], t.wobble_phase = wp[l];
    }
}

// Blips have no position, so a group adds into a single mono sum that the caller copies to both
// sides.
template <int N>
ZUNT_LANES void mix_blip_group(const std::array<BlipTone*, N>& g, int count, float dt,
                               std::array<float, kMixChunk>& sum, std::size_t n) {
    ZUNT_WIDTH_TYPES(N);
    // Unused lanes keep a duration of 1 and an age of 2, so they already count as ended and divide
    // by nothing near zero.
    F freq{}, amp{}, duration = splat<F>(1.0f), age = splat<F>(2.0f), phase{};
    U noise{};
    const GroupWaves<I> waves(g, count);
    for (int l = 0; l < count; ++l) {
        const BlipTone& b = *g[l];
        freq[l] = b.frequency, amp[l] = b.amplitude, duration[l] = b.duration, age[l] = b.age;
        phase[l] = b.phase, noise[l] = b.noise;
    }
    I alive = lanes_below<I>(count);
    // Leaves the block early once every lane has ended; later frames would add only zeros.
    for (std::size_t f = 0; f < n && any(alive); ++f) {
        const F env = tone_envelope(age, duration);
        const F v = wave_value(waves, phase, noise);
        add_in_order(sum[f], alive ? env * (v * amp) : splat<F>(0.0f), count);
        phase = lanes::wrap_phase(phase + freq * dt);
        age += dt;
        // Tested after the frame is added, so the frame that reaches the duration still sounds. An
        // ended lane goes on ageing beside its neighbours, so its stored age stays at or past the
        // duration, which is what the erase afterwards looks for.
        alive &= ~(age >= duration);  // ended: removed after this frame
    }
    for (int l = 0; l < count; ++l) {
        BlipTone& b = *g[l];
        b.age = age[l], b.phase = phase[l], b.noise = noise[l];
    }
}

// Like the blips, but placed for each side and with a slow wobble on the pitch.
template <int N>
ZUNT_LANES void mix_sfx_group(AudioEngine& e, const std::array<SfxTone*, N>& g, int count, float dt,
                              Block& out) {
    ZUNT_WIDTH_TYPES(N);
    F freq{}, amp{}, duration = splat<F>(1.0f), age = splat<F>(2.0f), phase{}, wp{}, wstep{}, gl{},
                     gr{};
    U noise{};
    const GroupWaves<I> waves(g, count);
    for (int l = 0; l < count; ++l) {
        SfxTone& s = *g[l];
        const PanGains& pan = placed(e, s.gains, s.x, s.y, s.z, true);
        freq[l] = s.frequency, amp[l] = s.amplitude, duration[l] = s.duration, age[l] = s.age;
        phase[l] = s.phase, wp[l] = s.wobble_phase, noise[l] = s.noise;
        // An effect's frequency does not glide, so the wobble step is worked out once per block
        // rather than once per frame.
        wstep[l] = 0.007f * std::fabs(s.wobble) * s.frequency * dt;
        gl[l] = pan.left, gr[l] = pan.right;
    }
    I alive = lanes_below<I>(count);
    for (std::size_t f = 0; f < out.n && any(alive); ++f) {
        const F env = tone_envelope(age, duration);
        const F old_wobble = wp;
        wp = lanes::wrap_phase(wp + wstep);
        const F v = wave_value(waves, phase, noise);
        const F sample = env * v * amp;
        // Uses the wobble phase from before this frame's step. A 1000 Hz effect swings between 985
        // and 1015 Hz.
        phase =
            lanes::wrap_phase(phase + freq * (1.0f + 0.015f * lanes::sin_turns(old_wobble)) * dt);
        age += dt;
        add_placed(out, f, gl, gr, sample, alive, count);
        alive &= ~(age >= duration);
    }
    for (int l = 0; l < count; ++l) {
        SfxTone& s = *g[l];
        s.age = age[l], s.phase = phase[l], s.wobble_phase = wp[l], s.noise = noise[l];
    }
}

// The excitation of each lane's kind from its noise value, envelope and age.
template <class F, class I>
ZUNT_LANES F morph_excitation(I kind, F noise, F env, F age) {
    // Kinds 0 and 2 feed noise for as long as the envelope lasts. Kinds 1 and 3 are short bursts,
    // 4 ms and 1.5 ms, after which only the delay line rings. Any kind other than 0, 1 or 2 falls
    // to the last.
    const F k0 = noise * 0.5f * env;
    const F k1 = age < 0.004f ? noise * 0.4f : splat<F>(0.0f);
    const F k2 = noise * 0.32f * env;
    const F k3 = age < 0.0015f ? noise * 1.5f : splat<F>(0.0f);
    return kind == 0 ? k0 : kind == 1 ? k1 : kind == 2 ? k2 : k3;
}

// Each note circulates its excitation through its own delay line, smoothed and scaled on every
// pass. `morph` fades from that sound to a sine-modulated sine that is held and rounded to coarse
// steps.
template <int N>
ZUNT_LANES void mix_morph_group(AudioEngine& e, const std::array<MorphNote*, N>& g, int count,
                                float dt, Block& out) {
    ZUNT_WIDTH_TYPES(N);
    std::array<float*, N> line{};
    // A line length of 1 for unused lanes keeps their index wrapping to 0.
    U n = splat<U>(1u), index{}, noise{};
    I kind{};
    F freq{}, loss{}, feedback{}, loss_value{}, carrier{}, modulator{}, ratio{}, fm_index{}, held{},
        counter{}, morph{}, hold = splat<F>(1.0f), drive{}, fm_depth{}, q = splat<F>(1.0f), amp{},
                            decay = splat<F>(1.0f), age = splat<F>(2.0f), gl{}, gr{};
    for (int l = 0; l < count; ++l) {
        MorphNote& m = *g[l];
        const PanGains& pan = placed(e, m.gains, m.x, m.y, m.z, true);
        line[l] = e.delay_lines.line(m.line);
        n[l] = static_cast<std::uint32_t>(m.n), index[l] = static_cast<std::uint32_t>(m.index);
        noise[l] = m.noise, kind[l] = m.kind, freq[l] = m.frequency;
        loss[l] = m.loss, feedback[l] = m.feedback, loss_value[l] = m.loss_value;
        carrier[l] = m.fm_carrier_phase, modulator[l] = m.fm_modulator_phase;
        ratio[l] = m.fm_ratio, fm_index[l] = m.fm_index, held[l] = m.held;
        counter[l] = m.hold_counter, morph[l] = m.morph;
        // These settings follow from morph and stay constant over a block. Morph 0 gives a hold of
        // 1 frame and 2048 steps per unit; morph 1 gives 11 frames and 8 steps.
        hold[l] = m.morph * 10.0f + 1.0f, drive[l] = m.morph * 3.5f + 1.0f;
        fm_depth[l] = m.morph * 1.8f + 0.3f, q[l] = std::exp2(11.0f - 8.0f * m.morph);
        amp[l] = m.amplitude, decay[l] = m.decay, age[l] = m.age;
        gl[l] = pan.left, gr[l] = pan.right;
    }
    const I crushed = morph != 0.0f;  // with no morph the held value is weighted by 0
    I alive = lanes_below<I>(count);
    for (std::size_t f = 0; f < out.n && any(alive); ++f) {
        const F env = morph_envelope(age, decay);
        // Every lane advances here whatever its kind, unlike in wave_value, because all kinds draw
        // on the noise.
        noise = noise_next(noise);
        const F white = lanes::to_f<F>(__builtin_bit_cast(I, noise >> 9)) * 0x1p-22f - 1.0f;
        const F x = morph_excitation(kind, white, env, age);
        U next = index + 1u;
        next = next == n ? U{} : next;
        F a{}, b{};
        // Lane by lane, as each note has its own memory. Both reads must come before the write
        // below, which overwrites the cell that `a` came from.
        for (int l = 0; l < count; ++l) a[l] = line[l][index[l]], b[l] = line[l][next[l]];
        // Moves the filter's state toward the mean of the two cells by the fraction `loss`; a
        // smaller fraction smooths more.
        loss_value += ((a + b) * 0.5f - loss_value) * loss;
        const F written = x + loss_value * feedback;
        // Ended lanes go on writing too. Their lines are still their own, because release happens
        // only after all groups are mixed.
        for (int l = 0; l < count; ++l) line[l][index[l]] = written[l];
        index = next;
        const F old_carrier = carrier, old_modulator = modulator;
        carrier = lanes::wrap_phase(carrier + freq * dt);
        modulator = lanes::wrap_phase(modulator + freq * ratio * dt);
        counter += 1.0f;
        const I renew = counter >= hold;
        // Subtracting the hold instead of clearing the counter keeps the fraction: with a hold of
        // 3.5 the value is renewed after 4 frames, then 3, then 4 again.
        counter = renew ? counter - hold : counter;
        // The costly sines run only in frames where some lane with a nonzero morph needs a new
        // value.
        if (const I take = renew & crushed; any(take)) {
            const F y = lanes::sin_turns(lanes::sin_turns(old_modulator) * fm_index * fm_depth +
                                         old_carrier);
            // Rounds to multiples of 1 / q, so q = 8 leaves steps of 0.125.
            held = take ? lanes::round_half_away(y * q) / q : held;
        }
        // `a` is the cell as read, before this frame's smoothing. At morph 0 the drive is 1 and
        // only the line is heard; the tanh bounds the driven sum.
        const F o = lanes::tanh(drive * (held * morph + a * (1.0f - morph)));
        age += dt;
        add_placed(out, f, gl, gr, env * o * amp, alive, count);
        alive &= ~(age >= decay);
    }
    for (int l = 0; l < count; ++l) {
        MorphNote& m = *g[l];
        m.index = index[l], m.noise = noise[l], m.loss_value = loss_value[l];
        m.fm_carrier_phase = carrier[l], m.fm_modulator_phase = modulator[l];
        m.held = held[l], m.hold_counter = counter[l], m.age = age[l];
    }
}

// The order of the kinds is part of the result, since reordering the additions would change the
// rounding.
template <int N>
ZUNT_LANES void mix_sources_at(AudioEngine& e, float dt, Block& out) {
    in_groups<N>(
        e.tones, [](const SpatialTone& t) { return t.active; },
        [&](const auto& g, int count) { mix_tone_group<N>(e, g, count, dt, out); });

    std::array<float, kMixChunk> blips{};
    in_groups<N>(e.blips, kEvery,
                 [&](const auto& g, int count) { mix_blip_group<N>(g, count, dt, blips, out.n); });
    for (std::size_t f = 0; f < out.n; ++f) {
        out.left[f] += blips[f];
        out.right[f] += blips[f];
    }
    // Erased only after every group is done, because the groups hold pointers into the list.
    std::erase_if(e.blips, [](const BlipTone& b) { return b.age >= b.duration; });

    in_groups<N>(e.sfx, kEvery,
                 [&](const auto& g, int count) { mix_sfx_group<N>(e, g, count, dt, out); });
    std::erase_if(e.sfx, [](const SfxTone& s) { return s.age >= s.duration; });

    in_groups<N>(e.morph_notes, kEvery,
                 [&](const auto& g, int count) { mix_morph_group<N>(e, g, count, dt, out); });
    // Compaction in place; a finished note's line goes back to the pool.
    std::size_t kept = 0;
    // Written out rather than left to erase_if so that each finished note gives its line back
    // once, before a later note is copied over its slot.
    for (std::size_t i = 0; i < e.morph_notes.size(); ++i) {
        MorphNote& m = e.morph_notes[i];
        if (m.age >= m.decay) {
            e.delay_lines.release(m.line);
        } else {
            if (kept != i) e.morph_notes[kept] = m;
            ++kept;
        }
    }
    // `kept` never exceeds the current size, so this only shrinks the list and allocates nothing.
    e.morph_notes.resize(kept);
}

// flatten pulls the shared templates into this function, so they are built with AVX2 here and with
// the baseline set in mix_sources_4. It may run only on a processor that has AVX2.
[[gnu::target("avx2"), gnu::flatten]] void mix_sources_8(AudioEngine& e, float dt, Block& out) {
    mix_sources_at<8>(e, dt, out);
}

[[gnu::flatten]] void mix_sources_4(AudioEngine& e, float dt, Block& out) {
    mix_sources_at<4>(e, dt, out);
}

}  // namespace

// The processor is asked once. An explicit width of 8 is taken as given, so the caller must have
// checked for AVX2; any width other than 0 and 8 runs four lanes.
void mix_sources(AudioEngine& e, float dt, Block& out, int width) noexcept {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (width == 0) width = avx2 ? 8 : 4;
    if (width == 8) {
        mix_sources_8(e, dt, out);
    } else {
        mix_sources_4(e, dt, out);
    }
}

}  // namespace zunt::audio
