// Text forms of values, truthiness, equality and the conversions that builtins read arguments with.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "common/numfmt.hpp"
#include "runtime/value.hpp"

namespace zunt {

namespace {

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

void append_display_list(std::string& out, const std::vector<Value>& items) {
    append_joined(out, items, [&](const Value& v) { value_display(v, out); });
}

void append_debug_list(std::string& out, const std::vector<Value>& items) {
    out += '[';
    append_joined(out, items, [&](const Value& v) { value_debug(v, out); });
    out += ']';
}

void append_fn_debug(std::string& out, const FnObj& f) {
    out += "Fn([";
    append_joined(out, f.params, [&](Sym p) { append_quoted(out, sym_name(p)); });
    out += "], [";
    if (f.body) append_joined(out, *f.body, [&](const Stmt& s) { append_stmt_debug(out, s); });
    out += "], {";
    std::vector<std::pair<Sym, const Value*>> captured;
    for (std::size_t i = 0; i < f.env.size(); ++i)
        if (!f.env[i].is_unbound()) captured.emplace_back(code_capture_names(*f.code)[i], &f.env[i]);
    append_joined(out, captured, [&](const std::pair<Sym, const Value*>& e) {
        append_quoted(out, sym_name(e.first));
        out += ": ";
        value_debug(*e.second, out);
    });
    out += "})";
}

}  // namespace

void value_display(const Value& v, std::string& out) {
    switch (v.kind()) {
        case ValueKind::Str: out += v.as_str(); return;
        case ValueKind::Number: append_display_number(out, v.as_number()); return;
        case ValueKind::Bool: out += v.as_bool() ? "true" : "false"; return;
        case ValueKind::Unit: out += "()"; return;
        case ValueKind::List:
            out += '[';
            append_display_list(out, v.as_list());
            out += ']';
            return;
        case ValueKind::Ok:
        case ValueKind::Err:
            out += v.is(ValueKind::Ok) ? "Ok(" : "Err(";
            value_display(v.inner(), out);
            out += ')';
            return;
        case ValueKind::Fn: out += "<fn>"; return;
        case ValueKind::Struct: {
            const StructObj& s = v.as_struct();
            // A struct without fields still gets both separating blanks: "E {  }".
            out += sym_name(s.name);
            out += " { ";
            append_joined(out, s.fields, [&](const std::pair<Sym, Value>& f) {
                out += sym_name(f.first);
                out += ": ";
                value_display(f.second, out);
            });
            out += " }";
            return;
        }
        case ValueKind::Variant: {
            const VariantObj& var = v.as_variant();
            out += sym_name(var.variant);
            if (var.payload.empty()) return;
            out += '(';
            append_display_list(out, var.payload);
            out += ')';
            return;
        }
    }
}

void value_debug(const Value& v, std::string& out) {
    switch (v.kind()) {
        case ValueKind::Str:
            out += "Str(";
            append_quoted(out, v.as_str());
            out += ')';
            return;
        case ValueKind::Number:
            out += "Number(";
            append_debug_float(out, v.as_number());
            out += ')';
            return;
        case ValueKind::Bool: out += v.as_bool() ? "Bool(true)" : "Bool(false)"; return;
        case ValueKind::Unit: out += "Unit"; return;
        case ValueKind::List:
            out += "List(";
            append_debug_list(out, v.as_list());
            out += ')';
            return;
        case ValueKind::Ok:
        case ValueKind::Err:
            out += v.is(ValueKind::Ok) ? "Ok(" : "Err(";
            value_debug(v.inner(), out);
            out += ')';
            return;
        case ValueKind::Fn: append_fn_debug(out, v.as_fn()); return;
        case ValueKind::Struct: {
            const StructObj& s = v.as_struct();
            out += "Struct { name: ";
            append_quoted(out, sym_name(s.name));
            out += ", fields: [";
            append_joined(out, s.fields, [&](const std::pair<Sym, Value>& f) {
                out += '(';
                append_quoted(out, sym_name(f.first));
                out += ", ";
                value_debug(f.second, out);
                out += ')';
            });
            out += "] }";
            return;
        }
        case ValueKind::Variant: {
            const VariantObj& var = v.as_variant();
            out += "Variant { enum_name: ";
            append_quoted(out, sym_name(var.enum_name));
            out += ", variant: ";
            append_quoted(out, sym_name(var.variant));
            out += ", payload: ";
            append_debug_list(out, var.payload);
            out += " }";
            return;
        }
    }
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

bool is_truthy_slow(const Value& v) noexcept {
    switch (v.kind()) {
        case ValueKind::Str: return !v.as_str().empty();
        case ValueKind::Number: return v.as_number() != 0.0;  // NaN != 0: truthy
        case ValueKind::Bool: return v.as_bool();
        case ValueKind::Unit: return false;
        case ValueKind::List: return !v.as_list().empty();
        case ValueKind::Err: return false;
        case ValueKind::Ok:
        case ValueKind::Fn:
        case ValueKind::Struct:
        case ValueKind::Variant: return true;
    }
    return false;
}

bool values_equal(const Value& a, const Value& b) noexcept {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case ValueKind::Str: return a.as_str() == b.as_str();
        case ValueKind::Number: return std::fabs(a.as_number() - b.as_number()) < 1e-12;
        case ValueKind::Bool: return a.as_bool() == b.as_bool();
        case ValueKind::Unit: return true;
        default: return false;  // compound values are never equal, not even to themselves
    }
}

namespace {

bool equals_ignoring_case(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The unsigned part of a number text: digits with an optional point and fraction, then an optional
// exponent; or one of the words inf, infinity, nan. nullopt when the text is anything else.
// from_chars alone would accept "nan(...)" and stop early at "1e" or a blank, so the syntax is
// checked here first and from_chars only computes the correctly rounded value.
std::optional<double> parse_unsigned(std::string_view s) {
    if (equals_ignoring_case(s, "inf") || equals_ignoring_case(s, "infinity"))
        return std::numeric_limits<double>::infinity();
    if (equals_ignoring_case(s, "nan")) return std::numeric_limits<double>::quiet_NaN();

    std::size_t i = 0;
    // Decimal order of the first non-zero digit (0 for units), to tell overflow from underflow.
    std::int64_t order = 0;
    bool nonzero = false;
    std::size_t int_digits = 0;
    for (; i < s.size() && is_digit(s[i]); ++i, ++int_digits) {
        if (nonzero) {
            ++order;
        } else if (s[i] != '0') {
            nonzero = true;
        }
    }
    std::size_t frac_digits = 0;
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && is_digit(s[i]); ++i, ++frac_digits) {
            if (!nonzero) {
                --order;
                nonzero = s[i] != '0';
            }
        }
    }
    if (int_digits + frac_digits == 0) return std::nullopt;
    std::int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool neg_exp = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg_exp = s[i++] == '-';
        std::size_t exp_digits = 0;
        for (; i < s.size() && is_digit(s[i]); ++i, ++exp_digits) {
            if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (exp_digits == 0) return std::nullopt;
        if (neg_exp) exponent = -exponent;
    }
    if (i != s.size()) return std::nullopt;

    double x = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), x, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
        return order + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return x;
}

std::optional<double> parse_number_text(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    auto x = parse_unsigned(s);
    if (!x) return std::nullopt;
    return negative ? -*x : *x;
}

}  // namespace

Result<double> value_to_number(const Value& v) {
    if (v.is_number()) return v.as_number();
    if (v.is_str()) {
        if (auto x = parse_number_text(v.as_str())) return *x;
        return fail(fmt::format("cannot convert '{}' to number", v.as_str()));
    }
    return fail(fmt::format("expected number, got {}", debug_string(v)));
}

std::uint64_t value_to_count(const Value& v) {
    auto x = value_to_number(v);
    return x ? float_to_position(*x) : 999999;
}

std::uint64_t float_to_position(double x) noexcept {
    if (std::isnan(x) || x <= 0) return 0;
    if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

std::vector<std::string> values_to_strings(const std::vector<Value>& values) {
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const auto& v : values) out.push_back(display_string(v));
    return out;
}

std::vector<std::uint8_t> values_to_bytes(const std::vector<Value>& values) {
    std::vector<std::uint8_t> out;
    out.reserve(values.size());
    for (const auto& v : values) {
        std::uint8_t b = 0;
        if (v.is_number() && std::isfinite(v.as_number()))
            b = static_cast<std::uint8_t>(std::clamp(v.as_number(), 0.0, 255.0));
        out.push_back(b);
    }
    return out;
}

std::vector<Value> strings_to_values(const std::vector<std::string>& texts) {
    std::vector<Value> out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.push_back(Value::str(t));
    return out;
}

Value value_list(std::vector<Value> values) {
    return Value::list(std::move(values));
}

Value f32_iter_to_list(const std::vector<float>& xs) {
    std::vector<Value> out;
    out.reserve(xs.size());
    for (float x : xs) out.push_back(Value::number(static_cast<double>(x)));
    return Value::list(std::move(out));
}

std::vector<Value> split_to_values(const std::vector<std::string_view>& pieces) {
    std::vector<Value> out;
    out.reserve(pieces.size());
    for (auto p : pieces) out.push_back(Value::str(p));
    return out;
}

std::vector<std::pair<Sym, Value>> bind_params_to_args(const std::vector<Sym>& names,
                                                       const std::vector<Value>& values) {
    std::size_t n = std::min(names.size(), values.size());
    std::vector<std::pair<Sym, Value>> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(names[i], values[i]);
    return out;
}

}  // namespace zunt
