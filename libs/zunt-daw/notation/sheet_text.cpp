// Number and character text of the sheet pages.

#include "notation/sheet_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace zunt::daw {

namespace {

// Wide enough for the fixed form of the largest double with three decimals.
constexpr std::size_t kNumberRoom = 512;

struct Scalar {
    char32_t value;
    std::size_t bytes;
};

// The scalar value at the start of `text`; an ill-formed byte reads as U+FFFD, one byte long.
Scalar next_scalar(std::string_view text) {
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, c = b0 & 0x1Fu, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, c = b0 & 0x0Fu, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, c = b0 & 0x07u, min = 0x10000;
    } else {
        return {0xFFFD, 1};
    }
    if (text.size() < len) return {0xFFFD, 1};
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
        c = (c << 6) | (b & 0x3Fu);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0xFFFD, 1};
    return {c, len};
}

}  // namespace

void append_fixed_exact(std::string& out, double x, int decimals) {
    char buf[kNumberRoom];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}

void append_fixed(std::string& out, double x, int decimals) {
    // Page coordinates are small: x × 10^decimals is exact in the 64-bit significand of the x87
    // long double (53 + 10 bits), so its integer part and the rest decide the rounding exactly as
    // the general path does, at a fraction of its time. Everything else takes the general path.
    static constexpr long double kScale[] = {1.0L, 10.0L, 100.0L, 1000.0L};
    static_assert(std::numeric_limits<long double>::digits >= 63);
    if (decimals < 0 || decimals > 3 || !(std::fabs(x) < 1e15)) {
        append_fixed_exact(out, x, decimals);
        return;
    }
    const long double scaled = std::fabs(static_cast<long double>(x)) * kScale[decimals];
    auto whole = static_cast<std::uint64_t>(scaled);
    const long double rest = scaled - static_cast<long double>(whole);
    if (rest > 0.5L || (rest == 0.5L && (whole & 1) != 0)) ++whole;
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, whole);
    auto count = static_cast<std::size_t>(r.ptr - digits);
    const auto d = static_cast<std::size_t>(decimals);
    if (std::signbit(x)) out += '-';
    if (count <= d) {
        out += '0';
        if (d > 0) out += '.';
        out.append(d - count, '0');
        out.append(digits, count);
        return;
    }
    out.append(digits, count - d);
    if (d > 0) {
        out += '.';
        out.append(digits + count - d, d);
    }
}

void append_shortest(std::string& out, double x) {
    char buf[kNumberRoom];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    out.append(buf, r.ptr);
}

void append_shortest(std::string& out, float x) {
    char buf[kNumberRoom];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    out.append(buf, r.ptr);
}

void append_count(std::string& out, std::uint64_t n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

void sheet_fmt(std::string& out, std::string_view tmpl, std::initializer_list<SheetArg> args) {
    const SheetArg* list = args.begin();
    const std::size_t count = args.size();
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < tmpl.size()) {
        const std::size_t open = tmpl.find('{', i);
        if (open == std::string_view::npos) break;
        const std::size_t close = tmpl.find('}', open + 1);
        if (close == std::string_view::npos) break;
        // A placeholder is digits, then optionally ':' with ".N" or "0W"; anything else is text.
        const std::string_view inner = tmpl.substr(open + 1, close - open - 1);
        std::size_t at = 0;
        std::size_t index = 0;
        bool numbered = false;
        while (at < inner.size() && inner[at] >= '0' && inner[at] <= '9') {
            index = index * 10 + static_cast<std::size_t>(inner[at] - '0');
            numbered = true;
            ++at;
        }
        int decimals = -1;
        int width = 0;
        bool ok = true;
        if (at < inner.size()) {
            ok = inner[at] == ':' && at + 1 < inner.size();
            if (ok) {
                const std::string_view spec = inner.substr(at + 1);
                int v = 0;
                const bool dot = spec[0] == '.';
                const bool zero = spec[0] == '0';
                ok = (dot || zero) && spec.size() >= 2;
                for (std::size_t k = 1; ok && k < spec.size(); ++k) {
                    ok = spec[k] >= '0' && spec[k] <= '9' && v < 100;
                    v = v * 10 + (spec[k] - '0');
                }
                if (ok) (dot ? decimals : width) = v;
            }
        }
        if (!ok) {
            out.append(tmpl.substr(i, open + 1 - i));
            i = open + 1;
            continue;
        }
        if (!numbered) index = next;
        next = index + 1;
        out.append(tmpl.substr(i, open - i));
        i = close + 1;
        if (index >= count) continue;
        const SheetArg& a = list[index];
        if (a.kind == SheetArg::Kind::Text) {
            out.append(a.text);
        } else if (a.kind == SheetArg::Kind::Count) {
            append_count(out, a.count);
        } else if (decimals >= 0) {
            append_fixed(out, a.kind == SheetArg::Kind::Float ? a.fnum : a.num, decimals);
        } else if (a.kind == SheetArg::Kind::Float) {
            append_shortest(out, a.fnum);
        } else {
            const std::size_t before = out.size();
            append_shortest(out, a.num);
            const std::size_t digits = out.size() - before;
            if (width > 0 && digits < static_cast<std::size_t>(width))
                out.insert(before, static_cast<std::size_t>(width) - digits, '0');
        }
    }
    out.append(tmpl.substr(std::min(i, tmpl.size())));
}

std::size_t scalar_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) i += next_scalar(text.substr(i)).bytes;
    return n;
}

std::string_view scalar_prefix(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < text.size(); ++k) i += next_scalar(text.substr(i)).bytes;
    return text.substr(0, i);
}

}  // namespace zunt::daw
