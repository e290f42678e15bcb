// Fuzz target: any bytes as the sound catalogue's cache file. Reading never fails, and every entry
// read writes a row (unless its key or stamp holds a tab or a line break) that reads back as the
// same entry.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "fuzz_target.hpp"
#include "songgen/soundcat.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [key, entry] : soundcat_parse(text)) {
        if (key != entry.key) std::abort();
        const std::string row = soundcat_row(entry);
        if (row.empty()) continue;
        const SoundCatalogueMap again = soundcat_parse(row);
        if (again.size() != 1 || !again.contains(key)) std::abort();
        const SoundCatalogueEntry& back = again.at(key);
        if (back.stamp != entry.stamp || back.result.has_value() != entry.result.has_value())
            std::abort();
        if (!entry.result) continue;
        const SoundProfile& a = *entry.result;
        const SoundProfile& b = *back.result;
        for (auto [x, y] : {std::pair{a.cents, b.cents},
                            {a.clash, b.clash},
                            {a.centroid, b.centroid},
                            {a.attack, b.attack},
                            {a.sustain, b.sustain},
                            {a.low, b.low}})
            if (!(x == y || (std::isnan(x) && std::isnan(y)))) std::abort();
        if (a.pitched != b.pitched) std::abort();
    }
    return 0;
}
