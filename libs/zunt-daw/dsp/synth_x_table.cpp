// The synthesiser's parameter table and its five presets, stored values (times in seconds).
#include <array>

#include "synth_x.hpp"

namespace zunt::daw::dsp {

namespace {

using enum SynthMapping;

// Holds the synthesiser's parameter names, mappings and defaults, and builds its presets from them
// at compile time. A row's position is its parameter's index, so the rows must keep the order of
// the index names (kSub, kCutoff and so on) that the preset builder writes through. A preset
// begins as a copy of the defaults and then has the values of its own row written over them.
// Callers get views of these constant tables, which last as long as the program.
constexpr SynthParamRow kParams[] = {
    {"wave", Plain, 0.66f},
    {"sub", Plain, 1.0f},
    {"add", Plain, 0.0f},
    {"fm", Plain, 0.0f},
    {"cutoff", Plain, 0.6f},
    {"reso", Plain, 0.2f},
    {"filt env", Plain, 0.4f},
    {"partials", Plain, 0.5f},
    {"rolloff", Plain, 0.5f},
    {"odd/even", Plain, 0.5f},
    {"fm ratio", Plain, 0.25f},
    {"fm index", Plain, 0.3f},
    {"detune", Plain, 0.15f},
    {"noise", Plain, 0.0f},
    {"attack", Time2, 0.005f},
    {"decay", Time3, 0.25f},
    {"sustain", Plain, 0.7f},
    {"release", Time4, 0.25f},
    {"lfo rate", Plain, 0.3f},
    {"lfo cut", Plain, 0.0f},
    {"lfo pitch", Plain, 0.0f},
    {"fm env", Plain, 0.5f},
    {"gain", Plain, 0.5f},
    {"filt mode", FilterMode, 0.0f},
    {"pulse", Pulse, 0.5f},
    {"string", Plain, 0.0f},
    {"str decay", Plain, 0.5f},
    {"str bright", Plain, 0.5f},
    {"str pos", Plain, 0.0f},
    {"click", Plain, 0.0f},
    {"inharm", Plain, 0.0f},
    {"damp", Plain, 0.0f},
    {"pitch env", Plain, 0.5f},
    {"pitch time", Plain, 0.3f},
    {"key track", Plain, 0.0f},
    {"vel cut", Plain, 0.0f},
    {"breath", Plain, 0.0f},
    {"formant", Plain, 0.0f},
    {"vowel", Plain, 0.0f},
    {"lfo amp", Plain, 0.0f},
    {"vib delay", Plain, 0.0f},
    {"bend", Plain, 0.5f},
    {"bend range", Plain, 1.0f / 23.0f},
    {"fenv attack", Time2, 0.005f},
    {"fenv decay", Time3, 0.3f},
    {"fenv sustain", Plain, 0.3f},
};
// Catches a row added or left out, but not two rows exchanged.
static_assert(std::size(kParams) == kSynthParamCount);

// The values every preset shares; the rows below set the rest.
constexpr std::array<float, kSynthParamCount> common_values() {
    std::array<float, kSynthParamCount> v{};
    for (std::size_t i = 0; i < kSynthParamCount; ++i) v[i] = kParams[i].default_stored;
    return v;
}

// The rows below fill these fields by position, and all but the name are floats, so columns in
// another order would still compile.
struct PresetRow {
    std::string_view name;
    float sub, add, fm, cutoff, reso, filt_env, fm_ratio, fm_index, fm_env, rolloff, odd_even,
        detune, attack, decay, sustain, release, lfo_cut;
};

// Times are seconds and not knob positions: a decay of 1.6 is what 3 x² gives at a knob of about
// 0.73. With its sustain of 0, FM Bell dies away even while the key is held.
constexpr PresetRow kPresetRows[] = {
    // name              sub  add  fm   cut   reso filtenv ratio index  env  roll  odd  detune attack decay sus  rel  lfocut
    {"Init Saw",        1.0f, 0.0f, 0.0f, 0.6f, 0.2f, 0.4f, 0.25f, 0.3f, 0.5f, 0.5f, 0.5f, 0.15f, 0.005f, 0.25f, 0.7f, 0.25f, 0.0f},
    {"Sub Bass",        1.0f, 0.0f, 0.0f, 0.3f, 0.4f, 0.4f, 0.25f, 0.3f, 0.5f, 0.5f, 0.5f, 0.1f, 0.005f, 0.25f, 0.7f, 0.1f, 0.0f},
    {"Additive Organ",  0.0f, 1.0f, 0.0f, 1.0f, 0.2f, 0.0f, 0.25f, 0.3f, 0.5f, 0.3f, 0.7f, 0.15f, 0.01f, 0.1f, 0.9f, 0.1f, 0.0f},
    {"FM Bell",         0.0f, 0.0f, 1.0f, 1.0f, 0.2f, 0.0f, 0.58f, 0.5f, 0.8f, 0.5f, 0.5f, 0.15f, 0.002f, 1.6f, 0.0f, 0.8f, 0.0f},
    {"Hybrid Pad",      0.6f, 0.5f, 0.2f, 0.45f, 0.2f, 0.2f, 0.25f, 0.3f, 0.5f, 0.5f, 0.5f, 0.4f, 0.5f, 0.5f, 0.8f, 1.2f, 0.2f},
};

// The result covers every parameter, so loading a preset also resets those without a column, such
// as "string". A new column needs a field above and an assignment here; without the assignment the
// default stays, with no error.
constexpr SynthPreset preset_of(const PresetRow& r) {
    SynthPreset p{r.name, common_values()};
    auto& v = p.stored;
    v[kSub] = r.sub;
    v[kAdd] = r.add;
    v[kFm] = r.fm;
    v[kCutoff] = r.cutoff;
    v[kReso] = r.reso;
    v[kFiltEnv] = r.filt_env;
    v[kFmRatio] = r.fm_ratio;
    v[kFmIndex] = r.fm_index;
    v[kFmEnv] = r.fm_env;
    v[kRolloff] = r.rolloff;
    v[kOddEven] = r.odd_even;
    v[kDetune] = r.detune;
    v[kAttack] = r.attack;
    v[kDecay] = r.decay;
    v[kSustain] = r.sustain;
    v[kRelease] = r.release;
    v[kLfoCut] = r.lfo_cut;
    return p;
}

// Presets keep the order of their rows, and the names are views of string literals, so nothing
// here needs an owner.
constexpr std::array<SynthPreset, std::size(kPresetRows)> kPresets = [] {
    std::array<SynthPreset, std::size(kPresetRows)> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = preset_of(kPresetRows[i]);
    return out;
}();

}  // namespace

std::span<const SynthParamRow> synth_param_table() { return kParams; }

std::span<const SynthPreset> synth_presets() { return kPresets; }

}  // namespace zunt::daw::dsp
