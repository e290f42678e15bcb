/*
 * Builds the debug text of a token by appending to a caller's string: first the kind's name, then
 * any payload in parentheses. Text payloads pass through one escaping loop that decodes UTF-8, so
 * a character is judged whole rather than byte by byte. The same loop, with double quotes, serves
 * the syntax tree's debug text.
 */
#include <unicode/uchar.h>

#include "zunt/common/format_to.hpp"

#include "lexer/lexer.hpp"
#include "lexer/utf8.hpp"

namespace zunt {
namespace {

// Control, format, surrogate, private-use, unassigned, and separator characters other than the
// plain space do not show themselves in a debug text.
bool is_printable(char32_t c) {
    // ASCII is settled without a Unicode lookup: 0x20 to 0x7E show, DEL (0x7F) does not.
    if (c < 0x80) return c >= 0x20 && c < 0x7F;
    constexpr std::uint32_t kHidden = U_GC_CC_MASK | U_GC_CF_MASK | U_GC_CS_MASK | U_GC_CO_MASK |
                                      U_GC_CN_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK | U_GC_ZS_MASK;
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & kHidden) == 0;
}

// Such a mark would merge on screen with the character or quote before it, so it is escaped. The
// property starts at U+0300, which lets lower characters skip the lookup.
bool extends_grapheme(char32_t c) {
    return c >= 0x300 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND);
}

void append_escaped(std::string& out, std::string_view text, char quote) {
    auto* p = reinterpret_cast<const unsigned char*>(text.data());
    auto* end = p + text.size();
    out += quote;
    while (p < end) {
        int len;
        char32_t c = decode_utf8(p, end, len);
        switch (c) {
            case '\0': out += "\\0"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\\': out += "\\\\"; break;
            default:
                // Only the delimiter in use is escaped: an apostrophe stays bare inside double
                // quotes.
                if (c == static_cast<char32_t>(quote)) {
                    out += '\\';
                    out += quote;
                } else if (!is_printable(c) || extends_grapheme(c)) {
                    fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}",
                                   static_cast<std::uint32_t>(c));
                } else {
                    append_utf8(out, c);
                }
                break;
        }
        // An ill-formed byte decodes as U+FFFD with length 1, so the loop still advances and
        // prints the replacement character.
        p += len;
    }
    out += quote;
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
    append_escaped(out, text, '"');
}

void append_token_debug(std::string& out, const Token& t) {
    out += token_kind_name(t.kind);
    switch (t.kind) {
        case TokenKind::Ident:
        case TokenKind::Number:
        case TokenKind::String:
        case TokenKind::Comment:
        case TokenKind::Error:
            out += '(';
            append_quoted(out, t.text);
            out += ')';
            break;
        case TokenKind::Char:
            out += '(';
            append_escaped(out, t.text, '\'');
            out += ')';
            break;
        case TokenKind::Bool: out += t.flag ? "(true)" : "(false)"; break;
        default: break;
    }
}

std::string token_debug(const Token& t) {
    std::string out;
    append_token_debug(out, t);
    return out;
}

}  // namespace zunt
