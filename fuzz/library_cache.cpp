// Fuzz target: any bytes as a music library's cache file, and as the stem of a music file that
// names one. A cache file that reads is written back to the same entry; the name of a cache file
// is a single file name ending in ".txt" that holds no "/" and no "." before it, whatever the stem.
#include <cstdlib>
#include <string_view>

#include "fuzz_target.hpp"
#include "theory/library_scan.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto entry = library_cache_read(text)) {
        if (entry->story.find('\n') != std::string::npos ||
            entry->fields.find('\n') != std::string::npos)
            std::abort();
        const auto again = library_cache_read(library_cache_text(*entry));
        if (!again || again->story != entry->story || again->fields != entry->fields ||
            again->bars != entry->bars)
            std::abort();
    }
    const std::string name = library_cache_name(text, library_cache_hash(text));
    if (!name.ends_with(".txt") || name.find('/') != std::string::npos ||
        name.find('.') != name.size() - 4 || name.find('\0') != std::string::npos)
        std::abort();
    return 0;
}
