// Fuzz target: font file bytes (any bytes) read for their family name as the karaoke builtins read
// them. A name, when there is one, is valid UTF-8 and not blank.
#include <cstdlib>
#include <string_view>

#include "fuzz_target.hpp"
#include "karaoke/karaoke_files.hpp"
#include "karaoke/karaoke_text.hpp"

namespace {

bool family_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80         ? 1
                              : (b >> 5) == 6  ? 2
                              : (b >> 4) == 14 ? 3
                              : (b >> 3) == 30 ? 4
                                               : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto name = zunt::daw::font_family_name(bytes)) {
        if (!family_valid_utf8(*name) || zunt::daw::karaoke_blank(*name)) std::abort();
    }
    return 0;
}
