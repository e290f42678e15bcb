// The FL Studio import's guesses from names (drum keys, General MIDI programs) and its search for
// sample files that a project names by the path they had on its author's machine.
#include <unicode/uchar.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "flp_import.hpp"
#include "music_files.hpp"
#include "zunt/common/unicode_text.hpp"

namespace zunt::daw {

namespace {

// key holds two markers besides drum keys: 0 stands for a hat, open or closed, and 1 for a tom
// whose pitch the other words set. Unused slots in both arrays are empty and get skipped. Row
// order matters, as the first match wins.
struct FlpDrumRow {
    std::string_view contains[4];
    std::string_view is[6];
    std::uint8_t key;
};

struct FlpProgramRow {
    std::string_view needles[8];
    std::uint8_t program;
};

#include "flp_name_tables.inc"

// The alphabetic property is wider than the letter categories and also takes in many combining
// vowel signs, so words in such scripts are not split there; the mask adds digits, numeral letters
// and signs such as ².
bool letter_or_number(char32_t c) {
    constexpr std::uint32_t kNumeric = U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK;
    const auto u = static_cast<UChar32>(c);
    return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(u) & kNumeric) != 0;
}

// The empty check is needed because find succeeds at 0 for an empty needle, so one unused slot
// would match every word.
bool words_contain_any(const std::vector<std::string>& words,
                       std::span<const std::string_view> needles) {
    for (const std::string& w : words)
        for (std::string_view n : needles)
            if (!n.empty() && w.find(n) != std::string::npos) return true;
    return false;
}

bool any_word_equals(const std::vector<std::string>& words,
                     std::span<const std::string_view> texts) {
    for (const std::string& w : words)
        for (std::string_view t : texts)
            if (!t.empty() && w == t) return true;
    return false;
}

std::string lossy_text(const std::filesystem::path& path) {
    return utf8_from_code_points(utf8_code_points_lossy(path.native()));
}

}  // namespace

// A separator closes a word only if one is open, so the space and bracket in "Kick_01 (Hard)"
// yield no empty word; a last word with no separator behind it is added after the loop.
std::vector<std::string> name_words(std::string_view text) {
    std::vector<std::string> words;
    std::u32string word;
    for (char32_t c : utf8_code_points_lossy(unicode_lower(text))) {
        if (letter_or_number(c)) {
            word.push_back(c);
        } else if (!word.empty()) {
            words.push_back(utf8_from_code_points(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(utf8_from_code_points(word));
    return words;
}

std::optional<std::uint8_t> flp_drum_key(std::string_view text) {
    const std::vector<std::string> words = name_words(text);
    constexpr std::string_view kOpen[] = {"open"}, kOpenWords[] = {"oh", "ohh", "ohat"};
    const std::uint8_t hat =
        words_contain_any(words, kOpen) || any_word_equals(words, kOpenWords) ? 46 : 42;
    for (const FlpDrumRow& row : kFlpDrumRows) {
        if (!words_contain_any(words, row.contains) && !any_word_equals(words, row.is)) continue;
        if (row.key == 0) return hat;
        // Low is tested before high: Floor tom high gives 41, Tom Hi 48 and Mid Tom 45.
        if (row.key == 1) {
            constexpr std::string_view kLow[] = {"low", "floor"}, kHigh[] = {"hi", "high"};
            return words_contain_any(words, kLow) ? 41 : words_contain_any(words, kHigh) ? 48 : 45;
        }
        return row.key;
    }
    return std::nullopt;
}

std::uint8_t flp_gm_program(std::string_view name, std::string_view default_plugin_name) {
    // The space keeps the name's last word and the plugin's first from fusing. Rows are tried in
    // table order over all words, so a plugin's word can outrank the name's.
    const std::vector<std::string> words =
        name_words(std::string(name) + " " + std::string(default_plugin_name));
    for (const FlpProgramRow& row : kFlpProgramRows)
        if (words_contain_any(words, row.needles)) return row.program;
    return 81;
}

std::optional<std::string> find_flp_sample(std::string_view stored,
                                           const std::optional<std::string>& project_folder) {
    namespace fs = std::filesystem;
    if (stored.empty()) return std::nullopt;
    std::vector<fs::path> candidates{fs::path(stored)};
    std::string forward(stored);
    std::ranges::replace(forward, '\\', '/');
    std::string_view last = forward;
    while (!last.empty() && last.back() == '/') last.remove_suffix(1);
    last = last.substr(
        last.find_last_of('/') == std::string_view::npos ? 0 : last.find_last_of('/') + 1);
    if (project_folder && !last.empty() && last != "." && last != "..") {
        candidates.push_back(fs::path(*project_folder) / last);
        candidates.push_back(fs::path(*project_folder) / "Samples" / last);
    }
    const std::size_t first = stored.find('%');
    const std::size_t second =
        first == std::string_view::npos ? first : stored.find('%', first + 1);
    if (first != std::string_view::npos) {
        for (const char* root :
             {"C:/Program Files/Image-Line", "C:/Program Files (x86)/Image-Line"}) {
            // With an error code, a missing root skips the loop instead of throwing.
            std::error_code ec;
            fs::directory_iterator it(root, ec), end;
            for (; !ec && it != end; it.increment(ec)) {
                const std::string name = unicode_lower(lossy_text(it->path().filename()));
                if (name.size() <= 8 || !name.starts_with("fl studio")) continue;
                if (second == std::string_view::npos) continue;
                std::string rest(stored.substr(second + 1));
                std::ranges::replace(rest, '\\', '/');
                // Leading slashes must go, since joining a folder with an absolute path discards
                // the folder. %ROOT%\Data\Kick.wav leaves Data/Kick.wav.
                rest.erase(0, rest.find_first_not_of('/') == std::string::npos
                                  ? rest.size()
                                  : rest.find_first_not_of('/'));
                candidates.push_back(it->path() / rest);
            }
        }
    }
    // Candidates were queued by preference, so the first regular file wins; a folder or a path
    // that cannot be examined is passed over.
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return lossy_text(candidate);
    }
    return std::nullopt;
}

}  // namespace zunt::daw
