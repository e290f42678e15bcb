#pragma once
// "Script Synth": the track instrument (kind word "script") whose sound is a DSP script. A loaded
// program gets eight voices, each with a runtime state made at load and put back to a new state's
// values at every note start, so playing allocates nothing. The script's knobs are the
// instrument's parameters; a failed load keeps the program that plays and reports the message
// through the "error" query. The "config" query gives the JSON object a project keeps for the
// track ({"knobs":{...},"path":...,"source":...}); without a program it reports the last source
// given, so a script that does not compile is not lost at the next save.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script_host.hpp"
#include "zunt/daw/instrument.hpp"

namespace zunt::daw::dsp {

inline constexpr std::size_t kScriptVoices = 8;

class ScriptSynth final : public Instrument {
  public:
    explicit ScriptSynth(float rate) : rate_(rate) {}

    void note_on(std::uint8_t key, float velocity) override { start(key, velocity); }
    void note_on_pan(std::uint8_t key, float velocity, float, float, float) override {
        start(key, velocity);
    }
    void note_off(std::uint8_t key) override;
    void all_notes_off() override;
    void render(std::span<float> stereo) override;
    std::vector<Param> params() const override;
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "Script Synth"; }
    std::vector<double> command(std::string_view verb, std::span<const double> numbers,
                                std::string_view text) override;
    std::string query(std::string_view name) const override;

    // Compiles `source` as an instrument and installs it, its voices' delay lines taken from the
    // thread's script room; the compiler's message, or the room's, on failure.
    Result<void> load(std::string_view source);
    // Installs a compiled program: knob values carried by name, eight new silent voices.
    void install(SharedScript program, std::string source);
    // The same with the voices' states made beforehand by `script_voice_states` for the program
    // at this synthesiser's rate, so that a host holding the engine lock only moves them in.
    // Gives back the states it replaced, to be freed once the lock is let go.
    std::vector<ScriptState> install(SharedScript program, std::string source,
                                     std::vector<ScriptState> states);
    // Remembers a source that failed, with its message, for "config" and "error".
    void keep_failed(std::string source, std::string message);
    void set_path(std::string path) { path_ = std::move(path); }
    const std::string& path() const { return path_; }
    bool has_program() const { return program_ != nullptr; }
    std::size_t active_voices() const;
    // The bytes of delay line the voices hold.
    std::size_t delay_bytes() const;

  private:
    struct Voice {
        ScriptState state;
        std::uint64_t age = 0;
        float velocity = 0;
        float time = 0;
        float release = 0;
        float silence = 0;
        bool gate = false;
        bool active = false;
        std::uint8_t key = 0;
    };

    void start(std::uint8_t key, float velocity);
    void render_voice(Voice& v, std::span<float> stereo);

    float rate_;
    SharedScript program_;
    std::vector<Voice> voices_;  // empty without a program, else kScriptVoices
    std::vector<float> knob_values_;
    std::string source_;  // the program's source, or the last one given while there is none
    std::string path_;
    std::string error_;
    std::uint64_t notes_ = 0;
};

// The states of a synthesiser's eight voices for a program at a rate, silent.
std::vector<ScriptState> script_voice_states(const ScriptProgram& program, float rate);

// The synthesiser's load for the callers outside the interface (project loading, the script
// builtins): the same as `ScriptSynth::load`.
Result<void> script_synth_load(ScriptSynth& synth, std::string_view source);

// A script track's instrument from its saved configuration (the "config" query's object): null
// when the text is no JSON; otherwise a synthesiser with the "path", the "source" loaded (one
// that fails to compile stays in it, silent, with its message) and each number of "knobs" set on
// the knob of that name.
std::unique_ptr<Instrument> script_synth_from_config(std::string_view config, float rate);

}  // namespace zunt::daw::dsp
