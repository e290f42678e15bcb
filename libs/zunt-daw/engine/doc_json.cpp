/*
 * Reads and writes JSON text without building a tree. The Reader moves one cursor, pos_, over the
 * text while its caller asks for the type it expects next; a container is read with enter(), then
 * next_element() before each element and key() before each object value, until next_element()
 * gives false. Failures carry a message with line and column, and finish() refuses text left after
 * the last value. The Writer appends to one string, where each value first passes through
 * element(), which places commas and indentation from a stack of open containers.
 */
#include "doc_json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "zunt/common/huge_pages.hpp"
#include "zunt/common/json_string.hpp"

namespace zunt::daw::json {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encodes one code point in one to four bytes: 0xE9 becomes C3 A9. The caller has already joined
// or refused surrogates, so the value is at most 0x10FFFF.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence starting at `s[i]` (a byte of 0x80 or more), or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char lead = b(0);
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    // Leads C0 and C1 are left out because they could only begin overlong forms. The narrowed
    // second byte after E0 and F0 refuses overlong forms as well, and after F4 it keeps the value
    // within 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // The length is checked before any byte after the lead is read, so a sequence cut off by the
    // end of the text is refused without reading past it.
    if (i + n > s.size()) return 0;
    if (b(1) < lo || b(1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((b(k) & 0xC0) != 0x80) return 0;
    return n;
}

// The shortest text of a float at its own width, with ".0" when it would read as an integer.
template <class F>
void append_float(std::string& out, F x) {
    // JSON has no form for infinity or NaN, so both are written as null.
    if (!std::isfinite(x)) {
        out += "null";
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
    out += text;
    // 1 becomes "1.0" so that it reads back as a float, while "0.5" and "1e+20" already show it
    // and stay as they are.
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// Reads a JSON number's text at width F; false when its magnitude is beyond F (underflow reads
// as zero, as the nearest value).
template <class F>
bool parse_float(std::string_view text, F& x) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), x);
    // std::from_chars gives the same error for too large and too small and leaves x alone, so
    // strtod tells them apart: 1e400 comes back infinite and fails, 1e-400 comes back as zero and
    // is accepted. At float width 1e39 is finite as a double but above the float's maximum, and
    // fails.
    if (r.ec != std::errc::result_out_of_range) return true;
    const std::string copy(text);
    const double wide = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(wide) || std::abs(wide) > static_cast<double>(std::numeric_limits<F>::max()))
        return false;
    x = static_cast<F>(wide);
    return true;
}

}  // namespace

std::string Reader::error_at(std::string_view message, std::size_t pos) const {
    pos = std::min(pos, text_.size());
    const std::string_view before = text_.substr(0, pos);
    const std::size_t line = 1 + static_cast<std::size_t>(std::ranges::count(before, '\n'));
    const std::size_t line_start = before.rfind('\n');
    const std::size_t column = line_start == std::string_view::npos ? pos + 1 : pos - line_start;
    return fmt::format("{} at line {} column {}", message, line, column);
}

// Skips white space and returns the next byte without consuming it. The byte is widened from
// unsigned char, so -1 can only mean the end of the text.
int Reader::peek() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
}

Result<void> Reader::enter(char open) {
    if (peek() != open) return fail(error("expected value"));
    // Each container entered adds one level, and next_element() takes it off at the closing
    // bracket. The limit also bounds the recursion of skip().
    if (++depth_ > kMaxDepth) return fail(error("recursion limit exceeded"));
    ++pos_;
    return {};
}

// True leaves the cursor at the next element, with the comma before it consumed; false means the
// closing bracket was consumed and the container is done. Pass `first` as true only on the first
// call for a container, since later calls demand a comma.
Result<bool> Reader::next_element(char close, bool first) {
    const char* eof = close == ']' ? "EOF while parsing a list" : "EOF while parsing an object";
    int c = peek();
    if (c == close) {
        ++pos_;
        --depth_;
        return false;
    }
    if (c == -1) return fail(error(eof));
    if (!first) {
        if (c != ',') return fail(error(close == ']' ? "expected `,` or `]`" : "expected `,` or `}`"));
        ++pos_;
        c = peek();
        // Checked after the comma, so "[1,]" is refused while "[]" ends normally above.
        if (c == close) return fail(error("trailing comma"));
        if (c == -1) return fail(error(eof));
    }
    return true;
}

// Consumes the colon too, so the caller can read the value straight away.
Result<std::string> Reader::key() {
    const int c = peek();
    if (c == -1) return fail(error("EOF while parsing an object"));
    if (c != '"') return fail(error("key must be a string"));
    ZUNT_TRY(k, read_string());
    const int colon = peek();
    if (colon == -1) return fail(error("EOF while parsing an object"));
    if (colon != ':') return fail(error("expected `:`"));
    ++pos_;
    return std::move(k);
}

// The cursor must be on the opening quote, which is skipped unchecked. Plain ASCII is copied in
// whole runs; the loop stops only for a quote, an escape, a control character or a byte of 0x80 or
// more.
Result<std::string> Reader::read_string() {
    std::string out;
    ++pos_;  // the opening quote
    for (;;) {
        const std::size_t run = pos_;
        while (pos_ < text_.size()) {
            const auto b = static_cast<unsigned char>(text_[pos_]);
            if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
            ++pos_;
        }
        out.append(text_.substr(run, pos_ - run));
        if (pos_ >= text_.size()) return fail(error("EOF while parsing a string"));
        const auto b = static_cast<unsigned char>(text_[pos_]);
        if (b == '"') {
            ++pos_;
            return out;
        }
        if (b < 0x20)
            return fail(error("control character (\\u0000-\\u001F) found while parsing a string"));
        if (b >= 0x80) {
            const std::size_t n = utf8_sequence(text_, pos_);
            if (n == 0) return fail(error("invalid UTF-8"));
            out.append(text_.substr(pos_, n));
            pos_ += n;
            continue;
        }
        // An escape.
        if (++pos_ >= text_.size()) return fail(error("EOF while parsing a string"));
        const char e = text_[pos_++];
        switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                const auto hex4 = [&]() -> Result<std::uint32_t> {
                    if (pos_ + 4 > text_.size()) {
                        pos_ = text_.size();
                        return fail(error("EOF while parsing a string"));
                    }
                    std::uint32_t v = 0;
                    for (int k = 0; k < 4; ++k) {
                        const int h = hex_value(text_[pos_]);
                        if (h < 0) return fail(error("invalid escape"));
                        v = v * 16 + static_cast<std::uint32_t>(h);
                        ++pos_;
                    }
                    return v;
                };
                ZUNT_TRY(cp, hex4());
                // A low half may only follow a high one, so it is refused when it comes first.
                if (cp >= 0xDC00 && cp <= 0xDFFF)
                    return fail(error("lone leading surrogate in hex escape"));
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (text_.substr(pos_, 2) != "\\u")
                        return fail(error("unexpected end of hex escape"));
                    pos_ += 2;
                    ZUNT_TRY(low, hex4());
                    if (low < 0xDC00 || low > 0xDFFF)
                        return fail(error("lone leading surrogate in hex escape"));
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(out, cp);
                break;
            }
            // Steps back onto the offending character, which was already consumed, before the
            // error is made.
            default: --pos_; return fail(error("invalid escape"));
        }
    }
}

// Only checks the form and returns a view of the text; the caller converts it at the width it
// needs. "01", "-", "1." and "1e" are refused. The integer flag follows the spelling, so "1.0" and
// "1e3" are not integers although their values are whole.
Result<NumberToken> Reader::read_number() {
    const std::size_t start = pos_;
    const auto at = [&](std::size_t i) {
        return i < text_.size() ? static_cast<unsigned char>(text_[i]) : -1;
    };
    bool integer = true;
    if (at(pos_) == '-') ++pos_;
    if (at(pos_) == '0') {
        ++pos_;
        if (is_digit(at(pos_))) return fail(error("invalid number"));
    } else if (is_digit(at(pos_))) {
        while (is_digit(at(pos_))) ++pos_;
    } else {
        return fail(error("invalid number"));
    }
    if (at(pos_) == '.') {
        integer = false;
        ++pos_;
        if (!is_digit(at(pos_))) return fail(error("invalid number"));
        while (is_digit(at(pos_))) ++pos_;
    }
    if (at(pos_) == 'e' || at(pos_) == 'E') {
        integer = false;
        ++pos_;
        if (at(pos_) == '+' || at(pos_) == '-') ++pos_;
        if (!is_digit(at(pos_))) return fail(error("invalid number"));
        while (is_digit(at(pos_))) ++pos_;
    }
    return NumberToken{text_.substr(start, pos_ - start), integer};
}

// Stops after the word itself; whatever follows it is judged by the next read.
Result<void> Reader::literal(std::string_view word) {
    for (char c : word) {
        if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
        if (text_[pos_] != c) return fail(error("expected ident"));
        ++pos_;
    }
    return {};
}

// Builds the message for a value of the wrong type by reading that value, so the cursor moves past
// a string, number or word. A value that is itself malformed reports its own error instead. The
// position is saved first so that the message points at the value's start.
std::string Reader::invalid_type(std::string_view wanted) {
    const int c = peek();
    const std::size_t start = pos_;
    std::string found;
    if (c == -1) return error("EOF while parsing a value");
    if (c == '"') {
        auto s = read_string();
        if (!s) return s.error();
        found = fmt::format("string \"{}\"", *s);
    } else if (c == '-' || is_digit(c)) {
        auto n = read_number();
        if (!n) return n.error();
        if (n->integer) {
            found = fmt::format("integer `{}`", n->text);
        } else {
            double x = 0;
            parse_float(n->text, x);
            std::string text;
            append_float(text, x);
            found = fmt::format("floating point `{}`", text);
        }
    } else if (c == 't' || c == 'f' || c == 'n') {
        const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
        if (auto ok = literal(word); !ok) return ok.error();
        found = c == 'n' ? "null" : fmt::format("boolean `{}`", word);
    } else if (c == '[') {
        found = "sequence";
    } else if (c == '{') {
        found = "map";
    } else {
        return error("expected value");
    }
    return error_at(fmt::format("invalid type: {}, expected {}", found, wanted), start);
}

Result<std::string> Reader::string(std::string_view wanted) {
    if (peek() != '"') return fail(invalid_type(wanted));
    return read_string();
}

Result<double> Reader::f64(std::string_view wanted) {
    const int c = peek();
    if (c != '-' && !is_digit(c)) return fail(invalid_type(wanted));
    const std::size_t start = pos_;
    ZUNT_TRY(n, read_number());
    double x = 0;
    if (!parse_float(n.text, x)) return fail(error_at("number out of range", start));
    return x;
}

Result<float> Reader::f32() {
    const int c = peek();
    if (c != '-' && !is_digit(c)) return fail(invalid_type("f32"));
    const std::size_t start = pos_;
    ZUNT_TRY(n, read_number());
    float x = 0;
    if (!parse_float(n.text, x)) return fail(error_at("number out of range", start));
    return x;
}

Result<bool> Reader::boolean() {
    const int c = peek();
    if (c == 't') {
        ZUNT_CHECK(literal("true"));
        return true;
    }
    if (c == 'f') {
        ZUNT_CHECK(literal("false"));
        return false;
    }
    return fail(invalid_type("a boolean"));
}

Result<std::int64_t> Reader::integer(std::int64_t lo, std::int64_t hi, std::string_view wanted) {
    const int c = peek();
    const std::size_t start = pos_;
    if (c != '-' && !is_digit(c)) return fail(invalid_type(wanted));
    ZUNT_TRY(n, read_number());
    if (!n.integer) {
        // Goes back to the number's start because invalid_type() reads it again to quote it.
        pos_ = start;
        return fail(invalid_type(wanted));
    }
    std::int64_t v = 0;
    const auto r = std::from_chars(n.text.data(), n.text.data() + n.text.size(), v);
    // A number too large for 64 bits and one outside lo..hi give the same error, placed at the
    // number's start.
    if (r.ec != std::errc{} || v < lo || v > hi)
        return fail(error_at(fmt::format("invalid value: integer `{}`, expected {}", n.text, wanted),
                             start));
    return v;
}

// Covers the upper half of the unsigned range, which integer() cannot hold. A minus sign passes
// the first check but not the unsigned conversion, so "-5" ends as an invalid value.
Result<std::uint64_t> Reader::u64() {
    const int c = peek();
    const std::size_t start = pos_;
    if (c != '-' && !is_digit(c)) return fail(invalid_type("u64"));
    ZUNT_TRY(n, read_number());
    if (!n.integer) {
        pos_ = start;
        return fail(invalid_type("u64"));
    }
    std::uint64_t v = 0;
    const auto r = std::from_chars(n.text.data(), n.text.data() + n.text.size(), v);
    if (r.ec != std::errc{} || r.ptr != n.text.data() + n.text.size())
        return fail(
            error_at(fmt::format("invalid value: integer `{}`, expected u64", n.text), start));
    return v;
}

// Steps over one value of any kind, such as that of a key the caller does not use. The value is
// still fully checked, so malformed text inside it fails here.
Result<void> Reader::skip() {
    const int c = peek();
    switch (c) {
        case -1: return fail(error("EOF while parsing a value"));
        case '"': {
            ZUNT_TRY(s, read_string());
            (void)s;
            return {};
        }
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        case '[':
        case '{': {
            const bool array = c == '[';
            ZUNT_CHECK(enter(static_cast<char>(c)));
            for (bool first = true;; first = false) {
                ZUNT_TRY(more, next_element(array ? ']' : '}', first));
                if (!more) return {};
                if (!array) {
                    ZUNT_TRY(k, key());
                    (void)k;
                }
                ZUNT_CHECK(skip());
            }
        }
        default:
            if (c == '-' || is_digit(c)) {
                ZUNT_TRY(n, read_number());
                (void)n;
                return {};
            }
            return fail(error("expected value"));
    }
}

// White space may follow the last value, but nothing else.
Result<void> Reader::finish() {
    if (peek() != -1) return fail(error("trailing characters"));
    return {};
}

void Writer::grow(std::size_t n) {
    // At least doubles the capacity, so the cost of copying stays small over many appends.
    const std::size_t want = std::max(out_.size() + n, 2 * out_.capacity());
    std::string next;
    // Unlike a plain resize, this does not fill the new space with zeros first, so the huge page
    // advice comes before the copy touches the memory. The returned size becomes the string's
    // length, and the rest is spare capacity.
    next.resize_and_overwrite(want, [&](char* p, std::size_t) {
        advise_huge_pages(p, want);
        std::memcpy(p, out_.data(), out_.size());
        return out_.size();
    });
    out_.swap(next);
}

void Writer::newline(std::size_t depth) {
    out_ += '\n';
    out_.append(2 * depth, ' ');
}

// Called before every value and key. A value right after its key needs no comma, and one outside
// any container needs nothing. In [1,2] the flag pushed by open() is false at 1, which sets it, so
// 2 gets the comma.
void Writer::element() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_items_.empty()) return;
    // Room for the comma, the line break and two blanks per level.
    room(2 + 2 * has_items_.size());
    if (has_items_.back()) out_ += ',';
    has_items_.back() = true;
    if (pretty_) newline(has_items_.size());
}

void Writer::open(char c) {
    element();
    room(1);
    out_ += c;
    has_items_.push_back(false);
}

// The flag is read before it is popped: an empty container closes on the same line, as "[]", while
// a filled one puts its bracket on a new line at the outer depth.
void Writer::close(char c) {
    const bool had = has_items_.back();
    has_items_.pop_back();
    room(2 + 2 * has_items_.size());
    if (pretty_ && had) newline(has_items_.size());
    out_ += c;
}

// The key goes through string() and so gets its comma there; the flag set at the end keeps the
// value that follows from getting another.
void Writer::key(std::string_view k) {
    string(k);
    room(2);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
}

void Writer::string(std::string_view s) {
    element();
    room(6 * s.size() + 2);  // every byte escaped at worst
    append_json_string(out_, s);
}

void Writer::f64(double x) {
    element();
    room(32);
    append_float(out_, x);
}

void Writer::f32(float x) {
    element();
    room(32);
    append_float(out_, x);
}

void Writer::boolean(bool b) {
    element();
    room(32);
    out_ += b ? "true" : "false";
}

void Writer::null() {
    element();
    room(4);
    out_ += "null";
}

void Writer::integer(std::int64_t x) {
    element();
    room(32);
    // The longest value, the smallest 64-bit integer, takes 20 characters with its sign, so the
    // conversion cannot run out of space.
    char buf[24];
    out_.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, x).ptr - buf));
}

void Writer::u64(std::uint64_t x) {
    element();
    room(32);
    char buf[24];
    out_.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, x).ptr - buf));
}

}  // namespace zunt::daw::json
