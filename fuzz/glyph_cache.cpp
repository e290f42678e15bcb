// Fuzz target: a glyph cache file's text through its reader and, when the reader accepts it, the
// flattening that a cached outline meets before it is drawn.
#include <string_view>

#include "fuzz_target.hpp"
#include "glyph_cache_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto outline = zunt::fonts::glyph_cache_parse(text);
    if (!outline) return 0;
    // As a font with no cache folder holds it: flattening reads it from memory, no file is made.
    zunt::fonts::VFont font;
    font.outlines.emplace(U'A', std::move(*outline));
    (void)zunt::fonts::vfont_glyph_sized_ref(font, U'A', 0.01f);
    return 0;
}
