/*
 * Checks which sound is chosen for a style, role, part index and tempo, and where the fit limits
 * lie. The fixture writes small patch files into a temporary folder and answers profile requests
 * from a map, so no audio is rendered. A test first adds the patches it needs, then calls choose,
 * which runs the real lookup and filter over that folder; a sound without a file counts as
 * fitting. The last test checks the limits on profiles directly, without files.
 */
#include "songgen/sound_choice.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

// Patch files for the sounds a test names, and profiles by file: in tune unless listed as out of
// tune.
class SoundChoiceTest : public TempDirTest {
  protected:
    // Both tuning values lie clear of the role limits of 15 to 25 cents: 3 passes and 40 fails for
    // a pitched sound. Clash stays 0, so tuning alone decides.
    void add(const std::string& folder, const std::string& name, bool in_tune = true) {
        std::string file = name + ".zunt";
        std::ranges::replace(file, ' ', '_');
        const std::filesystem::path p = dir_ / "instruments" / folder / file;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << "name = \"" << name << "\"\n";
        // The key must be spelt exactly like the path the patch lookup passes to the profile
        // function. Otherwise the map has no answer and the sound counts as fitting.
        profiles_[p.string()] = SoundProfile{.cents = in_tune ? 3.0f : 40.0f, .pitched = true};
    }
    // The function captures this fixture, so the returned world must not outlive the test.
    SoundWorld world() {
        return {dir_, [this](const std::string& path) -> std::optional<SoundProfile> {
                    ++asked_;
                    const auto it = profiles_.find(path);
                    if (it == profiles_.end()) return std::nullopt;
                    return it->second;
                }};
    }
    std::string choose(std::string_view style, std::string_view role, std::uint64_t index,
                       double bpm = 120) {
        const SoundChoice c = choose_sound_for_role(style, role, index, bpm, world());
        return c.kind + ":" + c.name;
    }
    std::map<std::string, SoundProfile> profiles_;
    int asked_ = 0;
};

TEST_F(SoundChoiceTest, DrumsByTempo) {
    EXPECT_EQ(choose("house", "drums", 0, 0), "drums:Kit House 909");
    // The electro kit is for tempos above 0 and below 112, so 111.9 is just inside, while 0 and
    // 112 get the house kit.
    EXPECT_EQ(choose("house", "drums", 3, 111.9), "drums:Kit Electro 808");
    EXPECT_EQ(choose("house", "drums", 0, 112), "drums:Kit House 909");
}

TEST_F(SoundChoiceTest, VoicesSpreadByPartIndex) {
    for (const char* v : {"aria", "mei", "kai", "ren"}) add("Voice", v);
    const char* want[] = {"voice:aria", "voice:mei", "voice:kai", "voice:ren", "voice:aria"};
    for (std::uint64_t i = 0; i < 5; ++i) EXPECT_EQ(choose("pop", "voice", i), want[i]);
    // Five choices with four candidates each make 20 requests: each choice tests the whole list
    // again, and index 4 wraps round to the first voice.
    EXPECT_EQ(asked_, 20);
}

TEST_F(SoundChoiceTest, OutOfTuneCandidatesDropOut) {
    add("Prism", "Tape Dream");
    add("Prism", "Analog Hum");
    add("Prism", "Slendro Pad", false);
    add("Prism", "Bohlen Drone", false);
    // Two of the four pads remain, so index 3 gives 3 % 2 = 1, the second, and index 2 gives the
    // first.
    EXPECT_EQ(choose("techno", "ambient pad", 3), "prism:Analog Hum");
    EXPECT_EQ(choose("techno", "ambient pad", 2), "prism:Tape Dream");
    // Every candidate out of tune: the whole list stays.
    add("Prism", "Ritual Bell", false);
    add("Prism", "19 EDO Glass", false);
    EXPECT_EQ(choose("pop", "bell", 1), "prism:19 EDO Glass");
}

TEST_F(SoundChoiceTest, AGenreListWithNothingFittingGivesWayToTheDefaults) {
    add("Prism", "Rolling Bass", false);
    add("Prism", "Bajo Trance", false);
    EXPECT_EQ(choose("trance", "sub bass", 0), "prism:Warm Sub");
    EXPECT_EQ(choose("trance", "sub bass", 1), "prism:Void Sub");
    // The defaults are filtered too: "Rolling Bass" is out of tune there as well, which leaves
    // "Offbeat Bass" alone.
    EXPECT_EQ(choose("trance", "rolling bass", 0), "prism:Offbeat Bass");
    // A candidate without a patch file keeps the genre list.
    add("Prism", "Tape Dream", false);
    EXPECT_EQ(choose("lofi", "warm pad", 0), "prism:Soft Pad");
}

TEST_F(SoundChoiceTest, GenreAndDefaultLists) {
    EXPECT_EQ(choose("dubstep", "laser lead", 0), "growl:laser");
    EXPECT_EQ(choose("dubstep", "laser lead", 1), "prism:Dubstep Lead");
    EXPECT_EQ(choose("drum and bass", "laser lead", 1), "growl:stab");
    EXPECT_EQ(choose("house", "sub bass", 0), "prism:Offbeat Bass");
    EXPECT_EQ(choose("House", "sub bass", 0), "prism:Warm Sub");
    for (std::uint64_t i = 0; i < 3; ++i)
        EXPECT_EQ(choose("pop", "sub-bass", i), "prism:Supersaw Lead");
    EXPECT_EQ(choose("chiptune", "arp", 1), "synth:Electronic: Square Lead");
}

TEST_F(SoundChoiceTest, AutoAlwaysFits) {
    // The first patch of the synth folders is out of tune: "auto" does not depend on it.
    add("Electronic GM", "Aaa Detuned", false);
    EXPECT_EQ(choose("jazz", "piano", 0), "auto:");
    // The list has one entry, so index 5 wraps to 0.
    EXPECT_EQ(choose("folk", "strings", 5), "auto:");
}

TEST(SoundFit, RoleLimits) {
    // The clash of 0.7 lies between the general limit of 0.6 and the 0.8 for keys, so this profile
    // fits "keys" but not "pluck".
    const SoundProfile clean{.cents = 10, .clash = 0.7f, .pitched = true};
    // 22 cents is over the 20 of most roles but within the 25 for risers, drums and textures.
    const SoundProfile sour{.cents = 22, .clash = 0.1f, .pitched = true};
    // Unpitched: roles that accept noise take it whatever its clash, and the others refuse it
    // although its cents are 0.
    const SoundProfile flat{.cents = 0, .clash = 0.95f, .pitched = false};
    const struct {
        std::string_view role;
        const SoundProfile& p;
        bool fits;
    } cases[] = {
        {"bell", clean, true},
        {"Bell", sour, false},
        {"bell", flat, false},
        {"riser", sour, true},
        {"texture", flat, true},
        {"drums", flat, true},
        {"vocal lead", sour, false},
        {"choir", flat, true},
        {"voice", clean, true},
        {"keys", clean, true},
        {"stab chord", clean, true},
        {"pluck", clean, false},
        {"laser lead", flat, false},
        {"warm pad", sour, false},
        {"laser lead", SoundProfile{.cents = 1, .clash = 0.85f, .pitched = true}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(profile_fits_role(c.role, c.p), c.fits) << c.role;
}

}  // namespace
}  // namespace zunt::daw
