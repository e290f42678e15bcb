#pragma once
// The parser's cursor over a token list. Looking at or taking a token past the end gives `Eof`, so
// the grammar functions never check bounds.

#include <cstddef>
#include <string>
#include <vector>

#include "zunt/common/result.hpp"
#include "zunt/common/symbol.hpp"
#include "lexer/token.hpp"

namespace zunt {

class TokenStream {
  public:
    explicit TokenStream(std::vector<Token> tokens);

    const Token& peek() const { return pos_ < tokens_.size() ? tokens_[pos_] : eof_; }
    TokenKind kind() const { return peek().kind; }
    bool at(TokenKind k) const { return kind() == k; }

    // Takes the current token. The reference stays valid for the life of the stream.
    const Token& advance() {
        if (pos_ >= tokens_.size()) return eof_;
        return tokens_[pos_++];
    }

    // Goes back to the first token.
    void rewind() { pos_ = 0; }

    // Takes the current token and fails with "expected {}, got {}" unless it equals `wanted`.
    Result<void> expect(TokenKind wanted);

    // Takes the current token as a name: an identifier, or a keyword read as its English form.
    Result<Sym> expect_ident();

    // Takes a generic parameter list `<...>` (balanced on `<` and `>`), if one is there.
    void skip_generics();

    // Collects a type annotation up to the token that ends it (not taken) and returns its text.
    std::string type_text();

  private:
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    Token eof_{TokenKind::Eof};
};

}  // namespace zunt
