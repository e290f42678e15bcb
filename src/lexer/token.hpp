#pragma once
// Tokens of the language. A token is a kind and at most one payload; tokens carry no source
// position (no message of the front end names a line or column).

#include <cstdint>
#include <string>
#include <string_view>

namespace zunt {

// clang-format off
enum class TokenKind : std::uint8_t {
    // 0..39: keywords
    Bind, Do, Fn, Mod, Type, Use, If, Else, While, For, In, Match, Return, Own, Lend, Share, Move,
    Copy, Async, Wait, Asm, Post, Give, Fit, Form, Choose, Can, Change, Stop, Again, Try, Sure,
    Maybe, Pure, Spawn, Ok, Bad, None, As, Where,
    // 40..44: literals and names
    Ident, Number, String, Char, Bool,
    // 45..74: operators and punctuation
    Plus, Minus, Star, Slash, Percent, Eq, EqEq, Ne, Lt, Gt, Le, Ge, And, Or, Not, Arrow, FatArrow,
    Dot, DotDot, Ampersand, ColonColon, LParen, RParen, LBrace, RBrace, LBracket, RBracket, Comma,
    Colon, Semicolon,
    // 75..78
    Whitespace, Comment, Error, Eof,
};
// clang-format on

inline constexpr int kKeywordCount = 40;

inline bool is_keyword(TokenKind k) {
    return static_cast<int>(k) < kKeywordCount;
}

// The name of a kind as debug texts print it ("RParen", "Fn", "Ident").
std::string_view token_kind_name(TokenKind k);

struct Token {
    TokenKind kind = TokenKind::Eof;
    bool flag = false;  // payload of Bool
    std::string text;  // payload of Ident, Number, String, Comment, Error; Char holds one character

    Token() = default;
    explicit Token(TokenKind k) : kind(k) {}
    Token(TokenKind k, std::string t) : kind(k), text(std::move(t)) {}
    static Token boolean(bool b) {
        Token t(TokenKind::Bool);
        t.flag = b;
        return t;
    }

    bool has_text() const {
        return kind == TokenKind::Ident || kind == TokenKind::Number || kind == TokenKind::String ||
               kind == TokenKind::Comment || kind == TokenKind::Error || kind == TokenKind::Char;
    }
    // Kinds equal and, for payload kinds, payloads equal.
    friend bool operator==(const Token& a, const Token& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == TokenKind::Bool) return a.flag == b.flag;
        return !a.has_text() || a.text == b.text;
    }
};

}  // namespace zunt
