#pragma once
// "Script FX": the insert effect whose processing is a DSP script compiled in effect mode. Each
// frame writes the input into `l` and `r`, clears `out` and presets `out_l` and `out_r` to the
// input, runs the script once and plays `out` on both channels when the script writes only
// `out`, else `out_l` and `out_r` (a script that writes nothing passes the sound through). The
// script's knobs are the effect's parameters, kept by name when a new source is installed. It is
// not in the effect constructor table: the script builtins make it, and a saved slot comes back
// through `script_fx_slot_from_config` when its configuration holds a script.
//
// A slot's parameter list names its parameters by views; the effect keeps every knob name it has
// installed for as long as it lives, so a slot's list stays valid across reloads.

#include <optional>
#include <set>
#include <string>

#include "script_host.hpp"
#include "zunt/daw/effect.hpp"
#include "zunt/daw/fx_params.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw::dsp {

class ScriptFx final : public Effect {
  public:
    explicit ScriptFx(float rate) : rate_(rate) {}

    void process(std::span<float> stereo) override;
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "Script FX"; }
    std::vector<double> command(std::string_view verb, std::span<const double> numbers,
                                std::string_view text) override;
    std::string query(std::string_view key) const override;

    // Compiles `source` as an effect and installs it, its delay lines taken from the thread's
    // script room; the compiler's message, or the room's, on failure.
    Result<void> load_source(std::string_view source);
    // Installs a compiled program: values carried by name, a new state (delay lines silent).
    void install(SharedScript program, std::string source);
    // The same with the state made beforehand by `scriptdsp_state_new` for the program at this
    // effect's rate, so that a host holding the engine lock only moves it in. Gives back the state
    // it replaced (none before the first program), to be freed once the lock is let go.
    std::optional<ScriptState> install(SharedScript program, std::string source, ScriptState state);
    // Remembers a source that failed, with its message, for "config" and "error".
    void keep_failed(std::string source, std::string message);
    void set_path(std::string path) { path_ = std::move(path); }
    const std::string& path() const { return path_; }
    bool has_program() const { return program_ != nullptr; }
    // The bytes of delay line the state holds.
    std::size_t delay_bytes() const;
    // The parameters with their values, named by views into this effect.
    std::vector<FxParamSpec> param_specs() const;

  private:
    float rate_;
    SharedScript program_;
    std::optional<ScriptState> state_;
    std::vector<float> values_;
    std::string source_;  // the program's source, or the last one given while there is none
    std::string path_;
    std::string error_;
    std::set<std::string, std::less<>> names_;  // every knob name installed so far
};

// A slot named `name` around a Script FX built from a saved configuration ("load_config"), or
// none when the text is not a JSON object holding a text "source".
std::optional<FxSlot> script_fx_slot_from_config(std::string_view name, std::string_view config,
                                                 float rate);

}  // namespace zunt::daw::dsp
