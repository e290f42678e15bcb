/*
 * Checks the DSP-script compiler and runner from the outside, by compiling short sources and
 * comparing error texts, program layout and the values frames produce. The compile tests run
 * tables of sources against exact messages, including sources right at the limits and just past
 * them. The run tests step a program frame by frame and read variables and call slots out of its
 * state, so they depend on the numbering of both: variables a script adds start at
 * kScriptBuiltins, and call sites count with arguments before their call. State carries over from
 * one frame to the next, so the order of the run calls within a test matters.
 */
#include "script_dsp.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zunt::daw::dsp {
namespace {

constexpr std::string_view kWorkedExample =
    "param cutoff 1200 100 8000\n"
    "param drive 0.3\n"
    "state lfoamt = 0.5\n"
    "amp = adsr(gate, 0.01, 0.2, 0.6, 0.4) * vel\n"
    "raw = saw(freq) + 0.3 * sqr(freq * 0.5)\n"
    "x = lp(tanh(raw * (1 + 4 * drive)), cutoff * (1 + lfoamt * lfo(3)))\n"
    "out = x * amp\n";

// An empty result means the source compiled. The default mode is Instrument, so a source that
// never writes an output gives an error here even when each line is right.
std::string compile_error(std::string_view source, ScriptMode mode = ScriptMode::Instrument) {
    auto p = scriptdsp_compile(source, mode);
    return p ? std::string() : p.error();
}

std::string repeated(std::string_view piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

TEST(ScriptCompile, ReportsEachErrorWithItsLine) {
    struct Case {
        std::string source;
        std::string error;  // empty: compiles
    };
    const std::vector<Case> cases = {
        {"", "an instrument must write out (or out_l / out_r)"},
        {"out = 1 2", "line 1: unexpected text after the expression"},
        {"out = (1", "line 1: missing )"},
        {"out = 1 +", "line 1: unexpected None"},
        {"out = )", "line 1: unexpected Some(Sym(\")\"))"},
        {"out = sin(1, 2)", "line 1: sin() takes 1 argument(s), not 2"},
        {"out = noise()", ""},
        {"out = foo(1)", "line 1: unknown function 'foo'"},
        {"out = sin(1 2)", "line 1: expected , or ) in sin(...)"},
        {"out = 3 $ 4", "line 1: unexpected character '$'"},
        {"out = 3 \u00a7 4", "line 1: unexpected character '\u00a7'"},
        {"out = 3 \xff 4", "line 1: unexpected character '\ufffd'"},
        {"out = 1.2.3", "line 1: bad number '1.2.3'"},
        {"out = 1e+", "line 1: bad number '1e+'"},
        {"param q 5 10 1\nout = q", "line 1: param q: the range must go up"},
        {"param q 5 1 1\nout = q", "line 1: param q: the range must go up"},
        {"param freq 1\nout = 1", "line 1: 'freq' is already a name"},
        {"param\nout = 1", "line 1: param needs a name"},
        {"param 3 1\nout = 1", "line 1: param needs a name"},
        {"param q\nout = 1", "line 1: param q needs a default value"},
        {"param q one\nout = 1", "line 1: param q wants numbers: param name default [lo hi]"},
        {"param q 1 -\nout = 1", "line 1: param q wants numbers: param name default [lo hi]"},
        {"param q 1\nparam q 2\nout = 1", "line 2: 'q' is already a name"},
        {"state x = 1 junk\nout = x", "line 1: state x = <number>"},
        {"state x 1\nout = x", "line 1: state x = <number>"},
        {"state = 1\nout = 1", "line 1: state needs a name"},
        {"state out = 1\nout = 1", "line 1: 'out' is already a name"},
        {"x = x + 1", "line 1: unknown name 'x' (assign it first)"},
        {"3 = 4", "line 1: expected  name = expression,  param ...  or  state ..."},
        {"out 4", "line 1: expected  name = expression,  param ...  or  state ..."},
        {"out", "line 1: expected  name = expression,  param ...  or  state ..."},
        {"freq = 220", "line 1: 'freq' is an input: it cannot be assigned"},
        {"param cutoff 1\ncutoff = 1\nout = 1",
         "line 2: 'cutoff' is a knob: it cannot be assigned"},
        {"y = 1", "an instrument must write out (or out_l / out_r)"},
        // Comments and blank lines count in line numbers.
        {"# a comment\n\nout = nope", "line 3: unknown name 'nope' (assign it first)"},
        // The first pass checks every line's tokens and knobs before any statement.
        {"out = nope\nparam q", "line 2: param q needs a default value"},
        {"out = nope\nx = 1 @", "line 2: unexpected character '@'"},
        // A knob declared later is already known to the statements.
        {"out = q\nparam q 0.5", ""},
        {"out = pi + tau", ""},
        {"pi = 3\nout = pi", ""},
        {"sin = 1\nout = sin(sin)", ""},
        {"çava = 1\nout_l = çava", ""},
        {"out\u3000=\u30001", ""},  // ideographic space is white space
        // The bounds on a source.
        {std::string(65537, '#'), "source too long"},
        {std::string(65536, '#'), "an instrument must write out (or out_l / out_r)"},
        {"\n\nout = " + repeated("noise() + ", 4096) + "noise()", "line 3: too many calls"},
        {"out = " + repeated("noise() + ", 1000) + "noise()", ""},
        {"a = 0\n" + repeated("a = delay(a, 1)\n", 16) + "out = delay(a, 1)",
         "line 18: too many delay calls"},
        {"out = " + repeated("1 + (", 48) + "1" + repeated(")", 48), "line 1: expression too deep"},
        {"out = " + repeated("1 + (", 47) + "1" + repeated(")", 47), ""},
        {"out = " + repeated("(", 100000) + "1" + repeated(")", 100000), "source too long"},
        {"out = " + repeated("(", 60) + "1" + repeated(")", 60), ""},
        {"out = " + repeated("(", 20000) + "1" + repeated(")", 20000),
         "line 1: expression too deep"},
        {"out = " + repeated("-", 20000) + "1", "line 1: expression too deep"},
        {"out = " + repeated("2^", 20000) + "1", "line 1: expression too deep"},
    };
    for (const Case& c : cases) {
        // Some sources run to tens of thousands of characters, so a failure shows just the start.
        SCOPED_TRACE(c.source.substr(0, 80));
        EXPECT_EQ(compile_error(c.source), c.error);
    }
}

// Costs 2 * terms - 1 units: one for each load and one for each addition between them. At least
// one term comes out, whatever the argument.
std::string sum_of_t(int terms) {
    return "t" + repeated(" + t", terms - 1);
}

// Programs whose frames would cost seconds are refused on the line that passes the limit, each
// function counted at its weight: a load, a product or a sum is one unit, an assignment two.
TEST(ScriptCompile, RefusesAProgramOverTheCostLimit) {
    struct Case {
        std::string source;
        std::string error;  // empty: compiles
    };
    std::string products;  // 464 lines of 34 products (137 units each): line 30 passes 4,096
    // A line is 34 products of 3 units, 33 additions and 2 for the assignment: 102 + 33 + 2 = 137.
    // After 29 lines the total is 3973, after 30 it is 4110.
    for (int i = 0; i < 464; ++i) products += fmt::format("x{}=t*t{}\n", i, repeated("+t*t", 33));
    products += "out = x0 * 0.0000001";
    // The units are the running total including the whole of the line named, not the amount at
    // which the limit was crossed.
    const auto too_costly = [](int line, int units) {
        return fmt::format(
            "line {}: too costly: {} units of work a frame by this line, more than the limit of "
            "4096",
            line, units);
    };
    const std::vector<Case> cases = {
        {products, too_costly(30, 4110)},
        {"x = " + repeated("t+", 31999) + "t\nout = x", too_costly(1, 64001)},
        {"out = " + repeated("tan(t) + ", 3072) + "tan(t)", too_costly(1, 43023)},
        // Exactly at the limit, and one unit past it.
        {"out = -" + sum_of_t(2047), ""},
        {"out = --" + sum_of_t(2047), too_costly(1, 4097)},
        {"a = " + sum_of_t(1024) + "\nb = " + sum_of_t(1023) + "\nout = -a",
         too_costly(3, 2049 + 2047 + 4)},
        // Every function at its weight: sixty lines of fmodf's operator fit, the next passes.
        {"out = 0\n" + repeated("x = t % 3\n", 60), ""},
        {"out = 0\n" + repeated("x = t % 3\n", 61), too_costly(62, 3 + 61 * 68)},
        {"out = " + repeated("slew(t, t) + ", 100) + "t", ""},
        {"out = " + repeated("slew(t, t) + ", 300) + "t", too_costly(1, 2 + 300 * 15 + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.substr(0, 80));
        EXPECT_EQ(compile_error(c.source), c.error);
    }
    // The instruments people write stay far below: the worked example is 83 units.
    auto worked = scriptdsp_compile(kWorkedExample, ScriptMode::Instrument);
    ASSERT_TRUE(worked);
    // The four assignments cost 13 + 21 + 44 + 5. The param and state lines add nothing. A change
    // to the weight of adsr, saw, sqr, tanh, lfo or lp in the function table changes this number.
    EXPECT_EQ(worked->cost, 83u);
}

// A missing output is an error for an instrument but not for an effect, even with an empty source.
TEST(ScriptCompile, ModesDifferOnlyInTheOutputCheck) {
    EXPECT_EQ(compile_error("", ScriptMode::Effect), "");
    EXPECT_EQ(compile_error("y = l * 2", ScriptMode::Effect), "");
    const std::string example(kWorkedExample);
    EXPECT_EQ(compile_error(example, ScriptMode::Effect), "");
    // Cutting at the last "out =" leaves a program that is valid except that it writes no output.
    const std::string without_out = example.substr(0, example.rfind("out ="));
    EXPECT_EQ(compile_error(without_out), "an instrument must write out (or out_l / out_r)");
    EXPECT_EQ(compile_error(example + "freq = 220"),
              "line 8: 'freq' is an input: it cannot be assigned");
    EXPECT_EQ(compile_error(example + "cutoff = 1"),
              "line 8: 'cutoff' is a knob: it cannot be assigned");
}

// Fixes the numbering that the runner and other tests rely on: built-in names first, then knobs,
// states and assigned variables.
TEST(ScriptCompile, LaysOutTheWorkedExample) {
    auto p = scriptdsp_compile(kWorkedExample, ScriptMode::Instrument);
    ASSERT_TRUE(p) << p.error();
    ASSERT_EQ(p->knobs.size(), 2u);
    EXPECT_EQ(p->knobs[0].name, "cutoff");
    // The default as a share of the knob's range: (1200 - 100) / (8000 - 100) is about 0.1392.
    EXPECT_NEAR(script_knob_default(p->knobs[0]), 0.1392f, 1e-4f);
    EXPECT_EQ(p->knobs[1].name, "drive");
    EXPECT_EQ(p->knobs[1].hi, 1.0f);
    const std::vector<std::string> names = {"l",     "r",      "freq", "note",  "vel",   "gate",
                                            "t",     "sr",     "out",  "out_l", "out_r", "cutoff",
                                            "drive", "lfoamt", "amp",  "raw",   "x"};
    EXPECT_EQ(p->names, names);
    EXPECT_EQ(p->initial[13], 0.5f);
    // The rate a program carries before a state exists; scriptdsp_state_new replaces it with the
    // real one.
    EXPECT_EQ(p->initial[7], 44100.0f);
    // Two oscillators, an lfo, an envelope, a tanh and a filter. A function without memory, such
    // as tanh, takes a site as well.
    EXPECT_EQ(p->call_sites, 6u);
    // Arguments before their call: tanh is site 3, lfo 4, lp 5.
    std::vector<std::pair<ScriptFn, std::uint32_t>> calls;
    for (const ScriptAssign& a : p->assigns)
        for (const ScriptInstr& in : a.code)
            if (in.op == ScriptOp::Call) calls.emplace_back(in.fn, in.index);
    const std::vector<std::pair<ScriptFn, std::uint32_t>> expected = {
        {ScriptFn::Adsr, 0}, {ScriptFn::Saw, 1}, {ScriptFn::Sqr, 2},
        {ScriptFn::Tanh, 3}, {ScriptFn::Lfo, 4}, {ScriptFn::Lp, 5}};
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(p->writes_out);
    EXPECT_FALSE(p->writes_out_l);
}

// A default outside the range is moved to its nearest end, a knob without a range gets 0 to 1, and
// a fourth number is ignored. The normalised value is the place within the range: -2 in -5..5 is 3
// / 10.
TEST(ScriptCompile, KnobRangesAndStateValues) {
    struct Case {
        std::string source;
        float def, lo, hi, normalised;
    };
    const std::vector<Case> cases = {
        {"param q 12 0 10", 10, 0, 10, 1},
        {"param q 0.5 0.2", 0.5f, 0, 1, 0.5f},
        {"param q -2 -5 5", -2, -5, 5, 0.3f},
        {"param q 5 0 10 99", 5, 0, 10, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto p = scriptdsp_compile(c.source, ScriptMode::Effect);
        ASSERT_TRUE(p) << p.error();
        ASSERT_EQ(p->knobs.size(), 1u);
        EXPECT_EQ(p->knobs[0].def, c.def);
        EXPECT_EQ(p->knobs[0].lo, c.lo);
        EXPECT_EQ(p->knobs[0].hi, c.hi);
        EXPECT_FLOAT_EQ(script_knob_default(p->knobs[0]), c.normalised);
        // The variable starts at the knob's value in its own units, not at the normalised one.
        EXPECT_EQ(p->initial[kScriptBuiltins], c.def);
    }
    // After a minus sign set apart by a space, the trailing text is accepted, unlike in "state x =
    // 1 junk", which is refused.
    auto p = scriptdsp_compile("state x = - 1 junk", ScriptMode::Effect);
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->initial.back(), -1.0f);
}

// The value `out` holds after one frame of "out = <expr>" at 48 kHz.
float value_of(std::string_view expr) {
    auto p = scriptdsp_compile("out = " + std::string(expr), ScriptMode::Instrument);
    EXPECT_TRUE(p) << p.error();
    // A NaN equals nothing, so the comparison in the caller fails as well and the program is not
    // touched.
    if (!p) return NAN;
    ScriptState s = scriptdsp_state_new(*p, 48000.0f);
    scriptdsp_run(p->assigns, s, 48000.0f);
    return s.values[kScriptOut];
}

TEST(ScriptRun, ValuesOfExpressions) {
    // 1e39 is too large for f32 and becomes infinity, so 1e39 - 1e39 is how these cases make a
    // NaN. 0/0 is no such way: division by zero gives 0, so if(0/0, 1, 2) takes the second branch.
    // -2^2 is -4 because the power binds tighter than the minus, 2^3^2 is 2^9 because powers group
    // from the right, and 1 < 2 < 3 compares the 1 from the first test with 3. Results beyond a
    // million are limited when stored.
    const std::vector<std::pair<std::string, float>> cases = {
        {"-2^2", -4},
        {"2^-1", 0.5f},
        {"2^3^2", 512},
        {"1 < 2 < 3", 1},
        {"5 % -3", 2},
        {"-5 % 3", -2},
        {"1 / 0", 0},
        {"0 ^ -1", 0},
        {"1 / 0.000000000000000000001", 0},
        {"10^40", 0},
        {"1000 * 1000 * 1000", 1000000},
        {"-2000000", -1000000},
        {"3 - 1 - 1", 1},
        {"2 + 3 * 4", 14},
        {"(2 + 3) * 4", 20},
        {"!0 + !5", 1},
        {"1 && 0 || 1", 1},
        {"2 == 2", 1},
        {"2 != 2", 0},
        {"--3", 3},
        {"1e3", 1000},
        {".5 + 1.", 1.5f},
        {"1E-1", 0.1f},
        {"pi", 3.14159274f},
        {"sign(-3) + sign(0)", -1},
        {"floor(-1.5)", -2},
        {"fract(-1.25)", 0.75f},
        {"sqrt(-4)", 0},
        {"exp(100)", 1000000},
        {"log(0)", std::log(1e-20f)},
        {"min(3, 4) + max(3, 4)", 7},
        {"clamp(5, 2, 1)", 2},
        {"clamp(-5, 1, 2)", 1},
        {"mix(1, 3, 2)", 5},
        {"pow(2, 0.5)", std::pow(2.0f, 0.5f)},
        {"tan(1.5707)", 10000},
        {"fold(0.5)", 0.5f},
        {"fold(1.5)", 0.5f},
        {"fold(3)", -1},
        {"fold(-1.25)", -0.75f},
        {"if(0, 1, 2)", 2},
        {"if(3, 1, 2)", 1},
        {"if(0/0, 1, 2)", 2},
        {"if(1e39 - 1e39, 1, 2)", 1},
        {"!(1e39 - 1e39)", 0},
        {"sign(1e39 - 1e39)", 0},
        {"min(1e39 - 1e39, 3)", 3},
        {"sqrt(1e39 - 1e39)", 0},
        {"sah(7, 1)", 7},
        {"atan(1) * 4", std::atan(1.0f) * 4},
        {"abs(-2) + cos(0)", 3},
    };
    for (const auto& [expr, expected] : cases) {
        SCOPED_TRACE(expr);
        EXPECT_FLOAT_EQ(value_of(expr), expected);
    }
}

// Keeps a program together with one state of it, so that a test can step frames and look inside
// the slots between them.
struct Running {
    ScriptProgram program;
    ScriptState state;
    float rate;

    // The source is compiled as an effect, so it need not write out. When it does not compile, the
    // failure is recorded and the empty program takes its place, which gives the state something
    // valid to be built from.
    Running(std::string_view source, float rate_) : rate(rate_) {
        auto p = scriptdsp_compile(source, ScriptMode::Effect);
        EXPECT_TRUE(p) << p.error();
        if (p)
            program = std::move(*p);
        else
            program = *scriptdsp_compile("", ScriptMode::Effect);
        state = scriptdsp_state_new(program, rate);
    }
    // Runs exactly one frame and then reads one variable, so each call moves time on, even when a
    // test wants just the value.
    float run(std::uint32_t var = kScriptOut) {
        scriptdsp_run(program.assigns, state, rate);
        return state.values[var];
    }
};

// A variable keeps its value between frames, which makes x count them. Starting again from 999999,
// the next frame gives 1000000 and the one after would give 1000001, which the limit on stored
// results brings back.
TEST(ScriptRun, SaturatingCounter) {
    Running c("state x = 0\nx = x + 1", 48000);
    const auto x = kScriptBuiltins;
    for (int n = 1; n <= 1000; ++n) ASSERT_EQ(c.run(x), static_cast<float>(n));
    c.state.values[x] = 999999;
    EXPECT_EQ(c.run(x), 1000000.0f);
    EXPECT_EQ(c.run(x), 1000000.0f);
}

TEST(ScriptRun, DelaysAreOneFrameToTwoSeconds) {
    // A delay of 0 still takes one frame, and 5 seconds are cut to two, 96000 frames at 48 kHz.
    for (const auto& [secs, frames] : {std::pair{"0", 1}, {"5", 96000}, {"0.5", 24000}}) {
        SCOPED_TRACE(secs);
        // The input is 1 in the first frame and 0 afterwards, so the index of the frame in which
        // the 1 comes out is the delay itself.
        Running d(fmt::format("state n = 0\nn = n + 1\nout = delay(if(n == 1, 1, 0), {})", secs),
                  48000);
        // The if inside the arguments has site 0, so the delay is site 1. Its buffer is two
        // seconds and four samples long.
        EXPECT_EQ(d.state.slots[1].buf.size(), 96004u);
        int heard = -1;
        // The bound lies just above the longest delay, so a pulse that is lost leaves heard at -1
        // and does not loop for ever.
        for (int i = 0; i < 96010 && heard < 0; ++i)
            if (d.run() == 1.0f) heard = i;
        EXPECT_EQ(heard, frames);
    }
}

TEST(ScriptRun, StateSetsTheRateAndNothingElse) {
    Running r("out = sr", 48000);
    EXPECT_EQ(r.state.values[kScriptSr], 48000.0f);
    EXPECT_EQ(r.run(), 48000.0f);
    // Without assignments a frame changes nothing.
    Running none("", 48000);
    // Set by hand because a new state might well hold 0 here; a value that survives the frame
    // shows that nothing was written.
    none.state.values[kScriptOut] = 0.25f;
    EXPECT_EQ(none.run(), 0.25f);
}

TEST(ScriptRun, VoicesAreIndependentAndNoiseRepeats) {
    Running a("out = osc(1000) + lp(noise(), 500) + delay(noise(), 0.001)", 48000);
    // Made from the same program but with slots, delay buffer and noise sequence of its own.
    ScriptState b = scriptdsp_state_new(a.program, 48000);
    std::vector<float> first;
    for (int i = 0; i < 200; ++i) first.push_back(a.run());
    // A second state starts the same way whatever the first one did.
    std::vector<float> second;
    // Runs after all 200 frames of the first state, so anything shared between the two would show
    // as a difference.
    for (int i = 0; i < 200; ++i) {
        scriptdsp_run(a.program.assigns, b, 48000);
        second.push_back(b.values[kScriptOut]);
    }
    EXPECT_EQ(first, second);
    // Two noise calls share one sequence: the second call continues the first.
    Running n("a = noise()\nb = noise()", 48000);
    Running one("a = noise()", 48000);
    n.run();
    one.run();
    // Has to be saved now, since the next frame overwrites the variable.
    const float a1 = one.state.values[kScriptBuiltins];
    one.run();
    EXPECT_EQ(n.state.values[kScriptBuiltins], a1);
    // The second call of one frame matches the second frame of the program with a single call.
    EXPECT_EQ(n.state.values[kScriptBuiltins + 1], one.state.values[kScriptBuiltins]);
    // Works out the first noise value by hand from the starting value, so a change of seed, shifts
    // or scaling is noticed.
    std::uint32_t x = 0x12345678u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    EXPECT_EQ(a1, static_cast<float>(x) * (1.0f / 4294967296.0f) * 2.0f - 1.0f);
}

// The chosen branch and the other one are compared with the same oscillators running outside an
// if. After ten frames the phases are near 0.25 for 1200 Hz and 0.5 for 2400 Hz.
TEST(ScriptRun, IfAdvancesBothOscillators) {
    Running both("a = if(1, saw(1200), saw(2400))\nb = saw(1200)\nc = saw(2400)", 48000);
    for (int i = 0; i < 10; ++i) both.run();
    // Sites: the two branches 0 and 1, `if` 2, then 3 and 4.
    EXPECT_EQ(both.state.slots[0].a, both.state.slots[3].a);
    EXPECT_EQ(both.state.slots[1].a, both.state.slots[4].a);
    // Without this, two oscillators that both stood still would pass as equal.
    EXPECT_GT(both.state.slots[1].a, 0.0f);
}

TEST(ScriptRun, ResetGivesANewStatesValues) {
    // The added lines give the reset a delay buffer, a noise sequence and a state with a starting
    // value other than 0 to restore.
    Running r(
        std::string(kWorkedExample) + "\ny = delay(out, 0.01) + noise()\nstate k = 3\nk = k + 1",
        48000);
    // Opens the gate, so that the envelope leaves idle and there is a level and a stage to clear.
    r.state.values[kScriptGate] = 1;
    // Enough frames to write 5000 samples of the delay buffer, which is far from wrapping.
    for (int i = 0; i < 5000; ++i) r.run();
    scriptdsp_state_reset(r.program, r.state, 48000);
    const ScriptState fresh = scriptdsp_state_new(r.program, 48000);
    EXPECT_EQ(r.state.values, fresh.values);
    EXPECT_EQ(r.state.noise, fresh.noise);
    ASSERT_EQ(r.state.slots.size(), fresh.slots.size());
    for (std::size_t i = 0; i < fresh.slots.size(); ++i) {
        // Compares whole buffers, so it also shows whether clearing only the written part was
        // enough.
        EXPECT_EQ(r.state.slots[i].buf, fresh.slots[i].buf);
        EXPECT_EQ(r.state.slots[i].w, 0u);
        EXPECT_EQ(r.state.slots[i].a, 0.0f);
        EXPECT_EQ(r.state.slots[i].b, 0.0f);
    }
}

// One frame is 0.001 s, so the attack adds 0.1 a frame and the decay takes off (1 - 0.5) * 0.1 =
// 0.05.
TEST(ScriptRun, AdsrWalksItsStages) {
    // Attack of 10 frames, decay to 0.5 in 10 frames, release of 10 frames at 1 kHz.
    Running env("state g = 1\nout = adsr(g, 0.01, 0.01, 0.5, 0.01)", 1000);
    std::vector<float> levels;
    for (int i = 0; i < 30; ++i) levels.push_back(env.run());
    EXPECT_FLOAT_EQ(levels[0], 0.1f);
    // The tenth frame reaches the top; the decay begins in the frame after it.
    EXPECT_FLOAT_EQ(levels[9], 1.0f);
    // The decay needs about ten frames more, so by the thirtieth the level has settled at the
    // sustain value.
    EXPECT_FLOAT_EQ(levels[29], 0.5f);
    // The script's first own variable is g, so this closes the gate.
    env.state.values[kScriptBuiltins] = 0;
    int frames = 0;
    while (env.run() > 0 && frames < 1000) ++frames;
    // The release takes a tenth of the level each frame and, below 0.02, a fixed 0.002, so from
    // 0.5 it needs about 40 frames rather than 10. The bounds are loose on purpose of rounding,
    // but still show that it ends.
    EXPECT_GT(frames, 10);
    EXPECT_LT(frames, 200);
    EXPECT_EQ(env.state.slots[0].b, 0.0f);  // back to idle
}

}  // namespace
}  // namespace zunt::daw::dsp
