/*
 * Runs source texts through the tokenizer and compares the results, largely as debug texts, which
 * keeps a case down to one line. Separate tests look at token values directly where exact bytes
 * matter, as in string literals and ill-formed UTF-8, and a run over random bytes checks what must
 * hold for any input. The helpers for characters, marks and debug printing are tested on their own
 * at the end.
 */
#include "lexer/lexer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lexer/token_printer.hpp"

namespace zunt {
namespace {

// The tokens of `src` as debug texts joined by spaces, without the final Eof (checked here).
std::string lex(std::string_view src) {
    std::vector<Token> toks = tokenize(src);
    EXPECT_FALSE(toks.empty());
    EXPECT_EQ(toks.back().kind, TokenKind::Eof);
    std::string out;
    for (std::size_t i = 0; i + 1 < toks.size(); ++i) {
        // Stops one short of the end, so the final Eof never appears in the expected texts.
        if (i) out += ' ';
        append_token_debug(out, toks[i]);
    }
    return out;
}

struct LexCase {
    std::string_view src;
    std::string_view tokens;
};

void check(const std::vector<LexCase>& cases) {
    // Uses EXPECT, so a failing case does not hide the ones after it; the source is printed to
    // tell them apart.
    for (const LexCase& c : cases) EXPECT_EQ(lex(c.src), c.tokens) << "source: " << c.src;
}

TEST(Lexer, WhitespaceAndComments) {
    check({
        {"", ""},
        {" \t\r\n\f", ""},
        {"// only a comment", ""},
        {"# only a comment\n  # another", ""},
        {"a # rest of line ) ( \nb", R"(Ident("a") Ident("b"))"},
        {"a#b\nc", R"(Ident("a") Ident("c"))"},
        {"a//b\nc", R"(Ident("a") Ident("c"))"},
        {"a # c\r\nb", R"(Ident("a") Ident("b"))"},
        {"/ /", "Slash Slash"},
        {"/* x */", R"(Slash Star Ident("x") Star Slash)"},
        {"a\vb", R"(Ident("a") Error("\u{b}") Ident("b"))"},  // vertical tab is no whitespace
    });
}

// The longer operator wins at each step, from left to right, so "|||" is a pair and then a single
// bar, which both give Or. A space between two characters keeps them apart, as in "- >". The last
// case lists ASCII characters that begin no token.
TEST(Lexer, Operators) {
    check({
        {".. :: == != <= >= -> => && ||", "DotDot ColonColon EqEq Ne Le Ge Arrow FatArrow And Or"},
        {"! % & ( ) * + , - . / : ; < = > [ ] { | }",
         "Not Percent Ampersand LParen RParen Star Plus Comma Minus Dot Slash Colon Semicolon Lt "
         "Eq Gt LBracket RBracket LBrace Or RBrace"},
        {"a|b", R"(Ident("a") Or Ident("b"))"},
        {"a||b", R"(Ident("a") Or Ident("b"))"},
        {"|||", "Or Or"},
        {"=>=", "FatArrow Eq"},
        {"...", "DotDot Dot"},
        {"- >", "Minus Gt"},
        {"'?^@$~`\\",
         R"(Error("'") Error("?") Error("^") Error("@") Error("$") Error("~") Error("`") Error("\\"))"},
    });
}

// A fraction needs a digit on both sides of the dot: "1." leaves a Dot behind and ".5" begins with
// one. Letters and underscores end a number without an error, so "12_3" is a number followed by
// the identifier "_3".
TEST(Lexer, Numbers) {
    check({
        {"0 42 3.25", R"(Number("0") Number("42") Number("3.25"))"},
        {"1..2", R"(Number("1") DotDot Number("2"))"},
        {"1.2.3", R"(Number("1.2") Dot Number("3"))"},
        {"1.a", R"(Number("1") Dot Ident("a"))"},
        {"1.", R"(Number("1") Dot)"},
        {".5", R"(Dot Number("5"))"},
        {"12abc", R"(Number("12") Ident("abc"))"},
        {"12_3", R"(Number("12") Ident("_3"))"},
        {"1e5", R"(Number("1") Ident("e5"))"},
        {"-1", R"(Minus Number("1"))"},
    });
}

// Beyond ASCII only letters, marks and numbers belong to words. A wide space, a no-break space or
// a byte order mark is neither skipped nor joined to the word beside it, but gives an Error token
// between or before the words.
TEST(Lexer, Identifiers) {
    check({
        {"_", R"(Ident("_"))"},
        {"_a1 x_2", R"(Ident("_a1") Ident("x_2"))"},
        {"tant_que", "While"},
        {"tant que", R"(Ident("tant") Ident("que"))"},
        {"If iff bindings", R"(Ident("If") Ident("iff") Ident("bindings"))"},
        {"变量 = 1", R"(Ident("变量") Eq Number("1"))"},
        // Non-ASCII digits continue an identifier but cannot start one.
        {"a٣ ٣", R"(Ident("a٣") Error("٣"))"},
        {"x²", R"(Ident("x²"))"},
        // Non-ASCII spaces and punctuation are not skipped.
        {"甲\u3000乙", R"(Ident("甲") Error("\u{3000}") Ident("乙"))"},
        {"甲，乙", R"(Ident("甲") Error("，") Ident("乙"))"},
        {"a\u00a0b", R"(Ident("a") Error("\u{a0}") Ident("b"))"},
        {"\ufeffbind", R"(Error("\u{feff}") Bind)"},
        {"😀", R"(Error("😀"))"},
    });
}

TEST(Lexer, WordsWithCombiningMarksAreOneIdentifier) {
    // Thai and Devanagari words with vowel signs and tone marks, a Hebrew word with points, and a
    // word that starts with a mark.
    for (std::string_view word : {"สวัสดี", "ภาษาไทย", "नमस्ते", "हिन्दी", "שָׁלוֹם", "\u0e31ก"}) {
        // Two tokens mean the word and Eof; a mark that was not accepted would split the word and
        // raise the count.
        std::vector<Token> toks = tokenize(word);
        ASSERT_EQ(toks.size(), 2u) << word;
        EXPECT_EQ(toks[0], Token(TokenKind::Ident, std::string(word)));
    }
    // A keyword written with such marks must still reach the lookup as one whole word.
    EXPECT_EQ(tokenize("ไม่มี")[0], Token(TokenKind::None));
}

TEST(Lexer, StringLiterals) {
    struct Case {
        std::string_view src;
        std::string_view value;
    };
    // The raw literals hold the source exactly as a script would, quotes and backslashes included.
    // The value with a NUL gives its length of 4, since a plain C string would end before that
    // byte.
    const Case cases[] = {
        {R"("plain")", "plain"},
        {R"("q\"q")", "q\"q"},
        {R"("a\\b")", "a\\b"},
        {R"("\n\r\t")", "\n\r\t"},
        {R"("nul\0")", std::string_view("nul\0", 4)},
        {R"("\q\u{41}")", "\\q\\u{41}"},  // unknown escapes keep the backslash
        {R"("\é")", "\\é"},
        {"\"two\nlines\"", "two\nlines"},
        {"\"unterminated", "unterminated"},
        {"\"trailing\\", "trailing"},
        {"\"你好\"", "你好"},
        {"\"bad\xff byte\"", "bad\xEF\xBF\xBD byte"},
        {"\"x\\\xff\"", "x\\\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        std::vector<Token> toks = tokenize(c.src);
        // An assertion is used because the next line reads toks[0]. The count also shows that an
        // unterminated literal takes the rest of the text and leaves only Eof.
        ASSERT_EQ(toks.size(), 2u) << c.src;
        EXPECT_EQ(toks[0], Token(TokenKind::String, std::string(c.value))) << c.src;
    }
    // The closing quote ends the token at once, so no space is needed before the next one.
    EXPECT_EQ(lex(R"("a"b"c")"), R"(String("a") Ident("b") String("c"))");
}

TEST(Lexer, IllFormedUtf8BecomesReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    // The byte ff ends the identifier. E4 B8 begins a three-byte character that the space cuts
    // short, so each of its bytes is reported alone. That makes a, three errors, b and Eof: six
    // tokens.
    std::vector<Token> toks = tokenize("a\xff\xE4\xB8 b");
    ASSERT_EQ(toks.size(), 6u);
    EXPECT_EQ(toks[0], Token(TokenKind::Ident, "a"));
    EXPECT_EQ(toks[1], Token(TokenKind::Error, fffd));
    EXPECT_EQ(toks[2], Token(TokenKind::Error, fffd));  // a truncated sequence, byte by byte
    EXPECT_EQ(toks[3], Token(TokenKind::Error, fffd));
    EXPECT_EQ(toks[4], Token(TokenKind::Ident, "b"));
}

TEST(Lexer, ArbitraryBytesAlwaysEndInEof) {
    // The fixed seed gives the same inputs on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Favours bytes that switch rules, such as quotes, backslashes, slashes and line feeds, and
    // pieces of multi-byte characters that can be joined rightly or wrongly.
    const std::string alphabet =
        "ab1._\"\\/#|:=<>()\n \xC3\xA9\xE0\xB8\xB1\xE4\xB8\xAD\xF0\x9F\xFF";
    for (int i = 0; i < 2000; ++i) {
        std::string src;
        // Lengths run from 0 to 39, so empty sources are covered as well.
        int len = static_cast<int>(rng() % 40);
        for (int j = 0; j < len; ++j) {
            // About three bytes in four come from the alphabet and the rest can be any value.
            src += rng() % 4 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng());
        }
        std::vector<Token> toks = tokenize(src);
        ASSERT_FALSE(toks.empty());
        EXPECT_EQ(toks.back().kind, TokenKind::Eof);
        // Each token except Eof uses up at least one source byte, so the count cannot exceed the
        // size plus one. A rule that added a token without moving on would break this.
        EXPECT_LE(toks.size(), src.size() + 1);
    }
}

TEST(Lexer, NextCharDecodesAndSteps) {
    const std::string text = "aé你😀\xff\xC0\x80\xED\xA0\x80";
    // Each pair is the character expected and the cursor after it. The steps of 1, 2, 3 and 4
    // bytes match the UTF-8 lengths of the first four characters; each ill-formed byte then moves
    // the cursor by one, up to the text's 16 bytes.
    const std::vector<std::pair<char32_t, std::size_t>> want = {
        {U'a', 1},    {U'é', 3},    {U'你', 6},   {U'😀', 10},
        {0xFFFD, 11}, {0xFFFD, 12}, {0xFFFD, 13},  // an overlong NUL, one byte at a time
        {0xFFFD, 14}, {0xFFFD, 15}, {0xFFFD, 16},  // an encoded surrogate
    };
    std::size_t cursor = 0;
    for (auto [c, after] : want) {
        EXPECT_EQ(next_char(text, cursor), std::optional(c)) << +c;
        EXPECT_EQ(cursor, after);
    }
    // A call at the end returns nothing and must leave the cursor in place.
    EXPECT_EQ(next_char(text, cursor), std::nullopt);
    EXPECT_EQ(cursor, text.size());
}

// Values sit on or just beside the edges of ranges, where an off-by-one in the search would show:
// 0x36F is still a mark and 0x370 is not.
TEST(Lexer, IdentMarkRanges) {
    const std::pair<char32_t, bool> cases[] = {
        {0x2FF, false},  {0x300, true},  {0x36F, true},   {0x370, false},  {0x670, true},
        {0x671, false},  {0x0E31, true}, {0x0E32, false}, {0x0E4E, true},  {0x3099, true},
        {0x309B, false}, {0xFE20, true}, {0xFE2F, true},  {0xFE30, false}, {U'a', false},
    };
    for (auto [c, mark] : cases) EXPECT_EQ(is_ident_mark(c), mark) << std::hex << +c;
}

TEST(TokenDebug, Forms) {
    // Kinds with text print it in quotes, and plain kinds print their name alone. A Char escapes
    // the single quote and leaves the double one, while a String does the reverse. Combining marks
    // are printed as hex escapes, so a mark never attaches to the character before it. The Error
    // case passes its length of 6 because its text ends in a NUL.
    const std::pair<Token, std::string_view> cases[] = {
        {Token(TokenKind::RParen), "RParen"},
        {Token(TokenKind::Fn), "Fn"},
        {Token(TokenKind::Eof), "Eof"},
        {Token::boolean(true), "Bool(true)"},
        {Token::boolean(false), "Bool(false)"},
        {Token(TokenKind::Number, "1.5"), R"(Number("1.5"))"},
        {Token(TokenKind::Comment, "c"), R"(Comment("c"))"},
        {Token(TokenKind::Error, std::string("\"\\\t\r\n\0", 6)), R"(Error("\"\\\t\r\n\0"))"},
        {Token(TokenKind::String, "\x01\x7f"), R"(String("\u{1}\u{7f}"))"},
        {Token(TokenKind::String, "it's"), R"(String("it's"))"},
        {Token(TokenKind::Ident, "ไม่มี"), R"(Ident("ไม\u{e48}ม\u{e35}"))"},
        {Token(TokenKind::Ident, "नमस्ते"), R"(Ident("नमस\u{94d}त\u{947}"))"},
        {Token(TokenKind::String, "é中😀 "), R"(String("é中😀 "))"},
        {Token(TokenKind::String, "\u2028\ue000\u200b"), R"(String("\u{2028}\u{e000}\u{200b}"))"},
        {Token(TokenKind::Char, "'"), R"(Char('\''))"},
        {Token(TokenKind::Char, "\""), R"(Char('"'))"},
    };
    for (const auto& [tok, debug] : cases) EXPECT_EQ(token_debug(tok), debug);
}

}  // namespace
}  // namespace zunt
