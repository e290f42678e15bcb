// Splitting an embedded preset bank into its sections and reading each one.
#include "patch_bank.hpp"

#include <algorithm>
#include <string>

#include "zunt/daw/patch_text.hpp"

namespace zunt::daw::dsp {

std::vector<PatchPreset> patch_bank_parse(std::string_view bank) {
    std::vector<PatchPreset> presets;
    std::string_view name;
    std::string text;
    const auto close = [&] {
        if (!name.empty()) {
            PatchRecord record = patch_text_parse(text);
            presets.push_back({std::string(name), std::move(record.params)});
        }
        text.clear();
    };
    std::size_t at = 0;
    while (at <= bank.size()) {
        const std::size_t end = std::min(bank.find('\n', at), bank.size());
        std::string_view line = bank.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            close();
            name = line.substr(1, line.size() - 2);
        } else {
            text.append(line);
            text.push_back('\n');
        }
    }
    close();
    return presets;
}

}  // namespace zunt::daw::dsp
