/*
 * Checks the texts of values, their truth, equality and conversions, and how their heap objects
 * are shared, released and reused. Small builders make the inputs; the table tests walk an array
 * of cases and name the failing one by its text. The deep tests wrap a value level by level and
 * then drop it, so a release or writer that recursed would crash the test program instead of
 * failing an expectation. The thread test reads a process-wide chunk counter, so it relies on no
 * other thread making values meanwhile.
 */
#include "runtime/code.hpp"
#include "runtime/value.hpp"

#include <cmath>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

namespace zunt {
namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

Value num(double x) {
    return Value::number(x);
}

Value list_of(std::vector<Value> items) {
    return Value::list(std::move(items));
}

// Fields keep the order given here, and the expected texts rely on x coming before y.
Value point(double x, double y) {
    return Value::make_struct(intern("P"), {{intern("x"), num(x)}, {intern("y"), num(y)}});
}

// The display text shows only the variant's name, "Dot"; the enum's name "Shape" appears in the
// debug text alone.
Value dot(std::vector<Value> payload) {
    return Value::make_variant(intern("Shape"), intern("Dot"), std::move(payload));
}

// Whole numbers print without a decimal point or exponent even at 1e21, and negative zero loses
// its sign. Text inside a list or variant is written bare, so the string a and a symbol of that
// name would look alike.
TEST(ValueText, Display) {
    struct Case {
        Value v;
        const char* want;
    } cases[] = {
        {num(3.0), "3"},
        {num(-0.0), "0"},
        {num(0.5), "0.5"},
        {num(1e15), "1000000000000000"},
        {num(9007199254740992.0), "9007199254740992"},
        {num(1e21), "1000000000000000000000"},
        {num(1e-7), "0.0000001"},
        {num(kInf), "inf"},
        {num(kNaN), "NaN"},
        {Value::boolean(false), "false"},
        {Value::unit(), "()"},
        {point(1, 2), "P { x: 1, y: 2 }"},
        {Value::make_struct(intern("E"), {}), "E {  }"},
        {dot({num(1), Value::str("a")}), "Dot(1, a)"},
        {dot({}), "Dot"},
        {list_of({num(1), list_of({num(2), num(3)}), Value::str("x")}), "[1, [2, 3], x]"},
        {list_of({}), "[]"},
        {Value::ok(Value::unit()), "Ok(())"},
        {Value::err(Value::str("bad")), "Err(bad)"},
        {Value::fn({}, nullptr, nullptr, {}), "<fn>"},
    };
    for (const auto& c : cases) EXPECT_EQ(display_string(c.v), c.want) << c.want;
}

// Debug text keeps what display drops: each value names its kind, a whole number keeps its ".0"
// unless an exponent is written, and strings are quoted with quotes, backslashes, newlines and
// tabs escaped.
TEST(ValueText, Debug) {
    struct Case {
        Value v;
        const char* want;
    } cases[] = {
        {num(3.0), "Number(3.0)"},
        {num(1e16), "Number(1e16)"},
        {num(1e-5), "Number(1e-5)"},
        {Value::boolean(true), "Bool(true)"},
        {Value::unit(), "Unit"},
        {Value::str("a\"b\\c\n\t"), R"(Str("a\"b\\c\n\t"))"},
        {list_of({num(1), num(2)}), "List([Number(1.0), Number(2.0)])"},
        {list_of({}), "List([])"},
        {Value::err(Value::str("x")), R"(Err(Str("x")))"},
        {point(1, 2), R"(Struct { name: "P", fields: [("x", Number(1.0)), ("y", Number(2.0))] })"},
        {Value::make_struct(intern("E"), {}), R"(Struct { name: "E", fields: [] })"},
        {dot({num(1)}),
         R"(Variant { enum_name: "Shape", variant: "Dot", payload: [Number(1.0)] })"},
        {dot({}), R"(Variant { enum_name: "Shape", variant: "Dot", payload: [] })"},
    };
    for (const auto& c : cases) EXPECT_EQ(debug_string(c.v), c.want) << c.want;
}

TEST(ValueText, SignalDebug) {
    EXPECT_EQ(signal_debug(EvalResult::runtime("no \"x\"")), R"(Runtime("no \"x\""))");
    EXPECT_EQ(signal_debug(EvalResult::ret(num(1))), "Return(Number(1.0))");
    EXPECT_EQ(signal_debug(EvalResult::brk()), "Break");
}

// Values nested this deep are released, and their texts written, with far more levels than native
// frames fit on a stack: recursion would run it out. The texts are shorter, to stay quick.
constexpr int kDeep = 1000000;
// Each level adds its opening and closing text, so at this depth the struct case already compares
// debug strings of several megabytes.
constexpr int kDeepText = 200000;

// `open` n times, then `core`, then `close` n times.
std::string nested(std::string_view open, std::string_view core, std::string_view close, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += open;
    out += core;
    for (int i = 0; i < n; ++i) out += close;
    return out;
}

// Each compound kind has its own branch in the text writer and in the release code, so each is
// nested on its own; closures need compiled code and have a separate test.
TEST(ValueDeep, TextAndReleaseOfEveryCompoundKind) {
    struct Case {
        const char* name;
        Value (*wrap)(Value);
        const char *display_open, *display_close, *debug_open, *debug_close;
    } cases[] = {
        {"list", [](Value v) { return list_of({std::move(v)}); }, "[", "]", "List([", "])"},
        {"ok", [](Value v) { return Value::ok(std::move(v)); }, "Ok(", ")", "Ok(", ")"},
        {"struct",
         [](Value v) {
             return Value::make_struct(intern("P"), {{intern("x"), std::move(v)}});
         },
         "P { x: ", " }", R"(Struct { name: "P", fields: [("x", )", ")] }"},
        {"variant", [](Value v) { return dot({std::move(v)}); }, "Dot(", ")",
         R"(Variant { enum_name: "Shape", variant: "Dot", payload: [)", "] }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value v = num(1);
        // The value moves into its wrapper, and temporaries are gone after each step, so every
        // level ends up with one holder. Dropping the outermost level therefore has to free them
        // all.
        for (int i = 0; i < kDeepText; ++i) v = c.wrap(std::move(v));
        EXPECT_EQ(display_string(v), nested(c.display_open, "1", c.display_close, kDeepText));
        EXPECT_EQ(debug_string(v), nested(c.debug_open, "Number(1.0)", c.debug_close, kDeepText));
        // Carries on from the value already built, adding 800000 levels to reach kDeep.
        for (int i = kDeepText; i < kDeep; ++i) v = c.wrap(std::move(v));
        // The release happens here. The first 16 levels are freed by nested calls, each lowering
        // release_room by one; the 17th finds it at 0 and goes to the queue. From there each freed
        // level only queues the next, so the native stack stops growing.
        v = Value();
    }
}

TEST(ValueDeep, ChainOfClosures) {
    const Sym f = intern("f");
    // Each closure captures the previous one under the name f.
    const BlockPtr body = std::make_shared<const Block>();
    // The one captured name, f, pairs by position with the single entry of each closure's env; the
    // debug text looks the name up by that index. All levels share this code and body.
    const auto code = compile_function({f}, {}, *body);
    Value chain = Value::fn({}, body, code, {num(0)});
    auto grow = [&](int levels) {
        for (int i = 0; i < levels; ++i) chain = Value::fn({}, body, code, {std::move(chain)});
    };
    grow(kDeepText);
    // The first closure already wraps the number 0 before grow adds its levels, hence one more
    // than kDeepText.
    EXPECT_EQ(debug_string(chain),
              nested(R"(Fn([], [], {"f": )", "Number(0.0)", "})", kDeepText + 1));
    EXPECT_EQ(display_string(chain), "<fn>");
    grow(kDeep - kDeepText);
    chain = Value();
}

// A release has to stop at the first object that somebody else still holds, also when it is
// working through the queue.
TEST(ValueDeep, ReleaseKeepsWhatOthersStillHold) {
    // Every level is a list of two: the next level and a text that a second holder keeps.
    std::vector<Value> kept;
    Value v = list_of({});
    for (int i = 0; i < kDeep; ++i) {
        Value text = Value::str(std::to_string(i));
        if (i % 1000 == 0) kept.push_back(text);
        v = list_of({std::move(v), std::move(text)});
    }
    // Level i holds the text i, so the outermost list is level 999999. Stepping inwards 500000
    // times lands on level 499999, whose text is the "499999" expected below.
    Value middle = v;
    for (int i = 0; i < kDeep / 2; ++i) middle = Value(middle.as_list()[0]);
    // Frees levels 999999 down to 500000. Level 499999 only loses a holder, which leaves middle as
    // its sole one.
    v = Value();
    EXPECT_EQ(middle.holders(), 1u);
    EXPECT_EQ(display_string(middle.as_list()[1]), std::to_string(kDeep / 2 - 1));
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // Texts below 500000 still sit in a list under middle as well as in kept, so they have two
        // holders: i = 499 stands for text 499000 and gives 2, i = 500 for text 500000 and gives
        // 1.
        EXPECT_EQ(kept[i].holders(), static_cast<int>(i) * 1000 < kDeep / 2 ? 2u : 1u);
        EXPECT_EQ(kept[i].as_str(), std::to_string(i * 1000));
    }
}

// Ok and Err decide by their kind and not by what they hold: Ok(0) is true although 0 is false,
// and Err(1) is false although 1 is true. Likewise a list counts as true once it has an element,
// whatever that is.
TEST(ValueTruth, Truthiness) {
    struct Case {
        Value v;
        bool want;
    } cases[] = {
        {Value::str(""), false},     {Value::str("0"), true},   {num(0), false},
        {num(-0.0), false},          {num(kNaN), true},         {Value::unit(), false},
        {list_of({}), false},        {list_of({num(0)}), true}, {Value::ok(num(0)), true},
        {Value::err(num(1)), false}, {dot({}), true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_truthy(c.v), c.want) << debug_string(c.v);
}

// Numbers compare with a tolerance: 0.1 + 0.2 misses 0.3 by about 6e-17 and still matches, while a
// gap of 1e-11 does not. Lists, boxes, structs and variants are unequal even with the same
// contents.
TEST(ValueEquality, Table) {
    // Both sides of one case hold this same object, which shows that identity does not make lists
    // equal either.
    Value shared = list_of({num(1)});
    struct Case {
        Value a, b;
        bool want;
    } cases[] = {
        {num(0.1 + 0.2), num(0.3), true},
        {num(1), num(1 + 1e-11), false},
        {num(kNaN), num(kNaN), false},
        {num(kInf), num(kInf), false},  // inf - inf is NaN
        {Value::str("1"), num(1), false},
        {Value::str("ab"), Value::str("ab"), true},
        {Value::boolean(true), Value::boolean(true), true},
        {Value::unit(), Value::unit(), true},
        {list_of({num(1)}), list_of({num(1)}), false},
        {shared, shared, false},
        {Value::ok(num(1)), Value::ok(num(1)), false},
        {point(1, 2), point(1, 2), false},
        {dot({}), dot({}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(values_equal(c.a, c.b), c.want)
            << debug_string(c.a) << " == " << debug_string(c.b);
}

// Out-of-range text is no error: 1e400 becomes infinity and 1e-400 becomes 0.
TEST(ValueConvert, ToNumber) {
    struct Case {
        const char* text;
        double want;
    } ok_cases[] = {
        {"+5", 5},         {"-5", -5},    {"1e3", 1000},      {"1E+3", 1000},  {"2.5e-1", 0.25},
        {".5", 0.5},       {"5.", 5},     {"Infinity", kInf}, {"-inf", -kInf}, {"1e400", kInf},
        {"-1e400", -kInf}, {"1e-400", 0}, {"007", 7},
    };
    for (const auto& c : ok_cases) {
        auto r = value_to_number(Value::str(c.text));
        ASSERT_TRUE(r.has_value()) << c.text;
        EXPECT_EQ(*r, c.want) << c.text;
    }
    // Kept out of the table because NaN compares unequal to itself, so EXPECT_EQ could not pass.
    auto nan = value_to_number(Value::str("NaN"));
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));

    // The whole text must be a plain decimal number. Several of these, such as " 5", "0x10" and
    // "nan(1)", would be accepted by strtod, so it cannot simply stand in for the parser.
    for (const char* bad :
         {" 5", "5 ", "", "1e", ".", "+", "e5", "nan(1)", "0x10", "1_000", "--1", "infinit"}) {
        auto r = value_to_number(Value::str(bad));
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error(), std::string("cannot convert '") + bad + "' to number");
    }
    auto b = value_to_number(Value::boolean(true));
    ASSERT_FALSE(b.has_value());
    EXPECT_EQ(b.error(), "expected number, got Bool(true)");
}

// Fractions are cut off, negatives and NaN give 0, and numbers too large saturate. Text is parsed
// first; what yields no number counts as 999999. The case just below 2^64 must convert exactly and
// not saturate.
TEST(ValueConvert, ToCount) {
    struct Case {
        Value v;
        std::uint64_t want;
    } cases[] = {
        {num(-3), 0},
        {num(2.9), 2},
        {Value::str("x"), 999999},
        {Value::unit(), 999999},
        {num(kNaN), 0},
        {num(1e30), std::numeric_limits<std::uint64_t>::max()},
        {num(18446744073709549568.0), 18446744073709549568ull},  // largest double below 2^64
        {Value::str("12"), 12},
    };
    for (const auto& c : cases) EXPECT_EQ(value_to_count(c.v), c.want) << debug_string(c.v);
}

// Finite numbers are clamped to 0..255 and cut to whole ones, but infinity gives 0, not 255. An
// element that is not a number still takes up a byte, so positions are kept.
TEST(ValueConvert, ToBytes) {
    auto bytes =
        values_to_bytes({num(300), num(-4), num(65.9), Value::str("A"), num(kNaN), num(kInf)});
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{255, 0, 65, 0, 0, 0}));
}

TEST(ValueConvert, BindParamsStopsAtShorterList) {
    auto pairs = bind_params_to_args({intern("x"), intern("y")}, {Value::number(1)});
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, intern("x"));
}

// The nearest float to 0.1 is a slightly different double, and its own digits are shown instead of
// being rounded back to 0.1.
TEST(ValueConvert, FloatsWidenExactly) {
    EXPECT_EQ(display_string(f32_iter_to_list({0.1f, 2.0f})), "[0.10000000149011612, 2]");
}

TEST(ValueList, CopyOnWriteKeepsEarlierCopy) {
    Value a = list_of({num(1), num(2)});
    Value b = a;  // bind b = a: both hold one list
    EXPECT_EQ(a.holders(), 2u);
    // With two holders, list_mut first gives b a copy and takes b off the old list's count, which
    // is why a is back to one holder below.
    b.list_mut().push_back(num(3));
    EXPECT_EQ(display_string(a), "[1, 2]");
    EXPECT_EQ(display_string(b), "[1, 2, 3]");
    EXPECT_EQ(a.holders(), 1u);
    // The only holder changes in place.
    const Value* before = &b.as_list()[0];
    // Assigning an element never reallocates a vector, so an unchanged address means that no copy
    // was made.
    b.list_mut()[0] = num(9);
    EXPECT_EQ(before, &b.as_list()[0]);
}

}  // namespace
}  // namespace zunt

namespace zunt {
namespace {

TEST(ValueAssign, FromInsideTheOldValueAndFromItself) {
    // The box holding the new value is released by the assignment itself.
    Value v = Value::ok(Value::list({Value::number(1)}));
    // The right side is a reference into the box that v owns. The assignment has to take hold of
    // the list before it lets go of the box, or it would read freed memory.
    v = v.inner();
    EXPECT_EQ(display_string(v), "[1]");
    Value w = Value::err(Value::str("x"));
    w = Value(w.inner());
    EXPECT_EQ(display_string(w), "x");
    // An alias of v, so both assignments below are to itself; even the self-move must leave the
    // value intact.
    Value& same = v;
    v = same;
    v = std::move(same);
    EXPECT_EQ(display_string(v), "[1]");
}

}  // namespace
}  // namespace zunt

namespace zunt {
namespace {

// Threads that make and drop values one after another reuse what earlier ones left instead of
// each stranding a chunk of its own.
TEST(ValueHeap, EndedThreadsHandOnTheirBlocks) {
    // All 2000 texts are alive at once, so no block is reused within the loop. They are released
    // when keep goes, before the thread's exit hands its pool to the orphans.
    auto churn = [] {
        std::vector<Value> keep;
        for (int i = 0; i < 2000; ++i) keep.push_back(Value::str("x"));
    };
    std::thread(churn).join();
    // Counted after a first thread has left enough blocks behind. Later threads run one at a time
    // and adopt them; if each carved its own, the count would rise by at least 100.
    const std::size_t before = value_chunks_made();
    for (int t = 0; t < 100; ++t) std::thread(churn).join();
    EXPECT_LE(value_chunks_made() - before, 2u);
}

}  // namespace
}  // namespace zunt
