// Fuzz target: a language model's syllabified answer read against a lyric (any bytes; the lyric is
// the part before the first zero byte, the answer the rest). The prepared text always holds the
// lyric's sung lines with their word counts, and its lines read back as many sung lines.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_lyric_fit.hpp"
#include "fuzz_target.hpp"
#include "lyrics/lyrics.hpp"

namespace {

std::size_t word_count(std::string_view line) {
    std::size_t words = 0;
    bool in_word = false;
    for (char c : line) {
        if (c == ' ') {
            in_word = false;
        } else if (!in_word) {
            in_word = true;
            ++words;
        }
    }
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = bytes.find('\0');
    const std::string_view lyric = bytes.substr(0, cut);
    const std::string_view answer = cut == std::string_view::npos ? "" : bytes.substr(cut + 1);
    const std::vector<std::string> reference = zunt::daw::lyric_sung_lines(lyric);
    const std::string out = zunt::daw::lyrf_accept(lyric, answer);
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; !out.empty();) {
        const std::size_t at = out.find(" / ", start);
        lines.push_back(
            std::string_view(out).substr(start, at == std::string::npos ? at : at - start));
        if (at == std::string::npos) break;
        start = at + 3;
    }
    if (lines.size() != reference.size()) std::abort();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (word_count(lines[i]) != word_count(reference[i])) std::abort();
    (void)zunt::daw::lyrf_prompt(answer);
    return 0;
}
