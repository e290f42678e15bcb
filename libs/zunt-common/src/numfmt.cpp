#include "zunt/common/numfmt.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace zunt {
namespace {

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

}  // namespace

void append_debug_float(std::string& out, double x) {
    if (append_special(out, x)) return;
    char buf[400];
    double a = std::fabs(x);
    if (a >= 1e16 || (a != 0.0 && a < 1e-4)) {
        // to_chars writes "1.5e-05": drop the exponent's "+" and leading zeros.
        auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
        std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
        size_t e = s.find('e');
        out.append(s.substr(0, e + 1));
        size_t i = e + 1;
        if (s[i] == '-') out += '-';
        if (s[i] == '+' || s[i] == '-') ++i;
        while (i + 1 < s.size() && s[i] == '0') ++i;
        out.append(s.substr(i));
        return;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    out.append(s);
    if (s.find('.') == std::string_view::npos) out += ".0";
}

std::string format_debug_float(double x) {
    std::string s;
    append_debug_float(s, x);
    return s;
}

void append_display_number(std::string& out, double x) {
    if (append_special(out, x)) return;
    char buf[400];
    if (std::fabs(x) < 1e15 && x == std::trunc(x)) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(x));
        out.append(buf, r.ptr);
        return;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    out.append(buf, r.ptr);
}

std::string format_display_number(double x) {
    std::string s;
    append_display_number(s, x);
    return s;
}

}  // namespace zunt
