/*
 * Writes doubles as decimal text in three forms and parses such text back. For finite values the
 * debug form always shows a point or an exponent, the display form writes whole numbers below 1e15
 * as integers, and the decimal form is positional throughout. One shared helper deals with NaN and
 * the infinities first, so the digit code sees only finite values. Parsing checks the grammar
 * itself before any conversion.
 */
#include "zunt/common/numfmt.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace zunt {
namespace {

// False means that `x` is finite and nothing was appended, so the caller still has to write it.
bool append_special(std::string& out, double x) {
    if (std::isnan(x)) {
        out += "NaN";
        return true;
    }
    if (std::isinf(x)) {
        out += x < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

// The shortest round-trip text in positional notation.
void append_fixed(std::string& out, double x) {
    // Positional text gets long at both ends of the range: -5e-324 takes 327 characters (sign,
    // "0." and 324 decimals), the largest double 309 digits.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    out.append(buf, r.ptr);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Only `text` is folded, and only in ASCII; `lower_word` must already be lower case.
bool equals_folded(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c =
            text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower_word[i]) return false;
    }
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
    // Digits on either side of the point count together, so "3." and ".5" pass while "." and "+"
    // fail.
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

void append_debug_float(std::string& out, double x) {
    if (append_special(out, x)) return;
    double a = std::fabs(x);
    // Zero is kept out of the exponent form, so it comes out as "0.0".
    if (a >= 1e16 || (a != 0.0 && a < 1e-4)) {
        char buf[400];
        // to_chars writes "1.5e-05": drop the exponent's "+" and leading zeros.
        auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
        std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
        size_t e = s.find('e');
        out.append(s.substr(0, e + 1));
        // For "1.5e-05" the minus is written, `i` moves past it and the zero, and "5" is left. The
        // `i + 1` bound below keeps the last digit even if it is a zero.
        size_t i = e + 1;
        if (s[i] == '-') out += '-';
        if (s[i] == '+' || s[i] == '-') ++i;
        while (i + 1 < s.size() && s[i] == '0') ++i;
        out.append(s.substr(i));
        return;
    }
    const std::size_t from = out.size();
    append_fixed(out, x);
    // The search starts at `from` because `out` may already hold a point from earlier text.
    if (out.find('.', from) == std::string::npos) out += ".0";
}

std::string format_debug_float(double x) {
    std::string s;
    append_debug_float(s, x);
    return s;
}

void append_display_number(std::string& out, double x) {
    if (append_special(out, x)) return;
    // Below 1e15 a whole double fits std::int64_t exactly; the cast also drops the sign of -0.0,
    // giving "0".
    if (std::fabs(x) < 1e15 && x == std::trunc(x)) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(x));
        out.append(buf, r.ptr);
        return;
    }
    append_fixed(out, x);
}

std::string format_display_number(double x) {
    std::string s;
    append_display_number(s, x);
    return s;
}

// Unlike the display form, this keeps the sign of a negative zero: "-0".
std::string format_decimal(double x) {
    std::string s;
    if (!append_special(s, x)) append_fixed(s, x);
    return s;
}

std::optional<double> parse_decimal(std::string_view text) {
    std::string_view body = text;
    const bool negative = !body.empty() && body[0] == '-';
    // from_chars accepts no leading plus, so the sign is taken off here and a minus is applied
    // again at the end.
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
    if (equals_folded(body, "inf") || equals_folded(body, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    if (equals_folded(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    // The whole text is checked, not `body`: for "--1" the body "-1" would convert, but the
    // doubled sign fails the grammar.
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

}  // namespace zunt
