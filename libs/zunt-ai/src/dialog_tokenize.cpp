// The dialog model's tokenizer, on ICU's character properties: White_Space splits words,
// Alphabetic and the numeric categories join word tokens, and the full lower-case mapping (one
// character may become several) folds them. Ill-formed UTF-8 reads as U+FFFD, so every token is
// well-formed and a model file written from it reads back.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "zunt/ai/dialog_model.hpp"

namespace zunt::ai {

namespace {

// Each name is exactly five bytes long, which special_token relies on: a name of another length
// would never match there.
constexpr std::string_view kSpecial[] = {"<pad>", "<bos>", "<eos>", "<unk>"};

// The next character at i (advancing i), negative for an ill-formed sequence.
UChar32 next_char_or_fault(std::string_view s, std::size_t& i) {
    // U8_NEXT needs i below the size. It moves i by at least one byte even on a fault, and the
    // callers' loops depend on that to end, as they have no increment of their own.
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto n = static_cast<std::int64_t>(s.size());
    auto k = static_cast<std::int64_t>(i);
    UChar32 c;
    U8_NEXT(p, k, n, c);
    i = static_cast<std::size_t>(k);
    return c;
}

// The next character, U+FFFD for an ill-formed sequence.
UChar32 next_char(std::string_view s, std::size_t& i) {
    const UChar32 c = next_char_or_fault(s, i);
    return c < 0 ? 0xFFFD : c;
}

// The macro checks nothing, so c must be a valid code point. next_char ensures this by turning
// faults into U+FFFD first.
void append_utf8(std::string& out, UChar32 c) {
    std::uint8_t buf[U8_MAX_LENGTH];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, c);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// Each character is folded alone, without its neighbours, so a capital sigma at the end of a word
// becomes U+03C3 and not the final form. ASCII skips ICU altogether.
void append_lower(std::string& out, UChar32 c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        return;
    }
    // ICU maps case on UTF-16, where one character takes at most two units. The result may hold
    // several characters, so it is walked one by one: U+0130 yields i and then U+0307.
    UChar src[2];
    std::int32_t n = 0;
    U16_APPEND_UNSAFE(src, n, c);
    UChar dst[8];
    UErrorCode err = U_ZERO_ERROR;
    const std::int32_t len = u_strToLower(dst, 8, src, n, "", &err);
    // A failed mapping keeps the character unfolded rather than losing it.
    if (U_FAILURE(err)) return append_utf8(out, c);
    for (std::int32_t k = 0; k < len;) {
        UChar32 d;
        U16_NEXT(dst, k, len, d);
        append_utf8(out, d);
    }
}

// The result views the static table and not the word, so it outlives the caller's text. An empty
// view means no match.
std::string_view special_token(std::string_view word) {
    if (word.size() != 5) return {};
    char lower[5];
    for (std::size_t k = 0; k < 5; ++k)
        lower[k] = word[k] >= 'A' && word[k] <= 'Z' ? static_cast<char>(word[k] - 'A' + 'a') : word[k];
    for (std::string_view s : kSpecial)
        if (std::string_view(lower, 5) == s) return s;
    return {};
}

bool is_word_char(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The whole word is compared with the special names before any splitting, because < and > would
// otherwise become tokens of their own. After that, a character that cannot join a word first
// closes the run in cur, then stands alone.
void tokenize_word(std::string_view word, std::vector<std::string>& out) {
    if (std::string_view s = special_token(word); !s.empty()) {
        out.emplace_back(s);
        return;
    }
    std::string cur;
    for (std::size_t i = 0; i < word.size();) {
        const UChar32 c = next_char(word, i);
        if (c == '\'' || is_word_char(c)) {
            append_lower(cur, c);
            continue;
        }
        if (!cur.empty()) out.push_back(std::move(cur));
        cur.clear();
        out.emplace_back();
        append_utf8(out.back(), c);
    }
    if (!cur.empty()) out.push_back(std::move(cur));
}

}  // namespace

// An apostrophe does not count here although tokenize_word lets it join words, so dialog_say puts
// no space before a token that is only an apostrophe.
bool dialog_has_word_char(std::string_view text) {
    for (std::size_t i = 0; i < text.size();)
        if (is_word_char(next_char(text, i))) return true;
    return false;
}

// Reads through next_char_or_fault because next_char would make a fault look the same as a genuine
// U+FFFD in the text.
bool valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();)
        if (next_char_or_fault(bytes, i) < 0) return false;
    return true;
}

std::vector<std::string> dialog_tokenize(std::string_view text) {
    std::vector<std::string> out;
    constexpr std::size_t kNone = std::string_view::npos;
    std::size_t word = kNone;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        if (!u_isUWhiteSpace(next_char(text, i))) {
            if (word == kNone) word = at;
        } else if (word != kNone) {
            tokenize_word(text.substr(word, at - word), out);
            word = kNone;
        }
    }
    if (word != kNone) tokenize_word(text.substr(word), out);
    return out;
}

}  // namespace zunt::ai
