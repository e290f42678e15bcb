// Text forms of values: the display text that print and str show, and the debug text of messages
// and tests. Compound values are written by a loop over an explicit stack of the values still
// open, never by recursion, so a list nested a million levels deep, or a chain of closures each
// holding the previous one, is written like any other value.
#include <cstddef>
#include <string>
#include <vector>

#include "zunt/common/numfmt.hpp"
#include "runtime/value.hpp"

namespace zunt {
namespace {

enum class Form : bool { Display, Debug };

// A compound value being written and the position of its next part.
struct OpenValue {
    const Value* value;
    std::size_t next = 0;     // index of the next part (captured value, for functions)
    std::size_t written = 0;  // parts written so far, for the separators
};

// Writes `items` through `each`, separated by ", ".
template <typename Range, typename Each>
void append_joined(std::string& out, const Range& items, Each each) {
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ", ";
        first = false;
        each(item);
    }
}

void append_quoted_sym(std::string& out, Sym name) {
    append_quoted(out, sym_name(name));
}

// Whether the value's text has parts that are values. A function shows its captured values only
// in the debug text.
template <Form form>
bool is_compound(const Value& v) {
    switch (v.kind()) {
        case ValueKind::List:
        case ValueKind::Ok:
        case ValueKind::Err:
        case ValueKind::Struct:
        case ValueKind::Variant: return true;
        case ValueKind::Fn: return form == Form::Debug;
        default: return false;
    }
}

template <Form form>
[[gnu::always_inline]] inline void write_scalar(const Value& v, std::string& out) {
    constexpr bool debug = form == Form::Debug;
    switch (v.kind()) {
        case ValueKind::Str:
            if (!debug) {
                out += v.as_str();
                return;
            }
            out += "Str(";
            append_quoted(out, v.as_str());
            out += ')';
            return;
        case ValueKind::Number:
            if (!debug) {
                append_display_number(out, v.as_number());
                return;
            }
            out += "Number(";
            append_debug_float(out, v.as_number());
            out += ')';
            return;
        case ValueKind::Bool:
            if (debug) out += v.as_bool() ? "Bool(true)" : "Bool(false)";
            else out += v.as_bool() ? "true" : "false";
            return;
        case ValueKind::Unit: out += debug ? "Unit" : "()"; return;
        case ValueKind::Fn: out += "<fn>"; return;
        default: return;
    }
}

// The text before the first part of a compound value.
template <Form form>
void write_opening(const Value& v, std::string& out) {
    constexpr bool debug = form == Form::Debug;
    switch (v.kind()) {
        case ValueKind::List: out += debug ? "List([" : "["; return;
        case ValueKind::Ok: out += "Ok("; return;
        case ValueKind::Err: out += "Err("; return;
        case ValueKind::Fn: {  // debug text only
            const FnObj& f = v.as_fn();
            out += "Fn([";
            append_joined(out, f.params, [&](Sym p) { append_quoted_sym(out, p); });
            out += "], [";
            if (f.body)
                append_joined(out, *f.body, [&](const Stmt& s) { append_stmt_debug(out, s); });
            out += "], {";
            return;
        }
        case ValueKind::Struct: {
            const StructObj& s = v.as_struct();
            if (debug) {
                out += "Struct { name: ";
                append_quoted_sym(out, s.name);
                out += ", fields: [";
            } else {
                // A struct without fields still gets both separating blanks: "E {  }".
                out += sym_name(s.name);
                out += " { ";
            }
            return;
        }
        case ValueKind::Variant: {
            const VariantObj& var = v.as_variant();
            if (debug) {
                out += "Variant { enum_name: ";
                append_quoted_sym(out, var.enum_name);
                out += ", variant: ";
                append_quoted_sym(out, var.variant);
                out += ", payload: [";
            } else {
                out += sym_name(var.variant);
                if (!var.payload.empty()) out += '(';
            }
            return;
        }
        default: return;
    }
}

// Writes what goes before the next part of `open` and returns that part; once the parts are
// done, writes the closing text and returns null.
template <Form form>
const Value* next_part(OpenValue& open, std::string& out) {
    const Value& v = *open.value;
    constexpr bool debug = form == Form::Debug;
    std::size_t i = open.next++;
    const bool later = open.written++ > 0;
    switch (v.kind()) {
        case ValueKind::List: {
            const auto& items = v.as_list();
            if (i < items.size()) {
                if (later) out += ", ";
                return &items[i];
            }
            out += debug ? "])" : "]";
            return nullptr;
        }
        case ValueKind::Ok:
        case ValueKind::Err:
            if (i == 0) return &v.inner();
            out += ')';
            return nullptr;
        case ValueKind::Fn: {
            // Captured names that were never bound are left out.
            const FnObj& f = v.as_fn();
            while (i < f.env.size() && f.env[i].is_unbound()) ++i;
            open.next = i + 1;
            if (i < f.env.size()) {
                if (later) out += ", ";
                append_quoted_sym(out, code_capture_names(*f.code)[i]);
                out += ": ";
                return &f.env[i];
            }
            out += "})";
            return nullptr;
        }
        case ValueKind::Struct: {
            const auto fields = v.as_struct().fields();
            if (debug && later) out += ')';
            if (i < fields.size()) {
                if (later) out += ", ";
                if (debug) {
                    out += '(';
                    append_quoted_sym(out, fields[i].first);
                    out += ", ";
                } else {
                    out += sym_name(fields[i].first);
                    out += ": ";
                }
                return &fields[i].second;
            }
            out += debug ? "] }" : " }";
            return nullptr;
        }
        case ValueKind::Variant: {
            const auto& payload = v.as_variant().payload;
            if (i < payload.size()) {
                if (later) out += ", ";
                return &payload[i];
            }
            if (debug) out += "] }";
            else if (!payload.empty()) out += ')';
            return nullptr;
        }
        default: return nullptr;
    }
}

// Writes a compound value: its parts in order, the open values on an explicit stack.
template <Form form>
[[gnu::noinline]] void write_compound(const Value& root, std::string& out) {
    std::vector<OpenValue> open;
    const Value* v = &root;
    while (v) {
        if (is_compound<form>(*v)) {
            write_opening<form>(*v, out);
            open.push_back({v});
        } else {
            write_scalar<form>(*v, out);
        }
        v = nullptr;
        while (!open.empty() && !(v = next_part<form>(open.back(), out))) open.pop_back();
    }
}

// One switch over the kind, so that a scalar costs what it did before compound values had a loop.
template <Form form>
void write_value(const Value& v, std::string& out) {
    switch (v.kind()) {
        case ValueKind::Str:
        case ValueKind::Number:
        case ValueKind::Bool:
        case ValueKind::Unit: write_scalar<form>(v, out); return;
        default:
            if (is_compound<form>(v)) write_compound<form>(v, out);
            else write_scalar<form>(v, out);
            return;
    }
}

}  // namespace

void value_display(const Value& v, std::string& out) {
    write_value<Form::Display>(v, out);
}

void value_debug(const Value& v, std::string& out) {
    write_value<Form::Debug>(v, out);
}

std::string display_string(const Value& v) {
    std::string s;
    value_display(v, s);
    return s;
}

std::string debug_string(const Value& v) {
    std::string s;
    value_debug(v, s);
    return s;
}

std::string signal_debug(const EvalResult& r) {
    std::string s;
    switch (r.signal) {
        case SignalKind::Runtime:
            s += "Runtime(";
            append_quoted(s, r.message());
            s += ')';
            break;
        case SignalKind::Return:
            s += "Return(";
            value_debug(r.value, s);
            s += ')';
            break;
        case SignalKind::Break: s += "Break"; break;
        case SignalKind::None: value_debug(r.value, s); break;
    }
    return s;
}

}  // namespace zunt
