/*
 * Checks the keyword table against the lookup built from it, the lexer and the kind names. The
 * table is included a second time as plain rows, so each test can walk it without relying on the
 * hash set. Some tests run over every row, while others use words written out here, which also
 * catch errors in the table itself.
 */
#include "lexer/keywords.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

#include "lexer/lexer.hpp"
#include "lexer/token_printer.hpp"

namespace zunt {
namespace {

struct Row {
    std::string_view form;
    TokenKind kind;
    bool truth;
};

// The same rows the lookup is built from, read independently of its hash structure.
constexpr Row kRows[] = {
#include "lexer/keyword_table.inc"
};

// Mirrors the choice made in find_keyword: a Bool row carries its truth value, while any other row
// is fully described by its kind.
Token expected_token(const Row& row) {
    return row.kind == TokenKind::Bool ? Token::boolean(row.truth) : Token(row.kind);
}

// A repeated form would be unreachable in the lookup, because probing stops at the earlier row
// with the same bytes.
TEST(KeywordTable, HoldsEveryFormOnce) {
    std::set<std::string_view> forms;
    std::set<TokenKind> kinds;
    for (const Row& row : kRows) {
        EXPECT_TRUE(forms.insert(row.form).second) << "duplicate form " << row.form;
        kinds.insert(row.kind);
        // The same limit as kMaxFormBytes in keywords.cpp; a longer form would be refused before
        // it is hashed. Raise both together.
        EXPECT_LE(row.form.size(), 33u);
    }
    // Pins the table's size, so adding or removing a form means changing this number too.
    EXPECT_EQ(std::size(kRows), 544u);
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(kKeywordCount) + 1);  // and Bool
}

// Goes through both the direct lookup and the whole lexer. A form holding a character that
// identifiers do not accept could pass the first check, but would split into several tokens and
// fail the count of two, the keyword and Eof.
TEST(KeywordTable, EveryFormLexesAsItsOneToken) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.form);
        EXPECT_EQ(keyword_lookup(row.form), expected_token(row));
        std::vector<Token> toks = tokenize(row.form);
        ASSERT_EQ(toks.size(), 2u);
        EXPECT_EQ(toks[0], expected_token(row));
        EXPECT_EQ(toks[1].kind, TokenKind::Eof);
    }
}

TEST(KeywordTable, FirstFormOfEachKeywordIsItsEnglishForm) {
    std::map<TokenKind, std::string_view> first;
    // emplace leaves an existing entry alone, so the map keeps the first row of each kind in table
    // order. Reordering the rows of one keyword can therefore break this test.
    for (const Row& row : kRows) first.emplace(row.kind, row.form);
    for (int i = 0; i < kKeywordCount; ++i) {
        auto k = static_cast<TokenKind>(i);
        EXPECT_EQ(english_form(k), first.at(k));
    }
    EXPECT_EQ(english_form(TokenKind::Ident), "");
}

// Written out by hand so that a damaged table file cannot pass by agreeing with itself.
TEST(KeywordTable, SpotChecks) {
    struct Case {
        const char* form;
        Token token;
    };
    const Case cases[] = {
        {"tant_que", Token(TokenKind::While)}, {"tantque", Token(TokenKind::While)},
        {"в", Token(TokenKind::In)},           {"peut_être", Token(TokenKind::Maybe)},
        {"für", Token(TokenKind::For)},        {"pour", Token(TokenKind::For)},
        {"条件", Token(TokenKind::Where)},     {"ไม่มี", Token(TokenKind::None)},
        {"کچھ_نہیں", Token(TokenKind::None)},  {"غيّر", Token(TokenKind::Change)},
        {"asm", Token(TokenKind::Asm)},        {"gut", Token(TokenKind::Ok)},
        {"true", Token::boolean(true)},        {"vrai", Token::boolean(true)},
        {"真", Token::boolean(true)},          {"참", Token::boolean(true)},
        {"सत्य", Token::boolean(true)},         {"false", Token::boolean(false)},
        {"ложь", Token::boolean(false)},       {"거짓", Token::boolean(false)},
        {"שקר", Token::boolean(false)},
    };
    for (const Case& c : cases) EXPECT_EQ(keyword_lookup(c.form), c.token) << c.form;
}

// Covers extensions of a form ("iff"), a piece of one ("tant" from "tant_que"), changed case, the
// empty text and a form written twice.
TEST(KeywordTable, NearMissesAreIdentifiers) {
    for (const char* text : {"iff", "bindings", "If", "TRUE", "True", "Bind", "tant", "", "x",
                             "ifx", "asmx", "в_", "真真"}) {
        EXPECT_EQ(keyword_lookup(text), Token(TokenKind::Ident, text)) << text;
    }
    // Capitalising any ASCII form makes it a plain identifier.
    for (const Row& row : kRows) {
        std::string upper(row.form);
        // Forms that do not begin with a lower-case ASCII letter have no such variant and are
        // skipped. The casts matter because the cctype functions are undefined for negative values
        // other than EOF.
        if (upper.empty() || !std::islower(static_cast<unsigned char>(upper[0]))) continue;
        upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
        EXPECT_EQ(keyword_lookup(upper).kind, TokenKind::Ident) << upper;
    }
}

// Samples both ends of the keyword range and the very last kind, so a name added or lost in
// between shows up as a shift.
TEST(KeywordTable, KindNames) {
    EXPECT_EQ(token_kind_name(TokenKind::Bind), "Bind");
    EXPECT_EQ(token_kind_name(TokenKind::Where), "Where");
    EXPECT_EQ(token_kind_name(TokenKind::Ident), "Ident");
    EXPECT_EQ(token_kind_name(TokenKind::Plus), "Plus");
    EXPECT_EQ(token_kind_name(TokenKind::Semicolon), "Semicolon");
    EXPECT_EQ(token_kind_name(TokenKind::Eof), "Eof");
}

}  // namespace
}  // namespace zunt
