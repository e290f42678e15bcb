/*
 * Runs call_method on values of several kinds and compares each outcome as display text, so that
 * results and error messages fit in one table. A second test calls the changing methods on values
 * that a variable still holds and checks that the variable keeps its content.
 */
#include <gtest/gtest.h>

#include "runtime/value.hpp"

namespace zunt {
namespace {

Value str(const char* s) {
    return Value::str(s);
}

// The outcome as one text: the display text of a value, or "error: " and the message.
std::string call(Value receiver, const char* method, std::vector<Value> args = {}) {
    // The name is interned because methods and fields are matched by symbol, not by text.
    EvalResult r = call_method(std::move(receiver), intern(method), std::move(args));
    if (r.signal == SignalKind::Runtime) return "error: " + r.message();
    // A signal other than a runtime error fails the test here under the method's name.
    EXPECT_TRUE(r.ok()) << method;
    return display_string(r.value);
}

TEST(Methods, Table) {
    Value point = Value::make_struct(
        intern("P"), {{intern("x"), Value::number(1)}, {intern("y"), Value::number(2)}});
    // The payload shows in the display text, Dot(1), while the tag is the bare name Dot.
    Value dot = Value::make_variant(intern("Shape"), intern("Dot"), {Value::number(1)});
    // Several rows share this list: the push row expects [1, 2, 3] and the row after it still [1,
    // 2], so a push that changed the shared items would show there.
    Value list = Value::list({Value::number(1), Value::number(2)});
    struct Case {
        Value receiver;
        const char* method;
        std::vector<Value> args;
        const char* want;
    } cases[] = {
        {str("héllo"), "len", {}, "6"},
        {str("héllo"), "ความยาว", {}, "6"},
        {str(""), "是空", {}, "true"},
        {str("ab"), "to_string", {}, "ab"},
        {str("abc"), "contains", {str("")}, "true"},
        {str("abc"), "包含", {str("bc")}, "true"},
        {str("abc"), "contains", {Value::number(1)}, "false"},
        {str("abc"), "contains", {}, "false"},
        {str("ab"), "push_str", {Value::number(1)}, "ab"},
        {str("ab"), "推_文", {str("c"), str("d")}, "abc"},
        {str("ab"), "push", {str("c")}, "error: no method 'push' on ab"},
        {str("ab"), "tag", {}, "error: no method 'tag' on ab"},
        {list, "길이", {}, "2"},
        {list, "push", {Value::number(3), Value::number(4)}, "[1, 2, 3]"},
        {list, "เพิ่ม", {}, "[1, 2]"},
        {list, "contains", {Value::number(1)}, "error: no method 'contains' on [1, 2]"},
        {Value::ok(Value::number(5)), "anything", {Value::number(1), Value::number(2)}, "5"},
        {Value::err(str("x")), "len", {}, "x"},
        {point, "y", {}, "2"},
        {point, "z", {}, "error: no field 'z' on P { x: 1, y: 2 }"},
        {point, "x", {Value::number(1)}, "error: no method 'x' on P { x: 1, y: 2 }"},
        {dot, "tag", {}, "Dot"},
        {dot, "タグ", {}, "Dot"},
        {dot, "tag", {Value::number(1)}, "error: no method 'tag' on Dot(1)"},
        {dot, "len", {}, "error: no method 'len' on Dot(1)"},
        {Value::number(5), "len", {}, "error: no method 'len' on 5"},
        {Value::unit(), "tag", {}, "error: no method 'tag' on ()"},
    };
    // The receiver is copied into the call and stays in its row; the arguments are used once and
    // moved out.
    for (auto& c : cases)
        EXPECT_EQ(call(c.receiver, c.method, std::move(c.args)), c.want) << c.method;
}

TEST(Methods, ChangingMethodsLeaveTheReceiversVariableAlone) {
    Value text = str("ab");
    EXPECT_EQ(call(text, "push_str", {str("c")}), "abc");
    EXPECT_EQ(text.as_str(), "ab");

    Value list = Value::list({Value::number(1)});
    // The list is receiver and argument at once. The push has to copy the items before it appends,
    // or the list would end up holding itself.
    EvalResult pushed = call_method(list, intern("push"), {list});
    EXPECT_EQ(display_string(pushed.value), "[1, [1]]");
    EXPECT_EQ(display_string(list), "[1]");
}

}  // namespace
}  // namespace zunt
