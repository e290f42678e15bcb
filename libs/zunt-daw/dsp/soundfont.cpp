// The SoundFont player: voice choice and start, the envelope, LFOs and low-pass per voice, and
// the bank and program selection.
#include "soundfont.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "svf.hpp"

namespace zunt::daw::dsp {

namespace {

constexpr float kFall100Db = -11.5129f;  // ln(0.00001)
constexpr float kRootTwo = 1.4142135f;
constexpr std::size_t kUpdateFrames = 16;

float tri(float x) {
    return std::fabs((x - std::floor(x)) * 4.0f - 2.0f) - 1.0f;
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

void SoundFontInstrument::update_lfos(Sf2Voice& v, float pitch) const {
    const Sf2Zone& z = v.zone;
    v.lfo_clock += static_cast<float>(kUpdateFrames) / rate_;
    v.mod_lfo = v.lfo_clock <= z.mod_lfo_delay
                    ? 0.0f
                    : tri((v.lfo_clock - z.mod_lfo_delay) * z.mod_lfo_freq);
    v.vib_lfo = v.lfo_clock <= z.vib_lfo_delay
                    ? 0.0f
                    : tri((v.lfo_clock - z.vib_lfo_delay) * z.vib_lfo_freq);
    // Pitch and cutoff are worked out again only when their cents change: most voices hold both.
    const float cents =
        v.vib_lfo * z.vib_lfo_to_pitch + v.mod_lfo * z.mod_lfo_to_pitch + v.pitch + pitch;
    if (cents != v.cents) {
        v.cents = cents;
        v.increment = v.base_increment * std::exp2(static_cast<double>(cents) / 1200.0);
    }
    v.lfo_gain =
        z.mod_lfo_to_volume != 0 ? std::pow(10.0f, v.mod_lfo * z.mod_lfo_to_volume / 20.0f) : 1.0f;
    const float cutoff_cents = v.mod_lfo * z.mod_lfo_to_filter + z.filter_cutoff;
    if (!v.filtered || cutoff_cents == v.cutoff_cents) return;
    v.cutoff_cents = cutoff_cents;
    float cutoff = 8.176f * std::exp2(cutoff_cents / 1200.0f);
    cutoff = std::min(std::max(cutoff, 20.0f), 0.45f * rate_);
    v.g = std::tan(std::numbers::pi_v<float> * cutoff / rate_);
    v.a1 = 1.0f / (1.0f + v.g * (v.g + v.k));
    v.a2 = v.g * v.a1;
    v.a3 = v.g * v.a2;
}

std::size_t SoundFontInstrument::read_voice(Sf2Voice& v, std::size_t lane, std::size_t frames,
                                            float pitch) {
    constexpr std::size_t kLanes = Sf2Lanes::kLanes;
    const std::int16_t* s = bank_->data.data();
    const double count = static_cast<double>(bank_->data.size());
    const float dt = 1.0f / rate_;
    // The fields that change per frame are held in locals: the lane stores cannot alias them, so
    // they stay in registers.
    Sf2VoiceState state = v.state;
    float level = v.level;
    double position = v.position;
    const double end = v.end, loop_start = v.loop_start, loop_end = v.loop_end;
    const bool loop = v.loop;
    std::size_t f = 0;
    bool sounding = true;
    while (sounding && f < frames) {
        const std::size_t phase = static_cast<std::size_t>(v.frames) % kUpdateFrames;
        if (phase == 0) update_lfos(v, pitch);
        const std::size_t run = f + std::min(frames - f, kUpdateFrames - phase);
        v.frames += static_cast<std::int32_t>(run - f);
        const double increment = v.increment;
        const float lfo_gain = v.lfo_gain, a1 = v.a1, a2 = v.a2, a3 = v.a3;
        for (; f < run; ++f) {
            switch (state) {
                case Sf2VoiceState::Delay:
                    v.delay_left -= dt;
                    if (v.delay_left <= 0) state = Sf2VoiceState::Attack;
                    break;
                case Sf2VoiceState::Attack:
                    if (v.attack_time > 0 && level < 1)
                        level += dt / std::max(v.attack_time, 0.0001f);
                    if (v.attack_time <= 0 || level >= 1) {
                        level = 1;
                        state = Sf2VoiceState::Hold;
                    }
                    break;
                case Sf2VoiceState::Hold:
                    v.hold_left -= dt;
                    if (v.hold_left <= 0) state = Sf2VoiceState::Decay;
                    break;
                case Sf2VoiceState::Decay:
                    level *= v.decay_mul;
                    if (level <= v.sustain_level) {
                        level = v.sustain_level;
                        state = Sf2VoiceState::Sustain;
                    }
                    break;
                case Sf2VoiceState::Sustain: break;
                case Sf2VoiceState::Release:
                    level *= v.release_mul;
                    if (level < 0.00001f) state = Sf2VoiceState::Free;
                    break;
                case Sf2VoiceState::Free: break;
            }
            if (state == Sf2VoiceState::Free || position >= end || position + 1 >= count) {
                state = Sf2VoiceState::Free;
                sounding = false;
                break;
            }
            const auto i = static_cast<std::size_t>(position);
            const float a = s[i];
            const std::size_t at = f * kLanes + lane;
            lanes_.x[at] = (a + (static_cast<float>(s[i + 1]) - a) *
                                    static_cast<float>(position - static_cast<double>(i))) /
                           32768.0f;
            lanes_.level[at] = level;
            lanes_.lfo_gain[at] = lfo_gain;
            lanes_.a1[at] = a1;
            lanes_.a2[at] = a2;
            lanes_.a3[at] = a3;
            position += increment;
            if (loop && position >= loop_end) position -= loop_end - loop_start;
        }
    }
    v.state = state;
    v.level = level;
    v.position = position;
    return f;
}

void SoundFontInstrument::mix_lanes(std::array<Sf2Voice*, Sf2Lanes::kLanes> voices,
                                    std::size_t count,
                                    const std::array<std::size_t, Sf2Lanes::kLanes>& sounding,
                                    std::span<float> stereo, float gain) {
    constexpr std::size_t kLanes = Sf2Lanes::kLanes;
    F4 s1{}, s2{}, amplitude{}, left{}, right{};
    I4 filtered{}, frames{};
    std::size_t longest = 0;
    for (std::size_t j = 0; j < count; ++j) {
        const Sf2Voice& v = *voices[j];
        s1[j] = v.s1;
        s2[j] = v.s2;
        amplitude[j] = v.amplitude;
        left[j] = v.left;
        right[j] = v.right;
        filtered[j] = v.filtered ? -1 : 0;
        frames[j] = static_cast<std::int32_t>(sounding[j]);
        longest = std::max(longest, sounding[j]);
    }
    for (std::size_t f = 0; f < longest; ++f) {
        // Each lane as one voice's frame: the low-pass where it has one, then the level.
        const auto on = frames > static_cast<std::int32_t>(f);
        const auto live = filtered & on;
        const std::size_t at = f * kLanes;
        F4 x = simd::load<F4>(&lanes_.x[at]);
        const F4 a1 = simd::load<F4>(&lanes_.a1[at]), a2 = simd::load<F4>(&lanes_.a2[at]);
        const F4 a3 = simd::load<F4>(&lanes_.a3[at]);
        const F4 d = x - s2;
        const F4 band = a1 * s1 + a2 * d;
        const F4 low = s2 + a2 * s1 + a3 * d;
        s1 = vpick(live, 2.0f * band - s1, s1);
        s2 = vpick(live, 2.0f * low - s2, s2);
        x = vpick(live, low, x);
        const F4 o = x * simd::load<F4>(&lanes_.level[at]) * amplitude * gain *
                     simd::load<F4>(&lanes_.lfo_gain[at]);
        // The voices' shares added in lane order; a silent lane adds -0, which changes no sum.
        const F4 none = -F4{};
        const F4 to_left = vpick(on, o * left, none), to_right = vpick(on, o * right, none);
        float sum_left = stereo[2 * f], sum_right = stereo[2 * f + 1];
        for (std::size_t j = 0; j < kLanes; ++j) {
            sum_left += to_left[j];
            sum_right += to_right[j];
        }
        stereo[2 * f] = sum_left;
        stereo[2 * f + 1] = sum_right;
    }
    for (std::size_t j = 0; j < count; ++j) {
        voices[j]->s1 = s1[j];
        voices[j]->s2 = s2[j];
    }
}

void SoundFontInstrument::render(std::span<float> stereo) {
    constexpr std::size_t kLanes = Sf2Lanes::kLanes;
    const std::size_t frames = stereo.size() / 2;
    if (frames == 0) return;
    const float gain = gain_ * 1.3f;
    const float pitch = pitch_offset();
    for (std::size_t first = 0; first < frames; first += Sf2Lanes::kFrames) {
        const std::size_t n = std::min(frames - first, Sf2Lanes::kFrames);
        const std::span<float> out = stereo.subspan(2 * first, 2 * n);
        std::array<Sf2Voice*, kLanes> group{};
        std::array<std::size_t, kLanes> sounding{};
        std::size_t count = 0;
        for (Sf2Voice& v : voices_) {
            if (v.state == Sf2VoiceState::Free) continue;
            group[count] = &v;
            sounding[count] = read_voice(v, count, n, pitch);
            if (++count == kLanes) {
                mix_lanes(group, count, sounding, out, gain);
                count = 0;
            }
        }
        if (count > 0) mix_lanes(group, count, sounding, out, gain);
    }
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
        if (found != none) preset_ = found;
    } else if (name == "program") {
        const std::size_t found = find(current.bank, round_number(value, 127.0f));
        if (found != none) preset_ = found;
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
    if (index < bank_->presets.size()) preset_ = index;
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
    return true;
}

}  // namespace zunt::daw::dsp
