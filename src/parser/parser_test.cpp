/*
 * Feeds source text to `parse_program` and compares the debug text of the tree, or the error
 * message, with an expected string written out in full. Most tests are tables of source and
 * expected text that go through `expr`, which wraps an expression in a `bind`, or `error_of`,
 * which keeps just success or the message. Tests for whole items look at the item fields directly
 * instead, since the helpers show one bound value at most. The last tests build very long sources
 * to hold the nesting limit from both sides, also when the caller has a small stack.
 */
#include "parser/parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "zunt/common/big_stack.hpp"

namespace zunt {
namespace {

// The debug text of the expression bound by `bind x = <src>`, or the parse error.
std::string expr(std::string_view src) {
    // The wrapper decides which error appears: once the bound expression ends, leftover tokens are
    // read as a new top-level item. So `if a { } else { } else { }` reports its second else as
    // unexpected at top level, not as a bad expression.
    auto items = parse_program("bind x = " + std::string(src));
    if (!items) return "error: " + items.error();
    // Source that goes on into another item must not pass unnoticed: `1 fn f() {}` would come back
    // as "items: 2" rather than as the text of the 1.
    if (items->size() != 1) return "items: " + std::to_string(items->size());
    return expr_debug(*items->front().value);
}

// The parse error of a whole program, or "ok".
std::string error_of(std::string_view src) {
    auto items = parse_program(src);
    // "ok" says just that parsing succeeded; the items are dropped, so a wrong tree would still
    // give "ok" here.
    return items ? "ok" : items.error();
}

// Joins the statements with "; " and puts no separator before the first, so an empty block gives
// an empty string.
std::string block_debug(const Block& b) {
    std::string out;
    for (const Stmt& s : b) {
        if (!out.empty()) out += "; ";
        append_stmt_debug(out, s);
    }
    return out;
}

// Turns symbols into strings so that a failed comparison prints readable names. Order and
// duplicates are kept, because parameter order is part of what the tests check.
std::vector<std::string> names(const std::vector<Sym>& syms) {
    std::vector<std::string> out;
    for (Sym s : syms) out.push_back(sym_string(s));
    return out;
}

// Both fields are views and own nothing. A source built on the spot, such as the 401-digit number
// in `Operands`, lives until the `check_exprs` call has finished, so a Case must not be kept
// longer than that.
struct Case {
    std::string_view src;
    std::string_view debug;
};

void check_exprs(const std::vector<Case>& cases) {
    // EXPECT rather than ASSERT lets the rest of the table run after a mismatch, and the printed
    // source tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(expr(c.src), c.debug) << "source: " << c.src;
}

// The rows fix the levels from loosest to tightest: or, and, comparison, sum, product. Equality
// and ordering share one level and group to the left, so `a != b >= c` is `(a != b) >= c`. A
// single bar between operands means the same as a double one.
TEST(Parser, PrecedenceAndAssociativity) {
    check_exprs({
        {"1 + 2 * 3", "BinOp(Add, Number(1.0), BinOp(Mul, Number(2.0), Number(3.0)))"},
        {"1 * 2 + 3", "BinOp(Add, BinOp(Mul, Number(1.0), Number(2.0)), Number(3.0))"},
        {"1 - 2 - 3", "BinOp(Sub, BinOp(Sub, Number(1.0), Number(2.0)), Number(3.0))"},
        {"8 / 4 % 3", "BinOp(Rem, BinOp(Div, Number(8.0), Number(4.0)), Number(3.0))"},
        {"a < b < c", R"(BinOp(Lt, BinOp(Lt, Ident("a"), Ident("b")), Ident("c")))"},
        {"a == b + 1", R"(BinOp(Eq, Ident("a"), BinOp(Add, Ident("b"), Number(1.0))))"},
        {"a != b >= c", R"(BinOp(Ge, BinOp(Ne, Ident("a"), Ident("b")), Ident("c")))"},
        {"a || b && c", R"(BinOp(Or, Ident("a"), BinOp(And, Ident("b"), Ident("c"))))"},
        {"a | b | c", R"(BinOp(Or, BinOp(Or, Ident("a"), Ident("b")), Ident("c")))"},
        {"a && b <= c", R"(BinOp(And, Ident("a"), BinOp(Le, Ident("b"), Ident("c"))))"},
        {"(1 + 2) * 3", "BinOp(Mul, BinOp(Add, Number(1.0), Number(2.0)), Number(3.0))"},
    });
}

// Minus and not have no node of their own: `-a` becomes `0 - a` and `!a` becomes `a == false`.
// They bind tighter than `*` but looser than a call, so `-f(x)` negates the result. What follows
// such an operator cannot start with another one, hence the errors for `--x` and `!-x`, while
// words like `own` leave no trace in the tree and may stand before a minus.
TEST(Parser, PrefixOperators) {
    check_exprs({
        {"-1", "BinOp(Sub, Number(0.0), Number(1.0))"},
        {"-f(x)", R"(BinOp(Sub, Number(0.0), Call(Ident("f"), [Ident("x")])))"},
        {"-a * b", R"(BinOp(Mul, BinOp(Sub, Number(0.0), Ident("a")), Ident("b")))"},
        {"!a", R"(BinOp(Eq, Ident("a"), Bool(false)))"},
        {"&a.b", R"(Ref(MethodCall { receiver: Ident("a"), method: "b", args: [] }))"},
        {"wait f()", R"(Await(Call(Ident("f"), [])))"},
        {"own share move copy lend x", R"(Ident("x"))"},
        {"own -x", R"(BinOp(Sub, Number(0.0), Ident("x")))"},
        {"--x", "error: unexpected token in expression: Minus"},
        {"!!x", "error: unexpected token in expression: Not"},
        {"!-x", "error: unexpected token in expression: Minus"},
    });
}

// A field read and a call without arguments give the same MethodCall. A range is built before the
// postfix parts are applied, so `1..f(2)` calls the range `1..f` with 2, and brackets are needed
// to call `f` first. A path whose left side is not a plain name keeps that side's debug text as
// its first segment.
TEST(Parser, Postfix) {
    check_exprs({
        {"a.b", R"(MethodCall { receiver: Ident("a"), method: "b", args: [] })"},
        {"a.b()", R"(MethodCall { receiver: Ident("a"), method: "b", args: [] })"},
        {"a.b(1 2,)",
         R"(MethodCall { receiver: Ident("a"), method: "b", args: [Number(1.0), Number(2.0)] })"},
        {"a.in", R"(MethodCall { receiver: Ident("a"), method: "in", args: [] })"},
        {"f(1)(2)", "Call(Call(Ident(\"f\"), [Number(1.0)]), [Number(2.0)])"},
        {"a[1][b]", R"(Index(Index(Ident("a"), Number(1.0)), Ident("b")))"},
        {"a::b::c", R"(Path(["a", "b", "c"]))"},
        {"(a)::b", R"(Path(["a", "b"]))"},
        {"f()::x", R"x(Path(["Call(Ident(\"f\"), [])", "x"]))x"},
        {"1..f(2)", R"(Call(Range(Number(1.0), Ident("f")), [Number(2.0)]))"},
        {"1..(f(2))", R"(Range(Number(1.0), Call(Ident("f"), [Number(2.0)])))"},
        {"1..2 + 3", "BinOp(Add, Range(Number(1.0), Number(2.0)), Number(3.0))"},
        {"a..b[0]", R"(Index(Range(Ident("a"), Ident("b")), Number(0.0)))"},
        {"x.0", R"(error: expected identifier, got Number("0"))"},
        {"1.5.floor()", R"(MethodCall { receiver: Number(1.5), method: "floor", args: [] })"},
    });
}

// Numbers are doubles: the 20-digit integer loses its last digits, and 1 followed by 400 zeros
// passes the largest double and becomes infinity instead of an error. Keywords from other
// languages turn into their English names, so `gut` prints as `ok`. The source of a `for` takes a
// range but no other binary operator, which is why `a + b` stops at the plus.
TEST(Parser, Operands) {
    check_exprs({
        {"()", "Unit"},
        {R"("a\"b")", R"(Str("a\"b"))"},
        {"真", "Bool(true)"},
        {"0.5", "Number(0.5)"},
        {"12345678901234567890", "Number(1.2345678901234567e19)"},
        {"1" + std::string(400, '0'), "Number(inf)"},
        {"[1, 2 3,]", "Array([Number(1.0), Number(2.0), Number(3.0)])"},
        {"[]", "Array([])"},
        {"_", R"(Ident("_"))"},
        {"gut", R"(Ident("ok"))"},
        {"条件 + 생성", R"(BinOp(Add, Ident("where"), Ident("spawn")))"},
        {"do { bind y = 1; y }", R"(Do([Bind("y", Number(1.0)), Expr(Ident("y"))]))"},
        {"{ 1 }", "Do([Expr(Number(1.0))])"},
        {"async f()", R"(Call(Ident("f"), []))"},
        {"asm!(\"nop\")", R"(Asm("nop"))"},
        {"asm(\"nop\")", R"(Asm("nop"))"},
        {"asm!(1)", R"(error: asm!() expects a string literal, got Number("1"))"},
        {"return", "Do([Return(Unit)])"},
        {"return 1 + 2", "Do([Return(BinOp(Add, Number(1.0), Number(2.0)))])"},
        {"while a { b }", R"(While { cond: Ident("a"), body: [Expr(Ident("b"))] })"},
        {"for i in 1..n { }",
         R"(For { var: "i", iter: Range(Number(1.0), Ident("n")), body: [] })"},
        {"for i in a + b { }", "error: expected LBrace, got Plus"},
        {"se", "error: unexpected token in expression: Eof"},  // "se" is `if`, never a name
        {"bind", R"(Ident("bind"))"},
    });
}

// Further `else if` branches go into one flat list of condition and block pairs, not into nested
// ifs, and a missing final else is None, which differs from an empty block.
TEST(Parser, IfChains) {
    check_exprs({
        {"if a { 1 }", R"(If { cond: Ident("a"), then: [Expr(Number(1.0))], elseifs: [], )"
                       R"(else_body: None })"},
        {"if a { 1 } else if b { 2 } else if c { 3 } else { 4 }",
         R"(If { cond: Ident("a"), then: [Expr(Number(1.0))], elseifs: [(Ident("b"), )"
         R"([Expr(Number(2.0))]), (Ident("c"), [Expr(Number(3.0))])], )"
         R"(else_body: Some([Expr(Number(4.0))]) })"},
        {"if a { } else { } else { }", "error: unexpected token at top level: Else"},
    });
    // A second else after the else block is not part of the if: here it is read as a name.
    EXPECT_EQ(error_of("fn f() { if a { } else { } else }"), "ok");
}

TEST(Parser, Closures) {
    check_exprs({
        {"|a, b| a + b", R"(Closure(["a", "b"], BinOp(Add, Ident("a"), Ident("b"))))"},
        {"| | 1", "Closure([], Number(1.0))"},
        {"|a b| a", R"(Closure(["a", "b"], Ident("a")))"},
        // `||` is one bar token: it opens the list, which then runs into the body.
        {"|| x + 1", "error: expected identifier, got Plus"},
        {"|| x", "error: unexpected token in expression: Eof"},
    });
    // The debug text prints a closure's body as a bare expression, so the block form in
    // `closure_body` has to be checked on the node itself.
    auto items = parse_program("bind f = |a| a");
    ASSERT_TRUE(items);
    // `d` refers to data that `items` keeps alive, so `items` must stay in scope while it is used.
    const ExprData& d = *items->front().value->data;
    // ASSERT ends the test here, because the next lines dereference `closure_body`.
    ASSERT_TRUE(d.closure_body);
    ASSERT_EQ(d.closure_body->size(), 1u);
    EXPECT_EQ(block_debug(*d.closure_body), R"(Expr(Ident("a")))");
}

// The pattern's kind depends on its name and its brackets. `gut` and `bad` give a Constructor with
// an optional inner pattern, another name with brackets gives a Variant even when they are empty,
// and a bare name is an Ident. `_` is a Wildcard here but an ordinary Ident in an expression. The
// comma between arms may be left out, as in `v bad => 0`.
TEST(Parser, MatchArmsAndPatterns) {
    check_exprs({
        {R"(match x { 1 => a, "s" => b, falsch => c, _ => d })",
         R"(Match(Ident("x"), [MatchArm { pattern: Number(1.0), body: Ident("a") }, )"
         R"(MatchArm { pattern: Str("s"), body: Ident("b") }, )"
         R"(MatchArm { pattern: Bool(false), body: Ident("c") }, )"
         R"(MatchArm { pattern: Wildcard, body: Ident("d") }]))"},
        {"match x { gut(v) => v bad => 0 }",
         R"(Match(Ident("x"), [MatchArm { pattern: Constructor("ok", Some(Ident("v"))), )"
         R"(body: Ident("v") }, MatchArm { pattern: Constructor("bad", None), )"
         R"(body: Number(0.0) }]))"},
        {"match x { Pair(a, _) => a, none => 0, Leer() => 1 }",
         R"(Match(Ident("x"), [MatchArm { pattern: Variant("Pair", [Ident("a"), Wildcard]), )"
         R"(body: Ident("a") }, MatchArm { pattern: Ident("none"), body: Number(0.0) }, )"
         R"(MatchArm { pattern: Variant("Leer", []), body: Number(1.0) }]))"},
        {"match x { y => return 1 }", R"(Match(Ident("x"), [MatchArm { pattern: Ident("y"), )"
                                      R"(body: Do([Return(Number(1.0))]) }]))"},
        {"match x { -1 => a }", "error: expected identifier, got Minus"},
        {"match x { a::b => c }", "error: expected FatArrow, got ColonColon"},
        {"match a + b { }", "error: expected LBrace, got Plus"},
    });
}

// Several rows show where a token or rule ends. `1e5` is the number 1 followed by the name `e5`,
// since exponents are not read. One semicolon may follow a statement, but a second is taken as the
// start of an expression. `return` at the end of input fails inside a function body, although as a
// bound expression in `Operands` it gives Unit.
TEST(Parser, Errors) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"foo()", R"(unexpected token at top level: Ident("foo"))"},
        {"if x { }", "unexpected token at top level: If"},
        {"bind x = 1;", "unexpected token at top level: Semicolon"},
        {"async async fn f() {}", "unexpected token at top level: Async"},
        {"bind x == 1", "expected Eq, got EqEq"},
        {"bind 1 = 2", R"(expected identifier, got Number("1"))"},
        {"use foo", R"(use: expected string path, got Ident("foo"))"},
        {"bind x = asm!(x)", R"(asm!() expects a string literal, got Ident("x"))"},
        {"bind x = )", "unexpected token in expression: RParen"},
        {"bind x = (1", "expected RParen, got Eof"},
        {"bind x = 1 @", R"(unexpected token at top level: Error("@"))"},
        {"\ufeffbind x = 1", R"(unexpected token at top level: Error("\u{feff}"))"},
        {"bind x = 1e5", R"(unexpected token at top level: Ident("e5"))"},
        {"fn f() { 1;; }", "unexpected token in expression: Semicolon"},
        {"fn f() { return", "unexpected token in expression: Eof"},
        {"fn f() {", "expected RBrace, got Eof"},
        {"bind s = \"unterminated", "ok"},
    };
    for (auto [src, message] : cases) EXPECT_EQ(error_of(src), message) << "source: " << src;
}

TEST(Parser, EmptySourceHasNoItems) {
    // Blank space and a comment produce no tokens to parse, and that is a success with an empty
    // list, not an error.
    auto items = parse_program(" // nothing\n");
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->empty());
}

TEST(Parser, FnItems) {
    // The adjacent literals join into one source, whose line breaks matter no more than spaces:
    // the body of `g` puts `return` right after `1` with no separator.
    auto items = parse_program(
        "async fn f<T>(own a: List<num>, lend b, &c, share d) -> num where T: Show { return a }\n"
        "fn g() { return; bind gut = 1 return }\n"
        "async bind h = 1");
    // ASSERT stops the test on a parse error, printing its message, before the lines below index
    // into the list.
    ASSERT_TRUE(items) << items.error();
    ASSERT_EQ(items->size(), 3u);
    const Item& f = (*items)[0];
    EXPECT_EQ(f.kind, ItemKind::Fn);
    EXPECT_EQ(sym_name(f.name), "f");
    EXPECT_TRUE(f.is_async);
    // Own, lend and & are skipped before a parameter; share is read as a parameter of its own.
    EXPECT_EQ(names(f.params), (std::vector<std::string>{"a", "b", "c", "share", "d"}));
    ASSERT_TRUE(f.body);
    EXPECT_EQ(block_debug(*f.body), R"(Return(Ident("a")))");
    const Item& g = (*items)[1];
    EXPECT_FALSE(g.is_async);
    // A `return` directly before a semicolon or a closing brace carries Unit. The bound name is
    // stored as `ok`, the English form of `gut`.
    EXPECT_EQ(block_debug(*g.body), R"(Return(Unit); Bind("ok", Number(1.0)); Return(Unit))");
    EXPECT_EQ((*items)[2].kind, ItemKind::Bind);
    // `async` is accepted before a `bind` but is not recorded on the item, unlike on a function.
    EXPECT_FALSE((*items)[2].is_async);
}

TEST(Parser, KeywordAsBindingNameBindsItsEnglishForm) {
    auto items = parse_program("bind 生成 = 1 fn 関数(参) {}");
    ASSERT_TRUE(items) << items.error();
    EXPECT_EQ(sym_name((*items)[0].name), "spawn");
    // The second item is a function whose own name is a keyword, so the name is stored as the
    // English `fn`.
    EXPECT_EQ(sym_name((*items)[1].name), "fn");
}

TEST(Parser, ModUseTypeFormChoose) {
    auto items = parse_program(
        "mod m { bind a = 1 fn f() {} }\n"
        "use \"lib/x\" as x\n"
        "use \"y\"\n"
        "form P<T> { x: num, y: List<num>; z }\n"
        "choose Shape { Circle(r: num), Rect(w, h); Empty }\n"
        "type T as Map<a, b>");
    ASSERT_TRUE(items) << items.error();
    ASSERT_EQ(items->size(), 6u);
    const Item& m = (*items)[0];
    EXPECT_EQ(m.kind, ItemKind::Mod);
    ASSERT_EQ(m.items.size(), 2u);
    EXPECT_EQ(m.items[1].kind, ItemKind::Fn);
    EXPECT_EQ((*items)[1].text, "lib/x");
    // Interning equal text gives equal symbols, so the alias can be compared without turning it
    // back into a string.
    EXPECT_EQ((*items)[1].alias, intern("x"));
    EXPECT_EQ((*items)[2].alias, std::nullopt);
    // A form keeps its field names in `params`, the same field that holds a function's parameters.
    // Comma and semicolon both separate fields, and the last needs neither.
    EXPECT_EQ(names((*items)[3].params), (std::vector<std::string>{"x", "y", "z"}));
    const Item& shape = (*items)[4];
    ASSERT_EQ(shape.variants.size(), 3u);
    EXPECT_EQ(sym_name(shape.variants[0].name), "Circle");
    // A variant's payload is checked by its count: `r: num` is one value, with the annotation not
    // counted, and `w, h` are two.
    EXPECT_EQ(shape.variants[0].payload_count, 1u);
    EXPECT_EQ(shape.variants[1].payload_count, 2u);
    EXPECT_EQ(shape.variants[2].payload_count, 0u);
    // The type's text is the debug text of its tokens run together without spaces, so names appear
    // as `Ident("a")` and the comma as `Comma`, while the angle brackets stay as they are.
    EXPECT_EQ((*items)[5].text, R"(Ident("Map")<Ident("a")CommaIdent("b")>)");
}

TEST(Parser, TypeAnnotationsStopAtItemsAndClosingBraces) {
    // A type item is followed by more items; a form's last typed field has no separator.
    auto items = parse_program(
        "type T as List<num>\n"
        "fn f(a: num) -> num { a }\n"
        "form P { x: num }\n"
        "type U as num\n"
        "async fn g() {}\n"
        "mod m { form Q { y: num } }");
    ASSERT_TRUE(items) << items.error();
    ASSERT_EQ(items->size(), 6u);
    EXPECT_EQ((*items)[0].text, R"(Ident("List")<Ident("num")>)");
    EXPECT_EQ(names((*items)[2].params), std::vector<std::string>{"x"});
    EXPECT_EQ((*items)[3].text, R"(Ident("num"))");
    // The annotation `num` must stop before `async` and not just before `fn`; if it swallowed the
    // word, `g` would lose its flag.
    EXPECT_TRUE((*items)[4].is_async);
    EXPECT_EQ(names((*items)[5].items[0].params), std::vector<std::string>{"y"});
    // Without a colon a payload entry is a plain name, so `List` is taken as the name and `<` is
    // unexpected. After `v:` the same text is read as a type.
    EXPECT_EQ(error_of("choose O { Some(List<num>) }"), "expected identifier, got Lt");
    EXPECT_EQ(error_of("choose O { Some(v: List<num>) }"), "ok");
}

// `n` must not be negative: the cast would turn it into a huge size and the reserve would throw
// for any non-empty text. Casting before the multiplication keeps the product in `size_t`.
std::string repeat(std::string_view s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(Parser, DeepNestingFailsCleanly) {
    // A hundred times `kMaxNesting`, so a construct that failed to count its depth would show up
    // clearly.
    constexpr int kDeep = 100000;
    // Most of these sources are never closed. The expected message is still the nesting one,
    // because the limit is reached long before the end of input could be reported.
    const std::string cases[] = {
        "bind x = " + repeat("(", kDeep) + "1" + repeat(")", kDeep),
        "bind x = " + repeat("[", kDeep),
        "bind x = " + repeat("{", kDeep),
        "bind x = " + repeat("f(", kDeep),
        "bind x = " + repeat("a[", kDeep),
        "bind x = " + repeat("-(", kDeep),
        "bind x = " + repeat("| | ", kDeep),
        "bind x = " + repeat("for i in ", kDeep),
        "bind x = " + repeat("match ", kDeep),
        "bind x = " + repeat("if ", kDeep),
        "bind x = " + repeat("own ", kDeep) + "1",
        "bind x = match x { " + repeat("A(", kDeep),
        repeat("mod m { ", kDeep),
        // Chains that the parser reads in a loop still build a tree as deep as they are long.
        "bind x = a" + repeat(" + a", kDeep),
        "bind x = a" + repeat(" < a || a", kDeep),
        "bind x = a" + repeat(".b", kDeep),
        "bind x = a" + repeat("(1)", kDeep),
        "bind x = a" + repeat("[0]", kDeep),
        "bind x = a" + repeat("..b", kDeep),
        "bind x = (" + repeat("(", kDeep / 2) + "a" + repeat(") + a", kDeep / 2) + ")",
    };
    for (const std::string& src : cases) {
        // The sources run to hundreds of thousands of characters, so the trace shows just the
        // first 30.
        SCOPED_TRACE(src.substr(0, 30));
        std::string err = error_of(src);
        // The `own` row is the one source containing that text, so the search picks out the single
        // case expected to parse. A new row with those letters in it would be held to "ok" as
        // well.
        if (src.find("own") != std::string::npos) {
            EXPECT_EQ(err, "ok");  // prefix words are a loop, not nesting
        } else {
            EXPECT_EQ(err, "nesting too deep");
        }
    }
}

TEST(Parser, NestingWithinTheLimitParses) {
    // Stays 100 below the limit, which leaves room for levels the parser may count besides the
    // brackets themselves.
    constexpr int kLevels = 900;
    // The two groups hold 1800 levels together but are open one after the other, so this also
    // shows that depth is given back when a bracket closes.
    std::string src = "bind x = " + repeat("(", kLevels) + "1" + repeat(")", kLevels) + " + " +
                      repeat("[", kLevels) + repeat("]", kLevels);
    auto items = parse_program(src);
    ASSERT_TRUE(items) << items.error();
    EXPECT_EQ(error_of(repeat("mod m { ", kLevels) + repeat("}", kLevels)), "ok");
    // A chain within the limit, and path segments, which never deepen the tree.
    EXPECT_EQ(error_of("bind x = a" + repeat(" + a.b(1)", kLevels / 3)), "ok");
    // A `.b` chain of this length fails in the test above because each call wraps the one before,
    // while path segments are added to one flat list.
    EXPECT_EQ(error_of("bind x = a" + repeat("::b", 100000)), "ok");
}

TEST(Parser, DeepNestingNeedsLittleOfTheCallersStack) {
    // A caller with far less stack than the deepest allowed nesting takes: deep sources are parsed
    // on a stack of their own, so nesting within the limit parses and deeper nesting fails cleanly.
    constexpr std::size_t kCallerStack = 1024 * 1024;
    // Both sources are built before the switch, so the small stack is used for parsing and for
    // dropping the results, not for preparing the input.
    const std::string within = "bind x = " + repeat("(", 900) + "1" + repeat(")", 900);
    const std::string beyond = "bind x = " + repeat("{", 100000);
    // The lambda returns the two messages as owned strings, so nothing in the result points into
    // the stack it ran on.
    auto [ok, too_deep] = call_with_stack(kCallerStack, [&] {
        return std::pair{error_of(within), error_of(beyond)};
    });
    EXPECT_EQ(ok, "ok");
    EXPECT_EQ(too_deep, "nesting too deep");
}

}  // namespace
}  // namespace zunt
