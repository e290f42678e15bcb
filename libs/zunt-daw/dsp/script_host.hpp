#pragma once
// What the two hosts of DSP scripts (the Script Synth instrument and the Script FX effect) share:
// knob values carried by name from one program to the next, the knob variables set from their
// normalised values, and the JSON texts of a script's configuration.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script_dsp.hpp"

namespace zunt::daw::dsp {

using SharedScript = std::shared_ptr<const ScriptProgram>;

// `source` compiled in `mode`, with the delay lines of `states` runtime states at `rate` taken
// from the thread's script room (zunt/daw/script_room.hpp); the compiler's message, or the room's.
Result<ScriptProgram> script_compile_in_room(std::string_view source, ScriptMode mode, float rate,
                                             std::size_t states);

// The normalised knob values for `next`: each knob takes the value of the old program's knob of
// the same name (as far as `old_values` reaches), else its normalised default.
std::vector<float> script_carry_knobs(const ScriptProgram* old, std::span<const float> old_values,
                                      const ScriptProgram& next);

// Knob variable i = lo + clamp(value i, 0, 1) * (hi - lo); a missing value counts as 0.
void script_set_knobs(const ScriptProgram& program, std::span<const float> values,
                      std::span<float> variables);

// A parameter change as the script hosts take it: the first knob named `name` gets the value
// clamped to 0..1 (infinities too); NaN, unknown names and a missing program change nothing.
void script_knob_set(const ScriptProgram* program, std::span<float> values, std::string_view name,
                     float value);

// A configuration text's parts, read as JSON: none when the text is no JSON at all; otherwise
// the "path" and "source" members where the value is an object and they are texts.
struct ScriptConfig {
    std::optional<std::string> path;
    std::optional<std::string> source;
};
std::optional<ScriptConfig> script_config_parse(std::string_view text);

// {"path":...,"source":...} written compactly (invalid UTF-8 replaced).
std::string script_config_text(std::string_view path, std::string_view source);

}  // namespace zunt::daw::dsp
