#pragma once
// Number expressions run without values. An expression built only from the number operators,
// the orderings, == and != , && and || over variables, number and truth constants, in-place
// reads (list elements, record fields, the lengths of lists and texts) and calls of builtins
// that are pure functions of numbers is compiled, beside its ordinary nodes, into a short
// program of steps over a stack of doubles. While every variable and read it meets holds a
// number, the program gives the expression's value with no value built on the way; when one
// does not, the program stops and the ordinary nodes evaluate the expression instead. That is the
// same evaluation, since everything a program reads is read without effect and cannot fail, and
// both sides of every operator are evaluated anyway (&& and || do not short-circuit).
//
// Each operand has a type fixed when compiling: a number, or a truth value (1 or 0) that an
// ordering, an equality or a logical operator gave. Expressions that would mix them where the
// language converts or fails (a truth value in arithmetic, a number compared with a truth value)
// are not compiled.

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/calls.hpp"
#include "runtime/code.hpp"
#include "runtime/operators.hpp"
#include "runtime/profiler.hpp"

namespace zunt::nodes {

// Operations on the top of the stack (a) and an operand (b) taken from the stack, a variable's
// slot or a constant. Eq and Ne compare numbers, Same and Differ truth values; And and Or take
// the truth of either type, which for a number is "not 0" (NaN is true) and for 1 or 0 itself.
enum class NumOp : std::uint8_t { Add, Sub, Mul, Div, Rem, Lt, Gt, Le, Ge, Eq, Ne, Same, Differ, And, Or };
// Where an operation takes its operands: a from the stack and b from the stack, a slot or a
// constant; or, pushing a itself, a from a slot and b from another slot or a constant.
enum class NumFrom : std::uint8_t { Stack, Slot, Const, SlotSlot, SlotConst };
constexpr int kNumFroms = 5;

// The steps that push, then one code per operation and operand source, then the end.
enum NumCode : std::uint8_t {
    kPushSlot,      // a variable's number
    kPushConst,     // a constant
    kPushPeek,      // a number read in place by `node`
    kPushElement,   // the number at position slot2 of the list in slot
    kPushElement2,  // the number at position slot3 of the list at position slot2 of the list in slot
    kPushLen,       // the length of the list or the text in slot (`xs.len()`)
    kCallNumber,    // `call`: a builtin's number body on the top call->argc values, or pushed
    kFirstOp,
};

constexpr int kNumOps = 15;

constexpr std::uint8_t num_code(NumOp op, NumFrom from) {
    return static_cast<std::uint8_t>(kFirstOp + static_cast<int>(op) * kNumFroms +
                                     static_cast<int>(from));
}

// After the operations: the stores that end a bind in a program of several binds (the top goes
// into the variable's slot as a number or a truth value and leaves the stack), then the end.
constexpr std::uint8_t kStoreNumber = kFirstOp + kNumOps * kNumFroms;
constexpr std::uint8_t kStoreTruth = kStoreNumber + 1;
// The two jumps of a loop's program: past the end when the top (taken off) is 0, else into the
// body; and back to its condition. Both go to the step at position `slot`.
constexpr std::uint8_t kJumpUnless = kStoreTruth + 1;
constexpr std::uint8_t kJumpBack = kJumpUnless + 1;
constexpr std::uint8_t kNumEnd = kJumpBack + 1;  // the last step of every program

// What `stored` holds while a loop's program runs its condition.
constexpr std::uint32_t kInCondition = 0xFFFFFFFF;

// The most arguments of a call in a program.
constexpr std::uint32_t kMaxNumCallArgs = 6;

// A call by name in a number expression, of a builtin with a number body (see NumberBody): the
// program computes it while no user function has the name (looked at again when the function
// table changes) and the profiler is off, which sees calls by name; otherwise the program stops
// and the call goes the ordinary way.
struct NumCall {
    Sym name = 0;
    std::uint32_t argc = 0;
    mutable std::uint64_t version = 0;  // function table version of `fn`; 0 is never one
    mutable NumberFn fn = nullptr;

    NumberFn body(const Interp& st) const {
        if (version != st.functions.version()) [[unlikely]]
            resolve(st);
        return fn;
    }
    [[gnu::noinline]] void resolve(const Interp& st) const {
        version = st.functions.version();
        fn = nullptr;
        if (profiling() || st.functions.contains(name)) return;
        const NumberBody b = number_builtin(name);
        if (b.arity == argc) fn = b.fn;
    }
};

struct NumStep {
    std::uint8_t code = kPushConst;
    std::uint32_t slot = 0;
    std::uint32_t slot2 = 0;  // the element's position, or b of SlotSlot
    std::uint32_t slot3 = 0;
    double value = 0;
    const Node* node = nullptr;
    const NumCall* call = nullptr;
};

// The deepest stack a program may use.
constexpr int kNumStack = 16;

template <NumOp Op>
[[gnu::always_inline]] inline double num_apply(double a, double b) {
    if constexpr (Op == NumOp::Add) return a + b;
    if constexpr (Op == NumOp::Sub) return a - b;
    if constexpr (Op == NumOp::Mul) return a * b;
    if constexpr (Op == NumOp::Div) return a / b;
    if constexpr (Op == NumOp::Rem) return remainder_of(a, b);
    if constexpr (Op == NumOp::Lt) return a < b;
    if constexpr (Op == NumOp::Gt) return a > b;
    if constexpr (Op == NumOp::Le) return a <= b;
    if constexpr (Op == NumOp::Ge) return a >= b;
    if constexpr (Op == NumOp::Eq) return numbers_equal(a, b);
    if constexpr (Op == NumOp::Ne) return !numbers_equal(a, b);
    if constexpr (Op == NumOp::Same) return a == b;
    if constexpr (Op == NumOp::Differ) return a != b;
    if constexpr (Op == NumOp::And) return a != 0 && b != 0;
    if constexpr (Op == NumOp::Or) return a != 0 || b != 0;
}

// Runs the steps up to the end step; false as soon as something read is not a number. Nothing
// is changed but by the stores, which `stored` counts (in a loop: the stores of this run of its
// body, kInCondition while it runs its condition). The top of the stack lives in `top`, the
// values below it in `below`; each step jumps straight to the next one's code.
inline bool run_num(const NumStep* s, Frame& f, double& out, std::uint32_t& stored) {
#define ZUNT_NUM_LABELS(OP) \
    &&OP##_stack, &&OP##_slot, &&OP##_const, &&OP##_slot_slot, &&OP##_slot_const,
    static constexpr void* kCode[] = {
        &&push_slot, &&push_const, &&push_peek, &&push_element, &&push_element2, &&push_len,
        &&call_number,
        ZUNT_NUM_LABELS(Add) ZUNT_NUM_LABELS(Sub) ZUNT_NUM_LABELS(Mul) ZUNT_NUM_LABELS(Div)
        ZUNT_NUM_LABELS(Rem) ZUNT_NUM_LABELS(Lt) ZUNT_NUM_LABELS(Gt) ZUNT_NUM_LABELS(Le)
        ZUNT_NUM_LABELS(Ge) ZUNT_NUM_LABELS(Eq) ZUNT_NUM_LABELS(Ne) ZUNT_NUM_LABELS(Same)
        ZUNT_NUM_LABELS(Differ) ZUNT_NUM_LABELS(And) ZUNT_NUM_LABELS(Or)
        &&store_number, &&store_truth, &&jump_unless, &&jump_back, &&end,
    };
#undef ZUNT_NUM_LABELS
    static_assert(std::size(kCode) == kNumEnd + 1);
    const NumStep* const first = s;
    double below[kNumStack + 1];  // the first push spills the unused `top` into below[0]
    int depth = 0;
    double top = 0;
    const Value* slots = f.slots;
    const Value* v;
    const Value* w;
#define ZUNT_NUM_NEXT goto* kCode[(++s)->code]
#define ZUNT_NUM_PUSH(x)       \
    below[depth++] = top;      \
    top = (x);                 \
    ZUNT_NUM_NEXT
    goto* kCode[s->code];
push_slot:
    v = &slots[s->slot];
    if (!v->is_number()) return false;
    ZUNT_NUM_PUSH(v->as_number());
push_const:
    ZUNT_NUM_PUSH(s->value);
push_peek:
    v = s->node->peek(f);
    if (!v || !v->is_number()) return false;
    ZUNT_NUM_PUSH(v->as_number());
push_element:
    v = element_at(slots[s->slot], slots[s->slot2]);
    if (!v || !v->is_number()) return false;
    ZUNT_NUM_PUSH(v->as_number());
push_element2:
    v = element_at(slots[s->slot], slots[s->slot2]);
    v = v ? element_at(*v, slots[s->slot3]) : nullptr;
    if (!v || !v->is_number()) return false;
    ZUNT_NUM_PUSH(v->as_number());
push_len: {
    const double n = value_length(slots[s->slot]);
    if (n < 0) return false;
    ZUNT_NUM_PUSH(n);
}
call_number: {
    const NumberFn fn = s->call->body(f.st);
    if (!fn) return false;
    const std::uint32_t n = s->call->argc;
    if (n == 0) {
        ZUNT_NUM_PUSH(fn(nullptr));
    }
    double xs[kMaxNumCallArgs];
    xs[n - 1] = top;
    for (std::uint32_t i = n - 1; i-- > 0;) xs[i] = below[--depth];
    top = fn(xs);
    ZUNT_NUM_NEXT;
}
#define ZUNT_NUM_OP(OP)                                    \
    OP##_stack:                                            \
    top = num_apply<NumOp::OP>(below[--depth], top);       \
    ZUNT_NUM_NEXT;                                         \
    OP##_slot:                                             \
    v = &slots[s->slot];                                   \
    if (!v->is_number()) return false;                     \
    top = num_apply<NumOp::OP>(top, v->as_number());       \
    ZUNT_NUM_NEXT;                                         \
    OP##_const:                                            \
    top = num_apply<NumOp::OP>(top, s->value);             \
    ZUNT_NUM_NEXT;                                         \
    OP##_slot_slot:                                        \
    v = &slots[s->slot];                                   \
    if (!v->is_number()) return false;                     \
    w = &slots[s->slot2];                                  \
    if (!w->is_number()) return false;                     \
    ZUNT_NUM_PUSH(num_apply<NumOp::OP>(v->as_number(), w->as_number())); \
    OP##_slot_const:                                       \
    v = &slots[s->slot];                                   \
    if (!v->is_number()) return false;                     \
    ZUNT_NUM_PUSH(num_apply<NumOp::OP>(v->as_number(), s->value));
    ZUNT_NUM_OP(Add)
    ZUNT_NUM_OP(Sub)
    ZUNT_NUM_OP(Mul)
    ZUNT_NUM_OP(Div)
    ZUNT_NUM_OP(Rem)
    ZUNT_NUM_OP(Lt)
    ZUNT_NUM_OP(Gt)
    ZUNT_NUM_OP(Le)
    ZUNT_NUM_OP(Ge)
    ZUNT_NUM_OP(Eq)
    ZUNT_NUM_OP(Ne)
    ZUNT_NUM_OP(Same)
    ZUNT_NUM_OP(Differ)
    ZUNT_NUM_OP(And)
    ZUNT_NUM_OP(Or)
#undef ZUNT_NUM_OP
store_number:
    f.slots[s->slot].set_number(top);
    top = below[--depth];
    ++stored;
    ZUNT_NUM_NEXT;
store_truth:
    f.slots[s->slot].set_bool(top != 0);
    top = below[--depth];
    ++stored;
    ZUNT_NUM_NEXT;
jump_unless:
    if (top == 0) {
        top = below[--depth];
        s = first + s->slot;
        goto* kCode[s->code];
    }
    top = below[--depth];
    stored = 0;
    ZUNT_NUM_NEXT;
jump_back:
    s = first + s->slot;
    stored = kInCondition;
    goto* kCode[s->code];
#undef ZUNT_NUM_PUSH
#undef ZUNT_NUM_NEXT
end:
    out = top;
    return true;
}

// A compiled number expression: its steps, the nodes its in-place reads go through, and whether
// it gives a truth value rather than a number.
struct NumProgram {
    std::vector<NumStep> steps;
    std::vector<NodePtr> reads;
    std::vector<std::unique_ptr<NumCall>> calls;  // the calls' sites, in place for the steps
    bool truth = false;

    bool run(Frame& f, double& out) const {
        std::uint32_t stored = 0;
        return run_num(steps.data(), f, out, stored);
    }
    Value value_of(double x) const { return truth ? Value::boolean(x != 0) : Value::number(x); }
};

// The position of an index given by a number expression (`xs[i % 4]`): its program gives the
// number without building a value, so the element can be read in place; when the program
// stops, the node evaluates the position. The program reads variables only, so the position
// may be worked out before or after the list is read.
struct NumPosition {
    static constexpr bool kDirect = false;
    NumProgram program;
    NodePtr node;
    Value get(Frame& f) const {
        double x;
        if (program.run(f, x)) [[likely]]
            return Value::number(x);
        return node->eval(f);
    }
};

// A number expression: the program, or the ordinary nodes when it stops.
class NumNode final : public Node {
  public:
    NumNode(NumProgram program, NodePtr general)
        : program_(std::move(program)), general_(std::move(general)) {}
    Value eval(Frame& f) const override {
        double x;
        if (program_.run(f, x)) [[likely]]
            return program_.value_of(x);
        return general_->eval(f);
    }

  private:
    NumProgram program_;
    NodePtr general_;
};

// The condition of an `if` or a `while` as a number expression.
struct NumCondition {
    static constexpr bool kQuick = true;
    NumProgram program;
    NodePtr general;
    // The program stops before doing anything when a read is not a number.
    int quick(Frame& f) const {
        double x;
        if (program.run(f, x)) [[likely]]
            return x != 0 ? 1 : 0;
        return -1;
    }
    bool test(Frame& f, Value& payload) const {
        if (const int t = quick(f); t >= 0) [[likely]]
            return t != 0;
        Value c = general->eval(f);
        if (f.failed()) [[unlikely]] {
            payload = std::move(c);
            return false;
        }
        return is_truthy(c);
    }
};

// bind x = a number expression: the number goes straight into the slot.
class BindNumNode final : public Node {
  public:
    BindNumNode(Slot slot, NumProgram program, NodePtr general)
        : slot_(slot), program_(std::move(program)), general_(std::move(general)) {}
    Value eval(Frame& f) const override {
        double x;
        if (program_.run(f, x)) [[likely]] {
            if (program_.truth)
                f.slots[slot_].set_bool(x != 0);
            else
                f.slots[slot_].set_number(x);
            return Value();
        }
        return general_->eval(f);
    }

  private:
    Slot slot_;
    NumProgram program_;
    NodePtr general_;
};

// Consecutive binds of number expressions run as one program, each ending in its store. When
// the program stops, the binds it stored are done and the ordinary nodes run the others.
class NumBindsNode final : public Node {
  public:
    NumBindsNode(NumProgram program, std::vector<NodePtr> binds)
        : program_(std::move(program)), binds_(std::move(binds)) {}
    Value eval(Frame& f) const override {
        std::uint32_t stored = 0;
        double x;
        if (run_num(program_.steps.data(), f, x, stored)) [[likely]]
            return Value();
        for (std::size_t i = stored; i < binds_.size(); ++i) {
            Value v = binds_[i]->eval(f);
            if (f.failed()) return v;
        }
        return Value();
    }

  private:
    NumProgram program_;
    std::vector<NodePtr> binds_;  // the ordinary nodes of the binds, in order
};

// Binds of number expressions and the `if` right after them, whose condition is a number
// expression too, run as one program that ends with the condition's truth. When the program
// stops, the binds it stored are done and the ordinary nodes run the other binds and the `if`.
class NumBindsIfNode final : public Node {
  public:
    NumBindsIfNode(NumProgram program, std::vector<NodePtr> binds, NodePtr general_if,
                   NodePtr then_body, NodePtr else_body)
        : program_(std::move(program)),
          binds_(std::move(binds)),
          general_if_(std::move(general_if)),
          then_(std::move(then_body)),
          else_(std::move(else_body)) {}
    Value eval(Frame& f) const override {
        std::uint32_t stored = 0;
        double truth;
        if (run_num(program_.steps.data(), f, truth, stored)) [[likely]] {
            if (truth != 0) return then_->eval(f);
            return else_ ? else_->eval(f) : Value();
        }
        for (std::size_t i = stored; i < binds_.size(); ++i) {
            Value v = binds_[i]->eval(f);
            if (f.failed()) return v;
        }
        return general_if_->eval(f);
    }

  private:
    NumProgram program_;
    std::vector<NodePtr> binds_;  // the ordinary nodes of the binds, in order
    NodePtr general_if_;          // the ordinary node of the `if`
    NodePtr then_, else_;         // its bodies (else_ may be null)
};

// A `while` loop whose condition is a number expression and whose body only binds number
// expressions, run as one program. When the program stops, the stores of the body's current run
// are done: the ordinary nodes run the rest of that run of the body, then the ordinary loop
// carries on from its condition.
class NumWhileNode final : public Node {
  public:
    NumWhileNode(NumProgram program, std::vector<NodePtr> body, NodePtr general)
        : program_(std::move(program)), body_(std::move(body)), general_(std::move(general)) {}
    Value eval(Frame& f) const override {
        std::uint32_t stored = kInCondition;
        double x;
        if (run_num(program_.steps.data(), f, x, stored)) [[likely]]
            return Value();
        if (stored != kInCondition) {
            for (std::size_t i = stored; i < body_.size(); ++i) {
                Value v = body_[i]->eval(f);
                if (f.failed()) return v;
            }
        }
        return general_->eval(f);
    }

  private:
    NumProgram program_;
    std::vector<NodePtr> body_;  // the ordinary nodes of the body's binds, in order
    NodePtr general_;            // the ordinary loop
};

}  // namespace zunt::nodes
