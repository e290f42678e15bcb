#pragma once
// The syntax tree. The parser builds it once; the evaluator walks it directly, so its shape is
// tuned for walking: names are interned `Sym`s (compared as integers), every expression is one
// `Expr` record with a kind tag and the fields its kinds use, and function and closure bodies are
// held as shared, immutable blocks so that function values and stored functions can keep them
// without deep copies (the tree is never changed after parsing, so sharing behaves as a copy).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zunt/common/symbol.hpp"

namespace zunt {

struct Expr;
struct Stmt;
struct Pattern;
using ExprPtr = std::unique_ptr<Expr>;
using Block = std::vector<Stmt>;
using BlockPtr = std::shared_ptr<const Block>;

// clang-format off
enum class BinOpKind : std::uint8_t { Add, Sub, Mul, Div, Rem, Eq, Ne, Lt, Gt, Le, Ge, And, Or };

enum class ExprKind : std::uint8_t {
    Str, Number, Bool, Unit, Ident, Do, If, For, While, Match, Call, MethodCall, Path, Range, Ref,
    Await, BinOp, Array, Index, Closure, Asm,
};

enum class PatternKind : std::uint8_t { Wildcard, Str, Number, Bool, Ident, Constructor, Variant };
// clang-format on

struct Pattern {
    PatternKind kind = PatternKind::Wildcard;
    bool boolean = false;       // Bool
    double number = 0;          // Number
    std::string text;           // Str
    Sym name = 0;               // Ident, Constructor ("ok"/"bad"), Variant
    std::vector<Pattern> subs;  // Constructor: zero or one inner pattern; Variant: all
};

struct MatchArm {
    Pattern pattern;
    ExprPtr body;
};

struct ElseIf {
    ExprPtr cond;
    Block body;
};

enum class StmtKind : std::uint8_t { Bind, Expr, Return };

struct Stmt {
    StmtKind kind = StmtKind::Expr;
    Sym name = 0;   // Bind
    ExprPtr value;  // Bind: bound value; Expr: the expression; Return: the value (Unit if none)
};

// The fields of the compound and text-carrying kinds, kept out of line so that the common nodes
// (names, numbers, operators, calls) stay small.
struct ExprData {
    std::string text;                // Str, Asm
    Block body;                      // Do; If (then); For; While
    std::vector<ElseIf> elseifs;     // If
    std::optional<Block> else_body;  // If
    std::vector<MatchArm> arms;      // Match
    std::vector<Sym> segments;       // Path (at least two)
    std::vector<Sym> params;         // Closure
    BlockPtr closure_body;           // Closure: one expression statement holding the body
};

// One expression node. `kind` says which fields are in use:
//   Number: number     Bool: boolean     Unit: -     Ident: name
//   Str/Asm: data.text      Do: data.body      Path: data.segments
//   If: a (cond), data.body (then), data.elseifs, data.else_body
//   For: name (var), a (iter), data.body      While: a (cond), data.body
//   Match: a (scrutinee), data.arms           Call: a (callee), args
//   MethodCall: a (receiver), name (method), args
//   Range: a (start), b (end)   Ref/Await: a   BinOp: op, a (left), b (right)
//   Array: args (elements)      Index: a (target), b (index)
//   Closure: data.params, data.closure_body
struct Expr {
    ExprKind kind = ExprKind::Unit;
    BinOpKind op = BinOpKind::Add;
    bool boolean = false;
    Sym name = 0;
    double number = 0;
    ExprPtr a, b;
    std::vector<ExprPtr> args;
    std::unique_ptr<ExprData> data;  // present for the kinds that use it

    explicit Expr(ExprKind k) : kind(k) {}
    ExprData& d() {
        if (!data) data = std::make_unique<ExprData>();
        return *data;
    }
};

struct ChooseVariant {
    Sym name = 0;
    std::size_t payload_count = 0;
};

enum class ItemKind : std::uint8_t { Bind, Fn, Mod, Type, Form, Choose, Use };

// One top-level declaration.
struct Item {
    ItemKind kind = ItemKind::Bind;
    Sym name = 0;                         // every kind but Use
    ExprPtr value;                        // Bind
    std::vector<Sym> params;              // Fn: parameters; Form: field names
    BlockPtr body;                        // Fn
    bool is_async = false;                // Fn
    std::vector<Item> items;              // Mod
    std::string text;                     // Type: annotation text; Use: path
    std::optional<Sym> alias;             // Use
    std::vector<ChooseVariant> variants;  // Choose
};

// Debug text of an expression, a statement, a pattern and a match arm.
std::string expr_debug(const Expr& e);
void append_expr_debug(std::string& out, const Expr& e);
void append_stmt_debug(std::string& out, const Stmt& s);
void append_pattern_debug(std::string& out, const Pattern& p);
void append_arm_debug(std::string& out, const MatchArm& arm);

// Debug quoting of a text: double quotes, escapes of \" \\ \n \r \t \0, and \u{hex} for
// unprintable and Grapheme_Extend characters.
void append_quoted(std::string& out, std::string_view text);

}  // namespace zunt
