#pragma once
// The keyword table: every written form of every keyword, in all the languages a script may mix,
// plus the forms of the two truth values. Lookup is an exact byte match (no case folding, no
// normalisation), independent of the message language.

#include <optional>
#include <string_view>

#include "lexer/token.hpp"

namespace zunt {

// The token of an identifier's text: its keyword kind, a `Bool`, or `Ident` holding a copy of the
// text. Keywords and truth values never allocate.
Token keyword_lookup(std::string_view text);

// The keyword or truth-value token of `text`, or nothing when it is a plain identifier.
std::optional<Token> find_keyword(std::string_view text);

// The lower-case English form of a keyword kind ("bind" ... "where"); empty for other kinds.
// Wherever a keyword is read as a name, this is the name.
std::string_view english_form(TokenKind k);

}  // namespace zunt
