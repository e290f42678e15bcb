// The DSP-script runner: runtime states and the stack machine that runs one sample frame. All
// arithmetic is f32, as the language defines it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "script_dsp.hpp"

namespace zunt::daw::dsp {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPiF = 3.14159274f;

// min and max that return the other operand when one is NaN.
inline float min_nan(float a, float b) {
    return std::fmin(a, b);
}
// The time arguments of the envelopes go through here with a small floor, so a NaN or zero time
// becomes that floor: max_nan(NaN, 0.0001) is 0.0001.
inline float max_nan(float a, float b) {
    return std::fmax(a, b);
}
// Limits x to lo..hi; a NaN x stays NaN.
inline float clamp_keep(float x, float lo, float hi) {
    // Both comparisons are false for a NaN, which is how it falls through to x.
    return x < lo ? lo : x > hi ? hi : x;
}
inline float fract(float x) {
    return x - std::floor(x);
}
// A float as an index the way a saturating conversion reads it: NaN and negatives give 0.
inline std::size_t sat_index(float x) {
    // The test is negated so that a NaN, which fails x > 0, leaves here too.
    if (!(x > 0)) return 0;
    // The literal rounds to 2^64 as a float. Casting a value that large to a 64-bit integer is
    // undefined, so it has to be caught before the cast.
    if (x >= 18446744073709551615.0f) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(x);
}

std::size_t delay_length(float rate) {
    const float two = std::floor(2.0f * rate);
    // Up to 2^24 a float holds whole numbers exactly, so the length and the positions in the
    // buffer stay countable in f32. A NaN rate fails two > 0 and gives 0, which leaves a buffer of
    // 4 that run_delay treats as no delay.
    const float clamped = two > 0 ? std::min(two, 16777216.0f) : 0.0f;  // finite, any sane rate
    return static_cast<std::size_t>(clamped) + 4;
}

// Values worked out from the sample rate once a frame and handed to the calls. At 48000 the limits
// are 24000 for oscillators, 21600 for lp and hp, and 14400 for bp.
struct Rates {
    float sr, dt, nyquist, lp_max, bp_max;
};

// Moves the phase in s.a on by one frame and wraps it into 0..1; 1200 Hz at 48 kHz adds 0.025. The
// phase is returned after the step, so the first frame is already one step in. A negative
// frequency holds it still.
inline float osc_step(CallSlot& s, float f, const Rates& r) {
    s.a = fract(s.a + clamp_keep(f, 0.0f, r.nyquist) * r.dt);
    return s.a;
}

// f(x) through the slot's memo: worked out again only when x changes (a NaN x always is).
template <class F>
inline float memo(CallSlot& s, float x, F&& f) {
    // The key is x alone, so whatever else f reads, such as r.dt, has to stay the same while the
    // slot's memo is in use.
    if (x != s.memo_in) {
        s.memo_out = f(x);
        s.memo_in = x;
    }
    return s.memo_out;
}

// Moves s.a towards x by the share g of the distance left. At 48 kHz a cutoff of 1000 gives g = 1
// - exp(-0.131), about 0.123. Hp uses the same step and subtracts the result from its input.
inline float one_pole(CallSlot& s, float x, float fc, const Rates& r) {
    const float g = memo(s, fc, [&](float v) {
        const float c = clamp_keep(v, 1.0f, r.lp_max);
        return 1.0f - std::exp(-kTwoPi * c * r.dt);
    });
    s.a = s.a + (x - s.a) * g;
    return s.a;
}

float run_delay(CallSlot& s, float x, float secs, const Rates& r) {
    const std::size_t n = s.buf.size();
    if (n < 8) return x;
    const float nf = static_cast<float>(n);
    // At least one frame, because the read comes before this frame's write. The upper bound leaves
    // room for the neighbour used in the interpolation: at 48 kHz n is 96004, so the full two
    // seconds, 96000 frames, still fit.
    const float d = clamp_keep(clamp_keep(secs, 0.0f, 2.0f) * r.sr, 1.0f, nf - 3.0f);
    float q = std::fmod(static_cast<float>(s.w) - d, nf);
    if (q < 0) q += nf;
    const float fl = std::floor(q);
    // Adding nf to a tiny negative q can round to nf itself; the remainder turns that index into 0
    // instead of one past the end.
    const std::size_t i = sat_index(fl) % n;
    const std::size_t j = i + 1 == n ? 0 : i + 1;
    const float frac = q - fl;
    const float y = s.buf[i] + (s.buf[j] - s.buf[i]) * frac;
    // Written after the read, so a delay of one frame returns the sample stored by the previous
    // call.
    s.buf[s.w] = x;
    s.w = s.w + 1 == n ? 0 : s.w + 1;
    // Keeps the highest extent written so far, the whole buffer once w has wrapped to 0.
    // scriptdsp_state_reset clears just that much.
    s.used = std::max(s.used, s.w == 0 ? static_cast<std::uint32_t>(n) : s.w);
    return y;
}

float run_adsr(CallSlot& s, const float* a, const Rates& r) {
    const float g = a[0], atk = a[1], dec = a[2], sus = a[3], rel = a[4];
    float& level = s.a;
    float& stage = s.b;  // 0 idle, 1 attack, 2 decay, 3 sustain, 4 release
    // The gate is looked at before the stage runs, so a new note starts its attack in the same
    // frame. Coming from release, the attack climbs from the current level and does not drop to
    // zero first.
    if (g > 0.5f) {
        if (stage == 0 || stage == 4) stage = 1;
    } else if (stage == 1 || stage == 2 || stage == 3) {
        stage = 4;
    }
    if (stage == 1) {
        level = level + r.dt / max_nan(atk, 0.0001f);
        if (level >= 1) {
            level = 1;
            stage = 2;
        }
    } else if (stage == 2) {
        const float s_level = clamp_keep(sus, 0.0f, 1.0f);
        level = level - (1.0f - s_level) * r.dt / max_nan(dec, 0.0001f);
        if (sus >= level) {
            level = s_level;
            stage = 3;
        }
    } else if (stage == 3) {
        level = clamp_keep(sus, 0.0f, 1.0f);
    } else if (stage == 4) {
        // Falls in proportion to the level down to 0.02 and by a fixed step below it. A purely
        // proportional fall would only creep towards zero, and the stage would be slow to get back
        // to idle.
        level = level - max_nan(level, 0.02f) * r.dt / max_nan(rel, 0.0001f);
        if (level <= 0.0001f) {
            level = 0;
            stage = 0;
        }
    } else {
        level = 0;
    }
    return level;
}

float script_clamp(float x, float a, float b) {
    if (std::isnan(x)) return x;
    // Bounds given in the wrong order are swapped, so clamp(5, 2, 1) is 2. If one bound is NaN,
    // both lo and hi become the other one.
    const float lo = min_nan(a, b), hi = max_nan(a, b);
    return min_nan(hi, max_nan(lo, x));
}

float power(float a, float b) {
    const float p = std::pow(a, b);
    // Overflow and undefined powers give 0, not a large number: 10^40 and 0^-1 both end here.
    return std::isfinite(p) ? p : 0.0f;
}

// One function call over its arguments `a` (the first argument first).
float call_fn(ScriptFn fn, const float* a, CallSlot& s, std::uint32_t& noise, const Rates& r) {
    switch (fn) {
        case ScriptFn::Sin: return std::sin(a[0]);
        case ScriptFn::Cos: return std::cos(a[0]);
        case ScriptFn::Tan: return clamp_keep(std::tan(a[0]), -10000.0f, 10000.0f);
        case ScriptFn::Tanh: return std::tanh(a[0]);
        case ScriptFn::Atan: return std::atan(a[0]);
        case ScriptFn::Abs: return std::fabs(a[0]);
        case ScriptFn::Sign: return a[0] > 0 ? 1.0f : a[0] < 0 ? -1.0f : 0.0f;
        case ScriptFn::Floor: return std::floor(a[0]);
        case ScriptFn::Fract: return fract(a[0]);
        case ScriptFn::Sqrt: return std::isnan(a[0]) ? 0.0f : std::sqrt(std::max(a[0], 0.0f));
        case ScriptFn::Exp: return std::exp(clamp_keep(a[0], -60.0f, 60.0f));
        case ScriptFn::Log: return std::log(max_nan(a[0], 1e-20f));
        case ScriptFn::Min: return min_nan(a[0], a[1]);
        case ScriptFn::Max: return max_nan(a[0], a[1]);
        case ScriptFn::Clamp: return script_clamp(a[0], a[1], a[2]);
        case ScriptFn::Pow: return power(a[0], a[1]);
        case ScriptFn::Mix: return a[0] + (a[1] - a[0]) * a[2];
        case ScriptFn::Fold:
            // A triangle of period 4 that equals its input from -1 to 1 and reflects beyond. For
            // 1.5: fract(0.625) - 0.5 is 0.125, times 4 less 1 is -0.5, negated 0.5.
            return -script_clamp(4.0f * std::fabs(fract(a[0] / 4.0f + 0.25f) - 0.5f) - 1.0f, -1.0f,
                                 1.0f);
        // The arguments are already on the stack, so both branches have run and moved their state
        // on. A NaN condition differs from 0 and picks a[1].
        case ScriptFn::If: return a[0] != 0 ? a[1] : a[2];
        case ScriptFn::Lp: return one_pole(s, a[0], a[1], r);
        case ScriptFn::Hp: return a[0] - one_pole(s, a[0], a[1], r);
        case ScriptFn::Bp: {
            const float f = memo(s, a[1], [&](float v) {
                return 2.0f * std::sin(kPiF * clamp_keep(v, 20.0f, r.bp_max) * r.dt);
            });
            const float d = 1.0f / clamp_keep(a[2], 0.5f, 30.0f);
            for (int k = 0; k < 2; ++k) {
                // The order matters: s.b is worked out from the s.a just updated, and both carry
                // over to the next pass and the next frame.
                s.a = s.a + f * s.b;
                s.b = s.b + f * (a[0] - s.a - d * s.b);
            }
            return s.b;
        }
        case ScriptFn::Delay: return run_delay(s, a[0], a[1], r);
        case ScriptFn::Osc: return std::sin(kTwoPi * osc_step(s, a[0], r));
        case ScriptFn::Saw: return 2.0f * osc_step(s, a[0], r) - 1.0f;
        case ScriptFn::Sqr: return osc_step(s, a[0], r) < 0.5f ? 1.0f : -1.0f;
        case ScriptFn::Tri: return 4.0f * std::fabs(osc_step(s, a[0], r) - 0.5f) - 1.0f;
        case ScriptFn::Lfo: return 0.5f + 0.5f * std::sin(kTwoPi * osc_step(s, a[0], r));
        case ScriptFn::Noise: {
            // Noise calls keep their sequence in the state, not in the slot, so they draw in turn
            // from one sequence. These shifts map zero to zero, and a non-zero value never reaches
            // it, so the seed must not be 0.
            std::uint32_t x = noise;
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            noise = x;
            return static_cast<float>(x) * (1.0f / 4294967296.0f) * 2.0f - 1.0f;
        }
        case ScriptFn::Env: {
            const float mag = std::fabs(a[0]);
            // Picks the rise time a[1] while the input is above the follower and the fall time
            // a[2] otherwise. The memo is keyed on the time picked, so changing direction between
            // two different times works out the exponential again.
            const float k = mag > s.a ? a[1] : a[2];
            const float c =
                memo(s, k, [&](float v) { return std::exp(-r.dt / max_nan(v, 0.0001f)); });
            s.a = s.a + (mag - s.a) * (1.0f - c);
            return s.a;
        }
        case ScriptFn::Slew: {
            const float c =
                memo(s, a[1], [&](float v) { return std::exp(-r.dt / max_nan(v, 0.00001f)); });
            s.a = s.a + (a[0] - s.a) * (1.0f - c);
            return s.a;
        }
        case ScriptFn::Adsr: return run_adsr(s, a, r);
        case ScriptFn::Sah:
            // Takes a new value only in the frame where the trigger rises through 0.5; s.b
            // remembers the trigger of the frame before.
            if (a[1] > 0.5f && s.b <= 0.5f) s.a = a[0];
            s.b = a[1];
            return s.a;
    }
    return 0;
}

// Indexed by the number of the ScriptFn. The counts have to agree with the function table, or a
// call would find its arguments at the wrong place on the stack.
constexpr std::uint8_t kArgCounts[kScriptFunctionCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                           1, 2, 2, 3, 2, 3, 1, 3, 2, 2, 3,
                                                           2, 1, 1, 1, 1, 0, 3, 2, 5, 1, 2};

// The test's watcher of new states, when one is set.
std::atomic<void (*)()> script_state_watcher{nullptr};

}  // namespace

void scriptdsp_watch_states(void (*watcher)()) {
    script_state_watcher = watcher;
}

// Counts the delay buffers alone: at 48 kHz each delay call takes 96004 floats, 384016 bytes.
std::size_t script_delay_bytes(const ScriptProgram& program, float rate) {
    return program.delay_sites.size() * delay_length(rate) * sizeof(float);
}

ScriptState scriptdsp_state_new(const ScriptProgram& program, float rate) {
    ScriptState state;
    state.values = program.initial;
    // The compiled initial values carry a stand-by rate, so this has to follow the copy.
    state.values[kScriptSr] = rate;
    state.slots.resize(program.call_sites);
    for (std::uint32_t site : program.delay_sites)
        state.slots[site].buf.assign(delay_length(rate), 0.0f);
    if (auto* watcher = script_state_watcher.load()) watcher();
    return state;
}

// Puts a state back to its start in the buffers it already has. The state must have been made from
// the same program, since the values are copied over without a size check.
void scriptdsp_state_reset(const ScriptProgram& program, ScriptState& state, float rate) {
    std::copy(program.initial.begin(), program.initial.end(), state.values.begin());
    state.values[kScriptSr] = rate;
    for (CallSlot& s : state.slots) {
        std::fill_n(s.buf.begin(), s.used, 0.0f);
        s.w = s.used = 0;
        s.a = s.b = 0;
    }
    state.noise = kScriptNoiseSeed;
}

// Runs one frame. The stack depth is not checked here, so the code must need no more than
// kScriptStackSize values at once.
void scriptdsp_run(std::span<const ScriptAssign> assigns, ScriptState& state, float rate) {
    const Rates r{rate, 1.0f / rate, 0.5f * rate, 0.45f * rate, 0.3f * rate};
    float* const vars = state.values.data();
    CallSlot* const slots = state.slots.data();
    float stack[kScriptStackSize];
    // Assignments run in order, so a later one sees this frame's result, while a variable read
    // before its own assignment still holds the last frame's.
    for (const ScriptAssign& assign : assigns) {
        float* top = stack;  // one past the top value
        for (const ScriptInstr& in : assign.code) {
            switch (in.op) {
                case ScriptOp::Push: *top++ = in.value; break;
                case ScriptOp::Load: *top++ = vars[in.index]; break;
                case ScriptOp::Neg: top[-1] = -top[-1]; break;
                case ScriptOp::Not: top[-1] = top[-1] == 0 ? 1.0f : 0.0f; break;
                case ScriptOp::Call: {
                    // The first argument lies deepest, so args reads in call order. The result
                    // then replaces the arguments; with noise, which has none, it is simply
                    // pushed.
                    float* args = top - kArgCounts[static_cast<std::size_t>(in.fn)];
                    const float y = call_fn(in.fn, args, slots[in.index], state.noise, r);
                    top = args;
                    *top++ = y;
                    break;
                }
                default: {
                    // The operators left all take two operands: the right one is popped, and the
                    // left one is overwritten with the result.
                    const float b = *--top;
                    const float a = top[-1];
                    float y = 0;
                    switch (in.op) {
                        case ScriptOp::Add: y = a + b; break;
                        case ScriptOp::Sub: y = a - b; break;
                        case ScriptOp::Mul: y = a * b; break;
                        case ScriptOp::Div: y = std::fabs(b) < 1e-20f ? 0.0f : a / b; break;
                        case ScriptOp::Rem:
                            y = std::fabs(b) < 1e-20f ? 0.0f : std::fmod(a, b);
                            break;
                        case ScriptOp::Pow: y = power(a, b); break;
                        case ScriptOp::Lt: y = a < b ? 1.0f : 0.0f; break;
                        case ScriptOp::Gt: y = a > b ? 1.0f : 0.0f; break;
                        case ScriptOp::Le: y = a <= b ? 1.0f : 0.0f; break;
                        case ScriptOp::Ge: y = a >= b ? 1.0f : 0.0f; break;
                        case ScriptOp::Eq: y = a == b ? 1.0f : 0.0f; break;
                        case ScriptOp::Ne: y = a != b ? 1.0f : 0.0f; break;
                        case ScriptOp::And: y = a != 0 && b != 0 ? 1.0f : 0.0f; break;
                        case ScriptOp::Or: y = a != 0 || b != 0 ? 1.0f : 0.0f; break;
                        default: break;
                    }
                    top[-1] = y;
                    break;
                }
            }
        }
        float result = top > stack ? top[-1] : 0.0f;
        // Limits apply to what is stored, not to the steps between, so infinities and NaN can
        // occur inside an expression but are not written to a variable.
        result = std::isfinite(result) ? std::clamp(result, -1000000.0f, 1000000.0f) : 0.0f;
        vars[assign.target] = result;
    }
}

}  // namespace zunt::daw::dsp
