#pragma once
// DSP scripts: a user's instrument or insert effect written as a few lines of a per-sample signal
// language ("param cutoff 1200 100 8000", "state fb = 0", "out = lp(saw(freq), cutoff)"). The
// compiler reads a source twice (knobs, then statements) into a `ScriptProgram`: a table of f32
// variables (eleven built-in inputs and outputs, the knobs, then the script's own) and one postfix
// instruction list per assignment. A host makes one `ScriptState` per voice and, every sample
// frame, writes the inputs, runs every assignment in order (`scriptdsp_run`) and reads the outputs.
// A run allocates nothing and cannot fail: every operator and function has a result for every
// input, and every stored value is finite and within +-1000000.
//
// The compiler bounds what a source may cost a render thread: the text's length, the number of
// call sites and of delay lines (each one holds two seconds of samples per voice), the nesting of
// an expression and the stack depth its code needs (the runner's stack holds 48 values), and the
// work of one frame. That work is counted in units of a simple instruction, each function
// weighted by what it costs at its slowest, so that the count bounds the time: a program at the
// limit renders a voice within real time (half of it, typically), where the instruments people
// write cost a few hundred units at most.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::daw::dsp {

// The built-in variables, by index.
inline constexpr std::uint32_t kScriptL = 0, kScriptR = 1, kScriptFreq = 2, kScriptNote = 3,
                               kScriptVel = 4, kScriptGate = 5, kScriptT = 6, kScriptSr = 7,
                               kScriptOut = 8, kScriptOutL = 9, kScriptOutR = 10;
inline constexpr std::uint32_t kScriptBuiltins = 11;  // the first knob's index
inline constexpr std::size_t kScriptStackSize = 48;

// Bounds on a source.
inline constexpr std::size_t kScriptMaxSourceBytes = 65536;
inline constexpr std::size_t kScriptMaxCallSites = 4096;
inline constexpr std::size_t kScriptMaxDelays = 16;
inline constexpr std::size_t kScriptMaxCost = 4096;  // units of work a sample frame

enum class ScriptMode : std::uint8_t { Instrument, Effect };

struct ScriptKnob {
    std::string name;
    float def = 0;  // already within lo..hi
    float lo = 0;
    float hi = 1;
};

// The normalised value of a knob's default: clamp((def - lo) / (hi - lo), 0, 1).
float script_knob_default(const ScriptKnob& knob);

enum class ScriptOp : std::uint8_t {
    Push,
    Load,
    Neg,
    Not,
    Add,
    Sub,
    Mul,
    Div,
    Rem,
    Pow,
    Lt,
    Gt,
    Le,
    Ge,
    Eq,
    Ne,
    And,
    Or,
    Call,
};

// The built-in functions in their numbering; `kScriptFunctionCount` of them.
enum class ScriptFn : std::uint8_t {
    Sin,
    Cos,
    Tan,
    Tanh,
    Atan,
    Abs,
    Sign,
    Floor,
    Fract,
    Sqrt,
    Exp,
    Log,
    Min,
    Max,
    Clamp,
    Pow,
    Mix,
    Fold,
    If,
    Lp,
    Hp,
    Bp,
    Delay,
    Osc,
    Saw,
    Sqr,
    Tri,
    Noise,
    Env,
    Slew,
    Adsr,
    Lfo,
    Sah,
};
inline constexpr std::size_t kScriptFunctionCount = 33;

struct ScriptFunction {
    std::string_view name;
    std::uint8_t args;
    std::uint8_t cost;  // units of a frame's work one call takes, at the most
};
// Name, argument count and cost of each function, in function-number order.
std::span<const ScriptFunction> script_functions();

struct ScriptInstr {
    ScriptOp op = ScriptOp::Push;
    ScriptFn fn = ScriptFn::Sin;  // Call
    std::uint32_t index = 0;      // Load: the variable; Call: the call site
    float value = 0;              // Push
};

struct ScriptAssign {
    std::uint32_t target = 0;
    std::vector<ScriptInstr> code;
};

struct ScriptProgram {
    std::vector<ScriptKnob> knobs;   // knob i is variable kScriptBuiltins + i
    std::vector<std::string> names;  // every variable, in index order
    std::vector<ScriptAssign> assigns;
    std::vector<float> initial;  // one per variable
    std::uint32_t call_sites = 0;
    std::vector<std::uint32_t> delay_sites;  // the call sites of `delay`, in site order
    std::size_t cost = 0;                    // units of work a frame takes, at most kScriptMaxCost
    bool writes_out = false;
    bool writes_out_l = false;
    bool writes_out_r = false;
};

// The state of one call site: a delay line (empty for every other function), its write index and
// how much of it may hold non-zero samples, and two cells (a phase, a filter's memory, an
// envelope's level and stage...).
struct CallSlot {
    std::vector<float> buf;
    std::uint32_t w = 0;
    std::uint32_t used = 0;
    float a = 0;
    float b = 0;
    // The last coefficient a filter or envelope worked out and the argument it came from: the
    // same argument gives the same bits, so a steady cutoff or time costs no exponential.
    float memo_in = std::numeric_limits<float>::quiet_NaN();
    float memo_out = 0;
};

inline constexpr std::uint32_t kScriptNoiseSeed = 0x12345678u;

struct ScriptState {
    std::vector<float> values;
    std::vector<CallSlot> slots;
    std::uint32_t noise = kScriptNoiseSeed;
};

// The program of a source, or the first error ("line 3: unknown name 'x' (assign it first)").
Result<ScriptProgram> scriptdsp_compile(std::string_view source, ScriptMode mode);

// A new state: the initial values with `sr` = rate, zeroed slots, two seconds of delay line
// (floor(2 * rate) + 4 samples) for each `delay` call site.
ScriptState scriptdsp_state_new(const ScriptProgram& program, float rate);

// The bytes of delay line a state of `program` made at `rate` holds.
std::size_t script_delay_bytes(const ScriptProgram& program, float rate);

// Where states are made matters: with sixteen delays a voice's state holds six megabytes at
// 48 kHz, so the hosts make them before they take the engine lock. A watcher that a test sets is
// called on the making thread after each state `scriptdsp_state_new` makes; null removes it.
void scriptdsp_watch_states(void (*watcher)());

// Puts a state made by `scriptdsp_state_new` for the same program and rate back to the values a
// new one has, without allocating.
void scriptdsp_state_reset(const ScriptProgram& program, ScriptState& state, float rate);

// One sample frame: every assignment in order. `rate` is the rate the state was made for.
void scriptdsp_run(std::span<const ScriptAssign> assigns, ScriptState& state, float rate);

}  // namespace zunt::daw::dsp
