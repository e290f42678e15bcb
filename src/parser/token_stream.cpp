#include "parser/token_stream.hpp"

#include <fmt/format.h>

#include "lexer/keywords.hpp"
#include "lexer/lexer.hpp"

namespace zunt {
namespace {

// Tokens that end a type annotation outside angle brackets. Besides the separators of the
// constructs that hold annotations, the item keywords and a closing brace end it, so that an
// annotation at the end of a `type` item or a form's last field cannot run into what follows.
bool ends_type(TokenKind k) {
    switch (k) {
        case TokenKind::Where:
        case TokenKind::Arrow:
        case TokenKind::RParen:
        case TokenKind::LBrace:
        case TokenKind::RBrace:
        case TokenKind::Comma:
        case TokenKind::Semicolon:
        case TokenKind::Bind:
        case TokenKind::Fn:
        case TokenKind::Mod:
        case TokenKind::Type:
        case TokenKind::Use:
        case TokenKind::Form:
        case TokenKind::Choose:
        case TokenKind::Async: return true;
        default: return false;
    }
}

}  // namespace

TokenStream::TokenStream(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

Result<void> TokenStream::expect(TokenKind wanted) {
    const Token& got = advance();
    if (got.kind == wanted) return {};
    return fail(fmt::format("expected {}, got {}", token_kind_name(wanted), token_debug(got)));
}

Result<Sym> TokenStream::expect_ident() {
    const Token& t = advance();
    if (t.kind == TokenKind::Ident) return intern(t.text);
    if (is_keyword(t.kind)) return intern(english_form(t.kind));
    return fail(fmt::format("expected identifier, got {}", token_debug(t)));
}

void TokenStream::skip_generics() {
    if (!at(TokenKind::Lt)) return;
    int depth = 0;
    while (!at(TokenKind::Eof)) {
        TokenKind k = advance().kind;
        if (k == TokenKind::Lt) ++depth;
        if (k == TokenKind::Gt && --depth == 0) return;
    }
}

std::string TokenStream::type_text() {
    std::string out;
    int depth = 0;
    while (!at(TokenKind::Eof) && !(depth == 0 && ends_type(kind()))) {
        const Token& t = advance();
        if (t.kind == TokenKind::Lt) {
            out += '<';
            ++depth;
        } else if (t.kind == TokenKind::Gt && depth > 0) {
            out += '>';
            --depth;
        } else {
            append_token_debug(out, t);
        }
    }
    return out;
}

}  // namespace zunt
