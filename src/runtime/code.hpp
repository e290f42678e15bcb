#pragma once
// Compiled code. Before a function body, a closure body or a top-level expression runs for the
// first time, its syntax tree is turned into a tree of nodes, each a small object that evaluates
// one construct with its operands already resolved:
//   - every name the body binds (parameters, `bind`, `for` variables, pattern names) and every
//     name a closure takes from where it was made gets a numbered slot in the frame of the call,
//     so a variable is read and written by index instead of being looked up by name;
//   - a slot that holds nothing yet reads through to the names outside (the scope the code was
//     started in, globals, functions, variants, constants), as a missing scope entry does;
//   - blocks that work on a copy of the scope (`do`, each `for` iteration, a match arm) save the
//     slots they may write and put them back when they end, which is that copy's meaning;
//   - common shapes get nodes of their own: arithmetic on a variable and a constant, calls by
//     name with the target remembered, the in-place list and text statements.
//
// Nodes return their value; a signal (runtime error, return, break) is raised in the frame, and the
// returned value is then its payload (the message, the returned value). Every node that evaluates
// an operand checks the frame's signal before going on.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "parser/ast.hpp"
#include "runtime/interp.hpp"
#include "runtime/stack_guard.hpp"
#include "runtime/value.hpp"

namespace zunt {

// The state of one running body.
struct Frame {
    Interp& st;
    Value* slots;
    const Scope* base;  // the scope an expression was started in, read after the slots; or null
    SignalKind signal = SignalKind::None;

    bool failed() const noexcept { return signal != SignalKind::None; }
    // Raises a runtime error; returns its message as the payload.
    Value fail(std::string message);
};

class Node {
  public:
    virtual ~Node() = default;
    virtual Value eval(Frame& f) const = 0;
    // The node's value read in place, without a copy, when the node can give it without running
    // anything that may fail or write the frame (a variable's slot, a constant, an element or a
    // field of one); null otherwise, and then only `eval` gives the value. The pointer is good
    // until the frame's slots are next written, so callers use it before evaluating anything
    // else.
    virtual const Value* peek(Frame&) const { return nullptr; }
};
using NodePtr = std::unique_ptr<Node>;

// The element of a list at a number position inside it, or null.
[[gnu::always_inline]] inline const Value* element_at(const Value& list, double x) {
    if (!list.is_list()) return nullptr;
    const auto& items = list.as_list();
    if (x >= 0 && x < static_cast<double>(items.size()))
        return &items[static_cast<std::size_t>(x)];
    return nullptr;
}
[[gnu::always_inline]] inline const Value* element_at(const Value& list, const Value& index) {
    return index.is_number() ? element_at(list, index.as_number()) : nullptr;
}

// A compiled body and the layout of its frame: the captured names first (slots 0..), then the
// parameters and the other bound names.
struct FnCode {
    std::vector<Sym> captures;  // names of the first slots, filled when a closure is made
    std::vector<std::uint32_t> param_slots;  // slot of each parameter, in order
    bool params_lead = false;  // parameter i has slot i (nothing captured, no name repeated)
    // Parameter i has slot captures.size() + i (no name repeated or captured as well): the
    // parameters' slots are apart from the captured ones and from each other.
    bool params_follow = false;
    std::uint32_t slots = 0;   // size of the frame
    NodePtr body;
    std::uint32_t slot_count() const noexcept { return slots; }
};

// Compiles a function body: `captures` name the values a closure brings along (none for a named
// function), `params` the parameters.
std::shared_ptr<const FnCode> compile_function(const std::vector<Sym>& captures,
                                               const std::vector<Sym>& params, const Block& body);
// Compiles one expression to run on its own (a top-level binding, the entry).
std::shared_ptr<const FnCode> compile_expression(const Expr& e);

// Slots of one frame: on the native stack for small frames, all "unbound" at first.
class SlotFrame {
  public:
    [[gnu::always_inline]] explicit SlotFrame(std::uint32_t n) : n_(n) {
        if (n > kInline) heap_ = std::make_unique<Value[]>(n);
        Value* s = data();
        for (std::uint32_t i = 0; i < n; ++i) new (&s[i]) Value(Value::unbound());
    }
    SlotFrame(const SlotFrame&) = delete;
    SlotFrame& operator=(const SlotFrame&) = delete;
    [[gnu::always_inline]] ~SlotFrame() {
        if (heap_) return;  // the array's own destructor releases them
        Value* s = data();
        for (std::uint32_t i = 0; i < n_; ++i) s[i].~Value();
    }
    Value* data() noexcept { return heap_ ? heap_.get() : reinterpret_cast<Value*>(buf_); }

  private:
    static constexpr std::uint32_t kInline = 8;
    alignas(Value) unsigned char buf_[kInline * sizeof(Value)];
    std::uint32_t n_;
    std::unique_ptr<Value[]> heap_;
};

// Frames of up to kFixedSlots slots have their size fixed at compile time: a call enters its
// callee through the entry made for the callee's frame size, so filling the frame and releasing
// it is straight-line code.
constexpr std::uint32_t kFixedSlots = 8;

template <std::uint32_t N>
class FixedSlots {
  public:
    [[gnu::always_inline]] explicit FixedSlots(std::uint32_t) {
        Value* s = data();
        for (std::uint32_t i = 0; i < N; ++i) new (&s[i]) Value(Value::unbound());
    }
    FixedSlots(const FixedSlots&) = delete;
    FixedSlots& operator=(const FixedSlots&) = delete;
    [[gnu::always_inline]] ~FixedSlots() {
        Value* s = data();
        for (std::uint32_t i = 0; i < N; ++i) s[i].~Value();
    }
    Value* data() noexcept { return reinterpret_cast<Value*>(buf_); }

  private:
    alignas(Value) unsigned char buf_[(N == 0 ? 1 : N) * sizeof(Value)];
};

// The frame of size class N: exactly N slots up to kFixedSlots, any number (kAnySlots) past it.
constexpr std::uint32_t kAnySlots = kFixedSlots + 1;
template <std::uint32_t N>
using CallSlots = std::conditional_t<(N < kAnySlots), FixedSlots<N>, SlotFrame>;
constexpr std::uint32_t size_class(std::uint32_t slots) noexcept {
    return slots < kAnySlots ? slots : kAnySlots;
}

// A table of one entry per size class: Make<N>::entry for N = 0 .. kAnySlots.
template <template <std::uint32_t> class Make, std::size_t... N>
constexpr auto size_class_table(std::index_sequence<N...>) {
    return std::array{Make<static_cast<std::uint32_t>(N)>::entry...};
}
template <template <std::uint32_t> class Make>
inline constexpr auto kSizeClassTable =
    size_class_table<Make>(std::make_index_sequence<kAnySlots + 1>());

// The code of a user function, compiled on first use.
void compile_user_function(const FnDecl& fn);
inline const FnCode& function_code(const FnDecl& fn) {
    if (!fn.code) [[unlikely]]
        compile_user_function(fn);
    return *fn.code;
}

// Runs a compiled body in `slots` as a call: the stack check, `call_name` on the call stack, a
// `return` ends it with its value; a runtime error keeps the call stack for the report. The
// signal that ended it (None, Runtime or Break) is left in `signal`, the value is its payload.
[[gnu::always_inline]] inline Value run_call(Interp& st, const FnCode& code, Value* slots,
                                             Sym call_name, SignalKind& signal) {
    if (stack_exhausted()) [[unlikely]] {
        signal = SignalKind::Runtime;
        return Value::str("stack overflow");
    }
    st.call_stack.push_back(call_name);
    Frame f{st, slots, nullptr};
    Value v = code.body->eval(f);
    // A return ends the call with its value; other signals go on to the caller.
    signal = f.signal == SignalKind::Return ? SignalKind::None : f.signal;
    if (signal == SignalKind::Runtime) [[unlikely]]
        st.save_call_stack();
    st.call_stack.pop_back();
    if (st.functions.has_retired()) [[unlikely]]
        st.functions.collect(st.call_stack);
    return v;
}

// Enters `code` in a frame of size class N that holds `env` (the values a closure captured, in
// its first slots) and the arguments (moved out): the route of calls whose arguments are values
// already, function values' calls among them.
template <std::uint32_t N>
struct EnterWithValues {
    [[gnu::noinline]] static Value run(Interp& st, const FnCode& code, const Value* env,
                                       std::size_t env_count, Value* argv, std::size_t argc,
                                       Sym call_name, SignalKind& signal) {
        CallSlots<N> frame(code.slot_count());
        Value* slots = frame.data();
        // Over "unbound", which owns nothing. A function value holds one value per captured
        // name of its code, so the captured slots are the first env_count.
        for (std::size_t i = 0; i < env_count; ++i) new (&slots[i]) Value(env[i]);
        const std::size_t n = std::min(code.param_slots.size(), argc);
        if (code.params_follow) [[likely]] {
            Value* params = slots + env_count;
            for (std::size_t i = 0; i < n; ++i) new (&params[i]) Value(std::move(argv[i]));
        } else {
            const std::uint32_t* params = code.param_slots.data();
            for (std::size_t i = 0; i < n; ++i) slots[params[i]] = std::move(argv[i]);
        }
        return run_call(st, code, slots, call_name, signal);
    }
    static constexpr auto entry = &run;
};

[[gnu::always_inline]] inline Value enter_with_values(Interp& st, const FnCode& code,
                                                      const Value* env, std::size_t env_count,
                                                      Value* argv, std::size_t argc,
                                                      Sym call_name, SignalKind& signal) {
    return kSizeClassTable<EnterWithValues>[size_class(code.slot_count())](
        st, code, env, env_count, argv, argc, call_name, signal);
}

// A user function's call and a function value's call in the same form.
Value call_user_function(Interp& st, const FnDecl& fn, Sym call_name, Value* argv, std::size_t argc,
                         SignalKind& signal);
Value call_value(Interp& st, const Value& callee, Value* argv, std::size_t argc,
                 SignalKind& signal);

// Reads a name that has no slot, or whose slot holds nothing: the starting scope, globals,
// functions (as a function value), variants without payload, constants, else "undefined: '{}'".
Value lookup_name(Frame& f, Sym name);

}  // namespace zunt
