/*
 * Splits UTF-8 text into tokens in one forward pass. The main loop looks at the byte under the
 * cursor and hands over to one rule, which appends its token, if it has one, and leaves the cursor
 * after the bytes it used. ASCII bytes are sorted by a table built at compile time; others are
 * decoded and tested with ICU and the table of marks. Words are offered to the keyword lookup
 * before they become identifiers. Every rule must consume at least one byte, or the loop would not
 * end.
 */
#include "lexer/lexer.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "lexer/keywords.hpp"
#include "lexer/utf8.hpp"

namespace zunt {
namespace {

// Both ends are inclusive. The rows must be in ascending order and must not overlap, because
// is_ident_mark searches them by halves.
struct MarkRange {
    char32_t first, last;
};
constexpr MarkRange kMarkRanges[] = {
#include "lexer/ident_mark_table.inc"
};

// ASCII is classified by table so that the common case never calls into ICU.
enum ByteClass : std::uint8_t {
    kOther,  // not valid anywhere: an Error token
    kSpace,  // the five whitespace bytes
    kDigit,
    kLetter,  // ASCII letters and the underscore
    kQuote,
    kHash,
    kSlash,
    kPunct,  // the start of an operator or punctuation token
};

// Bytes not set here stay 0, which is kOther. That includes the vertical tab, so it gives an Error
// token and is not skipped.
constexpr std::array<std::uint8_t, 128> kClass = [] {
    std::array<std::uint8_t, 128> t{};
    for (char c : std::string_view(" \t\n\f\r")) t[static_cast<unsigned char>(c)] = kSpace;
    for (int c = '0'; c <= '9'; ++c) t[c] = kDigit;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = kLetter;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = kLetter;
    t['_'] = kLetter;
    t['"'] = kQuote;
    t['#'] = kHash;
    t['/'] = kSlash;
    // Each character listed here needs an entry in kSingle, or it would come out as an Error token
    // without text. The slash has its own class because it may also open a comment.
    for (char c : std::string_view("!%&()*+,-.:;<=>[]{|}"))
        t[static_cast<unsigned char>(c)] = kPunct;
    return t;
}();

constexpr std::array<TokenKind, 128> kSingle = [] {
    std::array<TokenKind, 128> t{};
    t.fill(TokenKind::Error);
    t['!'] = TokenKind::Not;
    t['%'] = TokenKind::Percent;
    t['&'] = TokenKind::Ampersand;
    t['('] = TokenKind::LParen;
    t[')'] = TokenKind::RParen;
    t['*'] = TokenKind::Star;
    t['+'] = TokenKind::Plus;
    t[','] = TokenKind::Comma;
    t['-'] = TokenKind::Minus;
    t['.'] = TokenKind::Dot;
    t['/'] = TokenKind::Slash;
    t[':'] = TokenKind::Colon;
    t[';'] = TokenKind::Semicolon;
    t['<'] = TokenKind::Lt;
    t['='] = TokenKind::Eq;
    t['>'] = TokenKind::Gt;
    t['['] = TokenKind::LBracket;
    t[']'] = TokenKind::RBracket;
    t['{'] = TokenKind::LBrace;
    t['|'] = TokenKind::Or;
    t['}'] = TokenKind::RBrace;
    return t;
}();

// The two-character operator that starts with `a` and `b`, or Error.
constexpr TokenKind two_char_op(char a, char b) {
    switch (a) {
        case '.': return b == '.' ? TokenKind::DotDot : TokenKind::Error;
        case ':': return b == ':' ? TokenKind::ColonColon : TokenKind::Error;
        case '=':
            // Both operators that start with '=' are two characters long, so "=>=" reads as
            // FatArrow and then Eq.
            return b == '=' ? TokenKind::EqEq : b == '>' ? TokenKind::FatArrow : TokenKind::Error;
        case '!': return b == '=' ? TokenKind::Ne : TokenKind::Error;
        case '<': return b == '=' ? TokenKind::Le : TokenKind::Error;
        case '>': return b == '=' ? TokenKind::Ge : TokenKind::Error;
        case '-': return b == '>' ? TokenKind::Arrow : TokenKind::Error;
        case '&': return b == '&' ? TokenKind::And : TokenKind::Error;
        // A single '|' also gives Or through kSingle, so "a|b" and "a||b" produce the same tokens.
        case '|': return b == '|' ? TokenKind::Or : TokenKind::Error;
        default: return TokenKind::Error;
    }
}

bool starts_ident_wide(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || is_ident_mark(c);
}

// Numbers of any kind may continue a word but not start one: "x²" is one identifier, while a lone
// "٣" is an Error token.
bool continues_ident_wide(char32_t c) {
    constexpr std::uint32_t kNumberMask = U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK;
    return starts_ident_wide(c) || (U_GET_GC_MASK(static_cast<UChar32>(c)) & kNumberMask) != 0;
}

// Holds the cursor and the growing token list for one pass. It reads the source through raw
// pointers, so the text must outlive the lexer; the tokens hold their own copies of what they
// need.
class Lexer {
  public:
    explicit Lexer(std::string_view src)
        : p_(reinterpret_cast<const unsigned char*>(src.data())), end_(p_ + src.size()) {
        // Code runs at about three bytes a token; reserving that much up front saves regrowing
        // (and moving) the list, and pages reserved beyond the end are never touched.
        out_.reserve(src.size() / 3 + 1);
    }

    std::vector<Token> run() {
        while (p_ < end_) {
            unsigned c = *p_;
            // Must precede the table lookup, since kClass has only 128 entries.
            if (c >= 0x80) {
                wide();
                continue;
            }
            switch (kClass[c]) {
                case kSpace: ++p_; break;
                case kHash: skip_line(); break;
                case kSlash:
                    // The distance is checked first, so a slash as the last byte does not cause a
                    // read past the end.
                    if (end_ - p_ > 1 && p_[1] == '/') {
                        skip_line();
                    } else {
                        out_.emplace_back(TokenKind::Slash);
                        ++p_;
                    }
                    break;
                case kDigit: number(); break;
                case kLetter: ident(); break;
                case kQuote: string(); break;
                case kPunct: punct(); break;
                default:
                    out_.emplace_back(TokenKind::Error, std::string(1, static_cast<char>(c)));
                    ++p_;
                    break;
            }
        }
        out_.emplace_back(TokenKind::Eof);
        // The list is moved out and the cursor is at the end, so a Lexer is good for one run.
        return std::move(out_);
    }

  private:
    std::string_view view(const unsigned char* from, const unsigned char* to) const {
        return {reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from)};
    }

    // Builds the text in place: one copy of the bytes, no temporary string.
    void add(TokenKind kind, std::string_view text) { out_.emplace_back(kind).text.assign(text); }

    void skip_line() {
        // The line feed itself is left for the whitespace rule.
        const void* nl = std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_));
        // A comment without a line feed runs to the end of the text.
        p_ = nl ? static_cast<const unsigned char*>(nl) : end_;
    }

    // A non-ASCII character where a token may begin: an identifier or an Error token.
    void wide() {
        int len;
        char32_t c = decode_utf8(p_, end_, len);
        // ident() starts again from the same cursor and decodes this character a second time, so
        // the cursor must not move before the call.
        if (starts_ident_wide(c)) {
            ident();
            return;
        }
        std::string text;
        append_utf8(text, c);  // ill-formed bytes show as U+FFFD
        out_.emplace_back(TokenKind::Error, std::move(text));
        p_ += len;
    }

    // The identifier at the cursor, whose first character is already known to qualify.
    void ident() {
        const unsigned char* start = p_;
        const unsigned char* q = start;
        // The first character always passes, because whatever may start a word may also continue
        // it. The word is therefore never empty and the cursor always advances.
        while (q < end_) {
            unsigned b = *q;
            if (b < 0x80) {
                std::uint8_t k = kClass[b];
                if (k != kLetter && k != kDigit) break;
                ++q;
                continue;
            }
            int len;
            char32_t c = decode_utf8(q, end_, len);
            if (!continues_ident_wide(c)) break;
            q += len;
        }
        std::string_view text = view(start, q);
        // The lookup sees the whole word, never a prefix, so "iff" stays an identifier although
        // "if" is a keyword.
        if (std::optional<Token> keyword = find_keyword(text)) {
            out_.push_back(*keyword);
        } else {
            add(TokenKind::Ident, text);
        }
        p_ = q;
    }

    // Keeps the digits as written and converts nothing. A sign is a token of its own, and a letter
    // simply ends the number, so "1e5" gives Number "1" and Ident "e5".
    void number() {
        const unsigned char* q = p_;
        auto digits = [&] {
            while (q < end_ && *q >= '0' && *q <= '9') ++q;
        };
        digits();
        // The dot belongs to the number only when a digit follows. In "1..2" the byte after the
        // first dot is another dot, so the number ends at "1" and the range operator stays whole.
        // A second fraction is not taken: "1.2.3" gives "1.2", Dot and "3".
        if (end_ - q > 1 && q[0] == '.' && q[1] >= '0' && q[1] <= '9') {
            ++q;
            digits();
        }
        add(TokenKind::Number, view(p_, q));
        p_ = q;
    }

    // Copies plain bytes in runs and breaks a run only at an escape or an ill-formed byte. For
    // "a\nb" it appends a, lets escape() add the line feed, and starts a new run at b. Line feeds
    // in the source are ordinary content, so a literal may span lines.
    void string() {
        std::string text;
        const unsigned char* q = p_ + 1;
        const unsigned char* run = q;  // start of the bytes not yet appended
        // Does not move run itself; each caller that goes on scanning must set it, or the same
        // bytes would be appended twice.
        auto flush = [&](const unsigned char* to) { text.append(view(run, to)); };
        while (q < end_) {
            unsigned b = *q;
            if (b == '"') {
                flush(q);
                p_ = q + 1;
                out_.emplace_back(TokenKind::String, std::move(text));
                return;
            }
            if (b == '\\') {
                flush(q);
                if (end_ - q < 2) {  // a trailing backslash is dropped
                    q = end_;
                    // Leaves an empty run, so the flush after the loop adds nothing.
                    run = q;
                    break;
                }
                escape(text, q);
                run = q;
                continue;
            }
            if (b < 0x80) {
                ++q;
                continue;
            }
            int len;
            // The length tells a bad byte from a real U+FFFD in the source, which takes three
            // bytes and stays in the run like any other character.
            if (decode_utf8(q, end_, len) == kReplacementChar && len == 1) {
                flush(q);
                append_utf8(text, kReplacementChar);
                run = q + 1;
            }
            q += len;
        }
        flush(q);  // unterminated: the literal runs to the end of the text
        p_ = end_;
        out_.emplace_back(TokenKind::String, std::move(text));
    }

    // Appends the escape at `q` (a backslash with at least one byte after it) and moves past it.
    void escape(std::string& text, const unsigned char*& q) {
        switch (q[1]) {
            case '"': text += '"'; break;
            case '0': text += '\0'; break;
            case '\\': text += '\\'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            default: {
                // Unknown escapes keep the backslash and the character.
                int len;
                char32_t c = decode_utf8(q + 1, end_, len);
                text += '\\';
                // An ill-formed byte is replaced here too, so it does not reach the token's text.
                if (c == kReplacementChar && len == 1) {
                    append_utf8(text, c);
                } else {
                    text.append(view(q + 1, q + 1 + len));
                }
                q += 1 + len;
                return;
            }
        }
        // Reached only by the known escapes, which are all two bytes long.
        q += 2;
    }

    // Tries two characters before one, so "..." becomes DotDot and then Dot. Error from
    // two_char_op only means that no pair matched.
    void punct() {
        if (end_ - p_ > 1) {
            TokenKind two = two_char_op(static_cast<char>(p_[0]), static_cast<char>(p_[1]));
            if (two != TokenKind::Error) {
                out_.emplace_back(two);
                p_ += 2;
                return;
            }
        }
        out_.emplace_back(kSingle[*p_]);
        ++p_;
    }

    const unsigned char* p_;
    const unsigned char* end_;
    std::vector<Token> out_;
};

}  // namespace

// The first test turns away characters outside the table's whole span without a search. The search
// then finds the first range that starts after c, which leaves the range before it as the only one
// that can hold c. For a range 0x300 to 0x36F, 0x370 arrives there too and fails the comparison
// with last.
bool is_ident_mark(char32_t c) {
    if (c < kMarkRanges[0].first || c > std::end(kMarkRanges)[-1].last) return false;
    auto it = std::upper_bound(std::begin(kMarkRanges), std::end(kMarkRanges), c,
                               [](char32_t v, const MarkRange& r) { return v < r.first; });
    return it != std::begin(kMarkRanges) && c <= it[-1].last;
}

// At or past the end the cursor is left as it is. It should stand at the start of a character, as
// it does after each earlier call that began at offset 0.
std::optional<char32_t> next_char(std::string_view text, std::size_t& cursor) {
    if (cursor >= text.size()) return std::nullopt;
    auto* p = reinterpret_cast<const unsigned char*>(text.data());
    int len;
    char32_t c = decode_utf8(p + cursor, p + text.size(), len);
    cursor += static_cast<std::size_t>(len);
    return c;
}

std::vector<Token> tokenize(std::string_view source) {
    return Lexer(source).run();
}

}  // namespace zunt
