// Fuzz target: lyric bytes (any bytes, UTF-8 or not) split into sung syllables with the script code
// from the first byte (every code, and one past the last). Every syllable but a hold or a
// long-vowel mark has phonemes, and the token pieces of every syllable's text are non-empty. The
// same bytes as sung IPA words: none is empty, and the script found is one of the six.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_target.hpp"
#include "lyrics/lyrics.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto script = static_cast<zunt::daw::LyricScriptCode>(data[0] % 8);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const zunt::daw::LyricSyllable& s : zunt::daw::split_syllables(text, script)) {
        if (s.text.empty()) std::abort();
        if (s.ipa.empty() && s.text != "~" && s.text != "ー") std::abort();
    }
    for (const std::string& piece : zunt::daw::lyric_token_pieces(text))
        if (piece.empty()) std::abort();
    for (const std::string& word : zunt::daw::lyric_ipa_words(text, script))
        if (word.empty()) std::abort();
    const zunt::daw::LyricScriptCode found = zunt::daw::lyric_script_of_text(text);
    if (found < 1 || found > 6) std::abort();
    return 0;
}
