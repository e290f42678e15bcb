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

// Where a plain call of a name goes when no user function has that name, worked out once by the
// call sites that remember it: a builtin of the name table (no bridge or game prefix, installed
// body), the constructor of a form or of a variant, or else the dispatcher's general route
// (bridges, shape names, "unknown function"). Forms and variants are registered before the run
// and never removed, so the pointers stay valid for the run.
struct NamedTarget {
    enum class Kind : std::uint8_t { General, Builtin, Form, Variant };
    Kind kind = Kind::General;
    BuiltinFn builtin = nullptr;               // Builtin
    NumberBody number{};                       // Builtin: its number body, if it has one
    const std::vector<Sym>* fields = nullptr;  // Form: the field names
    const VariantInfo* variant = nullptr;      // Variant
    Sym variant_name = 0;                      // Variant: the name after its last "::"
};
NamedTarget resolve_named(const Interp& st, Sym name);
// The number body of the builtin of the name table that a plain call of `name` reaches when no
// user function has that name; none for any other name.
NumberBody number_builtin(Sym name);
// Calls a target that is not General, as the dispatcher would (the profiler, when on, must see
// calls: callers check first).
EvalResult call_target(Interp& st, const NamedTarget& target, Sym name, Value* argv,
                       std::size_t argc);

// Runs a user function's body in a fresh frame holding its parameters, with `call_name` on the
// call stack (the name as written in the call, module prefix included).
EvalResult call_user_function(Interp& st, const FnDecl& fn, Sym call_name, std::vector<Value> args);
EvalResult call_user_function(Interp& st, const FnDecl& fn, Sym call_name, Value* argv,
                              std::size_t argc);

}  // namespace zunt
