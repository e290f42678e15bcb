// The Script Synth: voices, rendering, loading and the configuration text.
#include "script_synth.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "zunt/common/json_parse.hpp"

namespace zunt::daw::dsp {

namespace {

constexpr float kSilentLevel = 0.00001f;
constexpr float kSilenceEnds = 0.25f;  // seconds of silence after the release
constexpr float kReleaseEnds = 12.0f;  // seconds after the release at the latest

}  // namespace

Result<void> ScriptSynth::load(std::string_view source) {
    // Every voice runs its own state, so the room is taken for kScriptVoices sets of delay lines
    // at once.
    auto program = script_compile_in_room(source, ScriptMode::Instrument, rate_, kScriptVoices);
    if (!program) {
        keep_failed(std::string(source), program.error());
        return fail(program.error());
    }
    install(std::make_shared<const ScriptProgram>(std::move(*program)), std::string(source));
    return {};
}

std::vector<ScriptState> script_voice_states(const ScriptProgram& program, float rate) {
    std::vector<ScriptState> states;
    states.reserve(kScriptVoices);
    for (std::size_t i = 0; i < kScriptVoices; ++i)
        states.push_back(scriptdsp_state_new(program, rate));
    return states;
}

void ScriptSynth::install(SharedScript program, std::string source) {
    // The states are made while `program` is still held, before the next line moves it away.
    auto states = script_voice_states(*program, rate_);
    install(std::move(program), std::move(source), std::move(states));
}

std::vector<ScriptState> ScriptSynth::install(SharedScript program, std::string source,
                                              std::vector<ScriptState> states) {
    // The loop below indexes states up to kScriptVoices, so a vector of any other size is replaced
    // by a freshly built set.
    if (states.size() != kScriptVoices) states = script_voice_states(*program, rate_);
    // Must run before program_ is replaced, since old values are matched through the old program's
    // knob names.
    knob_values_ = script_carry_knobs(program_.get(), knob_values_, *program);
    voices_.resize(kScriptVoices);
    // Each voice becomes a new one that carries over only the prepared state, so notes sounding
    // under the old program are not continued. The swap leaves the old voice in `fresh`, and its
    // state goes back into the vector for the caller to free.
    for (std::size_t i = 0; i < kScriptVoices; ++i) {
        Voice fresh;
        fresh.state = std::move(states[i]);
        std::swap(voices_[i], fresh);
        states[i] = std::move(fresh.state);
    }
    program_ = std::move(program);
    source_ = std::move(source);
    error_.clear();
    return states;
}

void ScriptSynth::keep_failed(std::string source, std::string message) {
    error_ = std::move(message);
    // While a program runs, source_ keeps its text, so that a saved configuration matches what is
    // heard.
    if (!program_) source_ = std::move(source);
}

Result<void> script_synth_load(ScriptSynth& synth, std::string_view source) {
    return synth.load(source);
}

std::unique_ptr<Instrument> script_synth_from_config(std::string_view config, float rate) {
    const auto doc = json_parse(config);
    if (doc.is_discarded()) return nullptr;
    auto synth = std::make_unique<ScriptSynth>(rate);
    // Gives a pointer into `doc`, valid as long as `doc` is unchanged, or null when the text is
    // not an object or lacks the key.
    const auto member = [&](const char* key) -> const nlohmann::json* {
        if (!doc.is_object()) return nullptr;
        auto it = doc.find(key);
        return it == doc.end() ? nullptr : &*it;
    };
    if (auto* path = member("path"); path && path->is_string())
        synth->set_path(path->get<std::string>());
    const auto* source = member("source");
    // A failed load still returns the synth, with its path, source and error kept; the saved knobs
    // are skipped because there is no program to hold them.
    if (!synth->load(source && source->is_string() ? source->get<std::string>() : "")) return synth;
    // Knobs come after the load because set_param needs the program's names. Values are
    // normalised; unknown names are ignored and out-of-range numbers clamped.
    if (auto* knobs = member("knobs"); knobs && knobs->is_object())
        for (const auto& [name, value] : knobs->items())
            if (value.is_number()) synth->set_param(name, static_cast<float>(value.get<double>()));
    return synth;
}

void ScriptSynth::start(std::uint8_t key, float velocity) {
    if (!program_) return;
    ++notes_;
    auto free = std::ranges::find_if(voices_, [](const Voice& v) { return !v.active; });
    // With every voice busy, the one with the smallest age, meaning the earliest started, is taken
    // over. The vector is not empty here, since installing a program sized it.
    if (free == voices_.end())
        free = std::ranges::min_element(voices_, {}, [](const Voice& v) { return v.age; });
    Voice& v = *free;
    // Resetting the state keeps the voice's previous note from leaking into the new one through
    // its variables and delay lines.
    scriptdsp_state_reset(*program_, v.state, rate_);
    v.key = key;
    v.velocity = velocity;
    v.gate = true;
    v.active = true;
    v.time = v.release = v.silence = 0;
    v.age = notes_;
}

void ScriptSynth::note_off(std::uint8_t key) {
    // Closes the gate of every held voice on this key, so a note started twice is released by one
    // call. The voices stay active and go on rendering their release.
    for (Voice& v : voices_)
        if (v.active && v.gate && v.key == key) v.gate = false;
}

void ScriptSynth::all_notes_off() {
    for (Voice& v : voices_) v.gate = false;
}

void ScriptSynth::render_voice(Voice& v, std::span<float> stereo) {
    const ScriptProgram& p = *program_;
    float* vars = v.state.values.data();
    // Done once per block, so a knob change reaches sounding voices at the next render.
    script_set_knobs(p, knob_values_, v.state.values);
    // Equal temperament around key 69: 69 gives 440 Hz and 81, twelve keys higher, gives 880 Hz.
    const float freq = 440.0f * std::pow(2.0f, (static_cast<float>(v.key) - 69.0f) / 12.0f);
    const float dt = 1.0f / rate_;
    const std::size_t frames = stereo.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) {
        vars[kScriptFreq] = freq;
        vars[kScriptNote] = v.key;
        vars[kScriptVel] = v.velocity;
        vars[kScriptGate] = v.gate ? 1.0f : 0.0f;
        vars[kScriptT] = v.time;
        // Cleared each frame because the variables persist in the state; an output the script does
        // not write then adds nothing.
        vars[kScriptOut] = vars[kScriptOutL] = vars[kScriptOutR] = 0;
        scriptdsp_run(p.assigns, v.state, rate_);
        // `out` feeds both sides and is averaged with each side's own output, so a script that
        // writes only out = 1 plays 0.5 on both.
        const float left = 0.5f * (vars[kScriptOut] + vars[kScriptOutL]);
        const float right = 0.5f * (vars[kScriptOut] + vars[kScriptOutR]);
        // Voices are added to the buffer, so they mix with each other and with whatever the caller
        // left in it.
        stereo[2 * i] += left;
        stereo[2 * i + 1] += right;
        // Time advances after the script has run, so the first frame of a note sees t = 0.
        v.time += dt;
        if (!v.gate) {
            v.release += dt;
            // Both sides must be quiet to count. One louder frame restarts the count, so gaps
            // between echoes shorter than kSilenceEnds do not end the voice.
            if (std::max(std::fabs(left), std::fabs(right)) < kSilentLevel)
                v.silence += dt;
            else
                v.silence = 0;
        }
    }
    // Checked once per block, so a voice can outlast its limits until the block ends. A held voice
    // never ends here, however quiet it is; the kReleaseEnds limit stops scripts that never fall
    // silent.
    if (!v.gate && (v.silence > kSilenceEnds || v.release > kReleaseEnds)) v.active = false;
}

void ScriptSynth::render(std::span<float> stereo) {
    if (!program_) return;
    for (Voice& v : voices_)
        if (v.active) render_voice(v, stereo);
}

std::size_t ScriptSynth::delay_bytes() const {
    return program_ ? kScriptVoices * script_delay_bytes(*program_, rate_) : 0;
}

std::size_t ScriptSynth::active_voices() const {
    return static_cast<std::size_t>(std::ranges::count_if(voices_, &Voice::active));
}

std::vector<Param> ScriptSynth::params() const {
    std::vector<Param> list;
    if (!program_) return list;
    // Installing leaves one value per knob in the same order, so one index serves both lists.
    for (std::size_t i = 0; i < program_->knobs.size(); ++i)
        list.push_back({program_->knobs[i].name, knob_values_[i]});
    return list;
}

void ScriptSynth::set_param(std::string_view name, float value) {
    script_knob_set(program_.get(), knob_values_, name, value);
}

std::vector<double> ScriptSynth::command(std::string_view verb, std::span<const double>,
                                         std::string_view text) {
    if (verb != "load_source") return {};
    std::string source(text);
    // The text may be a JSON configuration or bare script; when it does not parse as JSON, the
    // whole text is the source.
    if (auto config = script_config_parse(text)) {
        // A configuration without a path leaves the current one in place, and a new path stays
        // even if the load then fails.
        if (config->path) path_ = *config->path;
        source = config->source.value_or("");
    }
    if (!load(source)) return {};
    return {1.0};
}

std::string ScriptSynth::query(std::string_view name) const {
    if (name == "path") return path_;
    if (name == "error") return error_;
    if (name != "config") return {};
    // The knob values are saved by name so that script_synth_from_config can set them again after
    // loading the source.
    nlohmann::json knobs = nlohmann::json::object();
    if (program_) {
        for (std::size_t i = 0; i < program_->knobs.size(); ++i) {
            const float v = knob_values_[i];
            knobs[program_->knobs[i].name] =
                std::isfinite(v) ? nlohmann::json(static_cast<double>(v)) : nlohmann::json();
        }
    }
    nlohmann::json doc = nlohmann::json::object();
    doc["knobs"] = std::move(knobs);
    doc["path"] = path_;
    doc["source"] = source_;
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace zunt::daw::dsp
