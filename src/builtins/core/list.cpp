// List builtins. None of them changes a list that a script variable still sees: the argument
// list holds its own reference, so `list_mut` copies a shared array before the change.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "builtins/registry.hpp"
#include "zunt/common/numfmt.hpp"
#include "runtime/builtins.hpp"
#include "runtime/eval.hpp"
#include "runtime/text_file.hpp"

namespace zunt {
namespace {

Value empty_list() {
    return Value::list({});
}

// A position as the evaluator reads indices: strictly, and a negative one is an error rather
// than a silent element 0.
Result<std::uint64_t> arg_position(const Args& args, std::size_t pos) {
    ZUNT_TRY(num, arg_number(args, pos, 0));
    if (std::trunc(num) < 0)
        return fail(fmt::format("index {} out of bounds", format_display_number(num)));
    return float_to_position(num);
}

// An empty list: the body of list_new and of Vec::with_capacity, whose capacity is only a hint.
EvalResult list_new(Interp&, Args&) {
    return empty_list();
}

EvalResult vec_from(Interp&, Args& args) {
    if (!args.empty() && args[0].is_list()) return std::move(args[0]);
    return Value::list(std::move(args));
}

EvalResult list_get(Interp&, Args& args) {
    auto pos = arg_position(args, 1);
    if (!pos) return runtime_error(std::move(pos.error()));
    if (args.empty() || !args[0].is_list()) return Value::str("");
    const auto& items = args[0].as_list();
    if (*pos >= items.size()) return Value::str("");
    return items[*pos];
}

EvalResult list_set(Interp&, Args& args) {
    auto pos = arg_position(args, 1);
    if (!pos) return runtime_error(std::move(pos.error()));
    if (args.empty() || !args[0].is_list()) return empty_list();
    Value list = std::move(args[0]);
    if (*pos < list.as_list().size())
        list.list_mut()[*pos] = args.size() > 2 ? std::move(args[2]) : Value();
    return list;
}

EvalResult list_push(Interp&, Args& args) {
    Value item = args.size() > 1 ? std::move(args[1]) : Value();
    if (args.empty() || !args[0].is_list()) {
        std::vector<Value> one;
        one.push_back(std::move(item));
        return Value::list(std::move(one));
    }
    Value list = std::move(args[0]);
    list.list_mut().push_back(std::move(item));
    return list;
}

enum class Walk { Map, Filter, Find };

// Calls the function on each element in order; the first signal ends the walk.
template <Walk W>
EvalResult walk_list(Interp& st, Args& args) {
    Value list = args.empty() ? empty_list() : args[0];
    Value fn = args.size() > 1 ? args[1] : Value();
    if (!list.is_list()) return W == Walk::Find ? Value() : empty_list();
    std::vector<Value> out;
    for (const Value& item : list.as_list()) {
        EvalResult r = call_value(st, fn, {item});
        if (!r.ok()) return r;
        if constexpr (W == Walk::Map) {
            out.push_back(std::move(r.value));
            continue;
        }
        bool keep = r.value.is(ValueKind::Bool) && r.value.as_bool();
        if (!keep) continue;
        if constexpr (W == Walk::Find) return item;
        out.push_back(item);
    }
    if constexpr (W == Walk::Find) return Value();
    return Value::list(std::move(out));
}

// The first Number wins until a later one compares strictly better, so a NaN that comes first
// stays and a later NaN never replaces a number.
template <bool Greater>
EvalResult list_extreme(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(def, args, 1, 0);
    if (args.empty() || !args[0].is_list()) return Value::number(def);
    bool found = false;
    double best = def;
    for (const Value& v : args[0].as_list()) {
        if (!v.is_number()) continue;
        double x = v.as_number();
        if (!found || (Greater ? x > best : x < best)) best = x;
        found = true;
    }
    return Value::number(best);
}

EvalResult join(Interp&, Args& args) {
    if (args.empty() || !args[0].is_list()) return Value::str("");
    ArgText sep(args, 1);
    std::string out;
    bool first = true;
    for (const Value& v : args[0].as_list()) {
        if (!first) out += sep.view();
        first = false;
        value_display(v, out);
    }
    return Value::str(std::move(out));
}

EvalResult list_dir(Interp&, Args& args) {
    namespace fs = std::filesystem;
    std::string folder = arg_text(args, 0, ".");
    std::replace(folder.begin(), folder.end(), '\\', '/');
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec) return empty_list();
    std::vector<std::string> paths;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::string p = utf8_lossy(it->path().native());
        std::replace(p.begin(), p.end(), '\\', '/');
        paths.push_back(std::move(p));
    }
    std::sort(paths.begin(), paths.end());
    return Value::list(strings_to_values(paths));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kListBuiltins[] = {
    {B::list_new, list_new},
    {B::Vec__with_capacity, list_new},
    {B::Vec__from, vec_from},
    {B::list_get, list_get},
    {B::list_set, list_set},
    {B::list_push, list_push},
    {B::list_map, walk_list<Walk::Map>},
    {B::list_filter, walk_list<Walk::Filter>},
    {B::list_find, walk_list<Walk::Find>},
    {B::list_max, list_extreme<true>},
    {B::list_min, list_extreme<false>},
    {B::join, join},
    {B::list_dir, list_dir},
};
// clang-format on

}  // namespace

void install_list_builtins(BuiltinTable& t) {
    t.add_all(kListBuiltins);
}

}  // namespace zunt
