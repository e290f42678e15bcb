// Fuzz target: a font file's bytes through the header check, FreeType and the outline builder,
// then flattened, for a handful of characters at the default instance and at a heavy weight (which
// reads the variation tables of a variable font). The font has no cache folder, so no run writes
// files.
#include <optional>
#include <string>

#include "fuzz_target.hpp"
#include "zunt/fonts/vfont.hpp"

namespace {

// Characters that the seed fonts map, and a few beyond the Basic Multilingual Plane.
constexpr char32_t kChars[] = {U'I', U'A', U'a', U'g', U'0', U' ', U'\u00e9', U'\u4e00',
                               U'\U0001F600'};

void build(std::string bytes, std::optional<float> weight) {
    auto font = zunt::fonts::vfont_from_bytes(std::move(bytes), "fuzz", weight);
    if (!font) return;
    for (char32_t ch : kChars) (void)zunt::fonts::vfont_glyph_sized_ref(*font, ch, 0.01f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    build(bytes, std::nullopt);
    build(bytes, 900.0f);
    return 0;
}
