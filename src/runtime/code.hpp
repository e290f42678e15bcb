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

#include <cstdint>
#include <memory>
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
[[gnu::always_inline]] inline const Value* element_at(const Value& list, const Value& index) {
    if (!list.is_list() || !index.is_number()) return nullptr;
    const double x = index.as_number();
    const auto& items = list.as_list();
    if (x >= 0 && x < static_cast<double>(items.size()))
        return &items[static_cast<std::size_t>(x)];
    return nullptr;
}

// A compiled body and the layout of its frame: the captured names first (slots 0..), then the
// parameters and the other bound names.
struct FnCode {
    std::vector<Sym> captures;  // names of the first slots, filled when a closure is made
    std::vector<std::uint32_t> param_slots;  // slot of each parameter, in order
    bool params_lead = false;  // parameter i has slot i (nothing captured, no name repeated)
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

// A user function's call and a function value's call in the same form.
Value call_user_function(Interp& st, const FnDecl& fn, Sym call_name, Value* argv, std::size_t argc,
                         SignalKind& signal);
Value call_value(Interp& st, const Value& callee, Value* argv, std::size_t argc,
                 SignalKind& signal);

// Reads a name that has no slot, or whose slot holds nothing: the starting scope, globals,
// functions (as a function value), variants without payload, constants, else "undefined: '{}'".
Value lookup_name(Frame& f, Sym name);

}  // namespace zunt
