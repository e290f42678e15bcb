/*
 * Takes a script from source text to a finished run or a finished report. After parsing, the items
 * are registered, the global values are computed from the pending bindings, and the entry is
 * looked up among those same bindings and run on a copy of the globals; each step needs the one
 * before it. Failures travel upward as English messages, and only the outermost function turns
 * them into report text.
 */
#include "runtime/run.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "parser/parser.hpp"
#include "runtime/eval.hpp"
#include "runtime/interp.hpp"
#include "runtime/modules.hpp"
#include "runtime/report.hpp"

namespace zunt {
namespace {

using Binding = std::pair<Sym, std::shared_ptr<const Expr>>;

// Names that make a binding the entry, in order of preference.
constexpr std::string_view kEntryNames[] = {
    "start",  "main",     "启",    "เริ่ม",       "시작",     "начать", "начало",
    "inicio", "comenzar", "début", "commencer", "démarrer", "anfang", "starten",
    "início", "शुरू",       "ابدأ",  "شروع",      "התחל",
};

bool is_do(const Binding& b) {
    return b.second && b.second->kind == ExprKind::Do;
}

// Evaluates the non-do bindings twice: a binding that needs one written after it fails in the
// first pass and gets a second chance once the first pass's values exist. Failures are silent.
Scope build_globals(Interp& st) {
    std::vector<Binding> bindings;
    for (const Binding& b : st.pending_bindings.entries()) {
        if (!is_do(b)) bindings.push_back(b);
    }
    Scope globals;
    std::vector<Binding> retry;
    for (const Binding& b : bindings) {
        // The scope starts empty, without the values found so far, so `b = a + 1` has no `a` here
        // even when `a` is written first.
        Scope scope;
        EvalResult r = eval_expr(st, *b.second, scope);
        if (r.ok()) {
            globals.set(b.first, std::move(r.value));
        } else {
            // Keeps a failed global from showing up in the report of a later entry failure.
            st.absorb_error();
            retry.push_back(b);
        }
    }
    for (const Binding& b : retry) {
        // Copies the globals as they now stand, so a retry sees earlier successful retries. With c
        // = b + 1, b = a + 1, a = 1, the first pass yields only a; here c fails before b becomes
        // 2, and c stays undefined.
        Scope scope = globals;
        EvalResult r = eval_expr(st, *b.second, scope);
        if (r.ok())
            globals.set(b.first, std::move(r.value));
        else
            st.absorb_error();
    }
    return globals;
}

std::shared_ptr<const Expr> find_entry(const Interp& st) {
    const auto& entries = st.pending_bindings.entries();
    // Names form the outer loop, so "start" beats "main" wherever the two stand in the script.
    for (std::string_view name : kEntryNames) {
        Sym s = intern(name);
        for (const Binding& b : entries) {
            if (b.first == s) return b.second;
        }
    }
    for (const Binding& b : entries) {
        if (is_do(b)) return b.second;
    }
    return nullptr;
}

// Runs the entry block; the English message of its failure, if any.
std::optional<std::string> run_entry(Interp& st, const Expr& entry) {
    Scope scope = st.globals;
    // Always "start", whichever name found the entry: tracebacks begin with it.
    st.call_stack.push_back(intern("start"));
    EvalResult r = eval_expr(st, entry, scope);
    // Must come before the pop, or the traceback would lose its "start" line. Stray returns and
    // breaks save no stack.
    if (r.signal == SignalKind::Runtime) st.save_call_stack();
    st.call_stack.pop_back();
    switch (r.signal) {
        case SignalKind::None: return std::nullopt;
        case SignalKind::Runtime: return r.message();
        case SignalKind::Return: return "unexpected top-level return";
        case SignalKind::Break: return "unexpected break at top level";
    }
    return std::nullopt;
}

std::optional<std::string> run_program(Interp& st, std::vector<Item> items) {
    for (Item& item : items) {
        if (auto r = register_item(st, "", std::move(item)); !r) return r.error();
    }
    items.clear();
    st.globals = build_globals(st);
    // This shared pointer keeps the expression alive while the entry runs by reference.
    std::shared_ptr<const Expr> entry = find_entry(st);
    if (!entry) {
        return "no entry point — need `bind start = do {...}` or `ผูก เริ่ม = ทำ {...}`";
    }
    return run_entry(st, *entry);
}

}  // namespace

Result<void> run_script(std::string_view source, std::string_view module_folder) {
    Lang lang = lang_from_env();
    Result<std::vector<Item>> items = parse_program(source);
    // Returns before any interpreter exists, so a parse error has no runtime side effects.
    if (!items) return fail(parse_report(colour_enabled(), lang, items.error()));

    std::unique_ptr<Interp> st = interp_new();
    st->module_folder = std::string(module_folder);
    std::optional<std::string> error = run_program(*st, std::move(*items));
    if (!error) return {};
    // Stays empty when no stack was saved, as after a registration error, and the report then has
    // no traceback.
    std::vector<std::string> stack;
    if (st->saved_call_stack) stack = std::move(*st->saved_call_stack);
    return fail(runtime_report(colour_enabled(), lang, *error, stack));
}

}  // namespace zunt
