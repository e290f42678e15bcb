// The wavetable synthesiser's construction, notes, parameters, presets and display curves.
#include "prism.hpp"

#include <algorithm>
#include <cmath>

namespace zunt::daw::dsp {

namespace {

// Frames the mix buffers hold from the start: far above the engine's sub-blocks, so a render
// never grows them in use.
constexpr std::size_t kReservedFrames = 4096;

// Truncates to whole samples with a minimum of 16: 0.06 s at 48000 Hz gives 2880. A NaN product
// fails the comparison and also gives 16.
std::uint32_t line_length(float seconds, float rate) {
    const float n = seconds * rate;
    return std::max<std::uint32_t>(16, n >= 1.0f ? static_cast<std::uint32_t>(n) : 0);
}

}  // namespace

PrismInstrument::PrismInstrument(float rate)
    : rate_(rate), params_(prism_param_table().defaults), bank_(&prism_wavetables()) {
    // The shared preset texts are read here, on the thread that makes instruments.
    (void)prism_preset_bank();
    (void)prism_group_pairs();
    call_params_ = params_;
    const float twelfth = rate / 12.0f;
    // A twelfth of a second plus 8 spare samples, which is 4008 at 48000 Hz.
    const std::size_t comb = (twelfth >= 1.0f ? static_cast<std::size_t>(twelfth) : 0) + 8;
    for (PrismVoice& v : voices_)
        for (auto& line : v.comb) line.assign(std::max<std::size_t>(comb, 16), 0.0f);
    for (auto& pair : fx_.harmoniser) pair = stereo_delay_lines_new(rate);
    for (auto& line : fx_.chorus) line.buffer.assign(line_length(0.06f, rate), 0.0f);
    for (auto& line : fx_.echo) line.buffer.assign(line_length(2.2f, rate), 0.0f);
    fx_.reverb = reverb_new(rate);
    fx_.reverb.wet = 1.0f;
    fx_.reverb.damping = 0.4f;
    // Starts the second LFO away from the first, which begins at phase 0.
    lfos_[1].phase = 0.31f;
    // Lanes of voices that never sounded still step beside the others: finite settings keep them
    // from filling with NaN.
    for (std::size_t i = 0; i < kVoices; ++i) {
        const PrismVoice& v = voices_[i];
        lanes_.drive[i] = v.drive;
        lanes_.drive_norm[i] = v.drive_norm;
        lanes_.a1[i] = v.a1;
        lanes_.a2[i] = v.a2;
        lanes_.a3[i] = v.a3;
        lanes_.k[i] = v.k;
    }
    for (auto* list : {&mix_, &send_, &dry_, &send_copy_}) list->reserve(2 * kReservedFrames);
    // Both dirty flags start set, so the tuning and routes are built before the first note or
    // curve request.
    refresh_tables();
}

void PrismInstrument::note_on(std::uint8_t key, float velocity) {
    note_on_pan(key, velocity, 0.0f, 0.5f, 0.5f);
}

void PrismInstrument::note_on_full(std::uint8_t key, std::string_view, float velocity, float pan,
                                   float cutoff, float reso, float) {
    note_on_pan(key, velocity, pan, cutoff, reso);
}

// Pan, cutoff and resonance of a note are not used: the patch decides them.
void PrismInstrument::note_on_pan(std::uint8_t key, float velocity, float, float, float) {
    refresh_tables();
    // Voices are tried in order: one already holding this key, an idle one, the quietest released
    // one, and last the one with the lowest stamp. Reusing the held voice keeps a repeated key
    // from stacking up.
    PrismVoice* chosen = nullptr;
    for (PrismVoice& v : voices_)
        if (v.active && v.gate && v.note == key) {
            chosen = &v;
            break;
        }
    if (!chosen)
        for (PrismVoice& v : voices_)
            if (!v.active) {
                chosen = &v;
                break;
            }
    if (!chosen)
        for (PrismVoice& v : voices_)
            if (!v.gate && (!chosen || v.amp.level < chosen->amp.level)) chosen = &v;
    if (!chosen) {
        chosen = &voices_[0];
        for (PrismVoice& v : voices_)
            if (v.stamp < chosen->stamp) chosen = &v;
    }
    PrismVoice& v = *chosen;
    v.stamp = ++note_counter_;
    // Must be tested before this voice's gate is set, or a lone new note would count itself as
    // held. A retriggered or stolen held voice does count.
    const bool legato = params_[kPmGlide] > 0.01f &&
                        std::any_of(voices_.begin(), voices_.end(),
                                    [](const PrismVoice& o) { return o.active && o.gate; });
    // A glide starts from the last key played: 67 struck while 60 is held starts at 60 and moves
    // to 67.
    v.pitch = legato ? last_note_ : static_cast<float>(key);
    // Drawn even when the voice was already sounding and the value goes unused, so each note
    // advances the generator by exactly one.
    const float u = draw();
    const bool was_active = v.active;
    v.active = true;
    v.gate = true;
    v.note = key;
    v.velocity = std::clamp(velocity, 0.0f, 1.0f);
    // std::clamp passes NaN through, so it is replaced here.
    if (std::isnan(velocity)) v.velocity = 0.0f;
    v.target = static_cast<float>(key);
    v.time = 0;
    v.amp.stage = kPrismAttack;
    v.filter_env.stage = kPrismAttack;
    // Only an idle voice is cleared. One that still sounds keeps its levels, filter state and
    // phases, so the new attack continues from there without a jump.
    if (!was_active) {
        v.amp.level = 0;
        v.filter_env.level = 0;
        v.svf.fill(0.0f);
        for (auto& line : v.comb) std::fill(line.begin(), line.end(), 0.0f);
        const float r = std::fabs(2.0f * u - 1.0f);
        for (std::size_t j = 0; j < 7; ++j) {
            // Spreads the copies round the cycle from a random start: r = 0.5 gives 0.5, 0.881,
            // 0.262 and so on.
            const float x = r + 0.381f * static_cast<float>(j);
            v.phase_a[j] = x - std::trunc(x);
        }
        // Oscillator B's copies always start at the same phases, the fractional parts of 0.25 +
        // 0.618 j.
        v.phase_b = {0.25f, 0.868f, 0.486f, 0.104f, 0.722f, 0.34f, 0.958f};
    }
    // Updated last, because the glide start above needs the previous key.
    last_note_ = static_cast<float>(key);
}

void PrismInstrument::note_off(std::uint8_t key) {
    PrismVoice* chosen = nullptr;
    for (PrismVoice& v : voices_)
        if (v.active && v.gate && v.note == key && (!chosen || v.stamp >= chosen->stamp))
            chosen = &v;
    if (!chosen) return;
    // The voice stays active so that its release can sound; note_on_pan may now take it before any
    // held voice.
    chosen->gate = false;
    for (PrismEnvelope* e : {&chosen->amp, &chosen->filter_env})
        if (e->stage != kPrismIdle) e->stage = kPrismRelease;
}

void PrismInstrument::all_notes_off() {
    for (PrismVoice& v : voices_) {
        if (!(v.active && v.gate)) continue;
        v.gate = false;
        for (PrismEnvelope* e : {&v.amp, &v.filter_env})
            if (e->stage != kPrismIdle) e->stage = kPrismRelease;
    }
}

std::vector<Param> PrismInstrument::params() const {
    const PrismParamTable& table = prism_param_table();
    std::vector<Param> out;
    out.reserve(kPrismParamCount);
    for (std::size_t i = 0; i < kPrismParamCount; ++i) out.push_back({table.names[i], params_[i]});
    return out;
}

void PrismInstrument::set_param(std::string_view name, float value) {
    // std::clamp would let NaN into the parameters, so non-finite values are dropped here. Unknown
    // names are ignored too.
    if (!std::isfinite(value) || name == "bend range") return;
    const PrismParamTable& table = prism_param_table();
    const auto it = table.index.find(name);
    if (it == table.index.end()) return;
    const std::size_t i = it->second;
    params_[i] = std::clamp(value, 0.0f, 1.0f);
    // Depends on the parameter order: scale, root, stretch and t0 to t11 must stay inside this
    // index range, and the matrix cells must come last.
    if (i >= kPmScale && i <= kPmT0 + 11) tuning_dirty_ = true;
    if (i >= kPrismMatrixFirst) routes_dirty_ = true;
}

std::optional<float> PrismInstrument::get_param(std::string_view name) const {
    const PrismParamTable& table = prism_param_table();
    const auto it = table.index.find(name);
    if (it == table.index.end()) return std::nullopt;
    return params_[it->second];
}

// The base parameters always; a matrix cell when it is not neutral; an envelope's block when a
// cell of its row drives a route, and otherwise each of its values that differs from its default,
// so an envelope shaped before it is routed comes back shaped.
std::vector<SavedParam> PrismInstrument::save_params() const {
    const PrismParamTable& table = prism_param_table();
    std::array<bool, 8> routed{};
    // Only the first eight matrix rows belong to envelopes. A cell at 0.5 is neutral; one at 0.502
    // is saved below but does not mark its envelope as routed.
    for (std::size_t k = 0; k < 8; ++k)
        for (std::size_t d = 0; d < kPrismDestinations; ++d)
            if (std::fabs(params_[kPrismMatrixFirst + kPrismDestinations * k + d] - 0.5f) > 0.004f)
                routed[k] = true;
    std::vector<SavedParam> out;
    for (std::size_t i = 0; i < kPrismParamCount; ++i) {
        bool keep = true;
        if (i >= kPrismMatrixFirst)
            keep = std::fabs(params_[i] - 0.5f) >= 0.001f;
        else if (i >= kPrismEnvelopeFirst)
            keep = routed[(i - kPrismEnvelopeFirst) / kPrismEnvelopeParams] ||
                   params_[i] != table.defaults[i];
        if (keep) out.push_back({table.names[i], params_[i]});
    }
    return out;
}

void PrismInstrument::clear_echo() {
    for (DelayLine& line : fx_.echo) std::fill(line.buffer.begin(), line.buffer.end(), 0.0f);
}

void PrismInstrument::load_params(std::span<const SavedParam> saved) {
    // save_params leaves values out, so everything returns to its default first; otherwise omitted
    // parameters would keep the previous patch's values.
    params_ = prism_param_table().defaults;
    for (const SavedParam& p : saved) set_param(p.name, p.value);
    // The assignment of defaults bypasses set_param, so the flags have to be raised by hand, even
    // for an empty list.
    tuning_dirty_ = true;
    routes_dirty_ = true;
    // Otherwise up to 2.2 s of the old patch's echoes would carry on under the new one.
    clear_echo();
}

std::span<const std::string_view> PrismInstrument::preset_names() const {
    return prism_preset_name_list();
}

// An unknown name leaves the current patch as it is.
void PrismInstrument::load_preset(std::string_view name) {
    for (const PatchPreset& preset : prism_preset_bank())
        if (preset.name == name) {
            load_params(preset.pairs);
            return;
        }
}

std::vector<std::pair<std::string, std::string>> PrismInstrument::preset_groups() const {
    return prism_group_pairs();
}

std::vector<float> PrismInstrument::curve(std::string_view name, std::size_t points) const {
    // At least two points keep the n - 1 divisor of the filter curve above zero. The scale curve
    // ignores this count.
    const std::size_t n = std::clamp<std::size_t>(points, 2, 1024);
    std::vector<float> out;
    if (name == "wave" || name == "wave_b") {
        const bool b = name == "wave_b";
        const float s = params_[b ? kPmBWave : kPmAWave] * 7.0f;
        const float warp = params_[b ? kPmBWarp : kPmAWarp];
        // The cap keeps g + 1 within the eight shapes. A value of 0.5 gives s = 3.5, an equal
        // blend of shapes 3 and 4, while 1.0 gives g = 6 with t = 1, which is shape 7 alone.
        const std::size_t g = std::min<std::size_t>(static_cast<std::size_t>(s), 6);
        const float t = s - static_cast<float>(g);
        const PrismWavetables& bank = prism_wavetables();
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Dividing by n rather than n - 1 covers one cycle without repeating its first point.
            const float p = prism_warp_phase(static_cast<float>(i) / static_cast<float>(n), warp);
            out.push_back((1.0f - t) * prism_table_read(bank.table(g, 0), p) +
                          t * prism_table_read(bank.table(g + 1, 0), p));
        }
    } else if (name == "filter") {
        // Ten octaves up from 20 Hz: a cut of 0.5 gives 640 Hz.
        const float fc = 20.0f * std::exp2(10.0f * params_[kPmCut]);
        // Damping falls from 2 to 0.03 as resonance rises; at the cutoff the low-pass gain is 1 /
        // k.
        const float k = 2.0f - 1.97f * std::sqrt(params_[kPmRes]);
        const auto type =
            static_cast<std::uint32_t>(std::min(std::round(params_[kPmFtype] * 4.0f), 4.0f));
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const float f =
                20.0f * std::pow(1000.0f, static_cast<float>(i) / static_cast<float>(n - 1));
            // m and o are the real and imaginary parts of the filter's denominator at w times the
            // cutoff. The types are low-pass, two low-passes in series, band-pass, high-pass and
            // notch.
            const float w = f / fc, m = 1.0f - w * w, o = k * w;
            const float big_t = std::max(std::sqrt(o * o + m * m), 0.000001f);
            const float magnitude = type == 0   ? 1.0f / big_t
                                    : type == 1 ? 1.0f / (big_t * big_t)
                                    : type == 2 ? o / big_t
                                    : type == 3 ? w * w / big_t
                                                : std::fabs(m) / big_t;
            const float db = 20.0f * std::log10(std::max(magnitude, 0.000001f));
            // Maps -24 dB to 0, 0 dB to 0.5 and +24 dB to 1; a sharp resonance is cut off at the
            // top.
            out.push_back(std::clamp((db + 24.0f) / 48.0f, 0.0f, 1.0f));
        }
    } else if (name == "scale") {
        // Each step as a fraction of the period, so 700 cents of 1200 gives 0.583. This reads the
        // last tuning built, so a changed parameter shows after the next note or render. Unknown
        // curve names return an empty list.
        for (std::uint32_t i = 0; i < tuning_.count; ++i)
            out.push_back(std::clamp(tuning_.steps[i] / tuning_.period, 0.0f, 1.0f));
    }
    return out;
}

}  // namespace zunt::daw::dsp
