// The DSP-script functions: name, argument count and cost, in function-number order. A cost is
// what one call takes of a frame's budget (`kScriptMaxCost`) in units of a simple instruction
// (a push, a load, an addition): the call's time with the arguments that make it slowest, over
// the time of one such instruction, rounded up. A filter or envelope counts the exponential its
// memo skips only while its argument holds still, since a modulated argument pays it every frame;
// a delay line counts the cache misses of a read time that jumps about its two seconds.
#include <array>

#include "script_dsp.hpp"

namespace zunt::daw::dsp {

namespace {

constexpr std::array<ScriptFunction, kScriptFunctionCount> kScriptFunctionTable = {{
    {"sin", 1, 5},  {"cos", 1, 5},  {"tan", 1, 12},   {"tanh", 1, 7},  {"atan", 1, 4},
    {"abs", 1, 2},  {"sign", 1, 2}, {"floor", 1, 3},  {"fract", 1, 2}, {"sqrt", 1, 4},
    {"exp", 1, 5},  {"log", 1, 5},  {"min", 2, 4},    {"max", 2, 4},   {"clamp", 3, 7},
    {"pow", 2, 15}, {"mix", 3, 5},  {"fold", 1, 9},   {"if", 3, 3},    {"lp", 2, 11},
    {"hp", 2, 11},  {"bp", 3, 13},  {"delay", 2, 96}, {"osc", 1, 10},  {"saw", 1, 6},
    {"sqr", 1, 6},  {"tri", 1, 6},  {"noise", 0, 2},  {"env", 3, 8},   {"slew", 2, 12},
    {"adsr", 5, 4}, {"lfo", 1, 10}, {"sah", 2, 2},
}};

}  // namespace

std::span<const ScriptFunction> script_functions() {
    return kScriptFunctionTable;
}

}  // namespace zunt::daw::dsp
