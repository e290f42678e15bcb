#pragma once
// The calls that compiled code makes on its fast paths: arguments held in the caller's frame
// (moved out), builtins resolved once per call site, user functions entered directly. Outside the
// evaluator, use the two calls of runtime/eval.hpp.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/builtins.hpp"
#include "runtime/eval.hpp"

namespace zunt {

// Calls a function value with arguments held by the caller.
EvalResult call_value(Interp& st, const Value& callee, Value* argv, std::size_t argc);
std::vector<Value> range_list(std::int64_t start, std::int64_t end);

// The same for arguments held by the caller (their values are moved out).
EvalResult call_named(Interp& st, Sym name, Value* argv, std::size_t argc);

// The body of the name-table builtin that a plain call of `name` reaches when no user function
// of that name exists (no bridge or game prefix, installed body), or null.
BuiltinFn resolve_table_builtin(Sym name);
// Runs such a builtin directly (the profiler, when on, must see calls: callers check first).
EvalResult call_table_builtin(Interp& st, BuiltinFn fn, Value* argv, std::size_t argc);

// Runs a user function's body in a fresh frame holding its parameters, with `call_name` on the
// call stack (the name as written in the call, module prefix included).
EvalResult call_user_function(Interp& st, const FnDecl& fn, Sym call_name, std::vector<Value> args);
EvalResult call_user_function(Interp& st, const FnDecl& fn, Sym call_name, Value* argv,
                              std::size_t argc);

}  // namespace zunt
