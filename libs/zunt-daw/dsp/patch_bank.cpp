// Splitting an embedded preset bank into its sections and reading each one.
#include "patch_bank.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace zunt::daw::dsp {

// Each id is a view into `bank`, so the bank's characters must outlive the returned sections.
std::vector<PatchSection> patch_bank_sections(std::string_view bank) {
    std::vector<PatchSection> sections;
    std::optional<std::string_view> id;
    std::string text;
    const auto close = [&] {
        // Until the first header `id` is unset, so earlier text is cleared without becoming a
        // section. Two headers in a row give the first one an empty text.
        if (id) sections.push_back({*id, patch_text_parse(text)});
        text.clear();
    };
    std::size_t at = 0;
    // `<=` gives a bank ending in a newline one last empty line; then `at` is past the size and
    // the loop ends.
    while (at <= bank.size()) {
        const std::size_t end = std::min(bank.find('\n', at), bank.size());
        std::string_view line = bank.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            close();
            id = line.substr(1, line.size() - 2);
        } else {
            text.append(line);
            text.push_back('\n');
        }
    }
    close();
    return sections;
}

// Names are copied into strings, so the presets do not depend on `bank`.
std::vector<PatchPreset> patch_bank_parse(std::string_view bank) {
    std::vector<PatchPreset> presets;
    for (PatchSection& section : patch_bank_sections(bank))
        if (!section.id.empty())
            presets.push_back({std::string(section.id), std::move(section.record.params)});
    return presets;
}

}  // namespace zunt::daw::dsp
