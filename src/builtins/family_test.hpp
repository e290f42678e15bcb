#pragma once
// In-process harness of the builtin family tests: registers a script's items into a runtime state
// and evaluates the block of its `bind t = do { ... }`, so builtins are reached by name through the
// dispatcher exactly as scripts reach them. It installs the families the test program links: each
// program names them in its tested_families.cpp.

#include <memory>
#include <mutex>
#include <string>

#include "builtins/subsystems.hpp"
#include "parser/parser.hpp"
#include "runtime/eval.hpp"
#include "runtime/interp.hpp"
#include "runtime/modules.hpp"

namespace zunt::family_test {

struct Outcome {
    std::string text;  // display text of the value, or the Runtime message
    bool error = false;
    bool operator==(const Outcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << (o.error ? "error: " : "value: ") << o.text;
}

inline Outcome ok(std::string text) {
    return {std::move(text), false};
}
inline Outcome err(std::string text) {
    return {std::move(text), true};
}

// The subsystems this test program installs: the core and the one under test, or every one.
void install_tested_families(BuiltinTable& t);

inline void install_families() {
    static std::once_flag once;
    std::call_once(once, [] { install_tested_families(builtin_registry()); });
}

// Evaluates `body` in `st`; `items` are further top-level items (functions, bindings).
inline Outcome eval_in(Interp& st, const std::string& body, const std::string& items = "") {
    install_families();
    auto parsed = parse_program(items + "\nbind t = do {\n" + body + "\n}\n");
    if (!parsed) return err("parse: " + parsed.error());
    for (Item& item : *parsed)
        if (auto r = register_item(st, "", std::move(item)); !r)
            return err("register: " + r.error());
    Scope scope;
    EvalResult r = eval_expr(st, *st.pending_bindings.find(intern("t")), scope);
    if (r.signal == SignalKind::Runtime) return err(r.message());
    if (r.signal != SignalKind::None) return err("signal");
    return ok(display_string(r.value));
}

// The body installed for `id`, for tests that call one body directly.
inline BuiltinFn body_of(BuiltinId id) {
    install_families();
    return builtin_table().get(id);
}

inline Outcome eval(const std::string& body, const std::string& items = "") {
    Interp st;
    return eval_in(st, body, items);
}

struct Case {
    const char* body;
    Outcome want;
};

}  // namespace zunt::family_test
