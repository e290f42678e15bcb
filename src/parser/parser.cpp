#include "parser/parser.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>

#include "zunt/common/big_stack.hpp"
#include "lexer/keywords.hpp"
#include "lexer/lexer.hpp"
#include "parser/token_stream.hpp"

namespace zunt {
namespace {

using K = TokenKind;

// Nesting the caller's stack is trusted with, and the stack for up to kMaxNesting levels: about
// 1.5 KB a level in an optimised build, ten times that under the sanitizers.
constexpr int kShallowNesting = 32;
constexpr std::size_t kNestingStackBytes = 64 * 1024 * 1024;

ExprPtr make_expr(ExprKind k) {
    return std::make_unique<Expr>(k);
}

ExprPtr make_number(double v) {
    ExprPtr e = make_expr(ExprKind::Number);
    e->number = v;
    return e;
}

ExprPtr make_bool(bool b) {
    ExprPtr e = make_expr(ExprKind::Bool);
    e->boolean = b;
    return e;
}

ExprPtr make_ident(Sym name) {
    ExprPtr e = make_expr(ExprKind::Ident);
    e->name = name;
    return e;
}

ExprPtr make_binop(BinOpKind op, ExprPtr left, ExprPtr right) {
    ExprPtr e = make_expr(ExprKind::BinOp);
    e->op = op;
    e->a = std::move(left);
    e->b = std::move(right);
    return e;
}

ExprPtr make_unary(ExprKind k, ExprPtr operand) {
    ExprPtr e = make_expr(k);
    e->a = std::move(operand);
    return e;
}

Stmt make_stmt(StmtKind k, ExprPtr value, Sym name = 0) {
    Stmt s;
    s.kind = k;
    s.name = name;
    s.value = std::move(value);
    return s;
}

// A number literal's value. The lexer gives only digits with at most one fraction part, so the
// one failure is a value out of range: too large reads as infinity, too small as zero.
double literal_value(std::string_view text) {
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc() && end == text.data() + text.size()) return v;
    if (ec == std::errc::result_out_of_range) {
        std::string_view whole = text.substr(0, text.find('.'));
        return whole.find_first_not_of('0') != std::string_view::npos ? HUGE_VAL : 0.0;
    }
    return 0;
}

// A two-operand operator and its binding strength: 1 `||`, 2 `&&`, 3 the comparisons, 4 `+ -`,
// 5 `* / %`.
struct BinaryOp {
    BinOpKind op;
    int level;
};

std::optional<BinaryOp> binary_op(K k) {
    switch (k) {
        case K::Or: return BinaryOp{BinOpKind::Or, 1};
        case K::And: return BinaryOp{BinOpKind::And, 2};
        case K::EqEq: return BinaryOp{BinOpKind::Eq, 3};
        case K::Ne: return BinaryOp{BinOpKind::Ne, 3};
        case K::Lt: return BinaryOp{BinOpKind::Lt, 3};
        case K::Gt: return BinaryOp{BinOpKind::Gt, 3};
        case K::Le: return BinaryOp{BinOpKind::Le, 3};
        case K::Ge: return BinaryOp{BinOpKind::Ge, 3};
        case K::Plus: return BinaryOp{BinOpKind::Add, 4};
        case K::Minus: return BinaryOp{BinOpKind::Sub, 4};
        case K::Star: return BinaryOp{BinOpKind::Mul, 5};
        case K::Slash: return BinaryOp{BinOpKind::Div, 5};
        case K::Percent: return BinaryOp{BinOpKind::Rem, 5};
        default: return std::nullopt;
    }
}

class Parser {
  public:
    // Parses from the start of `ts`, failing with "nesting too deep" past `limit` levels.
    Parser(TokenStream& ts, int limit) : ts_(ts), limit_(limit) {}

    Result<std::vector<Item>> parse_program() {
        std::vector<Item> items;
        while (!ts_.at(K::Eof)) {
            ZUNT_TRY(item, parse_item());
            items.push_back(std::move(item));
        }
        return items;
    }

    // Whether the parse failed for nesting deeper than its limit.
    bool limit_reached() const { return limit_reached_; }

  private:
    // Counts one level of nesting for as long as it lives.
    class Nest {
      public:
        explicit Nest(Parser& p) : p_(p) { ++p_.depth_; }
        ~Nest() { --p_.depth_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
        bool too_deep() const {
            if (p_.depth_ <= p_.limit_) return false;
            p_.limit_reached_ = true;
            return true;
        }

      private:
        Parser& p_;
    };

    // Counts one level of nesting for every node that a loop wraps around the tree built so far
    // (operator chains, suffixes): such a tree is as deep as nested brackets, and every walk of
    // it, its destructor among them, recurses as deep, though the parser only loops.
    class Chain {
      public:
        explicit Chain(int& depth) : depth_(depth) {}
        ~Chain() { depth_ -= links_; }
        Chain(const Chain&) = delete;
        Chain& operator=(const Chain&) = delete;
        bool link_too_deep() {
            ++links_;
            return ++depth_ > kMaxNesting;
        }

      private:
        int& depth_;
        int links_ = 0;
    };

    static std::unexpected<std::string> too_deep() { return fail("nesting too deep"); }

    static std::unexpected<std::string> unexpected_token(std::string_view what, const Token& t) {
        return fail(fmt::format("{}{}", what, token_debug(t)));
    }

    // ---- items ----

    Result<Item> parse_item() {
        Nest nest(*this);
        if (nest.too_deep()) return too_deep();
        Item item;
        // `async` counts only before `fn`; before any other item it leaves no trace.
        bool is_async = ts_.at(K::Async);
        if (is_async) ts_.advance();
        std::optional<ItemKind> kind = item_kind(ts_.kind());
        if (!kind) return unexpected_token("unexpected token at top level: ", ts_.peek());
        ts_.advance();
        item.kind = *kind;
        item.is_async = is_async && *kind == ItemKind::Fn;
        if (*kind != ItemKind::Use) {
            ZUNT_TRY(name, ts_.expect_ident());
            item.name = name;
        }
        Result<void> rest;
        switch (*kind) {
            case ItemKind::Bind: rest = parse_bind_rest(item); break;
            case ItemKind::Fn: rest = parse_fn_rest(item); break;
            case ItemKind::Mod: rest = parse_mod_rest(item); break;
            case ItemKind::Type: rest = parse_type_rest(item); break;
            case ItemKind::Form: rest = parse_form_rest(item); break;
            case ItemKind::Choose: rest = parse_choose_rest(item); break;
            case ItemKind::Use: rest = parse_use_rest(item); break;
        }
        if (!rest) return std::unexpected(std::move(rest.error()));
        return item;
    }

    static std::optional<ItemKind> item_kind(K k) {
        switch (k) {
            case K::Bind: return ItemKind::Bind;
            case K::Fn: return ItemKind::Fn;
            case K::Mod: return ItemKind::Mod;
            case K::Type: return ItemKind::Type;
            case K::Use: return ItemKind::Use;
            case K::Form: return ItemKind::Form;
            case K::Choose: return ItemKind::Choose;
            default: return std::nullopt;
        }
    }

    Result<void> parse_bind_rest(Item& item) {
        ZUNT_CHECK(ts_.expect(K::Eq));
        ZUNT_TRY(value, parse_expr());
        item.value = std::move(value);
        return {};
    }

    Result<void> parse_mod_rest(Item& item) {
        ZUNT_CHECK(ts_.expect(K::LBrace));
        while (!ts_.at(K::RBrace) && !ts_.at(K::Eof)) {
            ZUNT_TRY(inner, parse_item());
            item.items.push_back(std::move(inner));
        }
        return ts_.expect(K::RBrace);
    }

    // The annotation is kept as text, the one type annotation that survives parsing.
    Result<void> parse_type_rest(Item& item) {
        ts_.skip_generics();
        ZUNT_CHECK(ts_.expect(K::As));
        item.text = ts_.type_text();
        return {};
    }

    Result<void> parse_use_rest(Item& item) {
        const Token& path = ts_.advance();
        if (path.kind != K::String) {
            return unexpected_token("use: expected string path, got ", path);
        }
        item.text = path.text;
        if (ts_.at(K::As)) {
            ts_.advance();
            ZUNT_TRY(alias, ts_.expect_ident());
            item.alias = alias;
        }
        return {};
    }

    // `: type` after a parameter, field or payload name; only the name is kept.
    void skip_annotation() {
        if (!ts_.at(K::Colon)) return;
        ts_.advance();
        ts_.type_text();
    }

    // After the name: generics, parameters (types dropped), return type, where-clause, body.
    Result<void> parse_fn_rest(Item& item) {
        ts_.skip_generics();
        ZUNT_CHECK(ts_.expect(K::LParen));
        while (!ts_.at(K::RParen) && !ts_.at(K::Eof)) {
            while (ts_.at(K::Own) || ts_.at(K::Lend) || ts_.at(K::Ampersand)) ts_.advance();
            ZUNT_TRY(param, ts_.expect_ident());
            item.params.push_back(param);
            skip_annotation();
            if (ts_.at(K::Comma)) ts_.advance();
        }
        ZUNT_CHECK(ts_.expect(K::RParen));
        if (ts_.at(K::Arrow)) {
            ts_.advance();
            ts_.type_text();
        }
        if (ts_.at(K::Where)) {
            ts_.advance();
            while (!ts_.at(K::LBrace) && !ts_.at(K::Eof)) ts_.advance();
        }
        ZUNT_TRY(body, parse_braced_block());
        item.body = std::make_shared<const Block>(std::move(body));
        return {};
    }

    Result<void> parse_form_rest(Item& item) {
        ts_.skip_generics();
        ZUNT_CHECK(ts_.expect(K::LBrace));
        while (!ts_.at(K::RBrace) && !ts_.at(K::Eof)) {
            ZUNT_TRY(field, ts_.expect_ident());
            item.params.push_back(field);
            skip_annotation();
            if (ts_.at(K::Comma) || ts_.at(K::Semicolon)) ts_.advance();
        }
        return ts_.expect(K::RBrace);
    }

    Result<void> parse_choose_rest(Item& item) {
        ts_.skip_generics();
        ZUNT_CHECK(ts_.expect(K::LBrace));
        while (!ts_.at(K::RBrace) && !ts_.at(K::Eof)) {
            ZUNT_TRY(variant_name, ts_.expect_ident());
            ChooseVariant variant{variant_name, 0};
            if (ts_.at(K::LParen)) {
                ts_.advance();
                while (!ts_.at(K::RParen) && !ts_.at(K::Eof)) {
                    ZUNT_CHECK(ts_.expect_ident());  // payload names are not kept
                    skip_annotation();
                    if (ts_.at(K::Comma)) ts_.advance();
                    ++variant.payload_count;
                }
                ZUNT_CHECK(ts_.expect(K::RParen));
            }
            item.variants.push_back(variant);
            if (ts_.at(K::Comma) || ts_.at(K::Semicolon)) ts_.advance();
        }
        return ts_.expect(K::RBrace);
    }

    // ---- blocks and statements ----

    // Statements up to a closing brace or the end; the caller takes the brace. Statements need no
    // separator, and one semicolon after each is taken.
    Result<Block> parse_block() {
        Block stmts;
        while (!ts_.at(K::RBrace) && !ts_.at(K::Eof)) {
            ZUNT_TRY(stmt, parse_statement());
            stmts.push_back(std::move(stmt));
            if (ts_.at(K::Semicolon)) ts_.advance();
        }
        return stmts;
    }

    Result<Stmt> parse_statement() {
        if (ts_.at(K::Bind)) {
            ts_.advance();
            ZUNT_TRY(name, ts_.expect_ident());
            ZUNT_CHECK(ts_.expect(K::Eq));
            ZUNT_TRY(value, parse_expr());
            return make_stmt(StmtKind::Bind, std::move(value), name);
        }
        if (ts_.at(K::Return)) {
            ts_.advance();
            if (ts_.at(K::RBrace) || ts_.at(K::Semicolon)) {
                return make_stmt(StmtKind::Return, make_expr(ExprKind::Unit));
            }
            ZUNT_TRY(value, parse_expr());
            return make_stmt(StmtKind::Return, std::move(value));
        }
        ZUNT_TRY(e, parse_expr());
        return make_stmt(StmtKind::Expr, std::move(e));
    }

    // `{`, statements, `}`.
    Result<Block> parse_braced_block() {
        ZUNT_CHECK(ts_.expect(K::LBrace));
        ZUNT_TRY(body, parse_block());
        ZUNT_CHECK(ts_.expect(K::RBrace));
        return std::move(body);
    }

    // ---- expressions ----

    Result<ExprPtr> parse_expr() {
        Nest nest(*this);
        if (nest.too_deep()) return too_deep();
        return parse_binary(1);
    }

    // The operators of `min_level` and stronger over unary operands, left-associative at every
    // level, comparisons chaining like the rest. Precedence climbing gives the same trees as one
    // function per level while spending one stack frame per operand instead of one per level,
    // which keeps the deepest allowed nesting well inside the native stack.
    Result<ExprPtr> parse_binary(int min_level) {
        ZUNT_TRY(left, parse_unary());
        Chain chain(depth_);
        while (true) {
            std::optional<BinaryOp> b = binary_op(ts_.kind());
            if (!b || b->level < min_level) return std::move(left);
            if (chain.link_too_deep()) return too_deep();
            ts_.advance();
            ZUNT_TRY(right, parse_binary(b->level + 1));
            left = make_binop(b->op, std::move(left), std::move(right));
        }
    }

    Result<ExprPtr> parse_unary() {
        // Ownership words leave no trace; skipping them in a loop reads the same as recursing.
        while (ts_.at(K::Own) || ts_.at(K::Lend) || ts_.at(K::Share) || ts_.at(K::Move) ||
               ts_.at(K::Copy)) {
            ts_.advance();
        }
        // A prefix operator takes a postfix expression, so prefixes never stack.
        K prefix = ts_.kind();
        if (prefix != K::Wait && prefix != K::Minus && prefix != K::Not && prefix != K::Ampersand) {
            return parse_postfix();
        }
        ts_.advance();
        ZUNT_TRY(operand, parse_postfix());
        switch (prefix) {
            case K::Wait: return make_unary(ExprKind::Await, std::move(operand));
            case K::Minus: return make_binop(BinOpKind::Sub, make_number(0), std::move(operand));
            case K::Not: return make_binop(BinOpKind::Eq, std::move(operand), make_bool(false));
            default: return make_unary(ExprKind::Ref, std::move(operand));
        }
    }

    // A primary followed by any number of suffixes, each of which wraps what stands before it.
    Result<ExprPtr> parse_postfix() {
        ZUNT_TRY(left, parse_primary());
        Chain chain(depth_);
        while (true) {
            // Every suffix but a path segment wraps what stands before it.
            const K next = ts_.kind();
            const bool wraps =
                next == K::Dot || next == K::DotDot || next == K::LParen || next == K::LBracket;
            if (wraps && chain.link_too_deep()) return too_deep();
            Result<void> step;
            switch (next) {
                case K::Dot: step = parse_method_suffix(left); break;
                case K::DotDot: step = parse_range_suffix(left); break;
                case K::ColonColon: step = parse_path_suffix(left); break;
                case K::LParen: step = parse_call_suffix(left); break;
                case K::LBracket: step = parse_index_suffix(left); break;
                default: return std::move(left);
            }
            if (!step) return std::unexpected(std::move(step.error()));
        }
    }

    // `.name` or `.name(args)`: field reads and method calls are one node.
    Result<void> parse_method_suffix(ExprPtr& left) {
        ts_.advance();
        ZUNT_TRY(method, ts_.expect_ident());
        left = make_unary(ExprKind::MethodCall, std::move(left));
        left->name = method;
        if (!ts_.at(K::LParen)) return {};
        ts_.advance();
        ZUNT_CHECK(parse_args(left->args));
        return ts_.expect(K::RParen);
    }

    // `..end`: the end is a primary only, so suffixes after it apply to the whole range.
    Result<void> parse_range_suffix(ExprPtr& left) {
        ts_.advance();
        ZUNT_TRY(end, parse_primary());
        left = make_unary(ExprKind::Range, std::move(left));
        left->b = std::move(end);
        return {};
    }

    // `::name`. A left side that is no name or path becomes a segment by its debug text.
    Result<void> parse_path_suffix(ExprPtr& left) {
        ts_.advance();
        ZUNT_TRY(segment, ts_.expect_ident());
        if (left->kind != ExprKind::Path) {
            Sym first = left->kind == ExprKind::Ident ? left->name : intern(expr_debug(*left));
            left = make_expr(ExprKind::Path);
            left->d().segments.push_back(first);
        }
        left->d().segments.push_back(segment);
        return {};
    }

    Result<void> parse_call_suffix(ExprPtr& left) {
        ts_.advance();
        left = make_unary(ExprKind::Call, std::move(left));
        ZUNT_CHECK(parse_args(left->args));
        return ts_.expect(K::RParen);
    }

    Result<void> parse_index_suffix(ExprPtr& left) {
        ts_.advance();
        ZUNT_TRY(index, parse_expr());
        ZUNT_CHECK(ts_.expect(K::RBracket));
        left = make_unary(ExprKind::Index, std::move(left));
        left->b = std::move(index);
        return {};
    }

    // Arguments up to `)` or the end; commas are optional and may trail.
    Result<void> parse_args(std::vector<ExprPtr>& args) {
        while (!ts_.at(K::RParen) && !ts_.at(K::Eof)) {
            ZUNT_TRY(arg, parse_expr());
            args.push_back(std::move(arg));
            if (ts_.at(K::Comma)) ts_.advance();
        }
        return {};
    }

    // A postfix expression that stands before a block (the iterated value of `for`, the
    // scrutinee of `match`); it is a nesting level of its own since it recurses without
    // passing through parse_expr.
    Result<ExprPtr> parse_head() {
        Nest nest(*this);
        if (nest.too_deep()) return too_deep();
        return parse_postfix();
    }

    // Every construct with operands of its own has a function of its own, so that the frame of
    // this one, which every nesting level passes through, stays small.
    Result<ExprPtr> parse_primary() {
        const Token& t = ts_.peek();
        switch (t.kind) {
            case K::Do: ts_.advance(); return parse_block_expr();
            case K::LBrace: return parse_block_expr();
            case K::LParen: return parse_paren();
            case K::String: {
                ExprPtr e = make_expr(ExprKind::Str);
                e->d().text = ts_.advance().text;
                return e;
            }
            case K::Bool: return make_bool(ts_.advance().flag);
            case K::Ident: return make_ident(intern(ts_.advance().text));
            case K::Number: return make_number(literal_value(ts_.advance().text));
            case K::LBracket: return parse_array();
            case K::Or: return parse_closure();
            case K::While: return parse_while();
            case K::Return: return parse_return_expr();
            case K::If: return parse_if();
            case K::Async: ts_.advance(); return parse_expr();
            case K::Asm: return parse_asm();
            case K::For: return parse_for();
            case K::Match: return parse_match();
            default:
                if (is_keyword(t.kind)) {
                    ts_.advance();
                    return make_ident(intern(english_form(t.kind)));
                }
                return unexpected_token("unexpected token in expression: ", t);
        }
    }

    // `{ statements }` as a `Do`; `do` before it is already taken.
    Result<ExprPtr> parse_block_expr() {
        ZUNT_TRY(body, parse_braced_block());
        return make_do(std::move(body));
    }

    // `()` is Unit; parentheses around an expression leave no node.
    Result<ExprPtr> parse_paren() {
        ts_.advance();
        if (ts_.at(K::RParen)) {
            ts_.advance();
            return make_expr(ExprKind::Unit);
        }
        ZUNT_TRY(inner, parse_expr());
        ZUNT_CHECK(ts_.expect(K::RParen));
        return std::move(inner);
    }

    Result<ExprPtr> parse_array() {
        ts_.advance();
        ExprPtr array = make_expr(ExprKind::Array);
        while (!ts_.at(K::RBracket) && !ts_.at(K::Eof)) {
            ZUNT_TRY(element, parse_expr());
            array->args.push_back(std::move(element));
            if (ts_.at(K::Comma)) ts_.advance();
        }
        ZUNT_CHECK(ts_.expect(K::RBracket));
        return array;
    }

    Result<ExprPtr> parse_while() {
        ts_.advance();
        ExprPtr loop = make_expr(ExprKind::While);
        ZUNT_TRY(cond, parse_expr());
        loop->a = std::move(cond);
        ZUNT_TRY(body, parse_braced_block());
        loop->d().body = std::move(body);
        return loop;
    }

    // `return` in an expression: a `Do` holding the one `Return` statement.
    Result<ExprPtr> parse_return_expr() {
        ts_.advance();
        ExprPtr value;
        if (ts_.at(K::RBrace) || ts_.at(K::Semicolon) || ts_.at(K::Eof)) {
            value = make_expr(ExprKind::Unit);
        } else {
            ZUNT_TRY(e, parse_expr());
            value = std::move(e);
        }
        Block body;
        body.push_back(make_stmt(StmtKind::Return, std::move(value)));
        return make_do(std::move(body));
    }

    // `asm!("text")`; the `!` is optional.
    Result<ExprPtr> parse_asm() {
        ts_.advance();
        if (ts_.at(K::Not)) ts_.advance();
        ZUNT_CHECK(ts_.expect(K::LParen));
        const Token& text = ts_.advance();
        if (text.kind != K::String) {
            return unexpected_token("asm!() expects a string literal, got ", text);
        }
        ExprPtr e = make_expr(ExprKind::Asm);
        e->d().text = text.text;
        ZUNT_CHECK(ts_.expect(K::RParen));
        return e;
    }

    Result<ExprPtr> parse_for() {
        ts_.advance();
        ExprPtr loop = make_expr(ExprKind::For);
        ZUNT_TRY(var, ts_.expect_ident());
        loop->name = var;
        ZUNT_CHECK(ts_.expect(K::In));
        ZUNT_TRY(iter, parse_head());
        loop->a = std::move(iter);
        ZUNT_TRY(body, parse_braced_block());
        loop->d().body = std::move(body);
        return loop;
    }

    static ExprPtr make_do(Block body) {
        ExprPtr e = make_expr(ExprKind::Do);
        e->d().body = std::move(body);
        return e;
    }

    // `|a, b| body`. The one token `Or` stands for both `|` and `||`, so `||` opens a parameter
    // list; an empty list is written `| |`.
    Result<ExprPtr> parse_closure() {
        ts_.advance();
        ExprPtr closure = make_expr(ExprKind::Closure);
        ExprData& d = closure->d();
        while (!ts_.at(K::Or) && !ts_.at(K::Eof)) {
            ZUNT_TRY(param, ts_.expect_ident());
            d.params.push_back(param);
            if (ts_.at(K::Comma)) ts_.advance();
        }
        ts_.advance();  // the closing bar
        ZUNT_TRY(body, parse_expr());
        Block block;
        block.push_back(make_stmt(StmtKind::Expr, std::move(body)));
        d.closure_body = std::make_shared<const Block>(std::move(block));
        return closure;
    }

    Result<ExprPtr> parse_if() {
        ts_.advance();
        ExprPtr e = make_expr(ExprKind::If);
        ZUNT_TRY(cond, parse_expr());
        e->a = std::move(cond);
        ExprData& d = e->d();
        ZUNT_TRY(then, parse_braced_block());
        d.body = std::move(then);
        while (ts_.at(K::Else)) {
            ts_.advance();
            if (!ts_.at(K::If)) {
                ZUNT_TRY(else_body, parse_braced_block());
                d.else_body = std::move(else_body);
                break;
            }
            ts_.advance();
            ZUNT_TRY(elif_cond, parse_expr());
            ZUNT_TRY(elif_body, parse_braced_block());
            d.elseifs.push_back(ElseIf{std::move(elif_cond), std::move(elif_body)});
        }
        return e;
    }

    Result<ExprPtr> parse_match() {
        ts_.advance();
        ExprPtr e = make_expr(ExprKind::Match);
        ZUNT_TRY(scrutinee, parse_head());
        e->a = std::move(scrutinee);
        ZUNT_CHECK(ts_.expect(K::LBrace));
        std::vector<MatchArm>& arms = e->d().arms;
        while (!ts_.at(K::RBrace) && !ts_.at(K::Eof)) {
            ZUNT_TRY(pattern, parse_pattern());
            ZUNT_CHECK(ts_.expect(K::FatArrow));
            ZUNT_TRY(body, parse_expr());
            arms.push_back(MatchArm{std::move(pattern), std::move(body)});
            if (ts_.at(K::Comma)) ts_.advance();
        }
        ZUNT_CHECK(ts_.expect(K::RBrace));
        return e;
    }

    // ---- patterns ----

    Result<Pattern> parse_pattern() {
        Nest nest(*this);
        if (nest.too_deep()) return too_deep();
        Pattern p;
        const Token& t = ts_.peek();
        switch (t.kind) {
            case K::Ok:
            case K::Bad: {
                ts_.advance();
                p.kind = PatternKind::Constructor;
                p.name = intern(english_form(t.kind));
                if (ts_.at(K::LParen)) {
                    ts_.advance();
                    ZUNT_TRY(inner, parse_pattern());
                    p.subs.push_back(std::move(inner));
                    ZUNT_CHECK(ts_.expect(K::RParen));
                }
                return p;
            }
            case K::Number:
                p.kind = PatternKind::Number;
                p.number = literal_value(ts_.advance().text);
                return p;
            case K::String:
                p.kind = PatternKind::Str;
                p.text = ts_.advance().text;
                return p;
            case K::Bool:
                p.kind = PatternKind::Bool;
                p.boolean = ts_.advance().flag;
                return p;
            case K::Ident:
                if (t.text == "_") {
                    ts_.advance();
                    return p;  // Wildcard
                }
                break;
            default: break;
        }
        ZUNT_TRY(name, ts_.expect_ident());
        p.name = name;
        if (!ts_.at(K::LParen)) {
            p.kind = PatternKind::Ident;
            return p;
        }
        ts_.advance();
        p.kind = PatternKind::Variant;
        while (!ts_.at(K::RParen) && !ts_.at(K::Eof)) {
            ZUNT_TRY(sub, parse_pattern());
            p.subs.push_back(std::move(sub));
            if (ts_.at(K::Comma)) ts_.advance();
        }
        ZUNT_CHECK(ts_.expect(K::RParen));
        return p;
    }

    TokenStream& ts_;
    int depth_ = 0;
    const int limit_;
    bool limit_reached_ = false;
};

}  // namespace

Result<std::vector<Item>> parse_program(std::string_view source) {
    // Nearly every script nests a few levels: it is parsed on the caller's stack. Deeper nesting
    // starts over on a stack sized for the deepest nesting allowed, so that the limit holds
    // however little stack the caller has left and however large the build's frames are.
    TokenStream ts(tokenize(source));
    Parser shallow(ts, kShallowNesting);
    Result<std::vector<Item>> items = shallow.parse_program();
    if (!shallow.limit_reached()) return items;
    ts.rewind();
    return call_with_stack(kNestingStackBytes,
                           [&] { return Parser(ts, kMaxNesting).parse_program(); });
}

}  // namespace zunt
