// Fuzz target: a lyric file's text through the lyric reader, then a look-up.
#include <string_view>

#include "fuzz_target.hpp"
#include "zunt/music/lrc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto lines =
        zunt::music::parse_lrc(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)zunt::music::lrc_line_at(lines, 12.5f);
    return 0;
}
