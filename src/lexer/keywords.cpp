/*
 * Turns the exact bytes of a word into a keyword or truth-value token, and token kinds back into
 * names. The included rows are hashed into kTable at compile time, so lookups need no set-up call
 * and share only constant data. A lookup filters by length, probes from the word's hash and
 * confirms by comparing bytes; a word that is not found becomes an identifier token. The name
 * lists go the other way and are indexed by the numeric value of TokenKind, so their order must
 * follow that enum.
 */
#include "lexer/keywords.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace zunt {
namespace {

struct KeywordRow {
    std::string_view form;
    TokenKind kind;
    bool truth;  // the value of a `Bool` row
};

constexpr KeywordRow kRows[] = {
#include "lexer/keyword_table.inc"
};
constexpr std::size_t kRowCount = sizeof kRows / sizeof kRows[0];

// The table is a compile-time open-addressing hash set: identifiers are looked up once each while
// lexing, and most of them are not keywords, so a miss must cost one hash and a probe or two.
constexpr std::size_t kSlots = 2048;  // a power of two, under 30% full
// Must be at least the longest form in the table, since longer texts are refused unseen, and below
// 64 so that a length fits as a bit of Table::lengths.
constexpr std::size_t kMaxFormBytes = 33;

// The cast makes bytes from 0x80 up hash alike whether char is signed or not. The last step folds
// high bits into the low eleven, the only ones that choose a slot.
constexpr std::uint32_t hash_text(std::string_view s) {
    std::uint32_t h = 2166136261u;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h ^ (h >> 15);
}

struct Table {
    std::array<std::uint16_t, kSlots> slot{};  // row index + 1; 0 is empty
    std::uint64_t lengths = 0;                 // bit n: some form has n bytes
};

constexpr Table build_table() {
    Table t;
    for (std::size_t i = 0; i < kRowCount; ++i) {
        std::size_t s = hash_text(kRows[i].form) & (kSlots - 1);
        while (t.slot[s] != 0) s = (s + 1) & (kSlots - 1);
        // The index is stored plus one so that row 0 differs from an empty slot.
        t.slot[s] = static_cast<std::uint16_t>(i + 1);
        t.lengths |= std::uint64_t{1} << kRows[i].form.size();
    }
    return t;
}

constexpr Table kTable = build_table();

constexpr std::string_view kEnglish[kKeywordCount] = {
    "bind", "do",    "fn",     "mod",  "type",  "use",    "if",   "else",   "while", "for",
    "in",   "match", "return", "own",  "lend",  "share",  "move", "copy",   "async", "wait",
    "asm",  "post",  "give",   "fit",  "form",  "choose", "can",  "change", "stop",  "again",
    "try",  "sure",  "maybe",  "pure", "spawn", "ok",     "bad",  "none",   "as",    "where",
};

constexpr std::string_view kKindNames[] = {
    "Bind",     "Do",        "Fn",         "Mod",    "Type",      "Use",        "If",
    "Else",     "While",     "For",        "In",     "Match",     "Return",     "Own",
    "Lend",     "Share",     "Move",       "Copy",   "Async",     "Wait",       "Asm",
    "Post",     "Give",      "Fit",        "Form",   "Choose",    "Can",        "Change",
    "Stop",     "Again",     "Try",        "Sure",   "Maybe",     "Pure",       "Spawn",
    "Ok",       "Bad",       "None",       "As",     "Where",     "Ident",      "Number",
    "String",   "Char",      "Bool",       "Plus",   "Minus",     "Star",       "Slash",
    "Percent",  "Eq",        "EqEq",       "Ne",     "Lt",        "Gt",         "Le",
    "Ge",       "And",       "Or",         "Not",    "Arrow",     "FatArrow",   "Dot",
    "DotDot",   "Ampersand", "ColonColon", "LParen", "RParen",    "LBrace",     "RBrace",
    "LBracket", "RBracket",  "Comma",      "Colon",  "Semicolon", "Whitespace", "Comment",
    "Error",    "Eof",
};
// Checks only the number of names; a swapped pair would still compile.
static_assert(sizeof kKindNames / sizeof kKindNames[0] ==
              static_cast<std::size_t>(TokenKind::Eof) + 1);

}  // namespace

std::optional<Token> find_keyword(std::string_view text) {
    std::size_t n = text.size();
    // The size test must come first, because shifting a 64-bit value by 64 or more is undefined.
    if (n > kMaxFormBytes || (kTable.lengths >> n & 1) == 0) return std::nullopt;
    std::size_t s = hash_text(text) & (kSlots - 1);
    // Probing follows the same steps as build_table, so a form is met before the first empty slot.
    // The loop ends because the table is never full.
    while (std::uint16_t idx = kTable.slot[s]) {
        const KeywordRow& row = kRows[idx - 1];
        if (row.form.size() == n && std::memcmp(row.form.data(), text.data(), n) == 0) {
            return row.kind == TokenKind::Bool ? Token::boolean(row.truth) : Token(row.kind);
        }
        s = (s + 1) & (kSlots - 1);
    }
    return std::nullopt;
}

Token keyword_lookup(std::string_view text) {
    if (std::optional<Token> keyword = find_keyword(text)) return *keyword;
    return Token(TokenKind::Ident, std::string(text));
}

std::string_view english_form(TokenKind k) {
    return is_keyword(k) ? kEnglish[static_cast<int>(k)] : std::string_view();
}

// A value beyond the last kind yields "?" instead of reading past the list.
std::string_view token_kind_name(TokenKind k) {
    auto i = static_cast<std::size_t>(k);
    return i < sizeof kKindNames / sizeof kKindNames[0] ? kKindNames[i] : std::string_view("?");
}

}  // namespace zunt
