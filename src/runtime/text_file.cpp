/*
 * Turns file bytes into text known to be valid UTF-8, or into an error text. Both loaders pass the
 * outcome of their read to one helper, which checks the whole content before moving it out.
 * Checking and lossy repair share a single decoding loop, so they agree on which bytes are
 * ill-formed.
 */
#include "runtime/text_file.hpp"

#include "zunt/common/whole_file.hpp"
#include "lexer/utf8.hpp"

namespace zunt {
namespace {

template <typename OnChar>
void for_each_file_char(std::string_view bytes, OnChar on_char) {
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    auto* end = p + bytes.size();
    while (p < end) {
        int len;
        char32_t c = decode_utf8(p, end, len);
        // A well-formed U+FFFD takes three bytes; a one-byte U+FFFD marks an ill-formed byte.
        on_char(c, len, c == kReplacementChar && len == 1);
        p += len;
    }
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    bool valid = true;
    for_each_file_char(bytes, [&](char32_t, int, bool bad) { valid = valid && !bad; });
    return valid;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    // Only a starting size: an ill-formed byte becomes the three bytes of U+FFFD, so the result
    // can outgrow it.
    out.reserve(bytes.size());
    for_each_file_char(bytes, [&](char32_t c, int, bool) { append_utf8(out, c); });
    return out;
}

namespace {

Result<std::string> utf8_text(std::expected<std::string, int> data) {
    if (!data) return fail(os_error_text(data.error()));
    if (!is_valid_utf8(*data)) return fail("stream did not contain valid UTF-8");
    return std::move(*data);
}

}  // namespace

Result<std::string> read_text_file(const std::string& path) {
    return utf8_text(read_whole_file(path));
}

Result<std::string> read_regular_text_file(const std::string& path) {
    return utf8_text(read_regular_file(path));
}

}  // namespace zunt
