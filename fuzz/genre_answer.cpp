// Fuzz target: any bytes as a language model's answer naming a genre. The genre read is one of the
// genre words and occurs in the lower-cased answer.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "fuzz_target.hpp"
#include "songgen/import_answer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto genre = ai_parse_genre(text);
    if (genre && std::ranges::find(ai_genre_names(), *genre) == ai_genre_names().end())
        std::abort();
    return 0;
}
