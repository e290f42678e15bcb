// Calls by name. The order is fixed: a user function of that name (so a script may replace any
// builtin, in any language), the workstation and body bridges, the game layer for its prefixes, the
// builtin name table, shape names, then constructor-like names (forms, variants), else "unknown
// function".
//
// What a name means outside user functions never changes during a run, so the route of each
// interned name (its prefix family and its builtin, if any) is worked out once and cached by Sym.
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "runtime/calls.hpp"
#include "runtime/profiler.hpp"

namespace zunt {
namespace {

enum class Route : std::uint8_t { Unknown, Plain, Daw, Body, Game };

struct NameInfo {
    Route route = Route::Unknown;
    bool in_table = false;
    BuiltinId builtin{};
};

bool starts_with(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

const NameInfo& name_info(Sym name) {
    // Only the script thread dispatches; the cache is per thread all the same.
    thread_local std::vector<NameInfo> cache;
    if (name >= cache.size()) cache.resize(static_cast<std::size_t>(name) + 64);
    NameInfo& info = cache[name];
    if (info.route != Route::Unknown) return info;
    std::string_view text = sym_name(name);
    if (starts_with(text, "daw_") || starts_with(text, "fs_") || starts_with(text, "dlg_") ||
        starts_with(text, "st_") || starts_with(text, "px_"))
        info.route = Route::Daw;
    else if (starts_with(text, "body_"))
        info.route = Route::Body;
    else if (starts_with(text, "tm_") || starts_with(text, "coll_") || starts_with(text, "pfx_"))
        info.route = Route::Game;
    else
        info.route = Route::Plain;
    if (auto id = builtin_lookup(text)) {
        info.in_table = true;
        info.builtin = *id;
    }
    return info;
}

// The part of a name after its last "::".
std::string_view last_segment(std::string_view name) {
    auto at = name.rfind("::");
    return at == std::string_view::npos ? name : name.substr(at + 2);
}

// A form's record from one value per field.
EvalResult build_form(Sym name, const std::vector<Sym>& fields, Value* argv, std::size_t argc) {
    if (argc != fields.size())
        return EvalResult::runtime(fmt::format("{} expects {} field(s), got {}", sym_name(name),
                                               fields.size(), argc));
    return Value::make_struct(name, fields, argv);
}

EvalResult build_variant(Sym name, const VariantInfo& v, Sym variant, Value* argv,
                         std::size_t argc) {
    if (argc != v.payload_count)
        return EvalResult::runtime(fmt::format("{} expects {} value(s), got {}", sym_name(name),
                                               v.payload_count, argc));
    return Value::make_variant(v.enum_name, variant,
                               std::vector<Value>(std::make_move_iterator(argv),
                                                  std::make_move_iterator(argv + argc)));
}

EvalResult dispatch_call(Interp& st, Sym name, Args& args) {
    // A function replaced while it runs stays alive until it returns (the table retires it).
    if (const FnDecl* fn = st.functions.get(name))
        return call_user_function(st, *fn, name, std::move(args));
    const NameInfo& info = name_info(name);
    const BuiltinTable& table = builtin_table();
    BridgeFn bridge = nullptr;
    switch (info.route) {
        case Route::Daw: bridge = table.daw_bridge; break;
        case Route::Body: bridge = table.body_bridge; break;
        case Route::Game: bridge = table.game_bridge; break;
        default: break;
    }
    if (bridge)
        if (auto r = bridge(st, sym_name(name), args)) return std::move(*r);
    if (info.in_table) {
        if (BuiltinFn fn = table.get(info.builtin)) return fn(st, args);
    }
    if (table.shape_names)
        if (auto r = table.shape_names(st, sym_name(name), args)) return std::move(*r);
    if (auto it = st.forms.find(name); it != st.forms.end())
        return build_form(name, it->second, args.data(), args.size());
    if (auto it = st.variants.find(name); it != st.variants.end())
        return build_variant(name, it->second, intern(last_segment(sym_name(name))), args.data(),
                             args.size());
    return EvalResult::runtime(fmt::format("unknown function '{}'", sym_name(name)));
}

// Argument lists for builtins called from the hot path, recycled so a call allocates nothing.
// Calls nest (a builtin may call a script function that calls builtins), hence a small stack.
constexpr int kArgsPoolMax = 32;
thread_local Args* args_pool[kArgsPoolMax] = {};
thread_local int args_pool_size = 0;

}  // namespace

namespace {

EvalResult call_table_builtin(Interp& st, BuiltinFn fn, Value* argv, std::size_t argc) {
    Args* args = args_pool_size > 0 ? args_pool[--args_pool_size] : new Args();
    args->reserve(argc);
    for (std::size_t i = 0; i < argc; ++i) args->push_back(std::move(argv[i]));
    EvalResult r = fn(st, *args);
    args->clear();
    if (args_pool_size < kArgsPoolMax && args->capacity() <= 64)
        args_pool[args_pool_size++] = args;
    else
        delete args;
    return r;
}

}  // namespace

NamedTarget resolve_named(const Interp& st, Sym name) {
    using Kind = NamedTarget::Kind;
    const NameInfo& info = name_info(name);
    if (info.route != Route::Plain) return {};
    const BuiltinTable& table = builtin_table();
    if (info.in_table)
        if (BuiltinFn fn = table.get(info.builtin))
            return {.kind = Kind::Builtin, .builtin = fn, .number = table.number(info.builtin)};
    // A shape name would draw before any constructor is asked.
    if (table.shape_names && (!table.is_shape_name || table.is_shape_name(sym_name(name))))
        return {};
    if (auto it = st.forms.find(name); it != st.forms.end())
        return {.kind = Kind::Form, .fields = &it->second};
    if (auto it = st.variants.find(name); it != st.variants.end())
        return {.kind = Kind::Variant,
                .variant = &it->second,
                .variant_name = intern(last_segment(sym_name(name)))};
    return {};
}

NumberBody number_builtin(Sym name) {
    const NameInfo& info = name_info(name);
    if (info.route != Route::Plain || !info.in_table) return {};
    const BuiltinTable& table = builtin_table();
    return table.get(info.builtin) ? table.number(info.builtin) : NumberBody{};
}

EvalResult call_target(Interp& st, const NamedTarget& target, Sym name, Value* argv,
                       std::size_t argc) {
    switch (target.kind) {
        case NamedTarget::Kind::Builtin: return call_table_builtin(st, target.builtin, argv, argc);
        case NamedTarget::Kind::Form: return build_form(name, *target.fields, argv, argc);
        case NamedTarget::Kind::Variant:
            return build_variant(name, *target.variant, target.variant_name, argv, argc);
        case NamedTarget::Kind::General: break;
    }
    return call_named(st, name, argv, argc);
}

EvalResult call_named(Interp& st, Sym name, Value* argv, std::size_t argc) {
    if (!profiling()) {
        if (const FnDecl* fn = st.functions.get(name))
            return call_user_function(st, *fn, name, argv, argc);
    }
    Args args(std::make_move_iterator(argv), std::make_move_iterator(argv + argc));
    return call_builtin(st, name, std::move(args));
}

EvalResult call_builtin(Interp& st, Sym name, std::vector<Value> args) {
    ProfileState& prof = profile_state();
    if (!prof.enabled) return dispatch_call(st, name, args);
    double t0 = profile_clock();
    EvalResult r = dispatch_call(st, name, args);
    double t1 = profile_clock();
    profile_record(prof, sym_name(name), t0, t1);
    return r;
}

}  // namespace zunt
