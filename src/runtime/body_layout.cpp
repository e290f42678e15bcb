// The layout of a compiled body and the walks over syntax trees before nodes are built.
#include "runtime/body_layout.hpp"

#include <algorithm>
#include <string>

namespace zunt::nodes {

// Takes the pattern's own name before those of its sub-patterns, and appends a name again if it
// occurs twice; Layout::add keeps the first slot for a repeat.
void pattern_names(const Pattern& p, std::vector<Sym>& out) {
    if (p.kind == PatternKind::Ident) out.push_back(p.name);
    for (const Pattern& sub : p.subs) pattern_names(sub, out);
}

void add_reads(const Block& body, std::unordered_set<Sym>& out) {
    auto on_stmt = [](const Stmt&) {};
    auto on_expr = [&](const Expr& e) {
        if (e.kind == ExprKind::Ident) out.insert(e.name);
        // walk_body reports a closure but does not enter it, so the nested body needs its own call
        // here or its reads would be missed.
        if (e.kind == ExprKind::Closure) add_reads(*e.data->closure_body, out);
    };
    walk_block(body, on_expr, on_stmt);
}

void add_block_writes(const Block& b, const Layout& layout, std::vector<Slot>& out) {
    for (const Stmt& s : b) {
        // Layout::at throws for a name without a slot, so BoundNames must have gone over the body
        // first.
        if (s.kind == StmtKind::Bind) out.push_back(layout.at(s.name));
        add_writes(*s.value, layout, out);
    }
}

void add_writes(const Expr& e, const Layout& layout, std::vector<Slot>& out) {
    switch (e.kind) {
        case ExprKind::Closure: return;
        case ExprKind::Do: return;
        case ExprKind::For:
        // The iterated or matched operand runs in the current scope, while the loop body and the
        // arms work on a copy.
        case ExprKind::Match: add_writes(*e.a, layout, out); return;
        case ExprKind::If:
            add_writes(*e.a, layout, out);
            add_block_writes(e.data->body, layout, out);
            for (const ElseIf& branch : e.data->elseifs) {
                add_writes(*branch.cond, layout, out);
                add_block_writes(branch.body, layout, out);
            }
            if (e.data->else_body) add_block_writes(*e.data->else_body, layout, out);
            return;
        case ExprKind::While:
            add_writes(*e.a, layout, out);
            add_block_writes(e.data->body, layout, out);
            return;
        default: break;
    }
    if (e.a) add_writes(*e.a, layout, out);
    if (e.b) add_writes(*e.b, layout, out);
    for (const ExprPtr& x : e.args) add_writes(*x, layout, out);
}

namespace {

// Every slot a statement reads (names in nested blocks and closures included) or may write
// below its own level (in `if` and `while` bodies).
void add_touched(const Stmt& s, const Layout& layout, std::vector<Slot>& out) {
    std::unordered_set<Sym> names;
    auto on_stmt = [](const Stmt&) {};
    auto on_expr = [&](const Expr& e) {
        if (e.kind == ExprKind::Ident) names.insert(e.name);
        if (e.kind == ExprKind::Closure) add_reads(*e.data->closure_body, names);
    };
    walk_body(*s.value, on_expr, on_stmt);
    // A name with no slot is not bound by this body, so it is looked up with find and skipped.
    for (Sym n : names)
        if (const Slot* slot = layout.find(n)) out.push_back(*slot);
    add_writes(*s.value, layout, out);
}

}  // namespace

// Returns positions in `writes`, not slots. With var 0, a body that binds slot 1 from slot 0 and
// then slot 2 from its own old value, and writes {1, 2}, slot 1 is fresh and the result is {1},
// the position of slot 2.
std::vector<std::uint32_t> stale_between_iterations(const Block& body, Slot var,
                                                    const std::vector<Slot>& writes,
                                                    const Layout& layout) {
    std::unordered_set<Slot> fresh{var}, seen{var};
    for (const Stmt& s : body) {
        std::vector<Slot> touched;
        add_touched(s, layout, touched);
        // Marked before the bind below, because the value is evaluated first: `x = x + 1` reads
        // the old x, so x must not become fresh.
        for (Slot t : touched) seen.insert(t);
        if (s.kind == StmtKind::Bind) {
            const Slot bound = layout.at(s.name);
            if (seen.insert(bound).second) fresh.insert(bound);
        }
    }
    std::vector<std::uint32_t> stale;
    for (std::uint32_t i = 0; i < writes.size(); ++i)
        if (!fresh.contains(writes[i])) stale.push_back(i);
    return stale;
}

std::vector<Slot> unique_sorted(std::vector<Slot> v) {
    std::sort(v.begin(), v.end());
    // std::unique drops equal neighbours alone, hence the sort before it: {3, 1, 3} becomes {1, 3,
    // 3}, then {1, 3}.
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

Sym path_sym(const std::vector<Sym>& segments) {
    std::string joined;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i) joined += "::";
        joined += sym_name(segments[i]);
    }
    return intern(joined);
}

}  // namespace zunt::nodes
