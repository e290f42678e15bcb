// Builtins that reach into the interpreter: loading files of functions at run time (hot reload),
// calling and listing them, running a function value at once, pausing, reading a global by name,
// the text-input buffer and two fixed timer answers.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "builtins/core/path_pieces.hpp"
#include "builtins/core/typed_text_record.hpp"
#include "builtins/registry.hpp"
#include "parser/parser.hpp"
#include "runtime/builtins.hpp"
#include "runtime/core_bodies.hpp"
#include "runtime/eval.hpp"
#include "runtime/text_file.hpp"
#include "zunt/common/unicode_text.hpp"

namespace zunt {
namespace {

// The module name of a script path: its file stem, lower-cased, as an identifier; empty when
// the path has no file name.
std::string module_name_of(std::string_view path) {
    auto stem = path_file_stem(path);
    if (!stem) return "";
    return sanitize_ident(unicode_lower(utf8_lossy(*stem)));
}

Value script_result(bool ok, std::string message, std::string module) {
    if (!ok) return list_false_texts(std::move(message), std::move(module));
    return Value::list(
        {Value::boolean(true), Value::str(std::move(message)), Value::str(std::move(module))});
}

// Why the items cannot be loaded as module `module`, or empty when they can.
std::string check_items(const Interp& st, const std::vector<Item>& items,
                        const std::string& module) {
    std::string prefix = module + "_";
    for (const Item& item : items) {
        if (item.kind != ItemKind::Fn) return "a script may only contain fn definitions";
        std::string_view name = sym_name(item.name);
        if (!name.starts_with(prefix))
            return fmt::format(
                "function '{}' must start with '{}' (every function in {}.zunt does)", name, prefix,
                module);
        if (st.functions.contains(item.name) && !st.loaded_scripts.contains(item.name))
            return fmt::format("'{}' is already a function of the program", name);
    }
    return "";
}

// Removes the functions that an earlier load of `module` registered, and only those: module a
// must not remove what module a_b loaded, although its names share the prefix. A call that is
// running one of them holds its own reference and finishes normally.
void unload_module(Interp& st, const std::string& module) {
    for (auto it = st.loaded_scripts.begin(); it != st.loaded_scripts.end();) {
        if (it->second != module) {
            ++it;
            continue;
        }
        st.functions.erase(it->first);
        it = st.loaded_scripts.erase(it);
    }
}

EvalResult script_load(Interp& st, Args& args) {
    std::string path = arg_text(args, 0);
    std::string module = module_name_of(path);
    if (module.empty()) return script_result(false, "not a script file", "");
    Result<std::string> source = read_text_file(path);
    if (!source) return script_result(false, fmt::format("{}: {}", path, source.error()), module);
    Result<std::vector<Item>> items = parse_program(*source);
    if (!items) return script_result(false, fmt::format("parse error: {}", items.error()), module);
    if (std::string why = check_items(st, *items, module); !why.empty())
        return script_result(false, std::move(why), module);

    unload_module(st, module);
    for (Item& item : *items) {
        st.loaded_scripts[item.name] = module;
        auto decl = std::make_shared<FnDecl>();
        decl->name = item.name;
        decl->params = std::move(item.params);
        decl->body = std::move(item.body);
        decl->is_async = item.is_async;
        st.functions.set(item.name, std::move(decl));
    }
    return script_result(true, "", module);
}

EvalResult script_call(Interp& st, Args& args) {
    std::string name = arg_text(args, 0);
    Sym sym = intern(name);
    if (!st.loaded_scripts.contains(sym))
        return Value::list(
            {Value::boolean(false), Value::str(fmt::format("no script function '{}'", name))});
    std::vector<Value> call_args;
    if (args.size() > 1 && args[1].is_list()) call_args = args[1].as_list();
    EvalResult r = call_builtin(st, sym, std::move(call_args));
    if (!r.ok()) st.absorb_error();
    switch (r.signal) {
        case SignalKind::None:
        case SignalKind::Return: return Value::list({Value::boolean(true), std::move(r.value)});
        case SignalKind::Runtime: return Value::list({Value::boolean(false), std::move(r.value)});
        case SignalKind::Break: break;
    }
    return Value::list({Value::boolean(false), Value::str("break outside a loop")});
}

EvalResult script_functions(Interp& st, Args&) {
    std::vector<std::string> names;
    for (const auto& [name, module] : st.loaded_scripts) names.emplace_back(sym_name(name));
    std::sort(names.begin(), names.end());
    return Value::list(strings_to_values(names));
}

// Runs the body at once in a copy of the captured scope: no parameters, no call-stack entry.
EvalResult flow_parallel(Interp& st, Args& args) {
    if (args.empty() || !args[0].is(ValueKind::Fn)) return Value();
    Value fn = args[0];  // held while its body runs
    return run_captured_body(st, fn.as_fn());
}

EvalResult sleep(Interp&, Args& args) {
    if (args.empty()) return Value();
    auto n = value_to_number(args[0]);
    if (!n) return Value();
    std::uint64_t ms = to_unsigned(*n);
    // Whole seconds and the rest separately: the total in milliseconds may not fit a duration.
    std::uint64_t secs =
        std::min<std::uint64_t>(ms / 1000, std::numeric_limits<std::int64_t>::max());
    std::this_thread::sleep_for(std::chrono::seconds(static_cast<std::int64_t>(secs)));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms % 1000));
    return Value();
}

EvalResult zunt_global(Interp& st, Args& args) {
    if (args.empty() || !args[0].is_str()) return Value();
    if (const Value* v = st.globals.find(intern(args[0].as_str()))) return *v;
    return Value();
}

EvalResult text_get(Interp& st, Args&) {
    return Value::str(typed_text_of(st).text);
}
EvalResult text_set(Interp& st, Args& args) {
    typed_text_of(st).text = arg_text(args, 0);
    return Value();
}
EvalResult text_clear(Interp& st, Args&) {
    typed_text_of(st).text.clear();
    return Value();
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kScriptBuiltins[] = {
    {B::script_load, script_load},
    {B::script_call, script_call},
    {B::script_functions, script_functions},
    {B::Flow__parallel, flow_parallel},
    {B::sleep, sleep},
    {B::__zunt_global, zunt_global},
    {B::Timer__now, [](Interp&, Args&) -> EvalResult { return Value::number(1000); }},
    {B::Timer__hour, [](Interp&, Args&) -> EvalResult { return Value::number(14); }},
    {B::text_get, text_get},
    {B::text_set, text_set},
    {B::text_clear, text_clear},
};
// clang-format on

}  // namespace

void install_script_builtins(BuiltinTable& t) {
    t.add_all(kScriptBuiltins);
}

}  // namespace zunt
