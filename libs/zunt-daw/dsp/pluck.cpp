// Zunt Pluck as an instrument: construction, parameters and presets, note start (strum, glide
// start, voice choice, pan by pitch, seeds), the render loop, randomize and the waveform preview.
#include "pluck.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "engine/ascii_case.hpp"
#include "svf.hpp"

namespace zunt::daw::dsp {

namespace {

// Advances a generator once: its u in [0, 1).
float pluck_advance(std::uint32_t& state) {
    XorShift32 g{state};
    const float u = g.draw();
    state = g.state;
    return u;
}

// The negated test sends NaN to 0 along with zero and negatives. 4294967040 is the largest float
// below 2^32; anything larger would make the cast undefined.
std::uint32_t to_u32_saturating(float x) {
    if (!(x > 0)) return 0;
    if (x >= 4294967040.0f) return 4294967295u;
    return static_cast<std::uint32_t>(x);
}

std::optional<std::size_t> pluck_index(std::string_view name) {
    for (std::size_t i = 0; i < kPluckParamCount; ++i)
        if (kPluckParamNames[i] == name) return i;
    return std::nullopt;
}

}  // namespace

PluckInstrument::PluckInstrument(std::size_t voice_count, float rate)
    : rate_(std::clamp(rate, 8000.0f, 192000.0f)),
      length_(pluck_buffer_length(rate_)),
      params_(kPluckPresets[0].values) {
    voices_.resize(voice_count);
    for (PluckVoice& v : voices_) {
        for (PluckString* s : {&v.string1, &v.string2}) {
            s->buffer.assign(length_, 0.0f);
            s->mask = length_ - 1;
        }
    }
    scratch1_.assign(length_, 0.0f);
    scratch2_.assign(length_, 0.0f);
    update_body();
}

// Must follow every change to the body type, scale or root in `params_`, since the body keeps what
// it was last given.
void PluckInstrument::update_body() {
    body_.update(params_[kPkBodytype], params_[kPkScale], params_[kPkRoot], rate_);
}

void PluckInstrument::note_on_pan(std::uint8_t key, float velocity, float pan, float cutoff,
                                  float reso) {
    (void)reso;
    // Zero, negative and NaN velocities all act as a note off, before any chord or glide state
    // changes.
    if (!(velocity > 0)) {
        note_off(key);
        return;
    }
    const PluckSettings s = pluck_settings(params_);
    // A repeated key releases its earlier voices instead of restarting them.
    for (PluckVoice& v : voices_)
        if (v.active && v.note == key && !v.released) v.released = true;
    // The chord window is 15 ms (720 frames at 48 kHz) from the previous note, not from the
    // chord's first, so a slow run can keep raising `strum_index_`.
    const float chord = 0.015f * rate_;
    // Kept because the glide test below needs the gap before this note, and `since_note_` is about
    // to be cleared.
    const float old_since = since_note_;
    strum_index_ = since_note_ < chord ? strum_index_ + 1 : 0;
    since_note_ = 0;
    const float strum = params_[kPkStrum];
    // At 48 kHz with strum 0.5 each step waits 0.25 * 0.045 s = 540 frames, so a chord's third
    // note (index 2) waits 1080.
    const std::uint32_t strum_wait =
        to_u32_saturating(static_cast<float>(strum_index_) * (rate_ * (strum * strum * 0.045f)));
    const float note = static_cast<float>(key);
    float glide_start = note;
    // Glides start from the previous note's target, not from wherever its own glide had got to,
    // and never between notes of one chord.
    if (!(old_since < chord) && s.glide_time > 0 && held_) glide_start = last_pitch_;
    // Drawn before a voice is chosen, so each note start advances `random_` once even when there
    // is no voice to play it.
    const float w = 2.0f * pluck_advance(random_) - 1.0f;

    PluckVoice* chosen = nullptr;
    for (PluckVoice& v : voices_)
        if (!v.active) {
            chosen = &v;
            break;
        }
    if (chosen == nullptr) {
        // With no idle voice one is stolen. `!released` is 0 for released voices, so they compare
        // lower: held serial 3, released 7 and released 5 end on 5.
        for (PluckVoice& v : voices_) {
            if (chosen == nullptr) {
                chosen = &v;
                continue;
            }
            // Released voices before held ones, then the oldest.
            if (v.released != chosen->released ? !v.released < !chosen->released
                                               : v.serial < chosen->serial)
                chosen = &v;
        }
    }
    // Reached only when the instrument was built with no voices.
    if (chosen == nullptr) return;
    const std::uint64_t serial_before = serial_;
    serial_ += 1;
    const float p = std::clamp(
        pan * 0.8f + std::clamp((note - 60.0f) / 30.0f, -1.0f, 1.0f) * s.width * 0.7f, -1.0f, 1.0f);
    // Equal-power pan scaled so the centre is unity: p = 0 gives pi/4 and both gains 1, p = 1
    // gives left 0 and right 1.414. The squares always sum to 2.
    const float theta = (p + 1.0f) * std::numbers::pi_v<float> / 4.0f;
    // The serial makes seeds differ even if `w` repeats. Zero is replaced because an xorshift
    // state of zero never changes.
    std::uint32_t seed =
        std::bit_cast<std::uint32_t>(w) ^ (static_cast<std::uint32_t>(serial_before) * 0x9E3779B1u);
    if (seed == 0) seed = 1;

    PluckVoice& v = *chosen;
    v.active = true;
    v.released = false;
    v.plucked = false;
    v.note = key;
    v.serial = serial_;
    v.strum_wait = strum_wait;
    v.velocity = std::min(velocity, 1.0f);
    v.target = note;
    v.pitch = glide_start;
    // 0.5 means no bend; 0 gives +4 and 1 gives -4.
    v.bend = (params_[kPkBend] - 0.5f) * -8.0f;
    v.tone_offset = (cutoff - 0.5f) * 0.6f;
    v.age = 0;
    v.countdown = 0;
    v.vib_phase = 0;
    v.peak = 1;
    v.gain_left = std::cos(theta) * std::numbers::sqrt2_v<float>;
    v.gain_right = std::sin(theta) * std::numbers::sqrt2_v<float>;
    v.random = seed;

    last_pitch_ = note;
    last_note_ = key;
    held_ = true;
}

void PluckInstrument::note_off(std::uint8_t key) {
    for (PluckVoice& v : voices_)
        if (v.active && v.note == key) v.released = true;
    // Only the latest key clears `held_`: press A then B, and releasing A leaves the next note
    // free to glide, while releasing B stops it even with A still down.
    if (key == last_note_) held_ = false;
}

void PluckInstrument::all_notes_off() {
    for (PluckVoice& v : voices_) v.active = false;
    held_ = false;
}

// Adds to the interleaved buffer rather than overwriting it, so the caller clears it. Settings are
// read once per call, so a parameter change is heard from the next call.
void PluckInstrument::render(std::span<float> stereo) {
    const PluckSettings s = pluck_settings(params_);
    const PluckCallConstants c = pluck_call_constants(s, rate_);
    const float body = params_[kPkBody] * 1.5f;
    const float symp = params_[kPkSympathetic] * 8.0f;
    const float level = params_[kPkLevel] * 2.0f;
    float* out = stereo.data();
    std::size_t count = stereo.size();
    while (count > 0) {
        const std::size_t block = std::min<std::size_t>(count, 512);
        // At most 256 frames per pass. An odd final sample makes no frame and is left as it was.
        const std::size_t frames = block / 2;
        std::fill_n(mix_left_.begin(), frames, 0.0f);
        std::fill_n(mix_right_.begin(), frames, 0.0f);
        const PluckVoiceBlock vb{
            s, c, rate_, scratch1_, scratch2_, mix_left_.data(), mix_right_.data(), frames};
        for (PluckVoice& v : voices_)
            if (v.active) pluck_voice_render(v, vb);
        bool reset = false;
        for (std::size_t i = 0; i < frames; ++i) {
            const auto o = body_.post_mix(mix_left_[i], mix_right_[i], body, symp, level, reset);
            out[2 * i] += o[0];
            out[2 * i + 1] += o[1];
        }
        // The body is cleared only after the whole block has been mixed, not at the frame that
        // raised the flag.
        if (reset) body_.clear();
        // Time advances only here, so notes started between two renders are zero frames apart and
        // strum as one chord. The cap is far above the widest window, 2880 frames at 192 kHz.
        since_note_ = std::min(since_note_ + static_cast<float>(frames), 1000000000.0f);
        out += block;
        count -= block;
    }
}

std::vector<Param> PluckInstrument::params() const {
    std::vector<Param> list;
    list.reserve(kPluckParamCount);
    for (std::size_t i = 0; i < kPluckParamCount; ++i)
        list.push_back({kPluckParamNames[i], params_[i]});
    return list;
}

std::optional<float> PluckInstrument::get_param(std::string_view name) const {
    if (const auto i = pluck_index(name)) return params_[*i];
    return std::nullopt;
}

void PluckInstrument::set_param(std::string_view name, float value) {
    // NaN would pass through the clamp, so non-finite values are ignored.
    if (!std::isfinite(value)) return;
    const auto i = pluck_index(name);
    if (!i) return;
    params_[*i] = std::clamp(value, 0.0f, 1.0f);
    if (*i == kPkRoot || *i == kPkScale || *i == kPkBodytype) update_body();
}

std::span<const std::string_view> PluckInstrument::preset_names() const {
    // Static, so the returned span stays valid after the call.
    static const auto names = [] {
        std::array<std::string_view, kPluckPresetCount> list{};
        for (std::size_t i = 0; i < kPluckPresetCount; ++i) list[i] = kPluckPresets[i].name;
        return list;
    }();
    return names;
}

// An unknown name changes nothing. Sounding voices are not stopped and take the new values at the
// next render.
void PluckInstrument::load_preset(std::string_view name) {
    for (const PluckPreset& p : kPluckPresets)
        if (ascii_iequal(p.name, name)) {
            params_ = p.values;
            update_body();
            return;
        }
}

// The result depends on the seed alone, not on the current parameters: a preset is picked and its
// values are shifted. The number of draws varies by branch, so reordering parameters or draws
// changes what a seed gives.
bool PluckInstrument::randomize(std::uint32_t seed) {
    std::uint32_t state = seed * 0x9E3779B1u + 0x9E3779B9u;
    if (state == 0) state = 1;
    for (int i = 0; i < 5; ++i) pluck_advance(state);
    const float u = static_cast<float>(state) * 2.3283064e-10f;
    const float base_f = std::trunc(((2.0f * u - 1.0f) + 1.0f) * 0.5f * 26.0f);
    // A state near 2^32 rounds to u = 1 and would give 26, hence the limit. A state of 2^31 gives
    // u = 0.5 and preset 13.
    const std::size_t base = std::min<std::size_t>(static_cast<std::size_t>(base_f), 25);
    PluckValues v = kPluckPresets[base].values;
    for (std::size_t i = 0; i < kPluckParamCount; ++i) {
        // These two keep the chosen preset's values, not the ones now set.
        if (i == kPkLevel || i == kPkRoot) continue;
        if (i == kPkBodytype || i == kPkScale) {
            const float w = 2.0f * pluck_advance(state) - 1.0f;
            // Undoes the mapping to -1 .. 1, so about 60 % of draws keep the preset's choice.
            if ((w + 1.0f) * 0.5f >= 0.4f) continue;
            const float u2 = pluck_advance(state);
            const float t = i == kPkBodytype ? 5.0f : 3.0f;
            // Picks one of t + 1 even steps: for t = 5 and u2 = 0.5, floor(2.995) = 2 gives 0.4.
            v[i] = std::min(std::floor((t + 0.99f) * u2), t) / t;
            continue;
        }
        const float w = 2.0f * pluck_advance(state) - 1.0f;
        v[i] = std::clamp(v[i] + w * 0.25f, 0.0f, 1.0f);
    }
    // Narrower limits than 0 .. 1 for some parameters, applied to the preset's own value as well
    // as the shift.
    v[kPkDecay] = std::clamp(v[kPkDecay], 0.1f, 0.95f);
    v[kPkTone] = std::clamp(v[kPkTone], 0.2f, 0.95f);
    v[kPkStiffness] = std::clamp(v[kPkStiffness], 0.0f, 0.6f);
    v[kPkBuzz] = std::clamp(v[kPkBuzz], 0.0f, 0.9f);
    v[kPkGlide] = std::clamp(v[kPkGlide], 0.0f, 0.6f);
    v[kPkStrum] = std::clamp(v[kPkStrum], 0.0f, 0.6f);
    params_ = v;
    update_body();
    return true;
}

std::vector<float> PluckInstrument::curve(std::string_view name, std::size_t points) const {
    if (name != "wave" || points == 0) return {};
    // A separate one-voice instrument, so the preview leaves this one's voices and timing
    // untouched.
    PluckInstrument one(1, rate_);
    one.params_ = params_;
    one.set_param("strum", 0.0f);
    one.set_param("glide", 0.0f);
    one.set_param("bend", 0.5f);
    one.params_[kPkVibrato] = 0;
    one.update_body();
    one.note_on_pan(60, 1.0f, 0.0f, 0.5f, 0.5f);
    const float period = rate_ / 261.63f;
    // Skips the first 60 ms. At 48 kHz the period of key 60 is about 183.47 frames, so 2880 are
    // skipped and e = 184.
    const std::size_t skip = static_cast<std::size_t>(std::trunc(0.06f * rate_));
    const std::size_t e = static_cast<std::size_t>(std::ceil(period));
    std::vector<float> frames(2 * (skip + e + 2), 0.0f);
    one.render(frames);
    std::vector<float> w(e + 2);
    // Left channel only, with spare samples past the period for interpolation.
    for (std::size_t i = 0; i < e + 2; ++i) w[i] = frames[2 * (skip + i)];
    // A tiny floor, so a silent result does not divide by zero.
    float peak = 0.000000001f;
    for (float x : w)
        if (std::fabs(x) > peak) peak = std::fabs(x);
    std::vector<float> out(points);
    for (std::size_t i = 0; i < points; ++i) {
        // Covers one period without its end point. With 4 points at 48 kHz, i = 1 gives x = 45.87,
        // which lies 0.87 of the way from w[45] to w[46].
        const float x = static_cast<float>(i) / static_cast<float>(points) * period;
        const float j = std::floor(x);
        const std::size_t ji = static_cast<std::size_t>(j);
        const float a = w[std::min(ji, e + 1)];
        const float b = w[std::min(ji + 1, e + 1)];
        out[i] = (a + (b - a) * (x - j)) / peak * 0.9f;
    }
    return out;
}

}  // namespace zunt::daw::dsp
