/*
 * Writes the real patch set into a temporary folder and reads it back through the lookup the
 * program uses, so the tables here, the genre table and the sound lists cannot drift apart
 * unnoticed. The fixture does the writing before each test and keeps the reported count for
 * comparison with the files on disk. The tests then check that names resolve, that folders hold
 * the expected numbers of files, and that the synth sounds measure in tune. File name conversion
 * is tested without the fixture.
 */
#include "songgen/patch_set.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "songgen/patch_lookup.hpp"
#include "songgen/patch_services.hpp"
#include "songgen/patch_set_table.hpp"
#include "songgen/song_plan.hpp"
#include "songgen/sound_choice.hpp"
#include "songgen/soundcat.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/patch_text.hpp"

namespace zunt::daw {
namespace {

// The part words of `ai_role_names` without "drums", plus "other". Drum sounds are added
// separately, from the kits of the genres.
constexpr std::string_view kRoles[] = {
    "sub bass",      "rolling bass", "wobble bass", "growl bass", "acid bass",  "pluck bass",
    "supersaw lead", "synth lead",   "laser lead",  "vocal lead", "pluck",      "arp",
    "warm pad",      "dark pad",     "ambient pad", "strings",    "brass",      "stab chord",
    "keys",          "piano",        "organ",       "bell",       "choir",      "voice",
    "riser",         "texture",      "guitar",      "woodwind",   "hyper lead", "other"};

class PatchSet : public TempDirTest {
  protected:
    // The base class goes first, as `dir_` is used right after it. A failed assertion here makes
    // GoogleTest skip the test body, so no test runs on a half-written set.
    void SetUp() override {
        TempDirTest::SetUp();
        const auto written = write_patch_set(dir_ / "instruments");
        ASSERT_TRUE(written) << written.error();
        written_ = *written;
    }
    // Whether (kind, name) names a patch of that kind whose display name is the name itself.
    void expect_exact(std::string_view kind, std::string_view name) {
        // The lookup takes the folder above "instruments". A failed assertion leaves just this
        // helper, so the calling loop goes on and reports the other names too.
        const auto path = list_kind_patches(kind, name, dir_);
        ASSERT_TRUE(path) << kind << " " << name;
        const auto text = read_patch_file(*path);
        ASSERT_TRUE(text);
        EXPECT_EQ(patch_text_parse(*text).type, kind == "auto" ? "synth" : kind) << name;
        const auto entries = kind_patch_entries(kind, dir_);
        // Finding some path is not enough: the entry with that path must also display exactly the
        // name asked for, so a lookup that settled for a similar patch would fail.
        EXPECT_TRUE(std::ranges::any_of(
            entries, [&](const KindPatchEntry& e) { return e.path == *path && e.display == name; }))
            << kind << " " << name;
    }
    std::size_t written_ = 0;
};

TEST_F(PatchSet, EverySoundTheChoiceNamesResolves) {
    std::vector<SoundChoice> named;
    // Every role is asked for on its own and again with every genre, so a name can come up many
    // times; repeats are checked again and counted.
    for (std::string_view role : kRoles) {
        for (const SoundChoice& c : default_sound_list(role)) named.push_back(c);
        for (const GenreProfile& g : genre_table())
            for (const SoundChoice& c : genre_sound_list(g.name, role)) named.push_back(c);
    }
    for (const GenreProfile& g : genre_table()) named.push_back({"drums", std::string(g.kit)});
    named.push_back({"drums", "Kit Electro 808"});
    std::size_t checked = 0;
    for (const SoundChoice& c : named) {
        if (c.kind == "auto") continue;
        expect_exact(c.kind, c.name);
        ++checked;
    }
    // Guards against a pass without work: with empty sound lists, or nothing but "auto" choices,
    // the loop would check nothing.
    EXPECT_GT(checked, 100u);
}

TEST_F(PatchSet, FoldersAndCounts) {
    const auto gm = patch_files_in(dir_ / "instruments/GM");
    EXPECT_EQ(gm.size(), 128u);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "instruments/GM/001 Acoustic Grand Piano.zunt"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "instruments/GM/128 Gunshot.zunt"));
    EXPECT_EQ(patch_files_in(dir_ / "instruments/Electronic GM").size(), 14u);
    EXPECT_EQ(patch_files_in(dir_ / "instruments").size(), 17u);
    // The fixed part is 128 + 14 + 17 = 159 files, and the preset folders are counted from disk,
    // so a new Prism or Growl preset needs no change here. Voice is the exception, with its own
    // count below.
    EXPECT_EQ(written_, 128u + 14 + 17 + patch_files_in(dir_ / "instruments/Prism").size() +
                            patch_files_in(dir_ / "instruments/Growl").size() +
                            patch_files_in(dir_ / "instruments/Voice").size());
    // The second run below uses a new `PatchWriter` with an empty set of paths, so the existing
    // files are no clash. A failure would count as 0 and differ from `written_`.
    EXPECT_EQ(patch_files_in(dir_ / "instruments/Voice").size(), 11u);
    // Writing again replaces the files.
    EXPECT_EQ(write_patch_set(dir_ / "instruments").value_or(0), written_);
}

// The installation's own synth sounds are heard in tune with a clear pitch (a patch that makes
// no sound, or a detuned one, would drop out of every list that names it).
TEST_F(PatchSet, OurElectronicSoundsMeasureInTune) {
    for (const ElectronicSound& s : kElectronicSounds) {
        // The file itself carries the plain name; "Electronic: " belongs to the name the lookup
        // knows it by.
        const auto path = list_kind_patches("synth", "Electronic: " + std::string(s.name), dir_);
        ASSERT_TRUE(path) << s.name;
        const auto profile = measure_patch_file(*path);
        ASSERT_TRUE(profile) << s.name;
        EXPECT_TRUE(profile->pitched) << s.name;
        EXPECT_LE(profile->cents, 20) << s.name;
        EXPECT_LE(profile->clash, 0.6) << s.name;
    }
}

// Covers both treatments of blanks, the replaced "/" and line break, and characters such as "+"
// that pass unchanged.
TEST(PatchFileName, Characters) {
    EXPECT_EQ(patch_file_name("Kit Lo-Fi Hip-Hop"), "Kit_Lo-Fi_Hip-Hop.zunt");
    EXPECT_EQ(patch_file_name("a/b\nc"), "a-b-c.zunt");
    EXPECT_EQ(patch_file_name("Bass + Lead", false), "Bass + Lead.zunt");
}

}  // namespace
}  // namespace zunt::daw
