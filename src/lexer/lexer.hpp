#pragma once
// The lexer: source text (UTF-8) to a flat token list ending in `Eof`. It never fails: a character
// that fits no rule becomes an `Error` token, which the parser rejects by name. Whitespace and
// comments leave no token, and tokens keep no source position.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/token.hpp"

namespace zunt {

std::vector<Token> tokenize(std::string_view source);

// The combining marks that identifiers may hold besides the Unicode alphabetic characters (Arabic
// vowel marks, Hebrew points, Indic signs, Thai vowel and tone marks), even at their start.
bool is_ident_mark(char32_t c);

// The character at byte offset `cursor`, moving the cursor past it; nothing at the end. Ill-formed
// UTF-8 yields U+FFFD for one byte.
std::optional<char32_t> next_char(std::string_view text, std::size_t& cursor);

// Debug text of a token, as parse errors quote it: `RParen`, `Ident("x")`, `Bool(true)`.
std::string token_debug(const Token& t);
void append_token_debug(std::string& out, const Token& t);

// `text` between double quotes with the debug escapes: \" \\ \t \r \n \0, and \u{hex} for
// characters that are not printable or that extend a grapheme (combining marks).
void append_quoted(std::string& out, std::string_view text);

}  // namespace zunt
