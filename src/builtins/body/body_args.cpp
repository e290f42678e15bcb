// The body builtins' argument readers and result builders.
#include "builtins/body/body_args.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "zunt/canvas/convert.hpp"

namespace zunt {

// Any failure to read gives nullopt rather than an error, so callers choose the fallback; blank
// text counts as a failure.
std::optional<double> body_read_decimal(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
    std::string_view digits = text;
    // from_chars takes a minus sign but no plus, so one leading plus is dropped first: "+2.5"
    // reads as 2.5, while "+" alone gives nullopt.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits[0] == '+') return std::nullopt;
    double x = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), x);
    // The whole trimmed text must be a number: "12px" stops at the p and is refused. An
    // out-of-range number still passes this test, because from_chars then reports the end of the
    // digits it matched.
    if (end != digits.data() + digits.size()) return std::nullopt;
    // Beyond the range: too large reads as infinite, too small as zero or subnormal.
    if (ec == std::errc::result_out_of_range) return std::strtod(std::string(digits).c_str(), nullptr);
    if (ec != std::errc()) return std::nullopt;
    return x;
}

double body_arg_number(const Args& args, std::size_t i, double def) {
    if (i >= args.size()) return def;
    const Value& v = args[i];
    if (v.kind() == ValueKind::Bool) return v.as_bool() ? 1.0 : 0.0;
    if (v.is_number()) return v.as_number();
    if (v.is_str()) return body_read_decimal(v.as_str()).value_or(def);
    return def;
}

std::optional<std::uint64_t> body_arg_index(const Args& args, std::size_t i) {
    const double x = body_arg_number(args, i, -1.0);
    // The default of -1 sends a missing or unreadable argument down the same path as a negative
    // one. The negated comparison also refuses NaN, which `x < 0` would let through. So 2.9
    // selects 2, but -0.5 selects nothing instead of truncating to 0.
    if (!(x >= 0)) return std::nullopt;
    return canvas::trunc_sat<std::uint64_t>(x);
}

std::int64_t body_arg_integer(const Args& args, std::size_t i, double def) {
    return canvas::trunc_sat<std::int64_t>(body_arg_number(args, i, def));
}

// Other kinds are not refused but turned into text, so a list given as an export path arrives as
// "[1, 2]" and the exporter has to reject it.
std::string value_text_opt(const Args& args) {
    return args.empty() ? std::string() : display_string(args[0]);
}

Value body_list_f32(std::span<const float> values) {
    std::vector<Value> items;
    items.reserve(values.size());
    for (const float v : values) items.push_back(Value::number(v));
    return Value::list(std::move(items));
}

Value body_list_u32(std::span<const std::uint32_t> values) {
    std::vector<Value> items;
    items.reserve(values.size());
    for (const std::uint32_t v : values) items.push_back(Value::number(v));
    return Value::list(std::move(items));
}

Value body_list_numbers(std::initializer_list<double> values) {
    std::vector<Value> items;
    for (const double v : values) items.push_back(Value::number(v));
    return Value::list(std::move(items));
}

Value body_list_texts(std::span<const std::string> texts) {
    std::vector<Value> items;
    items.reserve(texts.size());
    for (const std::string& t : texts) items.push_back(Value::str(t));
    return Value::list(std::move(items));
}

// The message is replaced on success as well as failure, so a script must read it before the next
// builtin that stores one.
Value body_store_message(body::BodyState& st, const Result<std::string>& outcome) {
    st.message = outcome ? *outcome : outcome.error();
    return Value::number(outcome ? 1.0 : 0.0);
}

// Failure is -1 because 0 is a possible step count: a total of 0 answers 0 with "0 steps".
Value body_run_started(body::BodyState& st, const Result<std::uint64_t>& total) {
    if (!total) {
        st.message = total.error();
        return Value::number(-1);
    }
    st.message = fmt::format("{} steps", *total);
    return Value::number(static_cast<double>(*total));
}

Value body_run_progress(std::pair<std::uint64_t, std::uint64_t> done_total) {
    return body_list_numbers(
        {static_cast<double>(done_total.first), static_cast<double>(done_total.second)});
}

}  // namespace zunt
