// The tree-walking evaluator.
//
// Hot-path notes: names are interned, so scope lookups compare integers; scopes copy in O(1)
// (copy-on-write), which keeps `do` blocks, `for` iterations, match arms and closure captures
// cheap; two statement shapes are done in place so that the usual growing loops stay linear:
// appending to or setting an element of a list variable (`bind xs = list_push(xs, v)`) and
// appending to a text variable (`bind s = s + piece`), each only when the variable holds the sole
// reference.
#include "runtime/eval.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "common/numfmt.hpp"
#include "runtime/profiler.hpp"
#include "runtime/stack_guard.hpp"

namespace zunt {
namespace {

struct Names {
    Sym push[5] = {intern("list_push"), intern("列表添加"), intern("목록추가"),
                   intern("リスト追加"), intern("เพิ่มรายการ")};
    Sym set[5] = {intern("list_set"), intern("设元素"), intern("要素設定"), intern("요소설정"),
                  intern("ตั้งรายการ")};
    Sym closure = intern("<closure>");
};

const Names& names() {
    static const Names n;
    return n;
}

bool is_one_of(Sym s, const Sym (&list)[5]) {
    for (Sym x : list)
        if (x == s) return true;
    return false;
}

// Constants that a name falls back to when nothing else defines it.
struct Constant {
    const char* text;
    double value;
};
constexpr Constant kConstants[] = {
    {"pi", 3.141592653589793},     {"π", 3.141592653589793},      {"пи", 3.141592653589793},
    {"پی", 3.141592653589793},     {"پائی", 3.141592653589793},   {"파이", 3.141592653589793},
    {"باي", 3.141592653589793},    {"פאי", 3.141592653589793},    {"พาย", 3.141592653589793},
    {"圆周率", 3.141592653589793}, {"円周率", 3.141592653589793}, {"tau", 6.283185307179586},
    {"τ", 6.283185307179586},      {"тау", 6.283185307179586},    {"タウ", 6.283185307179586},
    {"타우", 6.283185307179586},   {"تاو", 6.283185307179586},    {"טאו", 6.283185307179586},
    {"ٹاؤ", 6.283185307179586},    {"双周率", 6.283185307179586}, {"ทาว", 6.283185307179586},
};

const std::unordered_map<Sym, double>& constants() {
    static const auto* table = [] {
        auto* m = new std::unordered_map<Sym, double>();
        for (const auto& c : kConstants) m->emplace(intern(c.text), c.value);
        return m;
    }();
    return *table;
}

// Truncates toward zero into a signed 64-bit integer; NaN gives 0, beyond the range the limit.
std::int64_t saturate_i64(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

constexpr std::uint64_t kMaxRange = 100'000'000;

// The remainder with the sign of the dividend (C's fmod). Scripts mostly take remainders of whole
// numbers, where integer division gives the same value much faster than fmod.
inline double remainder_of(double x, double y) {
    constexpr double kExact = 9007199254740992.0;  // 2^53: every integer below is exact
    if (x == std::trunc(x) && y == std::trunc(y) && std::fabs(x) < kExact &&
        std::fabs(y) < kExact && y != 0) {
        double r = static_cast<double>(static_cast<std::int64_t>(x) % static_cast<std::int64_t>(y));
        return r == 0 ? std::copysign(0.0, x) : r;
    }
    return std::fmod(x, y);
}

constexpr std::size_t kInlineArgs = 6;
constexpr std::size_t kMaxAppendPieces = 16;  // longest "s + a + b ..." chain done in place

// The arithmetic and ordering operators on two numbers (the others look at the values
// themselves: equality, and, or).
inline bool is_number_op(BinOpKind op) {
    constexpr unsigned kOthers =
        1u << static_cast<unsigned>(BinOpKind::Eq) | 1u << static_cast<unsigned>(BinOpKind::Ne) |
        1u << static_cast<unsigned>(BinOpKind::And) | 1u << static_cast<unsigned>(BinOpKind::Or);
    return ((1u << static_cast<unsigned>(op)) & kOthers) == 0;
}
inline Value number_op(BinOpKind op, double x, double y) {
    switch (op) {
        case BinOpKind::Add: return Value::number(x + y);
        case BinOpKind::Sub: return Value::number(x - y);
        case BinOpKind::Mul: return Value::number(x * y);
        case BinOpKind::Div: return Value::number(x / y);
        case BinOpKind::Rem: return Value::number(remainder_of(x, y));
        case BinOpKind::Lt: return Value::boolean(x < y);
        case BinOpKind::Gt: return Value::boolean(x > y);
        case BinOpKind::Le: return Value::boolean(x <= y);
        case BinOpKind::Ge: return Value::boolean(x >= y);
        default: return Value();
    }
}

EvalResult from_block(BlockResult&& b) {
    if (b.signal != SignalKind::None) {
        EvalResult r(std::move(b.value));
        r.signal = b.signal;
        return r;
    }
    return b.has_value ? EvalResult(std::move(b.value)) : EvalResult(Value());
}

// Does evaluating `e` possibly rebind a variable of the current scope? Only `if` and `while`
// bodies run in the current scope; everything else that holds statements works on a copy.
bool may_rebind(const Expr& e, int budget = 64) {
    if (budget <= 0) return true;
    switch (e.kind) {
        case ExprKind::If:
        case ExprKind::While: return true;
        case ExprKind::Do:
        case ExprKind::For:
        case ExprKind::Match:
        case ExprKind::Closure:
            // Their bodies run in copies, but their heads run here.
            return e.a && may_rebind(*e.a, budget - 1);
        default: break;
    }
    if (e.a && may_rebind(*e.a, budget - 1)) return true;
    if (e.b && may_rebind(*e.b, budget - 1)) return true;
    for (const auto& x : e.args)
        if (may_rebind(*x, budget - 1)) return true;
    return false;
}

// Appends the operands' texts to the text variable `s.name` (a Str with one holder), after
// evaluating all of them, so that a failure leaves the text unchanged.
[[gnu::noinline]] void append_text_in_place(Interp& st, const Stmt& s, const Expr* const* pieces,
                                            std::size_t n, Scope& scope, BlockResult& out) {
    Value vals[kMaxAppendPieces];
    for (std::size_t i = n, k = 0; i-- > 0; ++k) {
        EvalResult rhs = eval_expr(st, *pieces[i], scope);
        if (!rhs.ok()) {
            out.signal = rhs.signal;
            out.value = std::move(rhs.value);
            return;
        }
        vals[k] = std::move(rhs.value);
    }
    std::string& text = scope.find_mut(s.name)->str_mut();
    for (std::size_t k = 0; k < n; ++k) {
        if (vals[k].is_str())
            text += vals[k].as_str();
        else
            value_display(vals[k], text);
    }
    out.has_value = false;
}

// Does the statement in place when it has one of the in-place shapes; true when it was done
// (its outcome in `out`).
bool try_in_place(Interp& st, const Stmt& s, Scope& scope, BlockResult& out) {
    const Expr& e = *s.value;
    if (e.kind == ExprKind::Call && e.a->kind == ExprKind::Ident) {
        const Names& n = names();
        Sym callee = e.a->name;
        bool push = e.args.size() == 2 && is_one_of(callee, n.push);
        bool set = e.args.size() == 3 && is_one_of(callee, n.set);
        if (!push && !set) return false;
        if (e.args[0]->kind != ExprKind::Ident || e.args[0]->name != s.name) return false;
        if (st.functions.contains(callee)) return false;
        if (push) {
            EvalResult v = eval_expr(st, *e.args[1], scope);
            if (!v.ok()) {
                out.signal = v.signal;
                out.value = std::move(v.value);
                return true;
            }
            Value* slot = scope.find_mut(s.name);
            if (slot && slot->is_list()) {
                slot->list_mut().push_back(std::move(v.value));
                out.has_value = false;
                return true;
            }
            EvalResult first = eval_ident(st, s.name, scope);
            EvalResult r =
                first.ok() ? call_builtin(st, callee, {std::move(first.value), std::move(v.value)})
                           : std::move(first);
            if (!r.ok()) {
                out.signal = r.signal;
                out.value = std::move(r.value);
                return true;
            }
            scope.set(s.name, std::move(r.value));
            out.has_value = false;
            return true;
        }
        EvalResult idx = eval_expr(st, *e.args[1], scope);
        if (!idx.ok()) {
            out.signal = idx.signal;
            out.value = std::move(idx.value);
            return true;
        }
        // A position that does not convert, or a negative one, is an error and writes nothing.
        auto num = value_to_number(idx.value);
        if (!num) {
            out.signal = SignalKind::Runtime;
            out.value = Value::str(std::move(num.error()));
            return true;
        }
        if (std::trunc(*num) < 0) {
            out.signal = SignalKind::Runtime;
            out.value =
                Value::str(fmt::format("index {} out of bounds", format_display_number(*num)));
            return true;
        }
        std::uint64_t pos = float_to_position(*num);
        EvalResult v = eval_expr(st, *e.args[2], scope);
        if (!v.ok()) {
            out.signal = v.signal;
            out.value = std::move(v.value);
            return true;
        }
        Value* slot = scope.find_mut(s.name);
        if (slot && slot->is_list()) {
            if (pos < slot->as_list().size()) slot->list_mut()[pos] = std::move(v.value);
            out.has_value = false;
            return true;
        }
        EvalResult first = eval_ident(st, s.name, scope);
        EvalResult r =
            first.ok()
                ? call_builtin(st, callee,
                               {std::move(first.value), std::move(idx.value), std::move(v.value)})
                : std::move(first);
        if (!r.ok()) {
            out.signal = r.signal;
            out.value = std::move(r.value);
            return true;
        }
        scope.set(s.name, std::move(r.value));
        out.has_value = false;
        return true;
    }
    // bind s = s + a + b ..., with s a text held only by this scope: a text plus anything is
    // that text joined with the other's display text, so each operand can be appended in turn.
    if (e.kind != ExprKind::BinOp || e.op != BinOpKind::Add) return false;
    const Expr* pieces[kMaxAppendPieces];
    std::size_t n = 0;
    const Expr* left = &e;
    while (left->kind == ExprKind::BinOp && left->op == BinOpKind::Add) {
        if (n == std::size(pieces)) return false;
        pieces[n++] = left->b.get();
        left = left->a.get();
    }
    if (left->kind != ExprKind::Ident || left->name != s.name) return false;
    const Value* cur = scope.find(s.name);
    if (!cur || !cur->is_str() || cur->holders() != 1) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (may_rebind(*pieces[i])) return false;
    append_text_in_place(st, s, pieces, n, scope, out);
    return true;
}

}  // namespace

BlockResult exec_block(Interp& st, const Block& stmts, Scope& scope) {
    BlockResult out;
    for (const Stmt& s : stmts) {
        switch (s.kind) {
            case StmtKind::Bind: {
                const ExprKind k = s.value->kind;
                if ((k == ExprKind::Call || k == ExprKind::BinOp) &&
                    try_in_place(st, s, scope, out)) {
                    if (out.signal != SignalKind::None) return out;
                    break;
                }
                EvalResult r = eval_expr(st, *s.value, scope);
                if (!r.ok()) {
                    out.signal = r.signal;
                    out.value = std::move(r.value);
                    out.has_value = false;
                    return out;
                }
                scope.set(s.name, std::move(r.value));
                out.value = Value();
                out.has_value = false;
                break;
            }
            case StmtKind::Expr: {
                EvalResult r = eval_expr(st, *s.value, scope);
                out.value = std::move(r.value);
                if (!r.ok()) {
                    out.signal = r.signal;
                    out.has_value = false;
                    return out;
                }
                out.has_value = true;
                break;
            }
            case StmtKind::Return: {
                EvalResult r = eval_expr(st, *s.value, scope);
                out.value = std::move(r.value);
                out.has_value = false;
                out.signal = r.ok() ? SignalKind::Return : r.signal;
                return out;
            }
        }
    }
    return out;
}

EvalResult eval_ident(Interp& st, Sym name, const Scope& scope) {
    if (const Value* v = scope.find(name)) return *v;
    if (const Value* v = st.globals.find(name)) return *v;
    if (const FnDecl* fn = st.functions.get(name)) return Value::fn(fn->params, fn->body, Scope());
    if (auto it = st.variants.find(name); it != st.variants.end() && it->second.payload_count == 0)
        return Value::make_variant(it->second.enum_name, name, {});
    if (auto it = constants().find(name); it != constants().end()) return Value::number(it->second);
    return EvalResult::runtime(fmt::format("undefined: '{}'", sym_name(name)));
}

std::vector<Value> range_list(std::int64_t start, std::int64_t end) {
    std::vector<Value> out;
    if (start >= end) return out;
    out.reserve(static_cast<std::size_t>(end - start));
    for (std::int64_t i = start; i < end; ++i) out.push_back(Value::number(static_cast<double>(i)));
    return out;
}

EvalResult apply_operator(BinOpKind op, const Value& l, const Value& r) {
    switch (op) {
        case BinOpKind::Add: {
            if (l.is_number() && r.is_number()) return Value::number(l.as_number() + r.as_number());
            if (l.is_str() || r.is_str()) {
                std::string text;
                if (l.is_str()) {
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
        auto x = value_to_number(l);
        if (!x) return EvalResult::runtime(std::move(x.error()));
        auto y = value_to_number(r);
        if (!y) return EvalResult::runtime(std::move(y.error()));
        a = *x;
        b = *y;
    }
    return number_op(op, a, b);
}

bool match_pattern(const Pattern& p, const Value& v, Scope& bindings) {
    switch (p.kind) {
        case PatternKind::Wildcard: return true;
        case PatternKind::Str: return v.is_str() && v.as_str() == p.text;
        case PatternKind::Number:
            return v.is_number() && std::fabs(p.number - v.as_number()) < 1e-12;
        case PatternKind::Bool: return v.is(ValueKind::Bool) && v.as_bool() == p.boolean;
        case PatternKind::Ident: bindings.set(p.name, v); return true;
        case PatternKind::Constructor: {
            static const Sym ok = intern("ok");
            if (p.name == ok) {
                if (v.is(ValueKind::Err)) return false;
                const Value& inner = v.is(ValueKind::Ok) ? v.inner() : v;
                return p.subs.empty() || match_pattern(p.subs[0], inner, bindings);
            }
            if (!v.is(ValueKind::Err)) return false;
            return p.subs.empty() || match_pattern(p.subs[0], v.inner(), bindings);
        }
        case PatternKind::Variant: {
            static const Sym err = intern("err");
            if (v.is(ValueKind::Err)) {
                if (p.name != err) return false;
                if (p.subs.empty()) return true;
                if (p.subs.size() == 1) return match_pattern(p.subs[0], v.inner(), bindings);
                return false;
            }
            if (!v.is(ValueKind::Variant)) return false;
            const VariantObj& var = v.as_variant();
            if (var.variant != p.name || var.payload.size() != p.subs.size()) return false;
            for (std::size_t i = 0; i < p.subs.size(); ++i)
                if (!match_pattern(p.subs[i], var.payload[i], bindings)) return false;
            return true;
        }
    }
    return false;
}

namespace {

EvalResult run_body(Interp& st, const Block& body, Scope& scope, Sym call_name) {
    if (stack_exhausted()) return EvalResult::runtime("stack overflow");
    st.call_stack.push_back(call_name);
    BlockResult b = exec_block(st, body, scope);
    if (b.signal == SignalKind::Runtime) st.save_call_stack();
    st.call_stack.pop_back();
    if (st.functions.has_retired()) st.functions.collect(st.call_stack);
    if (b.signal == SignalKind::Return) return EvalResult(std::move(b.value));
    return from_block(std::move(b));
}

EvalResult eval_for(Interp& st, const Expr& e, Scope& scope) {
    EvalResult it = eval_expr(st, *e.a, scope);
    if (!it.ok()) return it;
    const Block& body = e.data->body;
    auto run = [&](Value elem) -> bool {  // false when a signal ends the loop
        Scope inner = scope;
        inner.set(e.name, std::move(elem));
        BlockResult b = exec_block(st, body, inner);
        if (b.signal == SignalKind::None) return true;
        if (b.signal != SignalKind::Break) {
            it.signal = b.signal;
            it.value = std::move(b.value);
        } else {
            it.value = Value();
        }
        return false;
    };
    Value iter = std::move(it.value);
    it.value = Value();
    switch (iter.kind()) {
        case ValueKind::Number: {
            double n = iter.as_number();
            std::int64_t k = saturate_i64(n);
            for (std::int64_t i = 0; i < k; ++i)
                if (!run(Value::number(static_cast<double>(i)))) return it;
            return Value();
        }
        case ValueKind::Str: {
            const std::string& s = iter.as_str();
            std::size_t i = 0;
            while (i < s.size()) {
                unsigned char c = static_cast<unsigned char>(s[i]);
                std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
                if (i + len > s.size()) len = s.size() - i;
                if (!run(Value::str(std::string_view(s).substr(i, len)))) return it;
                i += len;
            }
            return Value();
        }
        case ValueKind::List: {
            // The loop sees the list as it was when the loop started: `iter` holds it.
            const std::vector<Value>& items = iter.as_list();
            for (const Value& x : items)
                if (!run(x)) return it;
            return Value();
        }
        default:
            return EvalResult::runtime(fmt::format("cannot iterate over {}", debug_string(iter)));
    }
}

EvalResult eval_index(Interp& st, const Expr& e, Scope& scope) {
    EvalResult target = eval_expr(st, *e.a, scope);
    if (!target.ok()) return target;
    EvalResult index = eval_expr(st, *e.b, scope);
    if (!index.ok()) return index;
    auto num = value_to_number(index.value);
    if (!num) return EvalResult::runtime(std::move(num.error()));
    const Value& t = target.value;
    if (!t.is_str() && !t.is_list())
        return EvalResult::runtime(fmt::format("cannot index {}", debug_string(t)));
    if (std::trunc(*num) < 0)
        return EvalResult::runtime(
            fmt::format("index {} out of bounds", format_display_number(*num)));
    std::uint64_t pos = float_to_position(*num);
    if (t.is_list()) {
        const auto& items = t.as_list();
        if (pos >= items.size())
            return EvalResult::runtime(fmt::format("index {} out of bounds", pos));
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
    return EvalResult::runtime(fmt::format("index {} out of bounds", pos));
}

EvalResult eval_args(Interp& st, const std::vector<ExprPtr>& exprs, Scope& scope,
                     std::vector<Value>& out) {
    out.reserve(exprs.size());
    for (const auto& x : exprs) {
        EvalResult r = eval_expr(st, *x, scope);
        if (!r.ok()) return r;
        out.push_back(std::move(r.value));
    }
    return Value();
}

Sym path_sym(const std::vector<Sym>& segments) {
    std::string joined;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i) joined += "::";
        joined += sym_name(segments[i]);
    }
    return intern(joined);
}

}  // namespace

EvalResult call_value(Interp& st, const Value& callee, std::vector<Value> args) {
    if (!callee.is(ValueKind::Fn))
        return EvalResult::runtime(fmt::format("cannot call {}", debug_string(callee)));
    const FnObj& fn = callee.as_fn();
    Scope scope = fn.captured;
    std::size_t n = std::min(fn.params.size(), args.size());
    for (std::size_t i = 0; i < n; ++i) scope.set(fn.params[i], std::move(args[i]));
    // The caller holds `callee` for the whole call, and with it the body.
    return run_body(st, *fn.body, scope, names().closure);
}

EvalResult call_user_function(Interp& st, const FnDecl& fn, Sym call_name, Value* argv,
                              std::size_t argc) {
    Scope scope = Scope::fresh();
    scope.bind_params(fn.params, argv, std::min(fn.params.size(), argc));
    return run_body(st, *fn.body, scope, call_name);
}

EvalResult call_user_function(Interp& st, const FnDecl& fn, Sym call_name,
                              std::vector<Value> args) {
    return call_user_function(st, fn, call_name, args.data(), args.size());
}

namespace {

// The cases of eval_expr that are larger or rarer live out of line, so that the frame of the hot
// recursion (names, literals, operators) stays small.

[[gnu::noinline]] EvalResult eval_if(Interp& st, const Expr& e, Scope& scope) {
    EvalResult c = eval_expr(st, *e.a, scope);
    if (!c.ok()) return c;
    if (is_truthy(c.value)) return from_block(exec_block(st, e.data->body, scope));
    for (const ElseIf& branch : e.data->elseifs) {
        EvalResult bc = eval_expr(st, *branch.cond, scope);
        if (!bc.ok()) return bc;
        if (is_truthy(bc.value)) return from_block(exec_block(st, branch.body, scope));
    }
    if (e.data->else_body) return from_block(exec_block(st, *e.data->else_body, scope));
    return Value();
}

[[gnu::noinline]] EvalResult eval_while(Interp& st, const Expr& e, Scope& scope) {
    for (;;) {
        EvalResult c = eval_expr(st, *e.a, scope);
        if (!c.ok()) return c;
        if (!is_truthy(c.value)) return Value();
        BlockResult b = exec_block(st, e.data->body, scope);
        if (b.signal == SignalKind::Break) return Value();
        if (b.signal != SignalKind::None) return from_block(std::move(b));
    }
}

[[gnu::noinline]] EvalResult eval_do(Interp& st, const Expr& e, Scope& scope) {
    Scope inner = scope;
    return from_block(exec_block(st, e.data->body, inner));
}

[[gnu::noinline]] EvalResult eval_match(Interp& st, const Expr& e, Scope& scope) {
    EvalResult v = eval_expr(st, *e.a, scope);
    if (!v.ok()) return v;
    for (const MatchArm& arm : e.data->arms) {
        Scope inner = scope;
        if (match_pattern(arm.pattern, v.value, inner)) return eval_expr(st, *arm.body, inner);
    }
    return Value();
}

// A call by name with few arguments: they stay on the native stack, and the function table
// lookup is reused while the table is unchanged.
// Argument values on the native stack, constructed only as far as they are used.
class InlineArgs {
  public:
    InlineArgs() = default;
    InlineArgs(const InlineArgs&) = delete;
    InlineArgs& operator=(const InlineArgs&) = delete;
    ~InlineArgs() {
        for (std::size_t i = 0; i < n_; ++i) data()[i].~Value();
    }
    void push(Value&& v) { new (&data()[n_++]) Value(std::move(v)); }
    Value* data() { return reinterpret_cast<Value*>(buf_); }
    std::size_t size() const { return n_; }

  private:
    alignas(Value) unsigned char buf_[kInlineArgs * sizeof(Value)];
    std::size_t n_ = 0;
};

[[gnu::noinline]] EvalResult eval_call_by_name(Interp& st, const Expr& e, Scope& scope) {
    InlineArgs args;
    for (const auto& x : e.args) {
        EvalResult r = eval_expr(st, *x, scope);
        if (!r.ok()) return r;
        args.push(std::move(r.value));
    }
    Value* argv = args.data();
    std::size_t argc = args.size();
    // The arguments may have changed the table (a script load), so look only now. The memo
    // holds the user function, or (tagged) the table builtin, that the name reached last time.
    constexpr std::uint64_t kBuiltinTag = std::uint64_t{1} << 63;
    const std::uint64_t version = st.functions.version();
    if ((e.call_cache_version & ~kBuiltinTag) != version) {
        if (const FnDecl* fn = st.functions.get(e.a->name)) {
            e.call_cache = fn;
            e.call_cache_version = version;
        } else if (BuiltinFn b = resolve_table_builtin(e.a->name)) {
            e.call_cache = reinterpret_cast<const void*>(b);
            e.call_cache_version = version | kBuiltinTag;
        } else {
            e.call_cache = nullptr;
            e.call_cache_version = version;
        }
    }
    if (e.call_cache && !profiling()) {
        if (e.call_cache_version & kBuiltinTag)
            return call_table_builtin(st, reinterpret_cast<BuiltinFn>(e.call_cache), e.a->name,
                                      argv, argc);
        return call_user_function(st, *static_cast<const FnDecl*>(e.call_cache), e.a->name, argv,
                                  argc);
    }
    return call_named(st, e.a->name, argv, argc);
}

[[gnu::noinline]] EvalResult eval_call(Interp& st, const Expr& e, Scope& scope) {
    if (e.a->kind == ExprKind::Ident && e.args.size() <= kInlineArgs)
        return eval_call_by_name(st, e, scope);
    std::vector<Value> args;
    if (EvalResult r = eval_args(st, e.args, scope, args); !r.ok()) return r;
    if (e.a->kind == ExprKind::Ident) return call_builtin(st, e.a->name, std::move(args));
    if (e.a->kind == ExprKind::Path)
        return call_builtin(st, path_sym(e.a->data->segments), std::move(args));
    EvalResult callee = eval_expr(st, *e.a, scope);
    if (!callee.ok()) return callee;
    return call_value(st, callee.value, std::move(args));
}

[[gnu::noinline]] EvalResult eval_method_call(Interp& st, const Expr& e, Scope& scope) {
    EvalResult recv = eval_expr(st, *e.a, scope);
    if (!recv.ok()) return recv;
    std::vector<Value> args;
    if (EvalResult r = eval_args(st, e.args, scope, args); !r.ok()) return r;
    return call_method(std::move(recv.value), e.name, std::move(args));
}

[[gnu::noinline]] EvalResult eval_range(Interp& st, const Expr& e, Scope& scope) {
    EvalResult a = eval_expr(st, *e.a, scope);
    if (!a.ok()) return a;
    EvalResult b = eval_expr(st, *e.b, scope);
    if (!b.ok()) return b;
    auto x = value_to_number(a.value);
    if (!x) return EvalResult::runtime(std::move(x.error()));
    auto y = value_to_number(b.value);
    if (!y) return EvalResult::runtime(std::move(y.error()));
    std::int64_t lo = saturate_i64(*x), hi = saturate_i64(*y);
    if (hi > lo && static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) > kMaxRange)
        return EvalResult::runtime(
            fmt::format("range {}..{} is too long (more than {} elements)", lo, hi, kMaxRange));
    return Value::list(range_list(lo, hi));
}

[[gnu::noinline]] EvalResult eval_array(Interp& st, const Expr& e, Scope& scope) {
    std::vector<Value> items;
    if (EvalResult r = eval_args(st, e.args, scope, items); !r.ok()) return r;
    return Value::list(std::move(items));
}

[[gnu::noinline]] EvalResult eval_binop(Interp& st, const Expr& e, Scope& scope) {
    EvalResult l = eval_expr(st, *e.a, scope);
    if (!l.ok()) return l;
    EvalResult r = eval_expr(st, *e.b, scope);
    if (!r.ok()) return r;
    if (l.value.is_number() && r.value.is_number()) {
        // Numbers are by far the common case: no call, no conversions.
        if (is_number_op(e.op)) return number_op(e.op, l.value.as_number(), r.value.as_number());
    }
    return apply_operator(e.op, l.value, r.value);
}

}  // namespace

EvalResult eval_expr(Interp& st, const Expr& e, Scope& scope) {
    switch (e.kind) {
        case ExprKind::Number: return Value::number(e.number);
        case ExprKind::Ident:
            if (const Value* v = scope.find(e.name)) return *v;
            return eval_ident(st, e.name, scope);
        case ExprKind::BinOp: return eval_binop(st, e, scope);
        case ExprKind::Call: return eval_call(st, e, scope);
        case ExprKind::Str: return Value::str(e.data->text);
        case ExprKind::Bool: return Value::boolean(e.boolean);
        case ExprKind::Unit:
        case ExprKind::Asm: return Value();
        case ExprKind::Ref:
        case ExprKind::Await: return eval_expr(st, *e.a, scope);
        case ExprKind::Path: return Value::str(sym_name(path_sym(e.data->segments)));
        case ExprKind::Do: return eval_do(st, e, scope);
        case ExprKind::If: return eval_if(st, e, scope);
        case ExprKind::While: return eval_while(st, e, scope);
        case ExprKind::For: return eval_for(st, e, scope);
        case ExprKind::Match: return eval_match(st, e, scope);
        case ExprKind::MethodCall: return eval_method_call(st, e, scope);
        case ExprKind::Range: return eval_range(st, e, scope);
        case ExprKind::Array: return eval_array(st, e, scope);
        case ExprKind::Index: return eval_index(st, e, scope);
        case ExprKind::Closure: return Value::fn(e.data->params, e.data->closure_body, scope);
    }
    return Value();
}

}  // namespace zunt
