// The evaluator's runtime side: name lookup beyond the frame, the operators on any values, and
// calls of user functions and function values. The nodes themselves are in compile.cpp.
#include "runtime/eval.hpp"

#include <fmt/format.h>

#include <cmath>

#include "runtime/calls.hpp"
#include "runtime/code.hpp"
#include "runtime/operators.hpp"

namespace zunt {
namespace {

// Constants that a name falls back to when nothing else defines it.
struct Constant {
    const char* text;
    double value;
};
// Keys are matched as whole interned names, so each spelling needs its own entry. lookup_name asks
// here last, which lets a script variable called "pi" hide the constant.
constexpr Constant kConstants[] = {
    {"pi", 3.141592653589793},     {"π", 3.141592653589793},      {"пи", 3.141592653589793},
    {"پی", 3.141592653589793},     {"پائی", 3.141592653589793},   {"파이", 3.141592653589793},
    {"باي", 3.141592653589793},    {"פאי", 3.141592653589793},    {"พาย", 3.141592653589793},
    {"圆周率", 3.141592653589793}, {"円周率", 3.141592653589793}, {"tau", 6.283185307179586},
    {"τ", 6.283185307179586},      {"тау", 6.283185307179586},    {"タウ", 6.283185307179586},
    {"타우", 6.283185307179586},   {"تاو", 6.283185307179586},    {"טאו", 6.283185307179586},
    {"ٹاؤ", 6.283185307179586},    {"双周率", 6.283185307179586}, {"ทาว", 6.283185307179586},
};

// Built on the first call, when the names are interned, and never freed, so it stays usable while
// other statics are destroyed at exit.
const std::unordered_map<Sym, double>& constants() {
    static const auto* table = [] {
        auto* m = new std::unordered_map<Sym, double>();
        for (const auto& c : kConstants) m->emplace(intern(c.text), c.value);
        return m;
    }();
    return *table;
}

// Function values carry no name of their own, so calls through call_value go under this one.
Sym closure_name() {
    static const Sym s = intern("<closure>");
    return s;
}

}  // namespace

// An error travels as an ordinary value holding the message, and only the signal tells it from a
// string result. Callers must look at the signal before they use the value.
Value Frame::fail(std::string message) {
    signal = SignalKind::Runtime;
    return Value::str(std::move(message));
}

// The first match wins: the enclosing scope if there is one, then globals, user functions,
// variants without a payload, and constants. A variant that needs values is skipped here, so its
// bare name ends as "undefined" unless a constant has it.
Value lookup_name(Frame& f, Sym name) {
    if (f.base)
        if (const Value* v = f.base->find(name)) return *v;
    Interp& st = f.st;
    if (const Value* v = st.globals.find(name)) return *v;
    if (const FnDecl* fn = st.functions.get(name)) {
        // Must come before fn->code is read below, since the body may not have been compiled yet.
        function_code(*fn);  // the value shares the function's compiled body
        return Value::fn(fn->params, fn->body, fn->code, {});
    }
    if (auto it = st.variants.find(name); it != st.variants.end() && it->second.payload_count == 0)
        return Value::make_variant(it->second.enum_name, name, {});
    if (auto it = constants().find(name); it != constants().end()) return Value::number(it->second);
    return f.fail(fmt::format("undefined: '{}'", sym_name(name)));
}

// The end is left out: 2 to 5 gives 2, 3, 4. The early return also keeps a negative difference
// from being cast to a huge size for the reserve.
std::vector<Value> range_list(std::int64_t start, std::int64_t end) {
    std::vector<Value> out;
    if (start >= end) return out;
    out.reserve(static_cast<std::size_t>(end - start));
    for (std::int64_t i = start; i < end; ++i) out.push_back(Value::number(static_cast<double>(i)));
    return out;
}

// Works on operands that are both already evaluated, so And and Or cannot skip the right side
// here; they return a boolean, not one of the operands. Add joins text as soon as either side is a
// string and otherwise wants two numbers. What the switch leaves over is done on numbers by
// number_op.
EvalResult apply_operator(BinOpKind op, const Value& l, const Value& r) {
    switch (op) {
        case BinOpKind::Add: {
            if (l.is_number() && r.is_number()) return Value::number(l.as_number() + r.as_number());
            if (l.is_str() || r.is_str()) {
                std::string text;
                if (l.is_str()) {
                    // Room for both parts at once: "ab" and "cde" reserve 5 bytes. A right side
                    // that is not a string counts as 16, and the text grows if that is too little.
                    text.reserve(l.as_str().size() + (r.is_str() ? r.as_str().size() : 16));
                    text = l.as_str();
                } else {
                    value_display(l, text);
                }
                if (r.is_str())
                    text += r.as_str();
                else
                    value_display(r, text);
                return Value::str(std::move(text));
            }
            return EvalResult::runtime(
                fmt::format("cannot add {} and {}", debug_string(l), debug_string(r)));
        }
        case BinOpKind::Eq: return Value::boolean(values_equal(l, r));
        case BinOpKind::Ne: return Value::boolean(!values_equal(l, r));
        case BinOpKind::And: return Value::boolean(is_truthy(l) && is_truthy(r));
        case BinOpKind::Or: return Value::boolean(is_truthy(l) || is_truthy(r));
        default: break;
    }
    double a, b;
    if (l.is_number() && r.is_number()) {
        a = l.as_number();
        b = r.as_number();
    } else {
        // The left side is converted first, so when neither operand is a number the error speaks
        // of the left one.
        auto x = value_to_number(l);
        if (!x) return EvalResult::runtime(std::move(x.error()));
        auto y = value_to_number(r);
        if (!y) return EvalResult::runtime(std::move(y.error()));
        a = *x;
        b = *y;
    }
    return number_op(op, a, b);
}

// Stores the code in the declaration itself, although it is passed as const, so that later calls
// and function values can share it.
void compile_user_function(const FnDecl& fn) {
    fn.code = compile_function({}, fn.params, *fn.body);
}

// A named function captures nothing, hence the null environment of size 0. The outcome comes back
// in two parts, the value returned and the signal written through the reference.
Value call_user_function(Interp& st, const FnDecl& fn, Sym call_name, Value* argv, std::size_t argc,
                         SignalKind& signal) {
    return enter_with_values(st, function_code(fn), nullptr, 0, argv, argc, call_name, signal);
}

namespace {
EvalResult as_result(Value v, SignalKind signal) {
    EvalResult r(std::move(v));
    r.signal = signal;
    return r;
}
}  // namespace

EvalResult call_user_function(Interp& st, const FnDecl& fn, Sym call_name, Value* argv,
                              std::size_t argc) {
    // Has no value yet; the call below has to set it on every path before as_result reads it.
    SignalKind signal;
    Value v = call_user_function(st, fn, call_name, argv, argc, signal);
    return as_result(std::move(v), signal);
}

// The vector is owned by this call, so the pointer handed on stays valid until the function
// returns.
EvalResult call_user_function(Interp& st, const FnDecl& fn, Sym call_name,
                              std::vector<Value> args) {
    return call_user_function(st, fn, call_name, args.data(), args.size());
}

const std::vector<Sym>& code_capture_names(const FnCode& code) noexcept {
    return code.captures;
}

// Sets the signal on each way out: Runtime with a message for something that is not a function,
// None for a function without code, and otherwise whatever the body ends with.
Value call_value(Interp& st, const Value& callee, Value* argv, std::size_t argc,
                 SignalKind& signal) {
    if (!callee.is(ValueKind::Fn)) {
        signal = SignalKind::Runtime;
        return Value::str(fmt::format("cannot call {}", debug_string(callee)));
    }
    // The caller holds `callee` for the whole call, and with it the code.
    const FnObj& fn = callee.as_fn();
    if (!fn.code) {
        signal = SignalKind::None;
        return Value();
    }
    // The captured values go in beside the arguments, which is how a closure sees the variables it
    // was made with.
    return enter_with_values(st, *fn.code, fn.env.data(), fn.env.size(), argv, argc,
                             closure_name(), signal);
}

EvalResult call_value(Interp& st, const Value& callee, Value* argv, std::size_t argc) {
    SignalKind signal;
    Value v = call_value(st, callee, argv, argc, signal);
    return as_result(std::move(v), signal);
}

EvalResult call_value(Interp& st, const Value& callee, std::vector<Value> args) {
    return call_value(st, callee, args.data(), args.size());
}

// Runs a function value's body without arguments. Captured value i goes into slot i, so the
// compiled code must number its captures first and have at least that many slots.
EvalResult run_captured_body(Interp& st, const FnObj& fn) {
    if (!fn.code) return Value();
    const FnCode& code = *fn.code;
    SlotFrame frame(code.slot_count());
    for (std::size_t i = 0; i < fn.env.size(); ++i) frame.data()[i] = fn.env[i];
    Frame f{st, frame.data(), nullptr};
    EvalResult r(code.body->eval(f));
    // A return statement just ends the body, and its value is already the result, so that signal
    // stops here. Errors and other signals go on to the caller.
    if (f.signal != SignalKind::Return) r.signal = f.signal;
    return r;
}

EvalResult eval_expr(Interp& st, const Expr& e, const Scope& scope) {
    // The key is the node's address, not its text, so an expression is compiled on its first run
    // and reused later, while two equal expressions are compiled separately.
    std::shared_ptr<const FnCode>& slot = st.expression_code[&e];
    if (!slot) slot = compile_expression(e);
    const std::shared_ptr<const FnCode> held = slot;  // a reload may replace it while it runs
    const FnCode& code = *held;
    SlotFrame frame(code.slot_count());
    // With the scope as base, lookup_name finds the caller's variables before the globals.
    Frame f{st, frame.data(), &scope};
    EvalResult r(code.body->eval(f));
    // Unlike run_captured_body, this passes on every signal, Return included, and leaves it to the
    // caller.
    r.signal = f.signal;
    return r;
}

}  // namespace zunt
