// The argument readers of the workstation builtins, and the number texts they read and write.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_folded(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lower(text[i]) != word[i]) return false;
    return true;
}

// Sign, digits with an optional point (or a point and digits), optional exponent.
bool is_decimal(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == t.size();
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
    std::string_view body = text;
    const bool negative = !body.empty() && body[0] == '-';
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
    if (equals_folded(body, "inf") || equals_folded(body, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    if (equals_folded(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    if (!is_decimal(text)) return std::nullopt;
    double x = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), x);
    if (ec == std::errc::result_out_of_range) {
        // Too large becomes infinite, too small zero or subnormal: strtod says which.
        x = std::strtod(std::string(body).c_str(), nullptr);
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -x : x;
}

std::string format_decimal(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

double arg_num(std::span<const DawValue> args, std::size_t i) {
    if (i >= args.size()) return 0.0;
    if (const double* x = args[i].as_num()) return std::isfinite(*x) ? *x : 0.0;
    if (const std::string* s = args[i].as_str()) {
        const auto x = parse_decimal(*s);
        return x && std::isfinite(*x) ? *x : 0.0;
    }
    return 0.0;
}

std::string arg_str(std::span<const DawValue> args, std::size_t i) {
    if (i >= args.size()) return {};
    if (const std::string* s = args[i].as_str()) return *s;
    if (const double* x = args[i].as_num()) return format_decimal(*x);
    return {};
}

ArgIndex arg_index(std::span<const DawValue> args, std::size_t i) {
    const double x = std::max(arg_num(args, i), 0.0);
    constexpr double kBeyond = 18446744073709551616.0;
    return {x >= kBeyond ? std::numeric_limits<std::uint64_t>::max()
                         : static_cast<std::uint64_t>(x),
            x};
}

std::vector<double> arg_num_list(std::span<const DawValue> args, std::size_t i) {
    std::vector<double> out;
    if (i >= args.size()) return out;
    if (const DawList* list = args[i].as_list()) {
        out.reserve(list->size());
        for (const DawValue& item : *list) out.push_back(item.as_num() ? *item.as_num() : 0.0);
    }
    return out;
}

std::vector<std::pair<double, double>> value_list_to_pairs(const DawList& list, std::size_t n) {
    std::vector<std::pair<double, double>> out;
    if (n < 2) n = 2;
    for (std::size_t at = 0; at + n <= list.size(); at += n) {
        const double* a = list[at].as_num();
        const double* b = list[at + 1].as_num();
        if (a && b) out.emplace_back(*a, *b);
    }
    return out;
}

DawValue list_from_numbers(std::span<const double> numbers) {
    DawList items;
    items.reserve(numbers.size());
    for (double x : numbers) items.push_back(DawValue::num(x));
    return DawValue::list(std::move(items));
}

}  // namespace zunt::daw
