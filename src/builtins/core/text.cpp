// Value and text builtins: printing, formatting, Ok/Err wrapping, conversions between texts and
// numbers, and the text operations scripts use to parse input and build output. Positions and
// lengths count characters (Unicode scalar values), never bytes; none of these keeps state.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "runtime/core_bodies.hpp"
#include "zunt/common/unicode_text.hpp"

namespace zunt {

namespace {

// The character offset of the text's end is its length in characters.
std::size_t char_count(std::string_view text) {
    return static_cast<std::size_t>(text_char_offset(text, text.size()));
}

// Byte offset of character `n` of `text`, or the text's size when it has fewer characters.
std::size_t char_to_byte(std::string_view text, std::uint64_t n) {
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, so n counts down on lead bytes only. In
        // "aéb", character 2 is found at byte 3, since "é" takes two bytes.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (n == 0) return i;
        --n;
    }
    return text.size();
}

// Moves the first argument out, so a caller must not read args[0] afterwards.
Value first_or_unit(Args& args) {
    return args.empty() ? Value::unit() : std::move(args[0]);
}

// A failed result becomes a runtime error that carries its message; it is not returned as a value.
EvalResult from_result(Result<std::string> r) {
    if (!r) return EvalResult::runtime(std::move(r.error()));
    return Value::str(std::move(*r));
}

// 64-bit FNV-1a over the bytes. The multiplication is meant to wrap, which unsigned arithmetic
// defines, and reading bytes as unsigned keeps those from 0x80 up from being sign-extended into
// the high bits.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char b : text) h = (h ^ b) * 1099511628211ull;
    return h;
}

// The pieces of `text` between occurrences of the non-empty separator `sep`, empty ones kept.
std::vector<std::string_view> split_at(std::string_view text, std::string_view sep) {
    // The first pass only counts, so that the vector is allocated once. Both loops step by the
    // separator's length and would never end with an empty one. The pieces are views, so the text
    // must outlive them.
    std::size_t count = 1;
    for (std::size_t at = 0; (at = text.find(sep, at)) != std::string_view::npos; at += sep.size())
        ++count;
    std::vector<std::string_view> pieces;
    pieces.reserve(count);
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(sep, start)) != std::string_view::npos;
         start = at + sep.size())
        pieces.push_back(text.substr(start, at - start));
    // The rest after the last separator is a piece too: "a," gives "a" and "", and an empty text
    // gives one empty piece.
    pieces.push_back(text.substr(start));
    return pieces;
}

// Name and value of a "name=value" piece; the value is empty without "=".
std::pair<std::string_view, std::string_view> name_value(std::string_view piece) {
    // Only the first "=" divides, so "a=b=c" has the name "a" and the value "b=c".
    std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) return {piece, {}};
    return {piece.substr(0, eq), piece.substr(eq + 1)};
}

// ---- printing and formatting ----

EvalResult print(Interp&, Args& args) {
    // The arguments are joined without a separator and written in one call together with the
    // newline.
    std::string line;
    for (const Value& v : args) value_display(v, line);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return Value::unit();
}

EvalResult print_color(Interp&, Args& args) {
    // Terminal colour code: 97 is bright white, used when there are no arguments. Otherwise the
    // first argument is held to 0 to 7 and added to 90, so 3 gives 93 and 12 gives 97.
    std::int64_t code = 97;
    if (!args.empty()) {
        ZUNT_TRY_NUMBER(c, args, 0, 0);
        code = 90 + std::clamp<std::int64_t>(to_i64(c), 0, 7);
    }
    std::string text;
    for (const std::string& s : print_color_args(args, 1)) text += s;
    std::string line = fmt::format("\x1b[1;{}m{}\x1b[0m\n", code, text);
    std::fwrite(line.data(), 1, line.size(), stdout);
    return Value::unit();
}

EvalResult format(Interp&, Args& args) {
    // The qualified name reaches the runtime's function; the builtin here has the same name in the
    // unnamed namespace.
    return from_result(zunt::format(args));
}

EvalResult format_join(Interp&, Args& args) {
    // A list as first argument supplies all the pieces, and later arguments are ignored. Anything
    // else is treated as in format.
    if (!args.empty() && args[0].is_list()) return Value::str(zunt::format_join(args[0].as_list()));
    return from_result(zunt::format(args));
}

// ---- values and conversions ----

EvalResult ok(Interp&, Args& args) {
    return Value::ok(first_or_unit(args));
}

EvalResult bad(Interp&, Args& args) {
    return Value::err(first_or_unit(args));
}

EvalResult str(Interp&, Args& args) {
    return Value::str(display_string(first_or_unit(args)));
}

// Text that does not parse as a number gives 0 instead of an error, so a script cannot tell it
// from "0".
EvalResult to_number(Interp&, Args& args) {
    ArgText text(args, 0);
    auto n = parse_number_text(trim_unicode_space(text.view()));
    return Value::number(n ? *n : 0.0);
}

EvalResult hex_to_number(Interp&, Args& args) {
    std::string text = arg_text(args, 0);
    std::string_view s = trim_unicode_space(text);
    if (s.starts_with('+')) s.remove_prefix(1);
    std::uint64_t n = 0;
    // from_chars takes no sign of its own, so "+" and "-" after the one "+" fail here.
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n, 16);
    // All of the text must be digits: "ff" gives 255, but "1g" stops at "g" and gives 0, as does
    // "0x10" at its "x". A number too large for 64 bits also gives 0.
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) n = 0;
    return Value::number(static_cast<double>(n));
}

// Characters for a text, elements for a list, and 0 for everything else: a number is not turned
// into text first, so len(123) is 0.
EvalResult len(Interp&, Args& args) {
    if (args.empty()) return Value::number(0);
    if (args[0].is_str()) return Value::number(static_cast<double>(char_count(args[0].as_str())));
    if (args[0].is_list()) return Value::number(static_cast<double>(args[0].as_list().size()));
    return Value::number(0);
}

// ---- case, trimming, searching, slicing ----

EvalResult str_upper(Interp&, Args& args) {
    return Value::str(unicode_upper(arg_text(args, 0)));
}

EvalResult str_lower(Interp&, Args& args) {
    return Value::str(unicode_lower(arg_text(args, 0)));
}

EvalResult trim(Interp&, Args& args) {
    std::string text = arg_text(args, 0);
    return Value::str(trim_unicode_space(text));
}

EvalResult starts_with(Interp&, Args& args) {
    // Both texts are temporaries that live until the end of this statement, so the view stays
    // valid during the comparison. An empty prefix matches every text.
    return Value::boolean(std::string_view(arg_text(args, 0)).starts_with(arg_text(args, 1)));
}

EvalResult ends_with(Interp&, Args& args) {
    return Value::boolean(std::string_view(arg_text(args, 0)).ends_with(arg_text(args, 1)));
}

EvalResult str_find(Interp&, Args& args) {
    std::string text = arg_text(args, 0);
    std::size_t at = text.find(arg_text(args, 1));
    if (at == std::string::npos) return Value::number(-1);
    // find answers in bytes and scripts count characters: "b" in "aéb" is found at byte 3 and
    // reported as 2.
    return Value::number(text_char_offset(text, at));
}

// The third argument is a length, not an end position. For ("héllo", 1, 3) the start is byte 1;
// three characters further on in "éllo" is byte 4, so the slice is bytes 1 to 5, "éll". A start
// past the end gives an empty text.
EvalResult substr(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(start_num, args, 1, 0);
    std::string text = arg_text(args, 0);
    std::string_view view = text;
    std::size_t from = char_to_byte(view, to_unsigned(start_num));
    if (args.size() <= 2) return Value::str(view.substr(from));
    std::size_t to = from + char_to_byte(view.substr(from), value_to_count(args[2]));
    return Value::str(view.substr(from, to - from));
}

EvalResult str_repeat(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(times_num, args, 1, 1);
    std::string text = arg_text(args, 0);
    std::uint64_t times = to_unsigned(times_num);
    // A script asking for gigabytes is a bug; failing beats exhausting the machine's memory.
    constexpr std::uint64_t kMaxBytes = std::uint64_t{1} << 30;
    // Must come before the limit check, which divides by the text's size.
    if (text.empty()) return Value::str(std::string());
    // Dividing the limit avoids a product that could overflow. A 3-byte text may be repeated at
    // most 357913941 times.
    if (times > kMaxBytes / text.size()) return EvalResult::runtime("str_repeat: result too large");
    std::string out;
    out.reserve(text.size() * times);
    for (std::uint64_t i = 0; i < times; ++i) out += text;
    return Value::str(std::move(out));
}

// ---- replacing and splitting ----

EvalResult str_replace(Interp&, Args& args) {
    std::string text = arg_text(args, 0);
    std::string pattern = arg_text(args, 1);
    std::string with = arg_text(args, 2);
    std::string out;
    // Handled apart because the search loop below would never advance on an empty pattern.
    // Replacing "" in "ab" with "-" gives "-a-b-", and an empty text gives one "-".
    if (pattern.empty()) {
        // An empty pattern matches at every character boundary, both ends included.
        out += with;
        for (std::size_t i = 0; i < text.size(); ++i) {
            out += text[i];
            // True after the last byte of a character, so nothing is inserted inside a multi-byte
            // one.
            bool boundary =
                i + 1 == text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80;
            if (boundary) out += with;
        }
        return Value::str(std::move(out));
    }
    // Scans left to right and continues behind each match, so inserted text is never searched
    // again: replacing "aa" with "b" in "aaa" gives "ba".
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(pattern, start)) != std::string::npos;
         start = at + pattern.size()) {
        out.append(text, start, at - start);
        out += with;
    }
    out.append(text, start);
    return Value::str(std::move(out));
}

EvalResult split(Interp&, Args& args) {
    // Both texts are held in named variables because the pieces are views that must last until
    // they are turned into values. An empty separator splits at newlines.
    ArgText text(args, 0);
    ArgText sep(args, 1);
    return Value::list(
        split_to_values(split_at(text.view(), sep.view().empty() ? "\n" : sep.view())));
}

EvalResult str_strip_prefix(Interp&, Args& args) {
    std::string text = arg_text(args, 0);
    std::string prefix = arg_text(args, 1);
    std::string_view view = text;
    // Removes the prefix once at most: stripping "a" from "aab" leaves "ab". A text without the
    // prefix comes back unchanged.
    if (view.starts_with(prefix)) view.remove_prefix(prefix.size());
    return Value::str(view);
}

// ---- escaping and web texts ----

EvalResult html_escape(Interp&, Args& args) {
    std::string text = arg_text(args, 0);
    std::string out;
    out.reserve(text.size());
    // One pass gives the same text as replacing "&" first and then the others.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return Value::str(std::move(out));
}

// Escapes the inside of a JSON string; the surrounding quotes are left to the caller.
EvalResult json_escape(Interp&, Args& args) {
    std::string text = arg_text(args, 0);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20)
                    out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
                else
                    out += c;
        }
    }
    return Value::str(std::move(out));
}

EvalResult url_decode(Interp&, Args& args) {
    return Value::str(zunt::url_decode(arg_text(args, 0)));
}

// The first piece with the name wins, so "a=1&a=2" gives "1" for a. Names are compared as written,
// and only the value is decoded. A bare "a" gives an empty text; the third argument answers only
// when no piece has the name.
EvalResult query_param(Interp&, Args& args) {
    std::string query = arg_text(args, 0);
    std::string name = arg_text(args, 1);
    for (std::string_view piece : split_at(query, "&")) {
        auto [key, value] = name_value(piece);
        if (key == name) return Value::str(percent_decode(value));
    }
    return Value::str(arg_text(args, 2));
}

EvalResult cookie_get(Interp&, Args& args) {
    std::string header = arg_text(args, 0);
    std::string name = arg_text(args, 1);
    for (std::string_view piece : split_at(header, ";")) {
        // Trimming drops the space that usually follows ";", so that " b=2" has the name "b".
        // Unlike in query_param, the value is returned without decoding.
        auto [key, value] = name_value(trim_unicode_space(piece));
        if (key == name) return Value::str(value);
    }
    return Value::str(arg_text(args, 2));
}

// ---- hashing ----

EvalResult hash_str(Interp&, Args& args) {
    std::uint64_t h = fnv1a(arg_text(args, 0));
    // The low 24 bits divided by their largest value, 0xFFFFFF, give a number from 0 to 1 with
    // both ends possible.
    return Value::number(static_cast<double>(h & 0xFFFFFF) / 16777215.0);
}

EvalResult hash_int(Interp&, Args& args) {
    ZUNT_TRY_NUMBER(modulus, args, 1, 100);
    // At least 1, because a remainder by 0 is undefined. The default modulus of 100 gives results
    // from 0 to 99, and a modulus of 1 gives 0 for every text.
    std::uint64_t m = std::max<std::uint64_t>(to_unsigned(modulus), 1);
    return Value::number(static_cast<double>(fnv1a(arg_text(args, 0)) % m));
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kTextBuiltins[] = {
    {B::print, print},
    {B::print_color, print_color},
    {B::format, format},
    {B::format__join, format_join},
    {B::ok, ok},
    {B::bad, bad},
    {B::str, str},
    {B::to_number, to_number},
    {B::hex_to_number, hex_to_number},
    {B::len, len},
    {B::str_upper, str_upper},
    {B::str_lower, str_lower},
    {B::trim, trim},
    {B::starts_with, starts_with},
    {B::ends_with, ends_with},
    {B::str_find, str_find},
    {B::substr, substr},
    {B::str_repeat, str_repeat},
    {B::str_replace, str_replace},
    {B::split, split},
    {B::str_strip_prefix, str_strip_prefix},
    {B::html_escape, html_escape},
    {B::json_escape, json_escape},
    {B::url_decode, url_decode},
    {B::query_param, query_param},
    {B::cookie_get, cookie_get},
    {B::hash_str, hash_str},
    {B::hash_int, hash_int},
};
// clang-format on

}  // namespace

void install_text_builtins(BuiltinTable& t) {
    t.add_all(kTextBuiltins);
}

}  // namespace zunt
