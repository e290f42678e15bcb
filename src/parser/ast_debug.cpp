// Debug text of the syntax tree: each node prints its variant name and then its fields, in
// parentheses for the tuple-like variants and as `name: value` pairs in braces for the others.
// The parser takes this text as a path segment when a double colon follows an expression that is
// not a name, and function values print their bodies with it.

#include "zunt/common/numfmt.hpp"
#include "lexer/lexer.hpp"
#include "parser/ast.hpp"

namespace zunt {
namespace {

// Indexed by the numeric value of BinOpKind, so the order must match the enum: Rem is 4 and finds
// "Rem".
constexpr std::string_view kBinOpNames[] = {"Add", "Sub", "Mul", "Div", "Rem", "Eq", "Ne",
                                            "Lt",  "Gt",  "Le",  "Ge",  "And", "Or"};

// Indexed by the numeric value of ExprKind. A kind inserted in the enum needs its name at the same
// position here, or every later kind prints a wrong name.
constexpr std::string_view kExprNames[] = {
    "Str", "Number", "Bool",  "Unit",  "Ident",      "Do",      "If",
    "For", "While",  "Match", "Call",  "MethodCall", "Path",    "Range",
    "Ref", "Await",  "BinOp", "Array", "Index",      "Closure", "Asm",
};

void append_name(std::string& out, Sym s) {
    append_quoted(out, sym_name(s));
}

// Writes the separator before each item but the first, so an empty list gives [] and no comma
// trails. The callback writes the item itself, which lets one template serve nodes, statements,
// arms and names.
template <typename List, typename Fn>
void append_list(std::string& out, const List& items, Fn&& each) {
    out += '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ", ";
        first = false;
        each(item);
    }
    out += ']';
}

void append_block(std::string& out, const Block& b) {
    append_list(out, b, [&](const Stmt& s) { append_stmt_debug(out, s); });
}

// Each element is dereferenced, so the list must hold no null pointers.
void append_exprs(std::string& out, const std::vector<ExprPtr>& es) {
    append_list(out, es, [&](const ExprPtr& e) { append_expr_debug(out, *e); });
}

void append_bool(std::string& out, bool b) {
    out += b ? "true" : "false";
}

}  // namespace

// Works in two stages: the first switch finishes Unit and the kinds printed with braces and
// returns, and the second fills the parentheses shared by the rest. Children are printed by
// recursion, so stack use grows with the depth of the tree. The child pointers a kind uses must be
// set, as they are followed without a check.
void append_expr_debug(std::string& out, const Expr& e) {
    out += kExprNames[static_cast<int>(e.kind)];
    const ExprData* d = e.data.get();
    // Nodes without out-of-line data read from this shared empty record, so the cases below can
    // use d without a null check.
    static const ExprData kEmpty;
    if (!d) d = &kEmpty;
    switch (e.kind) {
        case ExprKind::Unit: return;
        case ExprKind::If:
            out += " { cond: ";
            append_expr_debug(out, *e.a);
            out += ", then: ";
            append_block(out, d->body);
            out += ", elseifs: ";
            // Each else-if prints as a pair of condition and block, in source order.
            append_list(out, d->elseifs, [&](const ElseIf& ei) {
                out += '(';
                append_expr_debug(out, *ei.cond);
                out += ", ";
                append_block(out, ei.body);
                out += ')';
            });
            out += ", else_body: ";
            // An absent else prints None, while an empty else block is present and prints
            // Some([]).
            if (d->else_body) {
                out += "Some(";
                append_block(out, *d->else_body);
                out += ')';
            } else {
                out += "None";
            }
            out += " }";
            return;
        case ExprKind::For:
            out += " { var: ";
            append_name(out, e.name);
            out += ", iter: ";
            append_expr_debug(out, *e.a);
            out += ", body: ";
            append_block(out, d->body);
            out += " }";
            return;
        case ExprKind::While:
            out += " { cond: ";
            append_expr_debug(out, *e.a);
            out += ", body: ";
            append_block(out, d->body);
            out += " }";
            return;
        // A field read is also a method call node, so a.len and a.len() both print MethodCall {
        // receiver: Ident("a"), method: "len", args: [] }.
        case ExprKind::MethodCall:
            out += " { receiver: ";
            append_expr_debug(out, *e.a);
            out += ", method: ";
            append_name(out, e.name);
            out += ", args: ";
            append_exprs(out, e.args);
            out += " }";
            return;
        default: break;
    }
    out += '(';
    switch (e.kind) {
        case ExprKind::Str:
        case ExprKind::Asm: append_quoted(out, d->text); break;
        case ExprKind::Number: append_debug_float(out, e.number); break;
        case ExprKind::Bool: append_bool(out, e.boolean); break;
        case ExprKind::Ident: append_name(out, e.name); break;
        // A return used as an expression is also a Do: with no value it prints Do([Return(Unit)]).
        case ExprKind::Do: append_block(out, d->body); break;
        case ExprKind::Match:
            append_expr_debug(out, *e.a);
            out += ", ";
            append_list(out, d->arms, [&](const MatchArm& arm) { append_arm_debug(out, arm); });
            break;
        // The callee comes first and the arguments follow as a list: f(x) prints Call(Ident("f"),
        // [Ident("x")]).
        case ExprKind::Call:
            append_expr_debug(out, *e.a);
            out += ", ";
            append_exprs(out, e.args);
            break;
        case ExprKind::Path:
            append_list(out, d->segments, [&](Sym s) { append_name(out, s); });
            break;
        // Both kinds need a and b set: a..b prints Range(Ident("a"), Ident("b")).
        case ExprKind::Range:
        case ExprKind::Index:
            append_expr_debug(out, *e.a);
            out += ", ";
            append_expr_debug(out, *e.b);
            break;
        case ExprKind::Ref:
        case ExprKind::Await: append_expr_debug(out, *e.a); break;
        // The operator's name leads the operands: a + b prints BinOp(Add, Ident("a"), Ident("b")).
        case ExprKind::BinOp:
            out += kBinOpNames[static_cast<int>(e.op)];
            out += ", ";
            append_expr_debug(out, *e.a);
            out += ", ";
            append_expr_debug(out, *e.b);
            break;
        case ExprKind::Array: append_exprs(out, e.args); break;
        case ExprKind::Closure:
            append_list(out, d->params, [&](Sym s) { append_name(out, s); });
            out += ", ";
            // The body is kept as a one-statement block; it prints as the expression it holds.
            if (d->closure_body && !d->closure_body->empty()) {
                // Only the first statement's value is printed, without an Expr(...) wrapper: |x| x
                // gives Closure(["x"], Ident("x")).
                append_expr_debug(out, *d->closure_body->front().value);
            }
            break;
        // Reached by no kind of the enum, since those missing above have already returned from the
        // first switch.
        default: break;
    }
    out += ')';
}

// The parser interns this result when it builds a path, so a change of format also changes that
// symbol. For f()::x the first segment is the text Call(Ident("f"), []).
std::string expr_debug(const Expr& e) {
    std::string out;
    append_expr_debug(out, e);
    return out;
}

// The switch writes the opening part, and the value and closing parenthesis are common to all
// three kinds. Only Bind has a name to print.
void append_stmt_debug(std::string& out, const Stmt& s) {
    switch (s.kind) {
        case StmtKind::Bind:
            out += "Bind(";
            append_name(out, s.name);
            out += ", ";
            break;
        case StmtKind::Expr: out += "Expr("; break;
        case StmtKind::Return: out += "Return("; break;
    }
    // The value must not be null; a return without one carries a Unit node and prints
    // Return(Unit).
    append_expr_debug(out, *s.value);
    out += ')';
}

// Wildcard returns at once because it has no parentheses; the other kinds break out to the shared
// closing one at the end.
void append_pattern_debug(std::string& out, const Pattern& p) {
    switch (p.kind) {
        case PatternKind::Wildcard: out += "Wildcard"; return;
        case PatternKind::Str:
            out += "Str(";
            append_quoted(out, p.text);
            break;
        case PatternKind::Number:
            out += "Number(";
            append_debug_float(out, p.number);
            break;
        case PatternKind::Bool:
            out += "Bool(";
            append_bool(out, p.boolean);
            break;
        case PatternKind::Ident:
            out += "Ident(";
            append_name(out, p.name);
            break;
        // The inner pattern is optional and at most one is printed: ok(x) gives Constructor("ok",
        // Some(Ident("x"))), a bare ok gives Constructor("ok", None).
        case PatternKind::Constructor:
            out += "Constructor(";
            append_name(out, p.name);
            if (p.subs.empty()) {
                out += ", None";
            } else {
                out += ", Some(";
                append_pattern_debug(out, p.subs.front());
                out += ')';
            }
            break;
        // Sub-patterns always print as a list, even an empty one: V(x, _) gives Variant("V",
        // [Ident("x"), Wildcard]) and V() gives Variant("V", []).
        case PatternKind::Variant:
            out += "Variant(";
            append_name(out, p.name);
            out += ", ";
            append_list(out, p.subs, [&](const Pattern& sub) { append_pattern_debug(out, sub); });
            break;
    }
    out += ')';
}

// Match expressions call this for each arm; the arm's body must be set.
void append_arm_debug(std::string& out, const MatchArm& arm) {
    out += "MatchArm { pattern: ";
    append_pattern_debug(out, arm.pattern);
    out += ", body: ";
    append_expr_debug(out, *arm.body);
    out += " }";
}

}  // namespace zunt
