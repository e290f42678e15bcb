#pragma once
// The evaluator's entry points for everything outside it: evaluate a top-level expression, call
// by name, call a function value. Both calls take their arguments by value and answer the same
// way: the result value, or a Runtime signal with an English message (a `return` inside becomes
// the value; a stray `break` comes back as Break). The compiled code's own fast paths are in
// runtime/calls.hpp.

#include <string>
#include <vector>

#include "parser/ast.hpp"
#include "runtime/builtins.hpp"
#include "runtime/interp.hpp"
#include "runtime/value.hpp"

namespace zunt {

// Evaluates an expression on its own, reading names from `scope` before the globals (a top-level
// binding, the entry). The expression is compiled on its first evaluation.
EvalResult eval_expr(Interp& st, const Expr& e, const Scope& scope);
// Calls a function value with arguments (moved out); anything else fails with "cannot call {}".
EvalResult call_value(Interp& st, const Value& callee, std::vector<Value> args);
// Runs a function value's body with what it captured and no parameters, without a call-stack
// entry: a `return` gives its value, other signals are the result.
EvalResult run_captured_body(Interp& st, const FnObj& fn);

// Calls by name: user functions first, then the bridges, the builtin table and the constructor
// names; anything else fails with "unknown function '{}'".
EvalResult call_builtin(Interp& st, Sym name, std::vector<Value> args);

}  // namespace zunt
