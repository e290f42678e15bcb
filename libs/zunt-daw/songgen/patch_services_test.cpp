/*
 * Tests the catalogue text, the patch file listing, the quoted value reader and the parameter
 * words, mostly through tables of inputs and expected results. Only the listing touches the disk,
 * in a folder of its own that it removes at the end.
 */
#include "songgen/patch_services.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace zunt::daw {
namespace {

using Texts = std::vector<std::string>;

TEST(SongServices, CatalogueLines) {
    const std::string& text = instrument_catalogue_text();
    // This must hold before the loop runs: without a final line break, find would return npos, end
    // + 1 would wrap to 0, and the loop would start over without end.
    ASSERT_TRUE(text.ends_with(".\n"));
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    // A heading, seven instruments and the tuning rule; the assertion also guards the indexing
    // below.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_TRUE(lines[0].starts_with("Instruments available (choose a role;"));
    const std::vector<std::string_view> names = {"Zunt Prism:",
                                                 "Zunt Growl:",
                                                 "Zunt Synth X:",
                                                 "Zunt Pluck:",
                                                 "Zunt Voice:",
                                                 "Zunt Membrane:",
                                                 "SoundFont / General MIDI player:"};
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_TRUE(lines[i + 1].starts_with(std::string("- ") + std::string(names[i]))) << i;
    EXPECT_TRUE(lines[8].starts_with("Every part must be in tune"));
}

TEST(SongServices, PatchFilesOfAFolder) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path folder =
        fs::temp_directory_path() / ("zunt_patch_files_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    // A directory, showing that the listing goes by name and not by file type.
    fs::create_directories(folder / "x.zunt");
    for (const char* name : {"bass.zunt", "Lead.ZUNT", ".zunt", "notes.txt", "pad.zunt.bak"})
        std::ofstream(folder / name) << "type = synth\n";
    std::vector<fs::path> found = patch_files_in(folder);
    // Listing order is unspecified, so the paths are sorted before comparing.
    std::ranges::sort(found);
    EXPECT_EQ(found, (std::vector<fs::path>{folder / "bass.zunt", folder / "x.zunt"}));
    EXPECT_TRUE(patch_files_in(folder / "missing").empty());
    fs::remove_all(folder);
}

TEST(SongServices, QuotedValues) {
    const std::string_view answer =
        R"({"style": 3, "parts": [{"role" : "bass", "sample":"kick.wav"}, {"role": 2}]})";
    struct Case {
        std::string_view text, key;
        std::optional<std::string> value;
    };
    // Covers what ends the search: a number, a missing key, an unclosed quote and a second colon.
    // A backslash does not protect a quote, so the value stops right after it, while empty quotes
    // give an empty value and not none.
    const std::vector<Case> cases = {
        {answer, "\"role\"", "bass"},
        {answer, "\"sample\"", "kick.wav"},
        {answer, "\"style\"", std::nullopt},  // a number, not the next key's name
        {answer, "\"mood\"", std::nullopt},
        {R"("role": "open)", "\"role\"", std::nullopt},
        {R"("role"::"x")", "\"role\"", std::nullopt},
        {R"("role": "a\"b")", "\"role\"", "a\\"},
        {R"("role":"")", "\"role\"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(quoted_value_after(c.text, c.key), c.value) << c.text;
}

TEST(SongServices, ParamWords) {
    struct Case {
        std::string_view name;
        Texts words;
    };
    // Order counts in the comparison: "Mod Y / Mod X" lists cutoff first although Mod Y comes
    // first in the name. In "LFO Rate" both words mean rate, which appears once.
    for (const Case& c : std::initializer_list<Case>{{"Filter Cutoff", {"cutoff"}},
                                                     {"Mod X", {"cutoff"}},
                                                     {"Mod Y / Mod X", {"cutoff", "reso"}},
                                                     {"Reverb Mix", {"reverb", "mix"}},
                                                     {"LFO Rate", {"rate"}},
                                                     {"Master Vol", {"volume"}},
                                                     {"Osc 2 Level", {"volume"}},
                                                     {"Ödd Things", {}}})
        EXPECT_EQ(param_words(c.name), c.words) << c.name;
}

}  // namespace
}  // namespace zunt::daw
