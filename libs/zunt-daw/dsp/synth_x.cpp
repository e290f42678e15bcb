// The synthesiser's interface: parameters and presets, voice choice and stealing, note starts with
// the plucked string's excitation, and releases.
#include <algorithm>
#include <cmath>

#include "synth_x.hpp"

namespace zunt::daw::dsp {

namespace {

// Parameter values arrive as 0 to 1, `store` turns them into the working units held in `p_`, and
// `report` turns them back for listing. A parameter or preset change also sets `block_stale_`, so
// the next render takes its block values afresh. A note start claims one voice slot, resets its
// envelopes, filter memories and cached coefficients, and fills its string only if the string
// level is above 0 at that moment. A note end just moves the envelopes to release; the slot is
// free again once its amplitude envelope goes idle.
constexpr std::array<std::string_view, 5> kPresetNames = {
    "Init Saw", "Sub Bass", "Additive Organ", "FM Bell", "Hybrid Pad"};

constexpr float mode_code(SvfMode mode) { return static_cast<float>(mode); }

// Squaring gives short times finer control: under `Time4`, 0.5 stores 4 * 0.25 = 1 and 1 stores 4.
float store(SynthMapping mapping, float v) {
    const double d = v;
    switch (mapping) {
        case SynthMapping::Plain: return v;
        case SynthMapping::Time2: return static_cast<float>(2.0 * d * d);
        case SynthMapping::Time3: return static_cast<float>(3.0 * d * d);
        case SynthMapping::Time4: return static_cast<float>(4.0 * d * d);
        case SynthMapping::FilterMode: return mode_code(v < 0.33f ? kLowPass : v < 0.66f ? kBandPass : kHighPass);
        case SynthMapping::Pulse: return std::clamp(v, 0.05f, 0.95f);
    }
    return v;
}

// Inverts `store`, except where that loses detail: a filter mode reports 0, 0.5 or 1, each of
// which stores back to the same mode, and a pulse set to 0 reports its clamped 0.05.
float report(SynthMapping mapping, float stored) {
    const double d = stored;
    switch (mapping) {
        case SynthMapping::Plain:
        case SynthMapping::Pulse: return stored;
        case SynthMapping::Time2: return static_cast<float>(std::sqrt(d / 2.0));
        case SynthMapping::Time3: return static_cast<float>(std::sqrt(d / 3.0));
        case SynthMapping::Time4: return static_cast<float>(std::sqrt(d / 4.0));
        case SynthMapping::FilterMode:
            return stored == mode_code(kLowPass) ? 0.0f : stored == mode_code(kBandPass) ? 0.5f : 1.0f;
    }
    return stored;
}

// An idle envelope must stay idle, or a finished voice would count as active again.
void release(Envelope& env) {
    if (env.stage != kIdle) env.stage = kReleaseStage;
}

}  // namespace

SynthX::SynthX(float rate) : rate_(rate), work_(make_work()), few_(make_few()) {
    // At 48000 this is 4808 samples. The string never grows later, so `string_length` caps its
    // result to fit.
    const auto length = static_cast<std::size_t>(std::max(0.0f, std::trunc(rate / 10.0f))) + 8;
    for (SynthVoice& v : voices_) v.string.assign(length, 0.0f);
    for (std::size_t i = 0; i < kSynthParamCount; ++i) p_[i] = synth_param_table()[i].default_stored;
}

std::vector<Param> SynthX::params() const {
    std::vector<Param> out;
    out.reserve(kSynthParamCount);
    const auto table = synth_param_table();
    for (std::size_t i = 0; i < kSynthParamCount; ++i)
        out.push_back({table[i].name, report(table[i].mapping, p_[i])});
    return out;
}

void SynthX::set_param(std::string_view name, float value) {
    // NaN would pass through the clamp below, so it is turned away here.
    if (!std::isfinite(value)) return;
    const float v = std::clamp(value, 0.0f, 1.0f);
    const auto table = synth_param_table();
    for (std::size_t i = 0; i < kSynthParamCount; ++i)
        if (table[i].name == name) {
            p_[i] = store(table[i].mapping, v);
            block_stale_ = true;
            return;
        }
}

std::span<const std::string_view> SynthX::preset_names() const { return kPresetNames; }

void SynthX::load_preset(std::string_view name) {
    const auto presets = synth_presets();
    const SynthPreset* chosen = &presets.front();
    for (const SynthPreset& p : presets)
        if (p.name == name) chosen = &p;
    // Preset values are already in working units, so they bypass `store`.
    p_ = chosen->stored;
    block_stale_ = true;
}

std::size_t SynthX::active_voices() const {
    return static_cast<std::size_t>(std::count_if(
        voices_.begin(), voices_.end(), [](const SynthVoice& v) { return v.amp.stage != kIdle; }));
}

// At 48000, 440 Hz gives trunc(109.09) = 109. The cap of 1e9 keeps an infinite quotient, from a
// frequency of 0, within range of the integer cast.
std::size_t SynthX::string_length(float freq) const {
    const std::size_t n = voices_[0].string.size();
    const float cycles = std::trunc(rate_ / freq);
    const std::size_t by_pitch = cycles > 0 ? static_cast<std::size_t>(std::min(cycles, 1e9f)) : 0;
    return std::max<std::size_t>(2, std::min(by_pitch, n - 1));
}

void SynthX::note_on(std::uint8_t key, float velocity) {
    ++note_counter_;
    std::size_t chosen = kVoices;
    for (std::size_t i = 0; i < kVoices && chosen == kVoices; ++i)
        if (voices_[i].amp.stage == kIdle) chosen = i;
    // With no idle slot, the voice with the earliest start is stolen, whether or not its key is
    // still held.
    if (chosen == kVoices) {
        chosen = 0;
        for (std::size_t i = 1; i < kVoices; ++i)
            if (voices_[i].start < voices_[chosen].start) chosen = i;
    }
    last_voice_ = chosen;

    SynthVoice& v = voices_[chosen];
    v.key = key;
    v.velocity = velocity;
    // Equal temperament from key 69 at 440 Hz: key 81 gives 880.
    v.base_freq = 440.0f * std::exp2((static_cast<float>(key) - 69.0f) / 12.0f);
    v.held = true;
    v.start = note_counter_;
    v.amp = {0.0f, kAttackStage};
    v.fenv = {0.0f, kAttackStage};
    for (std::size_t channel = 0; channel < 2; ++channel) {
        const std::size_t lane = filter_lane(chosen, channel);
        filters_.low[lane] = filters_.band[lane] = 0;
        // The response is copied per note, so a later mode change leaves sounding voices as they
        // are.
        filters_.mode[lane] = static_cast<std::uint8_t>(p_[kFiltMode]);
        for (std::size_t formant = 0; formant < 2; ++formant) {
            const std::size_t at = formant_lane(chosen, channel, formant);
            formants_.low[at] = formants_.band[at] = 0;
            formants_.mode[at] = kBandPass;
        }
    }
    breaths_.low[chosen] = breaths_.band[chosen] = 0;
    breaths_.mode[chosen] = kBandPass;
    v.pan = 0;
    v.pan_left = v.pan_right = 1;
    v.cutoff = 0.5f;
    v.reso = 0.5f;
    v.time = 0;
    v.pitch_state = 1;
    v.click_state = 1;
    // Only the additive phases restart; the oscillator and FM phases carry on from the slot's
    // previous note.
    v.add_phase.fill(0.0f);
    // -1 marks the cached coefficients as belonging to no position or frequency, so the previous
    // note's are not reused.
    v.filter_u = v.breath_f = v.string_f = -1;
    v.string_active = false;
    if (p_[kString] > 0) excite_string(v);
}

void SynthX::note_on_pan(std::uint8_t key, float velocity, float pan, float cutoff, float reso) {
    // This must come first: it sets `last_voice_` and resets the pan, cutoff and resonance
    // overwritten below.
    note_on(key, velocity);
    SynthVoice& v = voices_[last_voice_];
    v.pan = std::clamp(pan, -1.0f, 1.0f);
    if (v.pan != 0) {  // a centred voice keeps exact unity gains
        // Maps pan to an angle from 0 to a quarter turn, so the squared gains sum to 2 at any pan;
        // fully right gives about 0 and 1.414.
        const float theta = (v.pan + 1.0f) * 0.78539816f;
        v.pan_left = std::cos(theta) * 1.41421356f;
        v.pan_right = std::sin(theta) * 1.41421356f;
    }
    v.cutoff = cutoff;
    v.reso = reso;
}

// Low-passed noise, combed at the pick position and normalised to a peak of 0.9.
void SynthX::excite_string(SynthVoice& v) {
    const std::size_t length = string_length(v.base_freq);
    std::fill(v.string.begin(), v.string.end(), 0.0f);
    // Harder notes and more brightness raise the smoothing factor: both at 1 give 1, which leaves
    // the noise unfiltered, while both at 0 give a dull 0.12.
    const float u =
        std::clamp((0.3f * v.velocity + 0.7f * p_[kStrBright]) * 0.88f + 0.12f, 0.05f, 1.0f);
    float s = 0;
    for (std::size_t k = 0; k < length; ++k) {
        s += (random_.bipolar() - s) * u;
        v.string[k] = s;
    }
    const auto pick = static_cast<std::size_t>(p_[kStrPos] * 0.5f * static_cast<float>(length));
    // Running downwards keeps `v.string[k - pick]` uncombed until it is read. A pick of 0 would
    // cancel the whole string and, with an unsigned `k`, never end the loop.
    if (pick > 0)
        for (std::size_t k = length - 1; k >= pick; --k) v.string[k] -= v.string[k - pick];
    // The small floor avoids dividing by zero if the string is silent.
    float peak = 1e-6f;
    for (std::size_t k = 0; k < length; ++k) peak = std::max(peak, std::fabs(v.string[k]));
    const float scale = 0.9f / peak;
    for (std::size_t k = 0; k < length; ++k) v.string[k] *= scale;
    v.string_write = length;
    v.string_lp = 0;
    v.string_active = true;
}

// Releases each held voice on this key, so a key struck twice ends both notes.
void SynthX::note_off(std::uint8_t key) {
    for (SynthVoice& v : voices_)
        if (v.held && v.key == key) {
            v.held = false;
            release(v.amp);
            release(v.fenv);
        }
}

void SynthX::all_notes_off() {
    for (SynthVoice& v : voices_) {
        v.held = false;
        release(v.amp);
        release(v.fenv);
    }
}

}  // namespace zunt::daw::dsp
