#pragma once
// The layout of a compiled body (see code.hpp) and the walks over syntax trees that the compiler
// makes before building nodes: which names a body binds and so gets slots for, which slots a
// construct may write in the scope it runs in, what a closure reads, and which slots a `for` body
// may read as the last iteration left them.

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zunt/common/symbol.hpp"
#include "parser/ast.hpp"

namespace zunt::nodes {

using Slot = std::uint32_t;

// The slot of every name a body binds, in the order the names were added.
class Layout {
  public:
    Slot add(Sym name) {
        auto [it, added] = index_.emplace(name, static_cast<Slot>(names_.size()));
        if (added) names_.push_back(name);
        return it->second;
    }
    const Slot* find(Sym name) const {
        auto it = index_.find(name);
        return it == index_.end() ? nullptr : &it->second;
    }
    Slot at(Sym name) const { return index_.at(name); }
    Slot size() const { return static_cast<Slot>(names_.size()); }

  private:
    std::vector<Sym> names_;
    std::unordered_map<Sym, Slot> index_;
};

// The names a pattern binds, in order.
void pattern_names(const Pattern& p, std::vector<Sym>& out);

// Visits every expression of a tree that runs in the same body (nested closures excluded),
// with the statements of its blocks.
template <class OnExpr, class OnStmt>
void walk_body(const Expr& e, OnExpr& on_expr, OnStmt& on_stmt);

template <class OnExpr, class OnStmt>
void walk_block(const Block& b, OnExpr& on_expr, OnStmt& on_stmt) {
    for (const Stmt& s : b) {
        on_stmt(s);
        walk_body(*s.value, on_expr, on_stmt);
    }
}

template <class OnExpr, class OnStmt>
void walk_body(const Expr& e, OnExpr& on_expr, OnStmt& on_stmt) {
    on_expr(e);
    if (e.kind == ExprKind::Closure) return;
    if (e.a) walk_body(*e.a, on_expr, on_stmt);
    if (e.b) walk_body(*e.b, on_expr, on_stmt);
    for (const ExprPtr& x : e.args) walk_body(*x, on_expr, on_stmt);
    if (!e.data) return;
    walk_block(e.data->body, on_expr, on_stmt);
    for (const ElseIf& branch : e.data->elseifs) {
        walk_body(*branch.cond, on_expr, on_stmt);
        walk_block(branch.body, on_expr, on_stmt);
    }
    if (e.data->else_body) walk_block(*e.data->else_body, on_expr, on_stmt);
    for (const MatchArm& arm : e.data->arms) walk_body(*arm.body, on_expr, on_stmt);
}

// Gives a slot to every name a body binds.
struct BoundNames {
    Layout& layout;
    void operator()(const Expr& e) {
        if (e.kind == ExprKind::For) layout.add(e.name);
        if (e.kind == ExprKind::Match) {
            std::vector<Sym> names;
            for (const MatchArm& arm : e.data->arms) pattern_names(arm.pattern, names);
            for (Sym n : names) layout.add(n);
        }
    }
    void operator()(const Stmt& s) {
        if (s.kind == StmtKind::Bind) layout.add(s.name);
    }
};

// Every name read anywhere in a closure body, nested closures included.
void add_reads(const Block& body, std::unordered_set<Sym>& out);

// The slots a construct may write in the scope it runs in: binds of its own blocks that run in
// that scope (`if` and `while` bodies), not those of blocks on a copy (`do`, `for`, match arms,
// closures), which restore their own.
void add_writes(const Expr& e, const Layout& layout, std::vector<Slot>& out);
void add_block_writes(const Block& b, const Layout& layout, std::vector<Slot>& out);

// Positions in `writes` (sorted) of the slots a `for` body may see as the last iteration left
// them: all but the loop variable and the names the body binds at its own level before any
// statement reads them or writes them lower down.
std::vector<std::uint32_t> stale_between_iterations(const Block& body, Slot var,
                                                    const std::vector<Slot>& writes,
                                                    const Layout& layout);

// The slots sorted, each once.
std::vector<Slot> unique_sorted(std::vector<Slot> v);

// The name a path's segments spell, joined by "::".
Sym path_sym(const std::vector<Sym>& segments);

}  // namespace zunt::nodes
