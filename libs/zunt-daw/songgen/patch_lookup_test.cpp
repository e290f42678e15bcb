/*
 * Checks patch lookup against real files in a temporary directory: the tests write small patch
 * folders, look up a kind and name through list_kind_patches, and compare the path found. The
 * rules for cleaning a file stem are tested without files.
 */
#include "songgen/patch_lookup.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

class PatchLookup : public TempDirTest {
  protected:
    // The temporary stream closes at the end of its statement, so the text is on file before a
    // lookup reads it.
    void put(const std::string& rel, const std::string& text) {
        const std::filesystem::path p = dir_ / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    // Gives the path relative to the test directory, so expectations do not depend on where that
    // lies.
    std::string found(std::string_view kind, std::string_view name) {
        const auto p = list_kind_patches(kind, name, dir_);
        return p ? std::filesystem::relative(*p, dir_).string() : "(none)";
    }
};

TEST_F(PatchLookup, KindsNamesAndTheTypeFilter) {
    put("instruments/Electronic GM/House_Piano.zunt", "type = synth\n");
    put("instruments/GM/002 House Piano.zunt", "name = \"House Piano\"\n");
    put("instruments/GM/041 Violin.zunt", "type = synth\n");
    put("instruments/Prism/zz.zunt", "# a lead\n  name = \"Supersaw Lead\"\ntype = prism\n");
    // Sorts before zz.zunt, so an empty name picks this file.
    put("instruments/Prism/03_Prism_Glass_Bell.zunt", "type = prism\n");
    put("instruments/Prism/notes.txt", "name = \"Text\"\n");
    // In the bare folder the type line decides: this prism patch and the untyped one below stay
    // hidden from "synth".
    put("instruments/Typed_Prism.zunt", "type = prism\n");
    put("instruments/Plain_Synth.zunt", "type=  synth \n");
    put("instruments/No_Type.zunt", "name = \"No Type\"\n");
    put("instruments/Kit_Dust.zunt", "type = drums\nname = \"Kit Dust\"\n");
    // "Grand Piano Deluxe" finds nothing because a match needs a common ending, not just shared
    // words.
    const struct {
        std::string_view kind, name, want;
    } cases[] = {
        {"synth", "Electronic: House Piano", "instruments/Electronic GM/House_Piano.zunt"},
        {"synth", "house piano", "instruments/Electronic GM/House_Piano.zunt"},
        {"auto", "GM: violin", "instruments/GM/041 Violin.zunt"},
        {"prism", "SUPERSAW LEAD", "instruments/Prism/zz.zunt"},
        {"prism", "Glass Bell", "instruments/Prism/03_Prism_Glass_Bell.zunt"},
        {"prism", "", "instruments/Prism/03_Prism_Glass_Bell.zunt"},
        {"prism", "Text", "(none)"},
        {"synth", "Typed Prism", "(none)"},
        {"synth", "Plain Synth", "instruments/Plain_Synth.zunt"},
        {"synth", "No Type", "(none)"},
        {"drums", "Kit Dust", "instruments/Kit_Dust.zunt"},
        {"drums", "Plain Synth", "(none)"},
        {"growl", "wobble", "(none)"},
        {"synth", "Grand Piano Deluxe", "(none)"},
    };
    for (const auto& c : cases) EXPECT_EQ(found(c.kind, c.name), c.want) << c.kind << " " << c.name;
}

// Even an empty name, which otherwise takes the first entry, finds nothing here.
TEST_F(PatchLookup, NoFoldersNoEntries) {
    EXPECT_TRUE(kind_patch_entries("synth", dir_).empty());
    EXPECT_EQ(found("synth", ""), "(none)");
}

// Lead words are tried once each, Growl before Voice, so "Growl" survives when it follows "Voice".
TEST(PatchCleanStem, Rules) {
    EXPECT_EQ(patch_clean_stem("03_Prism_Glass_Bell.zunt"), "Glass Bell");
    EXPECT_EQ(patch_clean_stem("Growl_Voice_Prism_x.zunt"), "x");
    EXPECT_EQ(patch_clean_stem("Voice_Growl_x.zunt"), "Growl x");
    EXPECT_EQ(patch_clean_stem("12.zunt"), "");
    EXPECT_EQ(patch_clean_stem("a.b.zunt"), "a.b");
}

}  // namespace
}  // namespace zunt::daw
