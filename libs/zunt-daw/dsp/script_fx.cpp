// The Script FX effect: installing sources, processing frames, commands and queries.
#include "script_fx.hpp"

#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

namespace zunt::daw::dsp {

// Compiling and taking the delay room both finish before anything is installed, so a failure
// leaves the running program, its state and its knob values as they were.
Result<void> ScriptFx::load_source(std::string_view source) {
    auto program = script_compile_in_room(source, ScriptMode::Effect, rate_, 1);
    if (!program) {
        keep_failed(std::string(source), program.error());
        return fail(program.error());
    }
    install(std::make_shared<const ScriptProgram>(std::move(*program)), std::string(source));
    return {};
}

void ScriptFx::keep_failed(std::string source, std::string message) {
    error_ = std::move(message);
    // While a program runs, source_ has to go on describing it, because query("config") reports
    // that text; a failed source is kept only when there is no program.
    if (!program_) source_ = std::move(source);
}

void ScriptFx::install(SharedScript program, std::string source) {
    // The state is built while `program` still holds the script; the next line moves the pointer
    // away, so the two steps cannot be swapped.
    ScriptState state = scriptdsp_state_new(*program, rate_);
    install(std::move(program), std::move(source), std::move(state));
}

std::optional<ScriptState> ScriptFx::install(SharedScript program, std::string source,
                                             ScriptState state) {
    // Matching by name needs the outgoing program, so this runs before program_ is replaced. The
    // result has one value per knob of the new program, in knob order, which param_specs relies on
    // when it indexes values_.
    values_ = script_carry_knobs(program_.get(), values_, *program);
    // Set nodes do not move when others are inserted and nothing is erased here, so views handed
    // out earlier stay valid; a name already present is left alone.
    for (const ScriptKnob& k : program->knobs) names_.insert(k.name);
    std::optional<ScriptState> old = std::exchange(state_, std::move(state));
    program_ = std::move(program);
    source_ = std::move(source);
    error_.clear();
    return old;
}

std::size_t ScriptFx::delay_bytes() const {
    return program_ && state_ ? script_delay_bytes(*program_, rate_) : 0;
}

std::vector<FxParamSpec> ScriptFx::param_specs() const {
    std::vector<FxParamSpec> specs;
    if (!program_) return specs;
    // The name is looked up in names_ so that the view points at a string the effect owns, not
    // into a program that the next install may free. The lookup succeeds because install added
    // every knob name.
    for (std::size_t i = 0; i < program_->knobs.size(); ++i)
        specs.push_back({*names_.find(program_->knobs[i].name), values_[i]});
    return specs;
}

void ScriptFx::process(std::span<float> stereo) {
    if (!program_ || !state_) return;
    const ScriptProgram& p = *program_;
    ScriptState& s = *state_;
    // Knob variables are written once per block, so a set_param call is heard from the next
    // process call on.
    script_set_knobs(p, values_, s.values);
    float* vars = s.values.data();
    // A script writing both `out` and `out_r` is not mono: its left channel plays the preset
    // input, not `out`.
    const bool mono = p.writes_out && !p.writes_out_l && !p.writes_out_r;
    const std::size_t frames = stereo.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) {
        const float l = stereo[2 * i], r = stereo[2 * i + 1];
        vars[kScriptL] = l;
        vars[kScriptR] = r;
        // The variables persist in the state from frame to frame, so without these presets a
        // channel the script never writes would not follow the current input.
        vars[kScriptOut] = 0;
        vars[kScriptOutL] = l;
        vars[kScriptOutR] = r;
        scriptdsp_run(p.assigns, s, rate_);
        stereo[2 * i] = mono ? vars[kScriptOut] : vars[kScriptOutL];
        stereo[2 * i + 1] = mono ? vars[kScriptOut] : vars[kScriptOutR];
    }
}

void ScriptFx::set_param(std::string_view name, float value) {
    script_knob_set(program_.get(), values_, name, value);
}

std::vector<double> ScriptFx::command(std::string_view verb, std::span<const double>,
                                      std::string_view text) {
    if (verb == "load_source")
        return load_source(text) ? std::vector<double>{1.0} : std::vector<double>{};
    if (verb != "load_config") return {};
    const auto config = script_config_parse(text);
    if (!config) return {};
    // The path is stored before compiling and so stays changed even if the source then fails.
    path_ = config->path.value_or("");
    return load_source(config->source.value_or("")) ? std::vector<double>{1.0}
                                                    : std::vector<double>{};
}

std::string ScriptFx::query(std::string_view key) const {
    if (key == "path") return path_;
    if (key == "error") return error_;
    if (key == "config") return script_config_text(path_, source_);
    if (key != "params") return {};
    nlohmann::json list = nlohmann::json::array();
    if (program_) {
        for (std::size_t i = 0; i < program_->knobs.size() && i < values_.size(); ++i) {
            const float v = values_[i];
            // Widening to double shows the float's exact value, so 0.3f is written as
            // 0.30000001192092896; a value that is not finite becomes null.
            nlohmann::json value =
                std::isfinite(v) ? nlohmann::json(static_cast<double>(v)) : nlohmann::json();
            list.push_back(nlohmann::json::array({program_->knobs[i].name, std::move(value)}));
        }
    }
    return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<FxSlot> script_fx_slot_from_config(std::string_view name, std::string_view config,
                                                 float rate) {
    const auto parts = script_config_parse(config);
    if (!parts || !parts->source) return std::nullopt;
    auto fx = std::make_unique<ScriptFx>(rate);
    // The result is not checked: a source that fails to compile still yields a slot, with no
    // parameters but with its source and error kept.
    fx->command("load_config", {}, config);
    // The specs are taken before `fx` is moved. Their views survive the move because only the
    // pointer changes hands, not the effect.
    const auto specs = fx->param_specs();
    return fx_slot_new(std::string(name), specs, std::move(fx));
}

}  // namespace zunt::daw::dsp
