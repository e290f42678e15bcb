#pragma once
// The node kinds of compiled code (see code.hpp). Only the compiler builds them.

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "zunt/common/numfmt.hpp"
#include "runtime/calls.hpp"
#include "runtime/code.hpp"
#include "runtime/num_program.hpp"
#include "runtime/operators.hpp"
#include "runtime/profiler.hpp"

namespace zunt::nodes {

using Slot = std::uint32_t;

// Evaluates into `var`; on a signal the enclosing eval returns with the payload.
#define ZUNT_TRY_VALUE(var, expr) \
    Value var = (expr);           \
    if (f.failed()) [[unlikely]]  \
    return var

// An EvalResult from the runtime side, as a node's outcome.
inline Value take(Frame& f, EvalResult&& r) {
    if (r.signal != SignalKind::None) f.signal = r.signal;
    return std::move(r.value);
}

// A variable's value: its slot, or when that holds nothing yet, the names outside.
inline Value read_slot(Frame& f, Slot slot, Sym name) {
    const Value& v = f.slots[slot];
    if (!v.is_unbound()) [[likely]]
        return v;
    return lookup_name(f, name);
}

// ---- names and constants ----

class ConstNode final : public Node {
  public:
    explicit ConstNode(Value v) : v_(std::move(v)) {}
    Value eval(Frame&) const override { return v_; }
    const Value* peek(Frame&) const override { return &v_; }

  private:
    Value v_;
};

// A variable with a slot; an empty slot reads through to the names outside.
class LocalNode final : public Node {
  public:
    LocalNode(Slot slot, Sym name) : slot_(slot), name_(name) {}
    Value eval(Frame& f) const override { return read_slot(f, slot_, name_); }
    const Value* peek(Frame& f) const override {
        const Value* v = &f.slots[slot_];
        return v->is_unbound() ? nullptr : v;
    }

  private:
    Slot slot_;
    Sym name_;
};

class NameNode final : public Node {
  public:
    explicit NameNode(Sym name) : name_(name) {}
    Value eval(Frame& f) const override { return lookup_name(f, name_); }

  private:
    Sym name_;
};

// ---- binary operators ----
// Operands come in a few shapes so that the usual arithmetic on variables and constants needs no
// nested evaluation: any node, a variable's slot, a number constant, and for conditions and
// indexing a node read in place when it can be (Node::peek). `peek` gives the value in place or
// null; `get` evaluates it.

struct AnyOperand {
    static constexpr bool kDirect = false;
    NodePtr node;
    Value get(Frame& f) const { return node->eval(f); }
    const Value* peek(Frame&) const { return nullptr; }
};
struct PeekOperand {
    static constexpr bool kDirect = false;
    NodePtr node;
    Value get(Frame& f) const { return node->eval(f); }
    const Value* peek(Frame& f) const { return node->peek(f); }
};
// The position of an index whose target is a variable that the position's evaluation cannot
// bind: the position is evaluated first and the variable then read in place, which is the same
// as reading it first, since a bound variable's read neither fails nor changes anything.
struct PositionFirst : PeekOperand {};
struct LocalOperand {
    static constexpr bool kDirect = true;
    Slot slot;
    Sym name;
    Value get(Frame& f) const { return read_slot(f, slot, name); }
    const Value* peek(Frame& f) const { return &f.slots[slot]; }  // unbound is not a number
};
struct ConstOperand {
    static constexpr bool kDirect = true;
    Value value;
    Value get(Frame&) const { return value; }
    const Value* peek(Frame&) const { return &value; }
};

template <BinOpKind Op, class A, class B>
class BinaryNode final : public Node {
  public:
    BinaryNode(A a, B b) : a_(std::move(a)), b_(std::move(b)) {}
    Value eval(Frame& f) const override {
        if constexpr (is_number_op(Op) && A::kDirect && B::kDirect) {
            const Value* l = a_.peek(f);
            const Value* r = b_.peek(f);
            if (l->is_number() && r->is_number()) [[likely]]
                return number_op(Op, l->as_number(), r->as_number());
            return eval_slow(f);
        } else {
            return eval_values(f);
        }
    }

  private:
    // Apart from the numbers' path above, which then needs no frame of its own.
    [[gnu::noinline]] Value eval_slow(Frame& f) const { return eval_values(f); }
    [[gnu::always_inline]] Value eval_values(Frame& f) const {
        ZUNT_TRY_VALUE(l, a_.get(f));
        ZUNT_TRY_VALUE(r, b_.get(f));
        if constexpr (is_number_op(Op)) {
            if (l.is_number() && r.is_number()) [[likely]]
                return number_op(Op, l.as_number(), r.as_number());
        }
        return take(f, apply_operator(Op, l, r));
    }

    A a_;
    B b_;
};

// x0 + x1 + x2 + ..., the operands evaluated and added from the left, one at a time. Once the
// sum so far is a text, every further operand only appends its display text, so from there on the
// pieces are joined into one text instead of building a new text at each step.
class AddChainNode final : public Node {
  public:
    explicit AddChainNode(std::vector<NodePtr> pieces) : pieces_(std::move(pieces)) {}
    Value eval(Frame& f) const override {
        ZUNT_TRY_VALUE(sum, pieces_[0]->eval(f));
        std::size_t i = 1;
        for (; i < pieces_.size(); ++i) {
            ZUNT_TRY_VALUE(v, pieces_[i]->eval(f));
            if (sum.is_str() || v.is_str()) {
                std::string text;
                value_display(sum, text);
                value_display(v, text);
                return join(f, std::move(text), i + 1);
            }
            if (sum.is_number() && v.is_number()) [[likely]]
                sum = Value::number(sum.as_number() + v.as_number());
            else
                sum = take(f, apply_operator(BinOpKind::Add, sum, v));
            if (f.failed()) return sum;
        }
        return sum;
    }

  private:
    // Appends the display texts of the pieces from `from` on.
    Value join(Frame& f, std::string text, std::size_t from) const {
        for (std::size_t i = from; i < pieces_.size(); ++i) {
            ZUNT_TRY_VALUE(v, pieces_[i]->eval(f));
            value_display(v, text);
        }
        return Value::str(std::move(text));
    }

    std::vector<NodePtr> pieces_;  // left to right
};

// ---- statements and blocks ----

// A block's value is its last statement's: a bind gives Unit, an expression its value.
class BlockNode final : public Node {
  public:
    explicit BlockNode(std::vector<NodePtr> stmts) : stmts_(std::move(stmts)) {}
    Value eval(Frame& f) const override {
        const std::size_t n = stmts_.size();
        if (n == 0) return Value();
        for (std::size_t i = 0; i + 1 < n; ++i) {
            ZUNT_TRY_VALUE(v, stmts_[i]->eval(f));
        }
        return stmts_[n - 1]->eval(f);
    }

  private:
    std::vector<NodePtr> stmts_;
};

// The common two-statement block, without the loop.
class PairNode final : public Node {
  public:
    PairNode(NodePtr first, NodePtr second)
        : first_(std::move(first)), second_(std::move(second)) {}
    Value eval(Frame& f) const override {
        ZUNT_TRY_VALUE(v, first_->eval(f));
        return second_->eval(f);
    }

  private:
    NodePtr first_, second_;
};

class BindNode final : public Node {
  public:
    BindNode(Slot slot, NodePtr value) : slot_(slot), value_(std::move(value)) {}
    Value eval(Frame& f) const override {
        ZUNT_TRY_VALUE(v, value_->eval(f));
        f.slots[slot_] = std::move(v);
        return Value();
    }

  private:
    Slot slot_;
    NodePtr value_;
};

// bind x = x op c, done on the number in its slot; anything else takes the general form.
template <BinOpKind Op>
class BindArithNode final : public Node {
  public:
    BindArithNode(Slot slot, double c, NodePtr general)
        : slot_(slot), c_(c), general_(std::move(general)) {}
    Value eval(Frame& f) const override {
        Value& v = f.slots[slot_];
        if (!v.is_number()) [[unlikely]]
            return general_->eval(f);
        if constexpr (is_arith_op(Op))
            v.set_number(number_arith(Op, v.as_number(), c_));
        else
            v = number_op(Op, v.as_number(), c_);
        return Value();
    }

  private:
    Slot slot_;
    double c_;
    NodePtr general_;
};

class ReturnNode final : public Node {
  public:
    explicit ReturnNode(NodePtr value) : value_(std::move(value)) {}
    Value eval(Frame& f) const override {
        Value v = value_->eval(f);
        if (!f.failed()) f.signal = SignalKind::Return;
        return v;
    }

  private:
    NodePtr value_;
};

// `return x` of a variable with a slot: the common last step of a recursion, without evaluating
// a node for the variable.
class ReturnLocalNode final : public Node {
  public:
    ReturnLocalNode(Slot slot, Sym name) : slot_(slot), name_(name) {}
    Value eval(Frame& f) const override {
        Value v = read_slot(f, slot_, name_);
        if (!f.failed()) f.signal = SignalKind::Return;
        return v;
    }

  private:
    Slot slot_;
    Sym name_;
};

// Keeps the slots that a copy-of-scope block may write, and puts them back.
class SavedSlots {
  public:
    SavedSlots(Frame& f, const std::vector<Slot>& slots) : f_(f), slots_(slots) {
        Value* saved =
            slots.size() <= kInline ? inline_ : (heap_.resize(slots.size()), heap_.data());
        for (std::size_t i = 0; i < slots.size(); ++i) saved[i] = f.slots[slots[i]];
        saved_ = saved;
    }
    SavedSlots(const SavedSlots&) = delete;
    SavedSlots& operator=(const SavedSlots&) = delete;
    ~SavedSlots() {
        for (std::size_t i = 0; i < slots_.size(); ++i) f_.slots[slots_[i]] = std::move(saved_[i]);
    }
    void restore() {
        for (std::size_t i = 0; i < slots_.size(); ++i) f_.slots[slots_[i]] = saved_[i];
    }
    // Puts back only the saved slots at these positions of the list.
    void restore(const std::vector<std::uint32_t>& which) {
        for (std::uint32_t i : which) f_.slots[slots_[i]] = saved_[i];
    }

  private:
    static constexpr std::size_t kInline = 4;
    Frame& f_;
    const std::vector<Slot>& slots_;
    Value inline_[kInline];
    std::vector<Value> heap_;
    Value* saved_;
};

class IfNode final : public Node {
  public:
    struct Branch {
        NodePtr cond, body;
    };
    IfNode(std::vector<Branch> branches, NodePtr else_body)
        : branches_(std::move(branches)), else_(std::move(else_body)) {}
    Value eval(Frame& f) const override {
        for (const Branch& b : branches_) {
            ZUNT_TRY_VALUE(c, b.cond->eval(f));
            if (is_truthy(c)) return b.body->eval(f);
        }
        return else_ ? else_->eval(f) : Value();
    }

  private:
    std::vector<Branch> branches_;
    NodePtr else_;
};

// Conditions of `if` and `while`. Any expression is evaluated and tested for truth; a comparison
// of variables and number constants is answered in place without building its Bool. `test` gives
// the truth; on a signal it leaves the payload in `payload`. A condition with kQuick also has
// `quick`, which answers 1 or 0 when it can without running anything (the usual case: numbers
// read in place), and -1 otherwise, having done nothing, so that `test` then gives the answer.
// Nodes take the quick answer first and keep the payload and `test` out of their common path.
struct NodeCondition {
    static constexpr bool kQuick = false;
    NodePtr node;
    bool test(Frame& f, Value& payload) const {
        Value c = node->eval(f);
        if (f.failed()) [[unlikely]] {
            payload = std::move(c);
            return false;
        }
        return is_truthy(c);
    }
};

template <BinOpKind Op, class A, class B>
struct CompareCondition {
    static constexpr bool kQuick = true;
    A a;
    B b;
    int quick(Frame& f) const {
        const Value* l = a.peek(f);
        const Value* r = l ? b.peek(f) : nullptr;
        if (r && l->is_number() && r->is_number()) [[likely]]
            return number_order(Op, l->as_number(), r->as_number()) ? 1 : 0;
        return -1;
    }
    bool test(Frame& f, Value& payload) const {
        const int c = quick(f);
        if (c >= 0) [[likely]]
            return c != 0;
        return test_values(f, payload);
    }
    [[gnu::noinline]] bool test_values(Frame& f, Value& payload) const {
        Value l = a.get(f);
        if (f.failed()) {
            payload = std::move(l);
            return false;
        }
        Value r = b.get(f);
        if (f.failed()) {
            payload = std::move(r);
            return false;
        }
        EvalResult v = apply_operator(Op, l, r);
        if (!v.ok()) {
            f.signal = v.signal;
            payload = std::move(v.value);
            return false;
        }
        return is_truthy(v.value);
    }
};

// The quick answer of a condition that has one, else -1.
template <class Condition>
[[gnu::always_inline]] inline int quick_truth(const Condition& c, Frame& f) {
    if constexpr (Condition::kQuick)
        return c.quick(f);
    else
        return -1;
}

// The common `if` with one branch and no else.
template <class Condition>
class IfThenNode final : public Node {
  public:
    IfThenNode(Condition cond, NodePtr body) : cond_(std::move(cond)), body_(std::move(body)) {}
    Value eval(Frame& f) const override {
        const int c = quick_truth(cond_, f);
        if (c >= 0) [[likely]]
            return c ? body_->eval(f) : Value();
        return eval_tested(f);
    }

  private:
    [[gnu::noinline]] Value eval_tested(Frame& f) const {
        Value payload;
        const bool c = cond_.test(f, payload);
        if (f.failed()) [[unlikely]]
            return payload;
        return c ? body_->eval(f) : Value();
    }

    Condition cond_;
    NodePtr body_;
};

// An `if` with one branch and no else, and the statements after it in its block: the block's
// pair of an `if` and the rest in one node, so an early return costs one node (`if n < 2 {
// return n }` at the head of a recursion).
template <class Condition>
class GuardNode final : public Node {
  public:
    GuardNode(Condition cond, NodePtr body, NodePtr rest)
        : cond_(std::move(cond)), body_(std::move(body)), rest_(std::move(rest)) {}
    Value eval(Frame& f) const override {
        const int c = quick_truth(cond_, f);
        if (c < 0) [[unlikely]]
            return eval_tested(f);
        if (c) {
            Value v = body_->eval(f);
            if (f.failed()) return v;
        }
        return rest_->eval(f);
    }

  private:
    [[gnu::noinline]] Value eval_tested(Frame& f) const {
        Value payload;
        const bool c = cond_.test(f, payload);
        if (f.failed()) [[unlikely]]
            return payload;
        if (c) {
            Value v = body_->eval(f);
            if (f.failed()) return v;
        }
        return rest_->eval(f);
    }

    Condition cond_;
    NodePtr body_, rest_;
};

// A guard whose body is only `return x` of a value read in place when it can be (a variable, a
// constant): `if n < 2 { return n }` gives its value without a node for the body.
template <class Condition>
class GuardReturnNode final : public Node {
  public:
    GuardReturnNode(Condition cond, NodePtr value, NodePtr rest)
        : cond_(std::move(cond)), value_(std::move(value)), rest_(std::move(rest)) {}
    Value eval(Frame& f) const override {
        const int c = quick_truth(cond_, f);
        if (c == 0) return rest_->eval(f);
        if (c > 0) [[likely]]
            if (const Value* v = value_->peek(f)) {
                f.signal = SignalKind::Return;
                return *v;
            }
        return eval_tested(f, c);
    }

  private:
    // The condition's truth when known (1), else -1.
    [[gnu::noinline]] Value eval_tested(Frame& f, int c) const {
        if (c < 0) {
            Value payload;
            const bool t = cond_.test(f, payload);
            if (f.failed()) [[unlikely]]
                return payload;
            if (!t) return rest_->eval(f);
        }
        Value v = value_->eval(f);
        if (!f.failed()) f.signal = SignalKind::Return;
        return v;
    }

    Condition cond_;
    NodePtr value_, rest_;
};

// A `while` loop runs the statements of its body itself, without a block node between.
template <class Condition>
class WhileNode final : public Node {
  public:
    WhileNode(Condition cond, std::vector<NodePtr> body)
        : cond_(std::move(cond)), body_(std::move(body)) {}
    Value eval(Frame& f) const override {
        const NodePtr* first = body_.data();
        const NodePtr* end = first + body_.size();
        for (;;) {
            int c = quick_truth(cond_, f);
            if (c < 0) [[unlikely]] {
                Value payload;
                c = cond_.test(f, payload) ? 1 : 0;
                if (f.failed()) [[unlikely]]
                    return payload;
            }
            if (!c) return Value();
            for (const NodePtr* s = first; s != end; ++s) {
                Value b = (*s)->eval(f);
                if (f.failed()) [[unlikely]] {
                    if (f.signal != SignalKind::Break) return b;
                    f.signal = SignalKind::None;
                    return Value();
                }
            }
        }
    }

  private:
    Condition cond_;
    std::vector<NodePtr> body_;  // the statements of the body, in order
};

// A block on a copy of the scope.
class DoNode final : public Node {
  public:
    DoNode(NodePtr body, std::vector<Slot> writes)
        : body_(std::move(body)), writes_(std::move(writes)) {}
    Value eval(Frame& f) const override {
        SavedSlots saved(f, writes_);
        return body_->eval(f);
    }

  private:
    NodePtr body_;
    std::vector<Slot> writes_;
};

// `writes` are saved before the loop and put back after it. Between iterations only `stale` are
// put back (positions in `writes`): the others are the variable, which each iteration binds
// first, and the names the body binds at its own level before anything in it reads them, whose
// values from the last iteration are never seen.
class ForNode final : public Node {
  public:
    ForNode(Slot var, NodePtr iter, NodePtr body, std::vector<Slot> writes,
            std::vector<std::uint32_t> stale)
        : var_(var),
          iter_(std::move(iter)),
          body_(std::move(body)),
          writes_(std::move(writes)),
          stale_(std::move(stale)) {}
    Value eval(Frame& f) const override {
        // The loop works on the value it started with: `iter` holds it.
        ZUNT_TRY_VALUE(iter, iter_->eval(f));
        SavedSlots saved(f, writes_);
        // Each iteration starts from the scope as it was before the loop. False when a signal
        // ends the loop (its payload in `out`).
        Value out;
        auto run = [&](Value elem) -> bool {
            f.slots[var_] = std::move(elem);
            Value b = body_->eval(f);
            saved.restore(stale_);
            if (!f.failed()) [[likely]]
                return true;
            if (f.signal == SignalKind::Break)
                f.signal = SignalKind::None;
            else
                out = std::move(b);
            return false;
        };
        switch (iter.kind()) {
            case ValueKind::Number: {
                const std::int64_t k = saturate_i64(iter.as_number());
                for (std::int64_t i = 0; i < k; ++i)
                    if (!run(Value::number(static_cast<double>(i)))) return out;
                return Value();
            }
            case ValueKind::Str: {
                const std::string& s = iter.as_str();
                std::size_t i = 0;
                while (i < s.size()) {
                    unsigned char c = static_cast<unsigned char>(s[i]);
                    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
                    if (i + len > s.size()) len = s.size() - i;
                    if (!run(Value::str(std::string_view(s).substr(i, len)))) return out;
                    i += len;
                }
                return Value();
            }
            case ValueKind::List: {
                for (const Value& x : iter.as_list())
                    if (!run(x)) return out;
                return Value();
            }
            default: return f.fail(fmt::format("cannot iterate over {}", debug_string(iter)));
        }
    }

  private:
    Slot var_;
    NodePtr iter_, body_;
    std::vector<Slot> writes_;
    std::vector<std::uint32_t> stale_;
};

// A match pattern with its names resolved to slots.
struct SlotPattern {
    PatternKind kind = PatternKind::Wildcard;
    bool boolean = false;
    double number = 0;
    std::string text;
    Sym name = 0;
    Slot slot = 0;  // Ident
    std::vector<SlotPattern> subs;
};

bool match_pattern(const SlotPattern& p, const Value& v, Value* slots);

class MatchNode final : public Node {
  public:
    struct Arm {
        SlotPattern pattern;
        NodePtr body;
    };
    MatchNode(NodePtr scrutinee, std::vector<Arm> arms, std::vector<Slot> writes)
        : scrutinee_(std::move(scrutinee)), arms_(std::move(arms)), writes_(std::move(writes)) {}
    Value eval(Frame& f) const override {
        ZUNT_TRY_VALUE(v, scrutinee_->eval(f));
        SavedSlots saved(f, writes_);
        for (const Arm& arm : arms_) {
            if (match_pattern(arm.pattern, v, f.slots)) return arm.body->eval(f);
            saved.restore();  // a failed pattern may have bound some of its names
        }
        return Value();
    }

  private:
    NodePtr scrutinee_;
    std::vector<Arm> arms_;
    std::vector<Slot> writes_;
};

// ---- calls ----

constexpr std::size_t kInlineArgs = 6;

// Argument values on the native stack, constructed only as far as they are used.
class InlineArgs {
  public:
    InlineArgs() = default;
    InlineArgs(const InlineArgs&) = delete;
    InlineArgs& operator=(const InlineArgs&) = delete;
    ~InlineArgs() {
        for (std::size_t i = 0; i < n_; ++i) data()[i].~Value();
    }
    // Evaluates the next argument in place; false on a signal, whose payload is then returned by
    // `take_payload`.
    bool eval_next(Frame& f, const Node& x) {
        new (&data()[n_++]) Value(x.eval(f));
        return !f.failed();
    }
    Value take_payload() { return std::move(data()[n_ - 1]); }
    Value* data() { return reinterpret_cast<Value*>(buf_); }
    std::size_t size() const { return n_; }

  private:
    alignas(Value) unsigned char buf_[kInlineArgs * sizeof(Value)];
    std::size_t n_ = 0;
};

// Evaluates the arguments straight into the slots from `params` on, which hold "unbound" (owning
// nothing). On a signal gives the slot of the argument that raised it, holding its payload;
// null otherwise.
[[gnu::always_inline]] inline Value* eval_args_into(Frame& f, const std::vector<NodePtr>& args,
                                                    Value* params) {
    const NodePtr* x = args.data();
    const std::size_t n = args.size();
    for (std::size_t i = 0; i < n; ++i) {
        new (&params[i]) Value(x[i]->eval(f));
        if (f.failed()) [[unlikely]]
            return &params[i];
    }
    return nullptr;
}

// What a call by name reached last time (a user function, a builtin of the name table, a form or
// variant constructor), kept while the function table keeps its version.
struct NameCallCache {
    std::uint64_t version = 0;  // 0 is never a table version
    const FnDecl* fn = nullptr;
    NamedTarget target;

    // Calls `name` with the arguments in `argv` (moved out), looking again only when the table
    // changed: the arguments may have changed it (a script load), so only after they ran.
    Value call(Frame& f, Sym name, Value* argv, std::size_t argc) {
        Interp& st = f.st;
        const std::uint64_t v = st.functions.version();
        if (version != v) {
            fn = st.functions.get(name);
            target = fn ? NamedTarget{} : resolve_named(st, name);
            version = v;
        }
        if (!profiling()) [[likely]] {
            if (fn) return call_user_function(st, *fn, name, argv, argc, f.signal);
            if (target.kind != NamedTarget::Kind::General)
                return take(f, call_target(st, target, name, argv, argc));
        }
        return take(f, call_named(st, name, argv, argc));
    }
};

// A call by name with few arguments. Once a call has gone through the general route, the site
// remembers what the name reached while the function table keeps its version: a user function
// whose parameters lead its frame (the arguments are then evaluated straight into the frame), or
// a form's constructor given as many values as it has fields. The profiler, when on, sees every
// call through the general route.
class CallNameNode final : public Node {
  public:
    CallNameNode(Sym name, std::vector<NodePtr> args) : name_(name), args_(std::move(args)) {}
    Value eval(Frame& f) const override {
        if (fast_version_ == f.st.functions.version()) [[likely]]
            return enter_(*this, f);
        return call_general(f);
    }

  private:
    using Enter = Value (*)(const CallNameNode&, Frame&);

    // Any target: the arguments first, then what the name reaches now.
    [[gnu::noinline]] Value call_general(Frame& f) const {
        InlineArgs args;
        for (const NodePtr& x : args_)
            if (!args.eval_next(f, *x)) [[unlikely]]
                return args.take_payload();
        Value v = cache_.call(f, name_, args.data(), args.size());
        remember();
        return v;
    }

    // Keeps the fast route to what the last lookup found, if it has one.
    void remember() const {
        fast_version_ = 0;
        code_ = nullptr;
        if (profiling()) return;
        if (const FnDecl* fn = cache_.fn) {
            const FnCode* code = fn->code.get();  // compiled by the call that just ran
            if (code && code->params_lead && args_.size() <= code->param_slots.size()) {
                code_ = code;
                enter_ = kSizeClassTable<InPlace>[size_class(code->slot_count())];
                fast_version_ = cache_.version;
            }
        } else if (cache_.target.kind == NamedTarget::Kind::Builtin && cache_.target.number.fn &&
                   cache_.target.number.arity == args_.size()) {
            enter_ = &call_number_site;
            fast_version_ = cache_.version;
        } else if (cache_.target.kind == NamedTarget::Kind::Builtin) {
            enter_ = &call_target_site;
            fast_version_ = cache_.version;
        } else if (cache_.target.kind == NamedTarget::Kind::Form &&
                   cache_.target.fields->size() == args_.size()) {
            enter_ = &call_form_site;
            fast_version_ = cache_.version;
        }
    }

    // The user function reached last time, in a frame of size class N, with the arguments
    // evaluated straight into it.
    template <std::uint32_t N>
    struct InPlace {
        [[gnu::noinline]] static Value call(const CallNameNode& site, Frame& f) {
            const FnCode& code = *site.code_;
            CallSlots<N> frame(code.slot_count());
            Value* slots = frame.data();
            if (Value* failed = eval_args_into(f, site.args_, slots)) [[unlikely]]
                return std::move(*failed);
            // The arguments may have changed the table (a script load): then the name decides
            // anew.
            if (site.fast_version_ != f.st.functions.version()) [[unlikely]]
                return take(f, call_named(f.st, site.name_, slots, site.args_.size()));
            return run_call(f.st, code, slots, site.name_, f.signal);
        }
        static constexpr Enter entry = &call;
    };

    // The builtin reached last time.
    [[gnu::noinline]] static Value call_target_site(const CallNameNode& site, Frame& f) {
        InlineArgs args;
        for (const NodePtr& x : site.args_)
            if (!args.eval_next(f, *x)) [[unlikely]]
                return args.take_payload();
        const NameCallCache& cache = site.cache_;
        if (site.fast_version_ != f.st.functions.version()) [[unlikely]]
            return site.cache_.call(f, site.name_, args.data(), args.size());
        return take(f, call_target(f.st, cache.target, site.name_, args.data(), args.size()));
    }

    // The form's constructor reached last time, given one value per field: the record is made
    // first and the arguments evaluated straight into its fields. Nothing sees it before it is
    // returned, so making it before the arguments changes nothing a script can tell.
    [[gnu::noinline]] static Value call_form_site(const CallNameNode& site, Frame& f) {
        std::pair<Sym, Value>* fields;
        Value record = Value::make_struct_to_fill(site.name_, *site.cache_.target.fields, fields);
        const NodePtr* x = site.args_.data();
        const std::size_t n = site.args_.size();
        for (std::size_t i = 0; i < n; ++i) {
            new (&fields[i].second) Value(x[i]->eval(f));  // over Unit, which owns nothing
            if (f.failed()) [[unlikely]]
                return std::move(fields[i].second);
        }
        if (site.fast_version_ != f.st.functions.version()) [[unlikely]] {
            // The arguments changed the table (a script load): the name decides anew.
            Value args[kInlineArgs];
            for (std::size_t i = 0; i < n; ++i) args[i] = std::move(fields[i].second);
            return site.cache_.call(f, site.name_, args, n);
        }
        return record;
    }

    // The builtin reached last time, a pure function of as many numbers as the call gives:
    // computed on the numbers straight away when they are Numbers.
    [[gnu::noinline]] static Value call_number_site(const CallNameNode& site, Frame& f) {
        InlineArgs args;
        for (const NodePtr& x : site.args_)
            if (!args.eval_next(f, *x)) [[unlikely]]
                return args.take_payload();
        const NamedTarget& target = site.cache_.target;
        if (site.fast_version_ != f.st.functions.version()) [[unlikely]]
            return site.cache_.call(f, site.name_, args.data(), args.size());
        double xs[kInlineArgs];
        const Value* v = args.data();
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (!v[i].is_number()) [[unlikely]]
                return take(f, call_target(f.st, target, site.name_, args.data(), args.size()));
            xs[i] = v[i].as_number();
        }
        return Value::number(target.number.fn(xs));
    }

    Sym name_;
    std::vector<NodePtr> args_;
    mutable NameCallCache cache_;
    mutable std::uint64_t fast_version_ = 0;  // table version of the fast route; 0: none
    mutable Enter enter_ = nullptr;           // the fast route, while fast_version_ holds
    mutable const FnCode* code_ = nullptr;    // the user function's code on that route
};

inline Value eval_args(Frame& f, const std::vector<NodePtr>& exprs, std::vector<Value>& out) {
    out.reserve(exprs.size());
    for (const NodePtr& x : exprs) {
        ZUNT_TRY_VALUE(v, x->eval(f));
        out.push_back(std::move(v));
    }
    return Value();
}

// A call by a name fixed at compile time (a path, or a name with many arguments).
class CallFixedNode final : public Node {
  public:
    CallFixedNode(Sym name, std::vector<NodePtr> args) : name_(name), args_(std::move(args)) {}
    Value eval(Frame& f) const override {
        std::vector<Value> args;
        ZUNT_TRY_VALUE(done, eval_args(f, args_, args));
        return cache_.call(f, name_, args.data(), args.size());
    }

  private:
    Sym name_;
    std::vector<NodePtr> args_;
    mutable NameCallCache cache_;
};

// A call of a computed function value; the arguments are evaluated first. A callee read in place
// (a variable, an element of a list) is called without a copy: the call runs in a frame of its
// own, so nothing writes this frame's slots until it returns.
class CallValueNode final : public Node {
  public:
    CallValueNode(NodePtr callee, std::vector<NodePtr> args, bool callee_first)
        : callee_(std::move(callee)),
          args_(std::move(args)),
          closure_name_(intern("<closure>")),
          callee_first_(callee_first) {}
    Value eval(Frame& f) const override {
        if (callee_first_) {
            const Value* callee = callee_->peek(f);
            if (callee && callee->is(ValueKind::Fn)) [[likely]] {
                const FnObj& fn = callee->as_fn();
                const FnCode* code = fn.code.get();
                if (code && code->params_follow && args_.size() <= code->param_slots.size())
                    [[likely]]
                    return kSizeClassTable<InPlace>[size_class(code->slot_count())](*this, f, fn);
            }
        }
        return call_after_args(f);
    }

  private:
    // The arguments first, then the callee.
    [[gnu::noinline]] Value call_after_args(Frame& f) const {
        if (args_.size() > kInlineArgs) [[unlikely]]
            return call_many(f);
        InlineArgs args;
        for (const NodePtr& x : args_)
            if (!args.eval_next(f, *x)) [[unlikely]]
                return args.take_payload();
        if (const Value* callee = callee_->peek(f)) return call(f, *callee, args);
        ZUNT_TRY_VALUE(callee, callee_->eval(f));
        return call(f, callee, args);
    }

    // The function value read in place before the arguments (the compiler found that they cannot
    // change what the callee reads, so it holds the value until the call ends), in a frame of size
    // class N with the arguments evaluated straight into their slots.
    template <std::uint32_t N>
    struct InPlace {
        [[gnu::noinline]] static Value call(const CallValueNode& site, Frame& f, const FnObj& fn) {
            const FnCode& code = *fn.code;
            CallSlots<N> frame(code.slot_count());
            Value* slots = frame.data();
            const std::size_t captured = fn.env.size();
            const Value* env = fn.env.data();
            for (std::size_t i = 0; i < captured; ++i) new (&slots[i]) Value(env[i]);
            if (Value* failed = eval_args_into(f, site.args_, slots + captured)) [[unlikely]]
                return std::move(*failed);
            return run_call(f.st, code, slots, site.closure_name_, f.signal);
        }
        static constexpr auto entry = &call;
    };

    // A function value with a body is entered here; anything else fails as call_value says.
    [[gnu::always_inline]] Value call(Frame& f, const Value& callee, InlineArgs& args) const {
        if (callee.is(ValueKind::Fn)) [[likely]] {
            const FnObj& fn = callee.as_fn();
            if (fn.code)
                return enter_with_values(f.st, *fn.code, fn.env.data(), fn.env.size(),
                                         args.data(), args.size(), closure_name_, f.signal);
        }
        return call_value(f.st, callee, args.data(), args.size(), f.signal);
    }

    [[gnu::noinline]] Value call_many(Frame& f) const {
        std::vector<Value> args;
        ZUNT_TRY_VALUE(done, eval_args(f, args_, args));
        ZUNT_TRY_VALUE(callee, callee_->eval(f));
        return call_value(f.st, callee, args.data(), args.size(), f.signal);
    }

    NodePtr callee_;
    std::vector<NodePtr> args_;
    Sym closure_name_;   // the call stack's name of a function value's call
    bool callee_first_;  // the callee may be read in place before the arguments
};

class MethodCallNode final : public Node {
  public:
    MethodCallNode(NodePtr receiver, Sym method, std::vector<NodePtr> args)
        : receiver_(std::move(receiver)), method_(method), args_(std::move(args)) {}
    Value eval(Frame& f) const override {
        ZUNT_TRY_VALUE(recv, receiver_->eval(f));
        std::vector<Value> args;
        ZUNT_TRY_VALUE(done, eval_args(f, args_, args));
        return take(f, call_method(std::move(recv), method_, std::move(args)));
    }

  private:
    NodePtr receiver_;
    Sym method_;
    std::vector<NodePtr> args_;
};

// ---- values built from parts ----

class RangeNode final : public Node {
  public:
    RangeNode(NodePtr a, NodePtr b) : a_(std::move(a)), b_(std::move(b)) {}
    Value eval(Frame& f) const override {
        constexpr std::uint64_t kMaxRange = 100'000'000;
        ZUNT_TRY_VALUE(a, a_->eval(f));
        ZUNT_TRY_VALUE(b, b_->eval(f));
        auto x = value_to_number(a);
        if (!x) return f.fail(std::move(x.error()));
        auto y = value_to_number(b);
        if (!y) return f.fail(std::move(y.error()));
        std::int64_t lo = saturate_i64(*x), hi = saturate_i64(*y);
        if (hi > lo && static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) > kMaxRange)
            return f.fail(
                fmt::format("range {}..{} is too long (more than {} elements)", lo, hi, kMaxRange));
        return Value::list(range_list(lo, hi));
    }

  private:
    NodePtr a_, b_;
};

class ArrayNode final : public Node {
  public:
    explicit ArrayNode(std::vector<NodePtr> items) : items_(std::move(items)) {}
    Value eval(Frame& f) const override {
        std::vector<Value> items;
        ZUNT_TRY_VALUE(done, eval_args(f, items_, items));
        return Value::list(std::move(items));
    }

  private:
    std::vector<NodePtr> items_;
};

// target[index], the operands in the shapes above.
template <class T, class I>
class IndexNode final : public Node {
  public:
    IndexNode(T target, I index) : target_(std::move(target)), index_(std::move(index)) {}
    Value eval(Frame& f) const override {
        // A list read in place, its position a variable or a constant: nothing is copied but the
        // element. Otherwise the target is evaluated, then the position.
        if (const Value* e = peek(f)) return *e;
        if constexpr (std::is_same_v<I, PositionFirst>) {
            if (!f.slots[target_.slot].is_unbound()) {
                ZUNT_TRY_VALUE(index, index_.get(f));
                const Value& t = f.slots[target_.slot];
                if (const Value* e = element_at(t, index)) [[likely]]
                    return *e;
                return index_slow(f, t, index);
            }
        }
        ZUNT_TRY_VALUE(t, target_.get(f));
        ZUNT_TRY_VALUE(index, index_.get(f));
        if (const Value* e = element_at(t, index)) [[likely]]
            return *e;
        return index_slow(f, t, index);
    }
    const Value* peek(Frame& f) const override {
        const Value* t = target_.peek(f);
        if (!t) return nullptr;
        if constexpr (std::is_same_v<I, NumPosition>) {
            double x;
            return index_.program.run(f, x) ? element_at(*t, x) : nullptr;
        } else {
            const Value* index = index_.peek(f);
            return index ? element_at(*t, *index) : nullptr;
        }
    }

  private:
    [[gnu::noinline]] static Value index_slow(Frame& f, const Value& t, const Value& index) {
        auto num = value_to_number(index);
        if (!num) return f.fail(std::move(num.error()));
        if (!t.is_str() && !t.is_list())
            return f.fail(fmt::format("cannot index {}", debug_string(t)));
        if (std::trunc(*num) < 0)
            return f.fail(fmt::format("index {} out of bounds", format_display_number(*num)));
        std::uint64_t pos = float_to_position(*num);
        if (t.is_list()) {
            const auto& items = t.as_list();
            if (pos >= items.size()) return f.fail(fmt::format("index {} out of bounds", pos));
            return items[pos];
        }
        const std::string& s = t.as_str();
        std::uint64_t count = 0;
        for (std::size_t i = 0; i < s.size();) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            if (i + len > s.size()) len = s.size() - i;
            if (count == pos) return Value::str(std::string_view(s).substr(i, len));
            ++count;
            i += len;
        }
        return f.fail(fmt::format("index {} out of bounds", pos));
    }

    T target_;
    I index_;
};

// A method call without arguments: on a struct, the read of a field (the first of that name);
// the length of a list or a text read in place; on anything else the general method call.
// The receiver is in one of the operand shapes above (a variable, or a node read in place).
template <class R>
class FieldNode final : public Node {
  public:
    FieldNode(R receiver, Sym name)
        : receiver_(std::move(receiver)), name_(name), len_(is_len_method(name)) {}
    Value eval(Frame& f) const override {
        if (const Value* recv = receiver_.peek(f)) {
            if (const Value* v = field(*recv)) return *v;
            if (len_ && (recv->is_list() || recv->is_str()))
                return Value::number(value_length(*recv));
        }
        ZUNT_TRY_VALUE(recv, receiver_.get(f));
        if (const Value* v = field(recv)) return *v;
        return take(f, call_method(std::move(recv), name_, {}));
    }
    const Value* peek(Frame& f) const override {
        const Value* recv = receiver_.peek(f);
        return recv ? field(*recv) : nullptr;
    }

  private:
    const Value* field(const Value& recv) const {
        if (!recv.is(ValueKind::Struct)) return nullptr;
        for (const auto& [name, value] : recv.as_struct().fields())
            if (name == name_) return &value;
        return nullptr;
    }

    R receiver_;
    Sym name_;
    bool len_;  // the name is one of the length method's
};

// Makes a function value holding copies of the variables its body reads from here.
class ClosureNode final : public Node {
  public:
    ClosureNode(std::vector<Sym> params, BlockPtr body, std::shared_ptr<const FnCode> code,
                std::vector<Slot> sources)
        : params_(std::move(params)),
          body_(std::move(body)),
          code_(std::move(code)),
          sources_(std::move(sources)) {}
    Value eval(Frame& f) const override {
        std::vector<Value> env;
        env.reserve(sources_.size());
        for (Slot s : sources_) env.push_back(f.slots[s]);
        return Value::fn(params_, body_, code_, std::move(env));
    }

  private:
    std::vector<Sym> params_;
    BlockPtr body_;
    std::shared_ptr<const FnCode> code_;
    std::vector<Slot> sources_;  // slot here of each captured name, in the code's order
};

}  // namespace zunt::nodes
