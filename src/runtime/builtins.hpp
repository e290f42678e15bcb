#pragma once
// The builtin library's calling convention. A builtin takes the runtime state and the call's
// argument list (which it may move values out of) and returns an EvalResult; failures are Runtime
// signals with English messages. Builtins are plain functions registered by id into one table, one
// family per file in the subsystem folders of src/builtins (core/text.cpp, ...): each file ends
// with its table of rows pairing an id with its body (named after the id), which its install
// function adds; src/builtins/registry.cpp lists every installer and fills the table before a run.
//
// Argument reading follows one convention: positions beyond the count take the builtin's default;
// numbers are read strictly (the conversion error is the builtin's result, before any effect) or
// leniently where a builtin says so; texts are read as display texts and never fail.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"
#include "runtime/builtin_names.hpp"
#include "runtime/interp.hpp"
#include "runtime/value.hpp"

namespace zunt {

using Args = std::vector<Value>;
using BuiltinFn = EvalResult (*)(Interp& st, Args& args);

// A bridge claims a whole family of names before the table is asked; it answers nothing for a
// name that is not its own, and the dispatcher goes on.
using BridgeResult = std::optional<EvalResult>;
using BridgeFn = BridgeResult (*)(Interp& st, std::string_view name, Args& args);

// The body of a builtin that is a pure function of a fixed count of numbers: given exactly
// `arity` arguments, all Numbers, the builtin answers the Number fn(xs) and nothing else happens,
// so call sites may compute it without an argument list (anything else takes the ordinary body).
using NumberFn = double (*)(const double* xs);
struct NumberBody {
    NumberFn fn = nullptr;
    std::uint32_t arity = 0;
};

// One row of a family's table: a builtin and its body, and its number body if it has one.
struct BuiltinEntry {
    BuiltinId id;
    BuiltinFn fn;
    NumberBody number{};
};

class BuiltinTable {
  public:
    // Adds every row of a family's table: the one way a body enters.
    void add_all(std::span<const BuiltinEntry> family) {
        for (const BuiltinEntry& e : family) {
            fns_[static_cast<std::size_t>(e.id)] = e.fn;
            numbers_[static_cast<std::size_t>(e.id)] = e.number;
        }
    }
    BuiltinFn get(BuiltinId id) const { return fns_[static_cast<std::size_t>(id)]; }
    NumberBody number(BuiltinId id) const { return numbers_[static_cast<std::size_t>(id)]; }

    // Families that answer by prefix or by a name table of their own, in the dispatcher's order;
    // absent until the family is installed.
    BridgeFn daw_bridge = nullptr;   // "daw_", "fs_", "dlg_", "st_", "px_"
    BridgeFn body_bridge = nullptr;  // "body_"
    BridgeFn game_bridge = nullptr;  // "tm_", "coll_", "pfx_"
    BridgeFn shape_names = nullptr;  // the names of the ready-made shapes, after the table
    // Whether `shape_names` answers a name, asked without a call: call sites that remember what
    // a name reaches skip it only when this says no.
    bool (*is_shape_name)(std::string_view name) = nullptr;

    // What a run opens as it starts (the sound output), called by `interp_new` on the fresh
    // state; absent until the sound family is installed.
    void (*run_start)(Interp& st) = nullptr;

  private:
    BuiltinFn fns_[kBuiltinCount] = {};
    NumberBody numbers_[kBuiltinCount] = {};
};

// The process's table: empty until the families are installed (install_builtins in
// src/builtins/registry.hpp, or a test's own choice of families). Only the dispatcher reads it.
BuiltinTable& builtin_registry();
inline const BuiltinTable& builtin_table() {
    return builtin_registry();
}

// ---- argument readers ----

// Display text of the argument at `pos`, or `def` beyond the count. Never fails.
std::string arg_text(const Args& args, std::size_t pos, std::string_view def = "");

// The same text read in place when the argument is a text (no copy); made and kept otherwise.
// It views the argument list, which must outlive it.
class ArgText {
  public:
    ArgText(const Args& args, std::size_t pos, std::string_view def = "") {
        if (pos < args.size() && args[pos].is_str())
            view_ = args[pos].as_str();
        else if (pos < args.size())
            view_ = own_ = display_string(args[pos]);
        else
            view_ = def;
    }
    ArgText(const ArgText&) = delete;
    ArgText& operator=(const ArgText&) = delete;
    std::string_view view() const { return view_; }

  private:
    std::string own_;
    std::string_view view_;
};

// Strict number: `value_to_number` of the argument, or `def` beyond the count.
Result<double> arg_number(const Args& args, std::size_t pos, double def);

// Lenient number: the argument when it is a Number, else `def`.
double arg_number_lenient(const Args& args, std::size_t pos, double def) noexcept;

// The path a file-loading builtin opens for a path the script names: the path itself when the
// file system knows an entry there, else (a relative path under a module) the module folder
// joined with it, ill-formed UTF-8 replaced; the path itself when there is no module folder.
std::string resolve_script_path(const Interp& st, const std::string& path);

// The answer of a file-loading builtin whose file failed: writes "NAME failed (PATH): ERROR" on
// standard error, with the path as the script gave it, and gives -1; the script goes on.
EvalResult load_failed(std::string_view builtin, std::string_view path, std::string_view error);

// Conversions of numbers used throughout the builtins.
std::uint64_t to_unsigned(double x) noexcept;  // truncate; negative and NaN 0; saturates
std::int32_t to_i32(double x) noexcept;        // clamp to the i32 range, truncate; NaN 0
std::int64_t to_i64(double x) noexcept;        // clamp to the i64 range, truncate; NaN 0

// A Runtime result from a failed Result.
inline EvalResult runtime_error(std::string message) {
    return EvalResult::runtime(std::move(message));
}

// The numbers at positions from .. from + N - 1, each `defs[i]` when missing; the first conversion
// failure is the error.
template <std::size_t N>
Result<std::array<double, N>> arg_numbers(const Args& args, const std::array<double, N>& defs,
                                          std::size_t from = 0) {
    std::array<double, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        auto n = arg_number(args, from + i, defs[i]);
        if (!n) return fail(std::move(n.error()));
        out[i] = *n;
    }
    return out;
}

// Reads `n` numbers into the array `var` (see `arg_numbers`; the arguments after `n` are its own)
// or returns the conversion error from the enclosing builtin.
#define ZUNT_TRY_NUMBERS(var, n, ...)                                             \
    auto var##_read = ::zunt::arg_numbers<n>(args, __VA_ARGS__);                  \
    if (!var##_read) return ::zunt::runtime_error(std::move(var##_read.error())); \
    const std::array<double, n>& var = *var##_read

// Reads a strict number or returns its error from the enclosing builtin.
#define ZUNT_TRY_NUMBER(var, args, pos, def)                                          \
    double var;                                                                       \
    do {                                                                              \
        auto zunt_n_ = ::zunt::arg_number((args), (pos), (def));                      \
        if (!zunt_n_) return ::zunt::EvalResult::runtime(std::move(zunt_n_.error())); \
        var = *zunt_n_;                                                               \
    } while (0)

}  // namespace zunt
