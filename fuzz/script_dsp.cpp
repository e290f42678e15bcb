// Fuzz target: any bytes as a DSP script, compiled as an instrument and as an effect; whatever
// compiles runs 256 frames with moving inputs, and every value it leaves must be finite.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "dsp/script_dsp.hpp"
#include "fuzz_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw::dsp;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (ScriptMode mode : {ScriptMode::Instrument, ScriptMode::Effect}) {
        auto program = scriptdsp_compile(text, mode);
        if (!program) continue;
        const float rate = 8000.0f;
        ScriptState state = scriptdsp_state_new(*program, rate);
        for (int frame = 0; frame < 256; ++frame) {
            state.values[kScriptL] = std::sin(0.1f * static_cast<float>(frame));
            state.values[kScriptGate] = frame < 128 ? 1.0f : 0.0f;
            state.values[kScriptT] = static_cast<float>(frame) / rate;
            scriptdsp_run(program->assigns, state, rate);
        }
        for (const ScriptAssign& a : program->assigns)
            if (!std::isfinite(state.values[a.target])) std::abort();
    }
    return 0;
}
