// Pieces shared by the hosts of DSP scripts.
#include "script_host.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "zunt/common/json_parse.hpp"
#include "zunt/daw/script_room.hpp"

namespace zunt::daw::dsp {

Result<ScriptProgram> script_compile_in_room(std::string_view source, ScriptMode mode, float rate,
                                             std::size_t states) {
    auto program = scriptdsp_compile(source, mode);
    if (!program) return program;
    // The delay size depends on the compiled program, so room can only be asked for after
    // compiling. One request covers all states: one for the effect, kScriptVoices for the synth.
    // If it is refused, the compiled program is dropped.
    if (auto room = ScriptRoom::take(states * script_delay_bytes(*program, rate)); !room)
        return fail(std::move(room.error()));
    return program;
}

std::vector<float> script_carry_knobs(const ScriptProgram* old, std::span<const float> old_values,
                                      const ScriptProgram& next) {
    std::vector<float> values;
    values.reserve(next.knobs.size());
    for (const ScriptKnob& knob : next.knobs) {
        std::optional<float> kept;
        if (old) {
            const std::size_t n = std::min(old->knobs.size(), old_values.size());
            // The search stops at the first match, so a repeated name takes the value of its first
            // knob, the same one script_knob_set changes.
            for (std::size_t i = 0; i < n && !kept; ++i)
                if (old->knobs[i].name == knob.name) kept = old_values[i];
        }
        values.push_back(kept ? *kept : script_knob_default(knob));
    }
    return values;
}

void script_set_knobs(const ScriptProgram& program, std::span<const float> values,
                      std::span<float> variables) {
    for (std::size_t i = 0; i < program.knobs.size(); ++i) {
        const ScriptKnob& k = program.knobs[i];
        const float v = i < values.size() ? values[i] : 0.0f;
        // NaN fails both comparisons and would pass through, which is why script_knob_set refuses
        // it beforehand.
        const float c = v < 0 ? 0.0f : v > 1 ? 1.0f : v;
        // Knob variables follow the built-in ones in knob order, so `variables` must hold at least
        // kScriptBuiltins + knobs.size() entries. With lo 0 and hi 2, a value of 0.25 gives 0.5.
        variables[kScriptBuiltins + i] = k.lo + c * (k.hi - k.lo);
    }
}

void script_knob_set(const ScriptProgram* program, std::span<float> values, std::string_view name,
                     float value) {
    if (!program || std::isnan(value)) return;
    for (std::size_t i = 0; i < program->knobs.size() && i < values.size(); ++i) {
        if (program->knobs[i].name == name) {
            values[i] = value < 0 ? 0.0f : value > 1 ? 1.0f : value;
            return;
        }
    }
}

std::optional<ScriptConfig> script_config_parse(std::string_view text) {
    const auto doc = json_parse(text);
    if (doc.is_discarded()) return std::nullopt;
    ScriptConfig config;
    // JSON that is not an object yields an empty config rather than none; ScriptSynth::command
    // relies on none to recognise bare script text.
    if (!doc.is_object()) return config;
    if (auto it = doc.find("path"); it != doc.end() && it->is_string())
        config.path = it->get<std::string>();
    if (auto it = doc.find("source"); it != doc.end() && it->is_string())
        config.source = it->get<std::string>();
    return config;
}

std::string script_config_text(std::string_view path, std::string_view source) {
    nlohmann::json doc = nlohmann::json::object();
    doc["path"] = std::string(path);
    doc["source"] = std::string(source);
    // The replace handler matters because dump throws on invalid UTF-8 by default.
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace zunt::daw::dsp
