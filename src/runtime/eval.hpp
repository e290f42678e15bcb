#pragma once
// The evaluator's entry points. Code runs compiled (runtime/code.hpp); errors travel as Runtime
// signals with English messages.

#include <string>
#include <vector>

#include "parser/ast.hpp"
#include "runtime/builtins.hpp"
#include "runtime/interp.hpp"
#include "runtime/operators.hpp"
#include "runtime/value.hpp"

namespace zunt {

// Evaluates an expression on its own, reading names from `scope` before the globals (a top-level
// binding, the entry). The expression is compiled on its first evaluation.
EvalResult eval_expr(Interp& st, const Expr& e, const Scope& scope);
// Calls a function value with arguments (moved out); anything else fails with "cannot call {}".
EvalResult call_value(Interp& st, const Value& callee, Value* argv, std::size_t argc);
EvalResult call_value(Interp& st, const Value& callee, std::vector<Value> args);
// Runs a function value's body with what it captured and no parameters, without a call-stack
// entry: a `return` gives its value, other signals are the result.
EvalResult run_captured_body(Interp& st, const FnObj& fn);
std::vector<Value> range_list(std::int64_t start, std::int64_t end);

// Calls by name: user functions first, then the bridges, the builtin table and the constructor
// names; anything else fails with "unknown function '{}'".
EvalResult call_builtin(Interp& st, Sym name, std::vector<Value> args);

// The same for arguments held by the caller (their values are moved out).
EvalResult call_named(Interp& st, Sym name, Value* argv, std::size_t argc);

// The body of the name-table builtin that a plain call of `name` reaches when no user function
// of that name exists (no bridge or game prefix, installed body), or null.
BuiltinFn resolve_table_builtin(Sym name);
// Runs such a builtin directly (the profiler, when on, must see calls: callers check first).
EvalResult call_table_builtin(Interp& st, BuiltinFn fn, Sym name, Value* argv, std::size_t argc);

// Runs a user function's body in a fresh frame holding its parameters, with `call_name` on the
// call stack (the name as written in the call, module prefix included).
EvalResult call_user_function(Interp& st, const FnDecl& fn, Sym call_name, std::vector<Value> args);
EvalResult call_user_function(Interp& st, const FnDecl& fn, Sym call_name, Value* argv,
                              std::size_t argc);

}  // namespace zunt
