// The value and text builtins called through the builtin table, as a script's call reaches them.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "builtins/family_test.hpp"
#include "runtime/builtins.hpp"

namespace zunt {
namespace {
using family_test::body_of;

// Runs builtins on tables of argument lists and compares a text form of the answer with the
// expected text. check_all hands a case to call, which looks the body up by id, runs it and turns
// either the value or the runtime message into a CallOutcome. The interpreter behind call is made
// once and shared by the tests, so anything a builtin stores there is still present in later
// cases. The printing tests capture standard output instead, since what they check is not in the
// returned value.
Value S(const char* s) {
    return Value::str(s);
}
Value N(double x) {
    return Value::number(x);
}

// Texts quoted, numbers and truth values in their display form, lists element by element, other
// values in their debug form: enough to tell a text "1" from a number 1.
std::string show(const Value& v) {
    if (v.is_str()) return "\"" + v.as_str() + "\"";
    if (v.is_number() || v.is(ValueKind::Bool)) return display_string(v);
    if (!v.is_list()) return debug_string(v);
    std::string out = "[";
    // The opening bracket makes the size 1, so a longer `out` means an item is already in and a
    // comma is due. Even an empty text adds its two quotes, so a list holding one shows as [""]
    // and not as [].
    for (const Value& item : v.as_list()) out += (out.size() > 1 ? ", " : "") + show(item);
    return out + "]";
}

struct CallOutcome {
    std::string text;  // `show` of the value, or the Runtime message
    bool error = false;
};

// The body gets a changeable Args&, so the by-value copy keeps a case's own list as written.
CallOutcome call(BuiltinId id, Args args) {
    static auto st = std::make_unique<Interp>();
    BuiltinFn fn = body_of(id);
    // An id without a body becomes an error outcome, which fails the case instead of calling
    // through a null function.
    if (!fn) return {"<not installed>", true};
    EvalResult r = fn(*st, args);
    if (r.signal == SignalKind::Runtime) return {r.message(), true};
    return {show(r.value), false};
}

struct IdCase {
    BuiltinId id;
    Args args;
    // Borrowed pointer: a row that passes c_str() needs its std::string to stay alive until
    // check_all returns.
    const char* want;  // `show` text
    bool error = false;
};

void check_all(std::initializer_list<IdCase> cases) {
    for (const IdCase& c : cases) {
        CallOutcome o = call(c.id, c.args);
        // EXPECT lets the remaining rows run after a mismatch; the id and the wanted text tell
        // which row failed.
        EXPECT_EQ(o.text, c.want) << builtin_name(c.id) << " case " << c.want;
        EXPECT_EQ(o.error, c.error) << builtin_name(c.id) << " case " << c.want;
    }
}

using B = BuiltinId;

TEST(TextBuiltins, ValuesAndConversions) {
    // Sixteen f digits are 2^64 - 1, which a double cannot hold; it rounds to 2^64, so that is the
    // display text wanted. One digit more, 10000000000000000, no longer fits 64 bits and gives 0.
    const std::string two_to_64 = display_string(N(18446744073709551616.0));
    // Text that is not a number converts to 0 without an error. Hex input may have outer spaces
    // and one plus sign, but a minus, a second plus or a 0x prefix makes it 0. len counts
    // characters, so 日本 is 2 although it takes 6 bytes, and a number has length 0.
    check_all({
        {B::ok, {N(1), N(2)}, "Ok(Number(1.0))"},
        {B::ok, {}, "Ok(Unit)"},
        {B::bad, {S("x")}, "Err(Str(\"x\"))"},
        {B::str, {}, "\"()\""},
        {B::str, {Value::list({N(1), S("a")})}, "\"[1, a]\""},
        {B::to_number, {S(" \u00A042.5\n")}, "42.5"},
        {B::to_number, {S("word")}, "0"},
        {B::to_number, {S("1e3")}, "1000"},
        {B::to_number, {S("-7\t")}, "-7"},
        {B::to_number, {S("x7")}, "0"},
        {B::to_number, {N(7)}, "7"},
        {B::to_number, {Value::list({N(7)})}, "0"},
        {B::hex_to_number, {S("ff")}, "255"},
        {B::hex_to_number, {S(" +FF ")}, "255"},
        {B::hex_to_number, {S("0xff")}, "0"},
        {B::hex_to_number, {S("-1")}, "0"},
        {B::hex_to_number, {S("++1")}, "0"},
        {B::hex_to_number, {S("ffffffffffffffff")}, two_to_64.c_str()},
        {B::hex_to_number, {S("10000000000000000")}, "0"},
        {B::len, {S("日本")}, "2"},
        {B::len, {Value::list({N(1), N(2), N(3)})}, "3"},
        {B::len, {N(12345)}, "0"},
        {B::len, {}, "0"},
        {B::format, {S("{} + {} = {}"), N(1), N(2), N(3)}, "\"1 + 2 = 3\""},
        {B::format, {S("{:.65536}"), N(1)}, "format: precision 65536 is too large", true},
        {B::format__join, {Value::list({N(1), S("a"), Value::list({N(2)})})}, "\"1a[2]\""},
        {B::format__join, {S("{}!"), N(3)}, "\"3!\""},
        {B::format__join, {}, "\"\""},
    });
}

TEST(TextBuiltins, CaseAndTrim) {
    // Case mapping may change the length: ß becomes SS, and İ becomes i plus a combining dot. A
    // sigma that ends a word lowers to ς, elsewhere to σ. Trimming covers Unicode spaces such as
    // U+3000 and leaves inner ones.
    check_all({
        {B::str_upper, {S("straße")}, "\"STRASSE\""},
        {B::str_upper, {S("ǆemal")}, "\"ǄEMAL\""},
        {B::str_lower, {S("ΣΑΣ İ")}, "\"σας i̇\""},
        {B::trim, {S("\u3000 x y\t\n")}, "\"x y\""},
        {B::trim, {N(3)}, "\"3\""},
        {B::starts_with, {S("hello"), S("")}, "true"},
        {B::starts_with, {S("hello"), S("he")}, "true"},
        {B::ends_with, {S("hello"), S("hello!")}, "false"},
        {B::str_strip_prefix, {S("v1.2"), S("v")}, "\"1.2\""},
        {B::str_strip_prefix, {S("v1.2"), S("x")}, "\"v1.2\""},
    });
}

TEST(TextBuiltins, PositionsCountCharacters) {
    // Positions are in characters: abc starts at byte 9 of 日本語abc but is found at 3. A negative
    // start counts as 0 without shortening the length, so -2 with length 2 gives "ab". A length
    // that is not a number means the rest of the text, while such a start is an error. Repeating
    // the empty text 1e18 times is still empty, where "ab" is refused for its size.
    check_all({
        {B::str_find, {S("日本語abc"), S("abc")}, "3"},
        {B::str_find, {S("abc"), S("")}, "0"},
        {B::str_find, {S("abc"), S("z")}, "-1"},
        {B::substr, {S("日本語abc"), N(2), N(2)}, "\"語a\""},
        {B::substr, {S("日本語"), N(1)}, "\"本語\""},
        {B::substr, {S("abc"), N(10)}, "\"\""},
        {B::substr, {S("abc"), N(-2), N(2)}, "\"ab\""},
        {B::substr, {S("abc"), N(1), S("many")}, "\"bc\""},
        {B::substr, {S("abc"), N(1), N(1e300)}, "\"bc\""},
        {B::substr, {S("abc"), S("x")}, "cannot convert 'x' to number", true},
        {B::str_repeat, {S("ab"), N(3)}, "\"ababab\""},
        {B::str_repeat, {S("ab"), N(0)}, "\"\""},
        {B::str_repeat, {S("ab")}, "\"ab\""},
        {B::str_repeat, {S(""), N(1e18)}, "\"\""},
        {B::str_repeat, {S("ab"), N(1e18)}, "str_repeat: result too large", true},
        {B::str_repeat, {S("ab"), Value::boolean(true)}, "expected number, got Bool(true)", true},
    });
}

TEST(TextBuiltins, ReplaceAndSplit) {
    // Matches are taken from the left without overlap, so "aaa" becomes "b" plus the last "a". An
    // empty pattern matches before each character and at the end, giving three dashes for two
    // characters. A missing or empty separator splits at newlines, and a trailing separator leaves
    // an empty last piece.
    check_all({
        {B::str_replace, {S("aaa"), S("aa"), S("b")}, "\"ba\""},
        {B::str_replace, {S("日本"), S(""), S("-")}, "\"-日-本-\""},
        {B::str_replace, {S(""), S(""), S("x")}, "\"x\""},
        {B::split, {S("a,,b"), S(",")}, "[\"a\", \"\", \"b\"]"},
        {B::split, {S("a\nb")}, "[\"a\", \"b\"]"},
        {B::split, {S("a\nb"), S("")}, "[\"a\", \"b\"]"},
        {B::split, {S("abc"), S(",")}, "[\"abc\"]"},
        {B::split, {S(""), S(",")}, "[\"\"]"},
        {B::split, {S("a--b--"), S("--")}, "[\"a\", \"b\", \"\"]"},
        {B::split, {N(12321), N(2)}, "[\"1\", \"3\", \"1\"]"},
    });
}

TEST(TextBuiltins, EscapingAndWebTexts) {
    // Escaping works on the input once: the & of &lt; becomes &amp; and the entities produced are
    // not escaped again. query_param takes the first match and decodes its value, but compares
    // names undecoded and returns the default untouched. Cookie values stay undecoded. In both, a
    // name without = is present with an empty value, so the default is not used.
    check_all({
        {B::html_escape,
         {S("&lt;<a href=\"x\">'")},
         "\"&amp;lt;&lt;a href=&quot;x&quot;&gt;&#39;\""},
        {B::json_escape, {S("a\"b\\c\n\r\t\x01\x1f é")}, R"("a\"b\\c\n\r\t\u0001\u001f é")"},
        {B::url_decode, {S("a%2Bb+c%zz%")}, "\"a+b c%zz%\""},
        {B::query_param, {S("a=1&name=x%20y&name=2"), S("name"), S("d")}, "\"x y\""},
        {B::query_param, {S("a=1&flag&b=x=y"), S("b"), S("d")}, "\"x=y\""},
        {B::query_param, {S("a=1&flag"), S("flag"), S("d")}, "\"\""},
        {B::query_param, {S("?a=1"), S("a"), S("d%20")}, "\"d%20\""},
        {B::query_param, {S("x%41=1"), S("xA"), S("d")}, "\"d\""},
        {B::cookie_get, {S("a=1; sid=abc%20; x"), S("sid"), S("none")}, "\"abc%20\""},
        {B::cookie_get, {S("a=1;x"), S("x"), S("none")}, "\"\""},
        {B::cookie_get, {S("a=1"), S("b")}, "\"\""},
    });
}

// hash_str keeps the low 24 bits and divides by 2^24 - 1, so results run from 0 to 1 with both
// ends possible.
TEST(TextBuiltins, Hashes) {
    // FNV-1a 64: "" is the offset basis 0xcbf29ce484222325 (low 24 bits 2237221); "a" is
    // 0xaf63dc4c8601ec8c (low 24 bits 126092); "12" is 0x07f89407b4ba0c0a; "日本" is
    // 0x121d7e35a6d3ce91.
    const std::string empty = display_string(N(2237221.0 / 16777215.0));
    const std::string a = display_string(N(126092.0 / 16777215.0));
    // hash_int is the 64-bit hash modulo the second argument, 100 if missing: "a" hashes to
    // 12638187200555641996, which leaves 96, or 5 modulo 7. A zero or negative modulus gives 0.
    check_all({
        {B::hash_str, {S("")}, empty.c_str()},
        {B::hash_str, {S("a")}, a.c_str()},
        {B::hash_int, {S("a")}, "96"},
        {B::hash_int, {S("a"), N(7)}, "5"},
        {B::hash_int, {N(12), N(100)}, "18"},
        {B::hash_int, {S("日本"), N(7.9)}, "1"},
        {B::hash_int, {S("a"), N(0)}, "0"},
        {B::hash_int, {S("a"), N(-5)}, "0"},
        {B::hash_int, {S("a"), S("x")}, "cannot convert 'x' to number", true},
    });
}

TEST(TextBuiltins, PrintWritesOneLine) {
    testing::internal::CaptureStdout();
    call(B::print, {S("a"), N(1.5), Value::boolean(true)});
    // Without arguments the line end is still written, hence the second newline in the expected
    // output.
    call(B::print, {});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a1.5true\n\n");
}

TEST(TextBuiltins, PrintColorCodes) {
    struct ColorCase {
        Args args;
        const char* want;
    };
    // The code is 90 plus the colour, held to 0 through 7: 3 gives 93, 12 gives 97 and -4 gives
    // 90. NaN counts as 0 and a missing colour as 7. The reset code follows even when there is no
    // text.
    const ColorCase cases[] = {
        {{N(3), S("hi"), N(2)}, "\x1b[1;93mhi2\x1b[0m\n"},
        {{N(12), S("x")}, "\x1b[1;97mx\x1b[0m\n"},
        {{N(-4)}, "\x1b[1;90m\x1b[0m\n"},
        {{N(std::nan(""))}, "\x1b[1;90m\x1b[0m\n"},
        {{}, "\x1b[1;97m\x1b[0m\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        call(B::print_color, c.args);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.want);
    }
    // A colour that cannot be read must fail before anything is written, so no stray escape code
    // reaches the terminal.
    testing::internal::CaptureStdout();
    CallOutcome o = call(B::print_color, {S("red"), S("x")});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(o.error);
}

}  // namespace
}  // namespace zunt
