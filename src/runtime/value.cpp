// Truthiness, equality and the conversions that builtins read arguments with.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "runtime/operators.hpp"
#include "runtime/value.hpp"

namespace zunt {

// The inline is_truthy answers Bool itself and sends the other kinds here. Err is false whatever
// it holds, while Ok is true even around a false value.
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
    // Kinds are never converted for a comparison, so the number 1 and the text "1" differ. Past
    // this check one kind stands for both sides, which the accessors below depend on.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case ValueKind::Str: return a.as_str() == b.as_str();
        case ValueKind::Number: return numbers_equal(a.as_number(), b.as_number());
        case ValueKind::Bool: return a.as_bool() == b.as_bool();
        case ValueKind::Unit: return true;
        default: return false;  // compound values are never equal, not even to themselves
    }
}

namespace {

// Only `s` is folded, and only A to Z, so `lower` must be passed in lower case: a capital in it
// could never match.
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
    // Each digit after the first non-zero one raises the order: "250" ends at 2, and leading zeros
    // leave it at 0.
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
            // Fraction digits lower the order up to and including the first non-zero one: "0.005"
            // ends at -3.
            if (!nonzero) {
                --order;
                nonzero = s[i] != '0';
            }
        }
    }
    // Refuses "", "." and ".e5", while "5." and ".5" pass with digits on one side only.
    if (int_digits + frac_digits == 0) return std::nullopt;
    std::int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool neg_exp = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg_exp = s[i++] == '-';
        std::size_t exp_digits = 0;
        for (; i < s.size() && is_digit(s[i]); ++i, ++exp_digits) {
            // Stops growing at 100000 or more, so a long run of digits cannot overflow; the
            // largest value reachable is 999999. The remaining digits are still consumed and
            // counted.
            if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (exp_digits == 0) return std::nullopt;
        if (neg_exp) exponent = -exponent;
    }
    if (i != s.size()) return std::nullopt;

    double x = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), x, std::chars_format::general);
    // On a range error from_chars leaves x untouched and does not say which end was passed, so the
    // decimal order decides: "1e400" gives 0 + 400 and becomes infinity, "0.001e-400" gives -3 -
    // 400 and becomes 0.
    if (r.ec == std::errc::result_out_of_range)
        return order + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return x;
}

}  // namespace

// The sign is taken off here because from_chars refuses a leading plus. Only one is removed, so
// "+-5" fails in parse_unsigned. Negating the result also covers "-inf" and keeps "-0" a negative
// zero.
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

Result<double> value_to_number(const Value& v) {
    if (v.is_number()) return v.as_number();
    if (v.is_str()) {
        if (auto x = parse_number_text(v.as_str())) return *x;
        return fail(fmt::format("cannot convert '{}' to number", v.as_str()));
    }
    // Truth values end up here too: they are not read as 0 or 1.
    return fail(fmt::format("expected number, got {}", debug_string(v)));
}

std::uint64_t value_to_count(const Value& v) {
    auto x = value_to_number(v);
    // The caller cannot tell a failure from a real 999999. Otherwise the fraction is dropped, so
    // the text "12.9" counts as 12.
    return x ? float_to_position(*x) : 999999;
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
        // Anything but a finite number stays 0, infinity included, so the output keeps one byte
        // per input value. Clamping comes before the cast, which is undefined for values out of
        // range: 300 gives 255, -4 gives 0 and 12.7 gives 12.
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
    // Widening is exact and keeps the float's rounding: 0.1f arrives as about 0.100000001.
    for (float x : xs) out.push_back(Value::number(static_cast<double>(x)));
    return Value::list(std::move(out));
}

std::vector<Value> split_to_values(const std::vector<std::string_view>& pieces) {
    std::vector<Value> out;
    out.reserve(pieces.size());
    // Each view is copied into a string of its own, so the values may outlive the text that was
    // split.
    for (auto p : pieces) out.push_back(Value::str(p));
    return out;
}

// Pairs names and values by position up to the shorter list, without an error: three names and two
// values give two pairs, and surplus values are dropped. A repeated name keeps both pairs. The
// copied values share their heap objects with `values`, so changing a list in place through either
// side copies it first.
std::vector<std::pair<Sym, Value>> bind_params_to_args(const std::vector<Sym>& names,
                                                       const std::vector<Value>& values) {
    std::size_t n = std::min(names.size(), values.size());
    std::vector<std::pair<Sym, Value>> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(names[i], values[i]);
    return out;
}

}  // namespace zunt
