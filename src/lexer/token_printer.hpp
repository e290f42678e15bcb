#pragma once
// Test support: GoogleTest prints tokens by their debug text.

#include <ostream>

#include "lexer/lexer.hpp"

namespace zunt {

inline void PrintTo(const Token& t, std::ostream* os) {
    *os << token_debug(t);
}

}  // namespace zunt
