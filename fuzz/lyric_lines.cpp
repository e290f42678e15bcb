// Fuzz target: lyric text as pasted from a song sheet (any bytes) reduced to its sung lines: every
// line is non-empty, starts and ends with a non-space, and holds no two spaces together.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_target.hpp"
#include "lyrics/lyrics.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string& line : zunt::daw::lyric_sung_lines(text)) {
        if (line.empty() || line.front() == ' ' || line.back() == ' ') std::abort();
        if (line.find("  ") != std::string::npos) std::abort();
        if (line.find('\n') != std::string::npos) std::abort();
    }
    return 0;
}
