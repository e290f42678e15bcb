// The SoundFont player: voice choice and start, the envelope, LFOs and low-pass per voice, and
// the bank and program selection.
#include "soundfont.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "svf.hpp"
#include "vector_build.hpp"
#include "zunt/daw/pool_share.hpp"

// Makes the AVX2 and AVX-512 builtins known to this file: only those builds of the voice loop
// name one.
#pragma GCC push_options
#pragma GCC target("avx2,avx512f")
#pragma GCC pop_options

namespace zunt::daw::dsp {

namespace {

constexpr float kFall100Db = -11.5129f;  // ln(0.00001)
constexpr float kRootTwo = 1.4142135f;
constexpr std::size_t kUpdateFrames = 16;

// A group's voices side by side: four lanes, eight where more than four voices sound (on a
// processor with AVX2 a float vector of eight is one register, so a group of eight costs little
// more per frame than one of four), or with AVX-512 sixteen where more than eight sound; and
// doubles for the sample positions, four to a vector, or eight in the sixteen lanes. Always
// inlined, like every vector helper here: vectors never cross a call, so the notes on their passing
// are silenced to the end of the file. Bit casts are the compiler's own (std::bit_cast is a call in
// an unoptimised build).
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double D4 __attribute__((vector_size(32)));
typedef double D8 __attribute__((vector_size(64)));
using F16 = simd::VecF<16>;
using I16 = simd::VecI<16>;
template <std::size_t N>
struct VoiceLanes;
template <>
struct VoiceLanes<4> {
    using F = F4;
    using I = I4;
    using D = D4;
};
template <>
struct VoiceLanes<8> {
    using F = F8;
    using I = I8;
    using D = D4;  // eight would be split into scalar steps without AVX-512
};
template <>
struct VoiceLanes<16> {
    using F = F16;
    using I = I16;
    using D = D8;
};

// Lane j of N is element j % kD of vector j / kD, where kD is the doubles a vector holds.
template <std::size_t N>
constexpr std::size_t kDoublesPer = sizeof(typename VoiceLanes<N>::D) / sizeof(double);
template <std::size_t N>
using Doubles = std::array<typename VoiceLanes<N>::D, N / kDoublesPer<N>>;

// Lanes 4h .. 4h + 3 of a vector of four or eight, and a vector of four, eight or sixteen from
// its parts (one, or two of half its lanes).
template <std::size_t h, typename V>
ZUNT_VEC auto quarter(const V& v) {
    if constexpr (sizeof(V) == 16)
        return v;
    else if constexpr (h == 0)
        return __builtin_shufflevector(v, v, 0, 1, 2, 3);
    else
        return __builtin_shufflevector(v, v, 4, 5, 6, 7);
}
template <typename V, typename Part, std::size_t H>
ZUNT_VEC V join(const std::array<Part, H>& p) {
    if constexpr (H == 1)
        return p[0];
    else if constexpr (sizeof(Part) == 16)
        return __builtin_shufflevector(p[0], p[1], 0, 1, 2, 3, 4, 5, 6, 7);
    else
        return __builtin_shufflevector(p[0], p[1], 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                       15);
}

// s[index] and s[index + 1] for each lane, as floats, into a and b: on a little-endian machine
// the two come in one 32-bit load per lane, with AVX2 all in one gather. (Out parameters, not a
// pair: an unoptimised build would hand the pair's vectors to std::get, a call built without the
// wider registers.)
template <typename F, bool Gather, typename I>
ZUNT_VEC void sample_pairs(const std::int16_t* s, const I& index, F& a, F& b) {
    constexpr std::size_t n = sizeof(I) / 4;
    if constexpr (std::endian::native == std::endian::little) {
        I pairs;
        if constexpr (Gather && n == 16)
            pairs = __builtin_ia32_gathersiv16si(I{}, reinterpret_cast<const int*>(s), index,
                                                 0xffff, 2);
        else if constexpr (Gather && n == 8)
            pairs = __builtin_ia32_gathersiv8si(I{}, reinterpret_cast<const int*>(s), index,
                                                I{} - 1, 2);
        else if constexpr (Gather)
            pairs = __builtin_ia32_gathersiv4si(I{}, reinterpret_cast<const int*>(s), index,
                                                I{} - 1, 2);
        else
            for (std::size_t j = 0; j < n; ++j) std::memcpy(&pairs[j], s + index[j], 4);
        using U = simd::VecU<int(n)>;
        const I low = __builtin_bit_cast(I, __builtin_bit_cast(U, pairs) << 16);
        a = __builtin_convertvector(low >> 16, F);
        b = __builtin_convertvector(pairs >> 16, F);
    } else {
        for (std::size_t j = 0; j < n; ++j) {
            a[j] = s[index[j]];
            b[j] = s[index[j] + 1];
        }
    }
}

// The least of the lanes.
template <typename I>
ZUNT_VEC std::int32_t lowest(I v) {
    if constexpr (sizeof(I) == 64)
        return lowest(simd::vmin(__builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7),
                                 __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15)));
    if constexpr (sizeof(I) == 32)
        v = simd::vmin(v, __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3));
    I4 m = quarter<0>(v);
    m = simd::vmin(m, __builtin_shufflevector(m, m, 2, 3, 0, 1));
    m = simd::vmin(m, __builtin_shufflevector(m, m, 1, 0, 3, 2));
    return m[0];
}

// Each lane of `yes` where the mask's lane is set, else of `no` (one blend instruction).
template <typename M, typename V>
ZUNT_VEC V pick(const M& mask, const V& yes, const V& no) {
    return mask ? yes : no;
}

// rows[frame][voice] turned to cols[voice][frame]: one voice's shares of four frames per vector.
ZUNT_VEC std::array<F4, 4> by_voice(const std::array<F4, 4>& rows) {
    const F4 t0 = __builtin_shufflevector(rows[0], rows[1], 0, 4, 1, 5);
    const F4 t1 = __builtin_shufflevector(rows[2], rows[3], 0, 4, 1, 5);
    const F4 t2 = __builtin_shufflevector(rows[0], rows[1], 2, 6, 3, 7);
    const F4 t3 = __builtin_shufflevector(rows[2], rows[3], 2, 6, 3, 7);
    return {
        __builtin_shufflevector(t0, t1, 0, 1, 4, 5), __builtin_shufflevector(t0, t1, 2, 3, 6, 7),
        __builtin_shufflevector(t2, t3, 0, 1, 4, 5), __builtin_shufflevector(t2, t3, 2, 3, 6, 7)};
}

// Four frames' shares of eight voices (`left[frame][voice]`, `right` likewise) turned to one
// vector per voice: its left shares of the four frames, then its right (an 8 by 8 transpose).
ZUNT_VEC std::array<F8, 8> by_voice(const std::array<F8, 4>& left, const std::array<F8, 4>& right) {
    // Written out rather than through helper lambdas: in an unoptimised build a lambda is a call
    // built without the wider registers, and a wide vector passed across it is read wrongly.
    const F8 t0 = __builtin_shufflevector(left[0], left[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const F8 t1 = __builtin_shufflevector(left[0], left[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 t2 = __builtin_shufflevector(left[2], left[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const F8 t3 = __builtin_shufflevector(left[2], left[3], 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 t4 = __builtin_shufflevector(right[0], right[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const F8 t5 = __builtin_shufflevector(right[0], right[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 t6 = __builtin_shufflevector(right[2], right[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const F8 t7 = __builtin_shufflevector(right[2], right[3], 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 u0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    const F8 u1 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    const F8 u2 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    const F8 u3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    const F8 u4 = __builtin_shufflevector(t4, t6, 0, 1, 8, 9, 4, 5, 12, 13);
    const F8 u5 = __builtin_shufflevector(t4, t6, 2, 3, 10, 11, 6, 7, 14, 15);
    const F8 u6 = __builtin_shufflevector(t5, t7, 0, 1, 8, 9, 4, 5, 12, 13);
    const F8 u7 = __builtin_shufflevector(t5, t7, 2, 3, 10, 11, 6, 7, 14, 15);
    return {__builtin_shufflevector(u0, u4, 0, 1, 2, 3, 8, 9, 10, 11),
            __builtin_shufflevector(u1, u5, 0, 1, 2, 3, 8, 9, 10, 11),
            __builtin_shufflevector(u2, u6, 0, 1, 2, 3, 8, 9, 10, 11),
            __builtin_shufflevector(u3, u7, 0, 1, 2, 3, 8, 9, 10, 11),
            __builtin_shufflevector(u0, u4, 4, 5, 6, 7, 12, 13, 14, 15),
            __builtin_shufflevector(u1, u5, 4, 5, 6, 7, 12, 13, 14, 15),
            __builtin_shufflevector(u2, u6, 4, 5, 6, 7, 12, 13, 14, 15),
            __builtin_shufflevector(u3, u7, 4, 5, 6, 7, 12, 13, 14, 15)};
}

// Adds four frames' shares of a group's voices (`left[frame][voice]`, `right` likewise) into four
// interleaved stereo frames, voice after voice: each output sample gets exactly the adds of the
// voices one at a time, with the frames side by side in the lanes instead.
ZUNT_VEC void add_four_frames(std::span<float> out, const std::array<F4, 4>& left,
                              const std::array<F4, 4>& right) {
    const auto add_voices = [](F4 sum, const std::array<F4, 4>& rows) {
        for (const F4& voice : by_voice(rows)) sum += voice;
        return sum;
    };
    const F4 lo = simd::load<F4>(out.data()), hi = simd::load<F4>(out.data() + 4);
    const F4 sum_left = add_voices(__builtin_shufflevector(lo, hi, 0, 2, 4, 6), left);
    const F4 sum_right = add_voices(__builtin_shufflevector(lo, hi, 1, 3, 5, 7), right);
    simd::store(out.data(), __builtin_shufflevector(sum_left, sum_right, 0, 4, 1, 5));
    simd::store(out.data() + 4, __builtin_shufflevector(sum_left, sum_right, 2, 6, 3, 7));
}
// The same for eight voices, the left and right sums side by side in one vector.
ZUNT_VEC void add_four_frames(std::span<float> out, const std::array<F8, 4>& left,
                              const std::array<F8, 4>& right) {
    const F8 frames = simd::load<F8>(out.data());
    F8 sum = __builtin_shufflevector(frames, frames, 0, 2, 4, 6, 1, 3, 5, 7);
    for (const F8& voice : by_voice(left, right)) sum += voice;
    simd::store(out.data(), __builtin_shufflevector(sum, sum, 0, 4, 1, 5, 2, 6, 3, 7));
}
// And for sixteen: the first eight voices' shares, then the last eight's.
ZUNT_VEC void add_four_frames(std::span<float> out, const std::array<F16, 4>& left,
                              const std::array<F16, 4>& right) {
    std::array<F8, 4> first_left, first_right, last_left, last_right;
    for (std::size_t k = 0; k < 4; ++k) {
        first_left[k] = __builtin_shufflevector(left[k], left[k], 0, 1, 2, 3, 4, 5, 6, 7);
        first_right[k] = __builtin_shufflevector(right[k], right[k], 0, 1, 2, 3, 4, 5, 6, 7);
        last_left[k] = __builtin_shufflevector(left[k], left[k], 8, 9, 10, 11, 12, 13, 14, 15);
        last_right[k] = __builtin_shufflevector(right[k], right[k], 8, 9, 10, 11, 12, 13, 14, 15);
    }
    const F8 frames = simd::load<F8>(out.data());
    F8 sum = __builtin_shufflevector(frames, frames, 0, 2, 4, 6, 1, 3, 5, 7);
    for (const F8& voice : by_voice(first_left, first_right)) sum += voice;
    for (const F8& voice : by_voice(last_left, last_right)) sum += voice;
    simd::store(out.data(), __builtin_shufflevector(sum, sum, 0, 4, 1, 5, 2, 6, 3, 7));
}

// Adds the shares of frames from .. to - 1 of four (the last frames of a group, fewer than four)
// into the output, voice after voice, `left[k % 4]` and `right[k % 4]` holding frame k's.
template <typename F>
ZUNT_VEC void add_last_frames(std::span<float> out, std::size_t from, std::size_t to,
                              const std::array<F, 4>& left, const std::array<F, 4>& right) {
    constexpr std::size_t lanes = sizeof(F) / sizeof(float);
    for (std::size_t k = from; k < to; ++k) {
        float sum_left = out[2 * k], sum_right = out[2 * k + 1];
        for (std::size_t j = 0; j < lanes; ++j) {
            sum_left += left[k % 4][j];
            sum_right += right[k % 4][j];
        }
        out[2 * k] = sum_left;
        out[2 * k + 1] = sum_right;
    }
}

// Four frames' rows of left and right shares, one after the other at `at`.
template <typename F>
ZUNT_VEC void put_rows(float* at, const std::array<F, 4>& left, const std::array<F, 4>& right) {
    std::memcpy(at, left.data(), sizeof left);
    std::memcpy(at + sizeof left / sizeof(float), right.data(), sizeof right);
}
template <typename F>
ZUNT_VEC void take_rows(const float* at, std::array<F, 4>& left, std::array<F, 4>& right) {
    std::memcpy(left.data(), at, sizeof left);
    std::memcpy(right.data(), at + sizeof left / sizeof(float), sizeof right);
}

// Halves away from zero, clamped to 0..65535.
std::uint16_t round_number(float value, float scale) {
    return static_cast<std::uint16_t>(std::clamp(std::round(value * scale), 0.0f, 65535.0f));
}

}  // namespace

SoundFontInstrument::SoundFontInstrument(std::shared_ptr<const Sf2Bank> bank, std::string path,
                                         float rate)
    : bank_(std::move(bank)), path_(std::move(path)), rate_(rate) {
    const std::size_t first = find(0, 0);
    preset_ = first < bank_->presets.size() ? first : 0;
    const Sf2Zone idle = sf2_zone_voice_params(sf2_default_generators(), 0);
    for (Sf2Voice& v : voices_) v.zone = idle;
}

std::size_t SoundFontInstrument::find(std::uint16_t bank, std::uint16_t program) const {
    const auto& presets = bank_->presets;
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (presets[i].bank == bank && presets[i].program == program) return i;
    return presets.size();
}

float SoundFontInstrument::pitch_offset() const {
    return (1.0f + 23.0f * bend_range_) * (bend_ - 0.5f) * 2.0f * 100.0f + (tune_ - 0.5f) * 200.0f;
}

std::size_t SoundFontInstrument::pick_voice() const {
    std::size_t releasing = kVoices, oldest = 0;
    for (std::size_t i = 0; i < kVoices; ++i) {
        const Sf2Voice& v = voices_[i];
        if (v.state == Sf2VoiceState::Free) return i;
        if (v.state == Sf2VoiceState::Release &&
            (releasing == kVoices || v.stamp < voices_[releasing].stamp))
            releasing = i;
        if (v.stamp < voices_[oldest].stamp) oldest = i;
    }
    return releasing < kVoices ? releasing : oldest;
}

void SoundFontInstrument::note_on_pan(std::uint8_t key, float velocity, float pan, float, float) {
    const auto mv = static_cast<int>(std::clamp(std::round(velocity * 127.0f), 1.0f, 127.0f));
    // Starting each matching zone as it is found picks the same voices as gathering them first:
    // a later zone may take over the voice of an earlier one either way.
    for (const Sf2Zone& z : bank_->presets[preset_].zones) {
        if (key < z.key_low || key > z.key_high || mv < z.vel_low || mv > z.vel_high) continue;
        start_voice(voices_[pick_voice()], z, key, velocity, pan);
    }
}

void SoundFontInstrument::start_voice(Sf2Voice& v, const Sf2Zone& z, std::uint8_t key,
                                      float velocity, float pan) {
    const Sf2SampleHeader& h = bank_->samples[z.sample];
    const auto count = static_cast<std::int64_t>(bank_->data.size());
    const auto place = [&](std::uint32_t at, std::int32_t offset) {
        return static_cast<double>(std::clamp<std::int64_t>(std::int64_t{at} + offset, 0, count));
    };
    v.zone = z;
    v.key = key;
    v.position = place(h.start, z.start_offset);
    v.end = place(h.end, z.end_offset);
    v.loop_start = place(h.loop_start, z.loop_start_offset);
    v.loop_end = place(h.loop_end, z.loop_end_offset);
    v.loop = (z.sample_modes == 1 || z.sample_modes == 3) && v.loop_end > v.loop_start + 8 &&
             v.loop_end <= v.end + 1;

    const int effective = z.key_override >= 0 ? z.key_override : key;
    const int root = z.root_key >= 0 ? z.root_key : h.sample_key >= 128 ? 60 : h.sample_key;
    v.pitch = static_cast<float>(h.pitch_correction) + z.tune +
              z.scale_tuning * static_cast<float>(effective - root);

    const float below_middle = static_cast<float>(60 - effective);
    const float attack_scale = std::exp2((attack_ - 0.5f) * 4.0f);
    v.attack_time = z.attack * attack_scale;
    v.hold_left = z.hold * std::exp2(z.key_to_hold * below_middle / 1200.0f) * attack_scale;
    const float decay =
        std::max(z.decay * std::exp2(z.key_to_decay * below_middle / 1200.0f), 0.001f);
    const float release =
        std::clamp(z.release * std::exp2((release_ - 0.5f) * 4.0f), 0.002f, 60.0f);
    v.decay_mul = std::exp(kFall100Db / (rate_ * decay));
    v.release_mul = std::exp(kFall100Db / (rate_ * release));
    v.sustain_level = std::pow(10.0f, -z.sustain / 20.0f);
    v.delay_left = z.delay;

    const float loudness =
        z.velocity_override >= 0 ? static_cast<float>(z.velocity_override) / 127.0f : velocity;
    v.amplitude = std::pow(10.0f, -z.attenuation / 20.0f) * loudness * loudness * kRootTwo;
    const float angle =
        (std::clamp(pan + z.pan, -1.0f, 1.0f) + 1.0f) * std::numbers::pi_v<float> / 4.0f;
    v.left = std::cos(angle);
    v.right = std::sin(angle);

    v.filtered = z.mod_lfo_to_filter != 0 || z.filter_cutoff < 13300.0f;
    v.s1 = v.s2 = 0;
    // The damping holds for the voice's life: worked out once, not at every cutoff change.
    v.k = v.filtered ? 1.0f / std::pow(10.0f, z.filter_q / 40.0f) : 1.0f;
    v.increment = 1;
    v.cents = v.cutoff_cents = std::numeric_limits<float>::quiet_NaN();
    v.base_increment = static_cast<double>(h.sample_rate) / rate_;
    v.level = 0;
    v.lfo_clock = 0;
    v.lfo_plan.next = Sf2LfoPlan::kRows;
    v.mod_lfo = v.vib_lfo = 0;
    v.lfo_gain = 1;
    v.frames = 0;
    v.released = false;
    v.stamp = ++stamps_;
    v.state = z.delay > 0 ? Sf2VoiceState::Delay : Sf2VoiceState::Attack;
    if (z.delay <= 0 && v.attack_time <= 0) {
        v.level = 1;
        v.attack_time = 0;
    }
    if (z.exclusive_class == 0) return;
    for (Sf2Voice& other : voices_) {
        if (&other == &v || other.state == Sf2VoiceState::Free ||
            other.zone.exclusive_class != z.exclusive_class)
            continue;
        other.state = Sf2VoiceState::Release;
        other.released = true;
    }
}

void SoundFontInstrument::note_off(std::uint8_t key) {
    for (Sf2Voice& v : voices_) {
        if (v.key != key || v.released || v.state == Sf2VoiceState::Free) continue;
        v.state = Sf2VoiceState::Release;
        v.released = true;
        if (v.zone.sample_modes == 3) v.loop = false;
    }
}

void SoundFontInstrument::all_notes_off() {
    for (Sf2Voice& v : voices_) {
        if (v.state == Sf2VoiceState::Free) continue;
        v.state = Sf2VoiceState::Release;
        v.released = true;
        v.loop = false;
    }
}

// Inlined into the voice loop, whose lanes then take the new values without reading them back.
[[gnu::always_inline]] inline void SoundFontInstrument::update_lfos(Sf2Voice& v,
                                                                    float pitch) const {
    const Sf2Zone& z = v.zone;
    Sf2LfoPlan& plan = v.lfo_plan;
    if (plan.next == Sf2LfoPlan::kRows)
        plan_lfos(
            plan,
            {z, static_cast<float>(kUpdateFrames) / rate_, rate_, v.k, v.filtered, v.cutoff_cents},
            v.lfo_clock);
    const std::size_t row = plan.next++;
    v.lfo_clock = plan.clock[row];
    v.mod_lfo = plan.mod_lfo[row];
    v.vib_lfo = plan.vib_lfo[row];
    // Pitch and cutoff are worked out again only when their cents change: most voices hold both.
    const float cents =
        v.vib_lfo * z.vib_lfo_to_pitch + v.mod_lfo * z.mod_lfo_to_pitch + v.pitch + pitch;
    if (cents != v.cents) {
        v.cents = cents;
        v.increment = v.base_increment * std::exp2(static_cast<double>(cents) / 1200.0);
    }
    v.lfo_gain = plan.lfo_gain[row];
    // The plan holds coefficients whenever a row's cutoff differs from the voice's.
    if (!v.filtered || plan.cutoff_cents[row] == v.cutoff_cents) return;
    v.cutoff_cents = plan.cutoff_cents[row];
    v.g = plan.g[row];
    v.a1 = plan.a1[row];
    v.a2 = plan.a2[row];
    v.a3 = plan.a3[row];
}

// The frame loop does only what nearly every frame needs; what changes rarely (a stage ending, a
// voice ending, a lane in the short first stages) is tested for as a whole and handled off the
// main path. A lane whose voice has ended is made inert: it reads the bank's first samples with
// no step, no envelope and no low-pass, and its share is masked out.
template <std::size_t N, bool Gather>
[[gnu::always_inline]] inline void SoundFontInstrument::render_lanes(Sf2Voice* const* voices,
                                                                     std::size_t count,
                                                                     std::span<float> stereo,
                                                                     float gain, float pitch,
                                                                     Kept* keep) {
    constexpr std::size_t kLanes = N;
    using F = typename VoiceLanes<N>::F;
    using I = typename VoiceLanes<N>::I;
    using D = typename VoiceLanes<N>::D;
    // A vector of doubles, and the whole numbers and floats of the same lanes.
    constexpr std::size_t kD = kDoublesPer<N>;
    using DI = simd::VecI<int(kD)>;
    using DF = simd::VecF<int(kD)>;
    constexpr std::size_t H = N / kD;
    const std::size_t kept_at = keep ? keep->used : 0;
    const auto code = [](Sf2VoiceState s) { return static_cast<std::int32_t>(s); };
    const std::size_t frames = stereo.size() / 2;
    const std::int16_t* s = bank_->data.data();
    const double samples = static_cast<double>(bank_->data.size());
    const float dt = 1.0f / rate_;

    // Each lane holds one voice's fields.
    constexpr double kNoEnd = std::numeric_limits<double>::infinity();
    // A lane that does not loop has an infinite loop end and no span: it never wraps.
    Doubles<N> position{}, increment{}, loop_span{};
    Doubles<N> loop_end;
    loop_end.fill(D{} + kNoEnd);
    // The first sample index a lane may not read at: its end, and the bank's last sample (which
    // it reads with the one before). An inert lane's never comes.
    constexpr std::int32_t kNoLimit = std::numeric_limits<std::int32_t>::max();
    I limit = I{} + kNoLimit;
    F level{}, sustain{}, amplitude{}, left{}, right{};
    F s1{}, s2{}, lfo_gain{}, a1{}, a2{}, a3{}, delay_left{}, hold_left{};
    I state{}, filtered{}, alive{};
    // The low-pass's gains are 0 in a lane without one, which then keeps its state at 0.
    // Written lane by lane into arrays, then read as whole vectors once the stretch's updates are
    // done: most updates come together (notes start on frames a multiple of 16 apart).
    alignas(64) std::array<float, N> gain_of{}, a1_of{}, a2_of{}, a3_of{};
    alignas(64) std::array<double, N> increment_of{};
    // Always inlined, so that an unoptimised build makes no call out of the wider-register loop.
    const auto take_lfos = [&](std::size_t j, const Sf2Voice& v) __attribute__((always_inline)) {
        increment_of[j] = v.increment;
        gain_of[j] = v.lfo_gain;
        a1_of[j] = v.filtered ? v.a1 : 0.0f;
        a2_of[j] = v.filtered ? v.a2 : 0.0f;
        a3_of[j] = v.filtered ? v.a3 : 0.0f;
    };
    const auto read_lfos = [&] {
        for (std::size_t h = 0; h < H; ++h) increment[h] = simd::load<D>(&increment_of[kD * h]);
        lfo_gain = simd::load<F>(gain_of.data());
        a1 = simd::load<F>(a1_of.data());
        a2 = simd::load<F>(a2_of.data());
        a3 = simd::load<F>(a3_of.data());
    };
    const auto save = [&](std::size_t j) {
        Sf2Voice& v = *voices[j];
        v.position = position[j / kD][j % kD];
        v.level = level[j];
        v.state = static_cast<Sf2VoiceState>(state[j]);
        v.s1 = s1[j];
        v.s2 = s2[j];
        v.delay_left = delay_left[j];
        v.hold_left = hold_left[j];
    };
    for (std::size_t j = 0; j < count; ++j) {
        const Sf2Voice& v = *voices[j];
        position[j / kD][j % kD] = v.position;
        const double stop = samples >= 1 ? std::min(v.end, samples - 1) : 0;
        limit[j] = static_cast<std::int32_t>(std::min(stop, static_cast<double>(kNoLimit)));
        if (v.loop) {
            loop_end[j / kD][j % kD] = v.loop_end;
            loop_span[j / kD][j % kD] = v.loop_end - v.loop_start;
        }
        level[j] = v.level;
        sustain[j] = v.sustain_level;
        delay_left[j] = v.delay_left;
        hold_left[j] = v.hold_left;
        amplitude[j] = v.amplitude;
        left[j] = v.left;
        right[j] = v.right;
        s1[j] = v.s1;
        s2[j] = v.s2;
        state[j] = code(v.state);
        filtered[j] = v.filtered ? -1 : 0;
        alive[j] = -1;
        take_lfos(j, v);
    }
    read_lfos();

    // What follows from the lanes' stages, worked out again when one changes: the envelope's
    // factor per frame (1 where the level holds), which lanes decay or release, and whether any
    // is in a first stage.
    F mul{};
    I decaying{}, releasing{};
    bool first_stages = false;
    // And from which lanes sound: the masks in double lanes, and the -0 a silent lane adds.
    I silent_share{};
    const auto classify = [&] {
        decaying = alive & (state == code(Sf2VoiceState::Decay));
        releasing = alive & (state == code(Sf2VoiceState::Release));
        first_stages = simd::any_lane(alive & (state < code(Sf2VoiceState::Decay)));
        for (std::size_t j = 0; j < kLanes; ++j)
            mul[j] = decaying[j]    ? voices[j]->decay_mul
                     : releasing[j] ? voices[j]->release_mul
                                    : 1.0f;
        silent_share = ~alive & std::bit_cast<std::int32_t>(0x80000000u);
    };
    classify();

    // Four frames' shares at a time, turned to one vector per voice across the four frames and
    // added in voice order: the sums of adding a voice at a time, in a few vector adds.
    std::array<F, 4> to_left, to_right;
    // The frame of each lane's next LFO update: a voice's come every 16 of its own frames from
    // its start (an inert lane's never).
    constexpr std::int32_t kNever = std::numeric_limits<std::int32_t>::max();
    I due = I{} + kNever;
    for (std::size_t j = 0; j < count; ++j) {
        const auto phase = static_cast<std::size_t>(voices[j]->frames) % kUpdateFrames;
        due[j] = static_cast<std::int32_t>((kUpdateFrames - phase) % kUpdateFrames);
    }
    std::size_t f = 0;
    while (f < frames) {
        // The stretch until the next LFO update of a lane, with every lane's values fixed over it.
        const I updating = due == static_cast<std::int32_t>(f);
        if (simd::any_lane(updating)) {
            for (std::size_t j = 0; j < count; ++j) {
                if (!updating[j]) continue;
                update_lfos(*voices[j], pitch);
                take_lfos(j, *voices[j]);
            }
            read_lfos();
            due += updating & static_cast<std::int32_t>(kUpdateFrames);
        }
        const std::size_t next = std::min(frames, static_cast<std::size_t>(lowest(due)));
        for (; f < next; ++f) {
            // The envelope's step: decay and release multiply (every other lane by 1); the
            // first stages count down (delay, hold) or climb (attack) while a lane is in one.
            level = level * mul;
            bool changed = false;
            if (first_stages) [[unlikely]] {
                const I was = state;
                const I delaying = alive & (was == code(Sf2VoiceState::Delay));
                const I holding = alive & (was == code(Sf2VoiceState::Hold));
                delay_left = pick(delaying, delay_left - dt, delay_left);
                hold_left = pick(holding, hold_left - dt, hold_left);
                state =
                    pick(delaying & (delay_left <= 0.0f), I{} + code(Sf2VoiceState::Attack), state);
                state =
                    pick(holding & (hold_left <= 0.0f), I{} + code(Sf2VoiceState::Decay), state);
                for (std::size_t j = 0; j < count; ++j) {
                    if (!alive[j] || was[j] != code(Sf2VoiceState::Attack)) continue;
                    const float attack = voices[j]->attack_time;
                    if (attack > 0 && level[j] < 1) level[j] += dt / std::max(attack, 0.0001f);
                    if (attack <= 0 || level[j] >= 1) {
                        level[j] = 1;
                        state[j] = code(Sf2VoiceState::Hold);
                    }
                }
                changed = true;
            }
            // The sample index of each position (an inert lane's at 0).
            std::array<DI, H> whole;
            I index;
            const auto find_indices = [&] {
                for (std::size_t h = 0; h < H; ++h)
                    whole[h] = __builtin_convertvector(position[h], DI);
                index = join<I>(whole);
            };
            find_indices();
            // A decay reaching its sustain level holds there. A voice ends at the frame its
            // release falls silent or its sample runs out: its position is not below its end, or
            // one past it is not below the bank's size (false for NaN too). The sample ends and
            // the bank's size being whole numbers, that is its index not being below the limit,
            // and a position beyond the index's range (NaN included) converts to the lowest
            // index, which unsigned is above every limit. All are rare, so one test of every lane
            // rules the frame out, and only a frame that has one works out which.
            using U = simd::VecU<int(N)>;
            const I ran_out = __builtin_bit_cast(U, index) >= __builtin_bit_cast(U, limit);
            const I floored = decaying & (level <= sustain);
            const I fading = releasing & (level < 0.00001f);
            if (simd::any_lane(floored | fading | ran_out)) [[unlikely]] {
                if (simd::any_lane(floored)) {
                    level = pick(floored, sustain, level);
                    state = pick(floored, I{} + code(Sf2VoiceState::Sustain), state);
                    changed = true;
                }
                const I ended = alive & (fading | ran_out);
                for (std::size_t j = 0; j < count; ++j) {
                    if (!ended[j]) continue;
                    state[j] = code(Sf2VoiceState::Free);
                    save(j);
                    alive[j] = 0;
                    due[j] = kNever;
                    limit[j] = kNoLimit;
                    position[j / kD][j % kD] = increment[j / kD][j % kD] = increment_of[j] = 0;
                    loop_end[j / kD][j % kD] = kNoEnd;
                    loop_span[j / kD][j % kD] = 0;
                    a1[j] = a2[j] = a3[j] = s1[j] = s2[j] = 0;
                    a1_of[j] = a2_of[j] = a3_of[j] = 0;
                }
                if (!simd::any_lane(alive)) break;
                if (simd::any_lane(ended)) {
                    find_indices();
                    changed = true;
                }
            }
            if (changed) classify();

            // The sample at each position, then the positions moved on.
            std::array<DF, H> part;
            for (std::size_t h = 0; h < H; ++h)
                part[h] =
                    __builtin_convertvector(position[h] - __builtin_convertvector(whole[h], D), DF);
            const F frac = join<F>(part);
            F a, b;
            sample_pairs<F, Gather>(s, index, a, b);
            F x = (a + (b - a) * frac) / 32768.0f;
            for (std::size_t h = 0; h < H; ++h) {
                const D moved = position[h] + increment[h];
                position[h] = pick(moved >= loop_end[h], moved - loop_span[h], moved);
            }

            // The low-pass (a lane without one keeps its input), then the level.
            const F d = x - s2;
            const F band = a1 * s1 + a2 * d;
            const F low = s2 + a2 * s1 + a3 * d;
            s1 = 2.0f * band - s1;
            s2 = 2.0f * low - s2;
            x = pick(filtered, low, x);
            const F o = x * level * amplitude * gain * lfo_gain;
            // A silent lane adds -0, which changes no sum.
            to_left[f % 4] =
                __builtin_bit_cast(F, (__builtin_bit_cast(I, o * left) & alive) | silent_share);
            to_right[f % 4] =
                __builtin_bit_cast(F, (__builtin_bit_cast(I, o * right) & alive) | silent_share);
            if (f % 4 == 3) {
                if (keep) {
                    put_rows(keep->shares.data() + keep->used, to_left, to_right);
                    keep->used += 8 * N;
                } else {
                    add_four_frames(stereo.subspan(2 * (f - 3), 8), to_left, to_right);
                }
            }
        }
        if (!simd::any_lane(alive)) break;
    }
    if (keep) {
        if (f % 4 != 0) {
            put_rows(keep->shares.data() + keep->used, to_left, to_right);
            keep->used += 8 * N;
        }
        keep->groups.push_back({N, keep->block_first, f, kept_at});
    } else {
        add_last_frames(stereo, f - f % 4, f, to_left, to_right);
    }
    // A voice still sounding has sounded every frame rendered.
    for (std::size_t j = 0; j < count; ++j) {
        if (!alive[j]) continue;
        save(j);
        voices[j]->frames += static_cast<std::int32_t>(f);
    }
}

// Adds a kept group's shares into the slice they were rendered for.
template <std::size_t N>
ZUNT_VEC void add_kept(std::span<float> slice, std::size_t first, std::size_t frames,
                       const float* at) {
    using F = typename VoiceLanes<N>::F;
    const std::span<float> out = slice.subspan(2 * first);
    std::array<F, 4> left, right;
    std::size_t k = 0;
    for (; k + 4 <= frames; k += 4, at += 8 * N) {
        take_rows(at, left, right);
        add_four_frames(out.subspan(2 * k, 8), left, right);
    }
    if (k == frames) return;
    take_rows(at, left, right);
    add_last_frames(out, k, frames, left, right);
}

template <std::size_t Widest, bool Gather>
[[gnu::always_inline]] inline void SoundFontInstrument::render_groups_in(const Sounding& sounding,
                                                                         std::span<float> stereo,
                                                                         float gain, float pitch,
                                                                         Kept* keep,
                                                                         const Kept* replay) {
    if (replay) {
        for (const Kept::Group& g : replay->groups) {
            const float* at = replay->shares.data() + g.at;
            if constexpr (Widest == 16)
                if (g.lanes == 16) {
                    add_kept<16>(stereo, g.first, g.frames, at);
                    continue;
                }
            if (g.lanes == 8)
                add_kept<8>(stereo, g.first, g.frames, at);
            else
                add_kept<4>(stereo, g.first, g.frames, at);
        }
        return;
    }
    for (std::size_t first = 0; first < sounding.count; first += Widest) {
        const std::size_t count = std::min(Widest, sounding.count - first);
        Sf2Voice* const* voices = sounding.voices.data() + first;
        if constexpr (Widest == 16)
            if (count > 8) {
                render_lanes<16, Gather>(voices, count, stereo, gain, pitch, keep);
                continue;
            }
        if (count > 4)
            render_lanes<8, Gather>(voices, count, stereo, gain, pitch, keep);
        else
            render_lanes<4, Gather>(voices, count, stereo, gain, pitch, keep);
    }
}

// Built three times, for processors with AVX-512 (thirty-two vector registers, so the loop's
// values stay in them, and groups of sixteen), with AVX2 (a float vector of eight, or four
// doubles, in one register, and the samples read in one gather) and for any, the one to run
// chosen by `vector_build`; all give the same bits (no fused multiply-adds either way, and the
// voices' shares added in voice order whatever the groups). Builds by hand rather than the
// compiler's clones, since only the wider ones may name the gathers. Four voices or fewer take
// the narrowest lanes: their positions then fit one register of doubles.
[[gnu::target(ZUNT_AVX512_TARGET)]] void SoundFontInstrument::render_groups_avx512(
    const Sounding& sounding, std::span<float> stereo, float gain, float pitch, Kept* keep,
    const Kept* replay) {
    render_groups_in<16, true>(sounding, stereo, gain, pitch, keep, replay);
}
[[gnu::target("avx2")]] void SoundFontInstrument::render_groups_avx2(const Sounding& sounding,
                                                                     std::span<float> stereo,
                                                                     float gain, float pitch,
                                                                     Kept* keep,
                                                                     const Kept* replay) {
    render_groups_in<8, true>(sounding, stereo, gain, pitch, keep, replay);
}
void SoundFontInstrument::render_groups_any(const Sounding& sounding, std::span<float> stereo,
                                            float gain, float pitch, Kept* keep,
                                            const Kept* replay) {
    render_groups_in<8, false>(sounding, stereo, gain, pitch, keep, replay);
}
void SoundFontInstrument::render_groups(const Sounding& sounding, std::span<float> stereo,
                                        float gain, float pitch, Kept* keep, const Kept* replay) {
    switch (vector_build()) {
        case VectorBuild::Avx512:
            render_groups_avx512(sounding, stereo, gain, pitch, keep, replay);
            break;
        case VectorBuild::Avx2:
            render_groups_avx2(sounding, stereo, gain, pitch, keep, replay);
            break;
        case VectorBuild::Plain:
            render_groups_any(sounding, stereo, gain, pitch, keep, replay);
            break;
    }
}

void SoundFontInstrument::find_sounding(Sounding& sounding) {
    sounding.count = 0;
    for (Sf2Voice& v : voices_)
        if (v.state != Sf2VoiceState::Free) sounding.voices[sounding.count++] = &v;
}

void SoundFontInstrument::render_part(const Sounding& part, std::span<float> stereo, float gain,
                                      float pitch, Kept* keep) {
    const std::size_t frames = stereo.size() / 2;
    // Grouped again every block, so that voices which ended leave their lanes.
    Sounding sounding;
    for (std::size_t first = 0; first < frames; first += kBlockFrames) {
        sounding.count = 0;
        for (std::size_t i = 0; i < part.count; ++i)
            if (part.voices[i]->state != Sf2VoiceState::Free)
                sounding.voices[sounding.count++] = part.voices[i];
        if (keep) keep->block_first = first;
        render_groups(sounding,
                      stereo.subspan(2 * first, 2 * std::min(frames - first, kBlockFrames)), gain,
                      pitch, keep, nullptr);
    }
}

void SoundFontInstrument::render(std::span<float> stereo) {
    const std::size_t frames = stereo.size() / 2;
    if (frames == 0) return;
    const float gain = gain_ * 1.3f;
    const float pitch = pitch_offset();
    Sounding all;
    find_sounding(all);
    if (all.count >= kSplitVoices && frames >= 2 * kSliceFrames && pool_share_allowed()) {
        render_split(all, stereo, gain, pitch);
        return;
    }
    render_part(all, stereo, gain, pitch, nullptr);
}

namespace {
// A short wait for another thread (a slice takes tens of microseconds): spinning, then after a
// while the processor given up now and then.
void relax(std::size_t& spins) {
    if (++spins % 1024 != 0) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    } else {
        std::this_thread::yield();
    }
}
}  // namespace

void SoundFontInstrument::render_split(const Sounding& all, std::span<float> stereo, float gain,
                                       float pitch) {
    const std::size_t frames = stereo.size() / 2;
    const std::size_t slices = (frames + kSliceFrames - 1) / kSliceFrames;
    const auto slice = [&](std::size_t i) {
        const std::size_t first = i * kSliceFrames;
        return stereo.subspan(2 * first, 2 * std::min(kSliceFrames, frames - first));
    };
    Sounding first_half, second_half;
    first_half.count = all.count / 2;
    second_half.count = all.count - first_half.count;
    std::copy_n(all.voices.begin(), first_half.count, first_half.voices.begin());
    std::copy_n(all.voices.begin() + static_cast<std::ptrdiff_t>(first_half.count),
                second_half.count, second_half.voices.begin());
    if (kept_.shares.empty()) {
        // The most half the voices keep over a slice: every block's groups, each with up to 15
        // lanes of padding past its voices, eight floats per lane and four frames.
        kept_.shares.resize(kSliceFrames / 4 * 8 * (kVoices / 2 + 16));
        kept_.groups.reserve(kSliceFrames / kBlockFrames * (kVoices / 2));
    }
    // The first half's slices go in order, each rendered straight into the output by whichever
    // thread claims it: `turn` is twice the next one to render, plus one while it renders. The
    // helper may run ahead of this thread; each writes only its own slice.
    std::atomic<std::size_t> turn{0};
    const auto helper = [&] {
        // It leaves once this thread has taken a slice of the first half itself: it came late,
        // and a thread that waits on another's slice only takes the processor from the pool.
        for (std::size_t t = turn.load(std::memory_order_acquire); t / 2 < slices;) {
            if (t % 2 == 1 || !turn.compare_exchange_strong(t, t + 1, std::memory_order_acq_rel))
                return;
            render_part(first_half, slice(t / 2), gain, pitch, nullptr);
            t += 2;
            turn.store(t, std::memory_order_release);
        }
    };
    // The second half here, slice by slice, kept (in this core's cache) and added once the
    // slice's first half is in: rendered by the helper meanwhile, or here when the helper has not
    // come for it by then (the time a pool thread takes to wake up).
    const auto second = [&] {
        std::size_t spins = 0;
        for (std::size_t i = 0; i < slices; ++i) {
            kept_.groups.clear();
            kept_.used = 0;
            render_part(second_half, slice(i), gain, pitch, &kept_);
            std::size_t t = 2 * i;
            if (turn.compare_exchange_strong(t, t + 1, std::memory_order_acq_rel)) {
                render_part(first_half, slice(i), gain, pitch, nullptr);
                turn.store(t + 2, std::memory_order_release);
            }
            while (turn.load(std::memory_order_acquire) < 2 * i + 2) relax(spins);
            render_groups(all, slice(i), gain, pitch, nullptr, &kept_);
        }
    };
    run_beside(helper, second);
}

std::vector<Param> SoundFontInstrument::params() const {
    const Sf2Preset& p = bank_->presets[preset_];
    return {{"bank", static_cast<float>(p.bank) / 128.0f},
            {"program", static_cast<float>(p.program) / 127.0f},
            {"gain", gain_},
            {"tune", tune_},
            {"attack", attack_},
            {"release", release_},
            {"bend", bend_},
            {"bend range", bend_range_}};
}

void SoundFontInstrument::set_param(std::string_view name, float value) {
    if (!std::isfinite(value)) return;
    value = std::clamp(value, 0.0f, 1.0f);
    const Sf2Preset& current = bank_->presets[preset_];
    const std::size_t none = bank_->presets.size();
    if (name == "bank") {
        const std::uint16_t bank = round_number(value, 128.0f);
        std::size_t found = find(bank, current.program);
        for (std::size_t i = 0; found == none && i < none; ++i)
            if (bank_->presets[i].bank == bank) found = i;
        if (found != none) change_preset(found);
    } else if (name == "program") {
        const std::size_t found = find(current.bank, round_number(value, 127.0f));
        if (found != none) change_preset(found);
    } else if (name == "gain") {
        gain_ = value;
    } else if (name == "tune") {
        tune_ = value;
    } else if (name == "bend") {
        bend_ = value;
    } else if (name == "bend range") {
        bend_range_ = value;
    } else if (name == "attack") {
        attack_ = value;
    } else if (name == "release") {
        release_ = value;
    }
}

std::vector<std::string> SoundFontInstrument::program_names() const {
    std::vector<std::string> names;
    for (const Sf2Preset& p : bank_->presets)
        names.push_back(fmt::format("{:03}:{:03}  {}", p.bank, p.program, p.name));
    return names;
}

void SoundFontInstrument::set_program(std::size_t index) {
    if (index < bank_->presets.size()) change_preset(index);
}

void SoundFontInstrument::change_preset(std::size_t index) {
    if (index != preset_) percussion_ = false;
    preset_ = index;
}

std::string SoundFontInstrument::query(std::string_view name) const {
    const Sf2Preset& p = bank_->presets[preset_];
    if (name == "bank") return fmt::format("{}", p.bank);
    if (name == "program") return fmt::format("{}", p.program);
    if (name == "percussion") return percussion_ ? "1" : "0";
    return {};
}

bool SoundFontInstrument::select_bank_program(std::uint16_t bank, std::uint16_t program,
                                              bool percussion) {
    const std::size_t none = bank_->presets.size();
    std::size_t found = find(bank, program);
    if (found == none && percussion) {
        found = find(128, program);
        if (found == none) found = find(128, 0);
    } else if (found == none) {
        found = find(0, program);
    }
    if (found == none) return false;
    preset_ = found;
    percussion_ = percussion;
    return true;
}

}  // namespace zunt::daw::dsp
