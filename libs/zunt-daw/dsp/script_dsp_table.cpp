// The DSP-script functions: name and argument count, in function-number order.
#include <array>

#include "script_dsp.hpp"

namespace zunt::daw::dsp {

namespace {

constexpr std::array<ScriptFunction, kScriptFunctionCount> kScriptFunctionTable = {{
    {"sin", 1},   {"cos", 1},   {"tan", 1},  {"tanh", 1}, {"atan", 1}, {"abs", 1}, {"sign", 1},
    {"floor", 1}, {"fract", 1}, {"sqrt", 1}, {"exp", 1},  {"log", 1},  {"min", 2}, {"max", 2},
    {"clamp", 3}, {"pow", 2},   {"mix", 3},  {"fold", 1}, {"if", 3},   {"lp", 2},  {"hp", 2},
    {"bp", 3},    {"delay", 2}, {"osc", 1},  {"saw", 1},  {"sqr", 1},  {"tri", 1}, {"noise", 0},
    {"env", 3},   {"slew", 2},  {"adsr", 5}, {"lfo", 1},  {"sah", 2},
}};

}  // namespace

std::span<const ScriptFunction> script_functions() {
    return kScriptFunctionTable;
}

}  // namespace zunt::daw::dsp
