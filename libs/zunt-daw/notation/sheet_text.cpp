// Number and character text of the sheet pages.

#include "notation/sheet_text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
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

namespace {

// The writers below put one number at `p`, which has room for kNumberRoom characters, and return
// the end.
char* put_fixed_exact(char* p, double x, int decimals) {
    return std::to_chars(p, p + kNumberRoom, x, std::chars_format::fixed, decimals).ptr;
}

char* put_fixed(char* p, double x, int decimals) {
    // Page coordinates are small: x × 10^decimals is exact in the 64-bit significand of the x87
    // long double (53 + 10 bits), so its integer part and the rest decide the rounding exactly as
    // the general path does, at a fraction of its time. Everything else takes the general path.
    static constexpr long double kScale[] = {1.0L, 10.0L, 100.0L, 1000.0L};
    static_assert(std::numeric_limits<long double>::digits >= 63);
    if (decimals < 0 || decimals > 3 || !(std::fabs(x) < 1e15))
        return put_fixed_exact(p, x, decimals);
    std::uint64_t whole;
    const double ax = std::fabs(x);
    if (decimals == 1 && ax < 0x1p49) {
        // One decimal, the common case, in doubles: 10x = 8x + 2x, both exact, and their sum is
        // s + e exactly (Knuth's two-sum). The rest r = s - floor(s) is exact; where it is near
        // one half, r - 0.5 is exact and outweighs e unless it is 0, so e breaks only true ties.
        const double a = ax * 8, b = ax * 2;
        const double sum = a + b;
        const double bb = sum - a;
        const double e = (a - (sum - bb)) + (b - bb);
        const double f = std::floor(sum);
        const double r = sum - f;
        whole = static_cast<std::uint64_t>(f);
        bool up;
        if (r < 0.25) {
            up = false;
        } else if (r > 0.75) {
            up = true;
        } else {
            const double d = r - 0.5;
            up = d != 0 ? d > 0 : e != 0 ? e > 0 : (whole & 1) != 0;
        }
        whole += up ? 1 : 0;
    } else {
        const long double scaled = static_cast<long double>(ax) * kScale[decimals];
        whole = static_cast<std::uint64_t>(scaled);
        const long double rest = scaled - static_cast<long double>(whole);
        if (rest > 0.5L || (rest == 0.5L && (whole & 1) != 0)) ++whole;
    }
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, whole);
    const auto count = static_cast<std::size_t>(r.ptr - digits);
    const auto d = static_cast<std::size_t>(decimals);
    if (std::signbit(x)) *p++ = '-';
    if (count <= d) {
        *p++ = '0';
        *p++ = '.';
        std::memset(p, '0', d - count);
        p += d - count;
        std::memcpy(p, digits, count);
        return p + count;
    }
    std::memcpy(p, digits, count - d);
    p += count - d;
    if (d > 0) {
        *p++ = '.';
        std::memcpy(p, digits + count - d, d);
        p += d;
    }
    return p;
}

char* put_shortest(char* p, double x) {
    return std::to_chars(p, p + kNumberRoom, x, std::chars_format::fixed).ptr;
}

char* put_shortest(char* p, float x) {
    return std::to_chars(p, p + kNumberRoom, x, std::chars_format::fixed).ptr;
}

char* put_count(char* p, std::uint64_t n) {
    return std::to_chars(p, p + 24, n).ptr;
}

}  // namespace

void append_fixed_exact(std::string& out, double x, int decimals) {
    char buf[kNumberRoom];
    out.append(buf, put_fixed_exact(buf, x, decimals));
}

void append_fixed(std::string& out, double x, int decimals) {
    char buf[kNumberRoom];
    out.append(buf, put_fixed(buf, x, decimals));
}

void append_shortest(std::string& out, double x) {
    char buf[kNumberRoom];
    out.append(buf, put_shortest(buf, x));
}

void append_shortest(std::string& out, float x) {
    char buf[kNumberRoom];
    out.append(buf, put_shortest(buf, x));
}

void append_count(std::string& out, std::uint64_t n) {
    char buf[24];
    out.append(buf, put_count(buf, n));
}

void sheet_fmt(std::string& out, std::string_view tmpl, std::initializer_list<SheetArg> args) {
    const SheetArg* list = args.begin();
    const std::size_t count = args.size();
    // Room for the whole element, written in place and cut to what was written.
    std::size_t bound = tmpl.size();
    for (const SheetArg& a : args)
        bound += a.kind == SheetArg::Kind::Text ? a.text.size() : kNumberRoom + 100;
    const std::size_t before = out.size();
    out.resize_and_overwrite(before + bound, [&](char* base, std::size_t) {
        char* p = base + before;
        const auto put_text = [&](std::string_view t) {
            std::memcpy(p, t.data(), t.size());
            p += t.size();
        };
        std::size_t next = 0;
        std::size_t i = 0;
        while (i < tmpl.size()) {
            const std::size_t open = tmpl.find('{', i);
            if (open == std::string_view::npos) break;
            const std::size_t close = tmpl.find('}', open + 1);
            if (close == std::string_view::npos) break;
            // A placeholder is digits, then optionally ':' with ".N" or "0W" (N, W below 100);
            // anything else is text.
            const std::string_view inner = tmpl.substr(open + 1, close - open - 1);
            std::size_t at = 0;
            std::size_t index = 0;
            bool numbered = false;
            while (at < inner.size() && inner[at] >= '0' && inner[at] <= '9' && index < 1000) {
                index = index * 10 + static_cast<std::size_t>(inner[at] - '0');
                numbered = true;
                ++at;
            }
            int decimals = -1;
            int width = 0;
            bool ok = at == inner.size() || (inner[at] == ':' && at + 1 < inner.size());
            if (ok && at < inner.size()) {
                const std::string_view precision = inner.substr(at + 1);
                int v = 0;
                const bool dot = precision[0] == '.';
                ok = (dot || precision[0] == '0') && precision.size() >= 2;
                for (std::size_t k = 1; ok && k < precision.size(); ++k) {
                    ok = precision[k] >= '0' && precision[k] <= '9' && v < 10;
                    v = v * 10 + (precision[k] - '0');
                }
                if (ok) (dot ? decimals : width) = v;
            }
            if (!ok) {
                put_text(tmpl.substr(i, open + 1 - i));
                i = open + 1;
                continue;
            }
            if (!numbered) index = next;
            next = index + 1;
            put_text(tmpl.substr(i, open - i));
            i = close + 1;
            if (index >= count) continue;
            const SheetArg& a = list[index];
            if (a.kind == SheetArg::Kind::Text) {
                put_text(a.text);
            } else if (a.kind == SheetArg::Kind::Count) {
                p = put_count(p, a.count);
            } else if (decimals >= 0) {
                p = put_fixed(p, a.kind == SheetArg::Kind::Float ? a.fnum : a.num, decimals);
            } else if (a.kind == SheetArg::Kind::Float) {
                p = put_shortest(p, a.fnum);
            } else {
                char* start = p;
                p = put_shortest(p, a.num);
                const auto digits = static_cast<std::size_t>(p - start);
                if (width > 0 && digits < static_cast<std::size_t>(width)) {
                    const std::size_t pad = static_cast<std::size_t>(width) - digits;
                    std::memmove(start + pad, start, digits);
                    std::memset(start, '0', pad);
                    p += pad;
                }
            }
        }
        put_text(tmpl.substr(std::min(i, tmpl.size())));
        return static_cast<std::size_t>(p - base);
    });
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
