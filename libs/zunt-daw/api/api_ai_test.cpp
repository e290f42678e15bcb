/*
 * Checks the palette prompt and the sound profile text against patch files written to a temporary
 * folder. One fixture pairs the patches with invented profiles, so the expected words follow from
 * known numbers; the other lets a real catalogue measure a sine instrument. Both hand their folder
 * and lookup to the code as a SoundWorld. The builtins take no such argument, so their test
 * changes the current directory instead.
 */
#include "api_ai.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "api_song_builtins.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "songgen/patch_services.hpp"
#include "songgen/request_words.hpp"
#include "songgen/song_plan.hpp"
#include "songgen/soundcat.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/testing/test_instruments.hpp"

namespace zunt::daw {
namespace {

using testing::L;
using testing::N;
using testing::S;

// Prism patch files below the test folder, with the profiles a fake catalogue gives them.
class Palette : public TempDirTest {
  protected:
    // Writes a patch whose file name has underscores for spaces, "Warm Sub" in Warm_Sub.zunt, and
    // stores its profile under the full path. That string must equal the path the sound search
    // passes to the lookup, or the patch counts as having no profile.
    std::string add(const std::string& name, SoundProfile profile) {
        std::string file = name + ".zunt";
        std::ranges::replace(file, ' ', '_');
        const std::filesystem::path p = dir_ / "instruments" / "Prism" / file;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << "name = \"" << name << "\"\n";
        profiles_[p.string()] = profile;
        return p.string();
    }
    SoundWorld world() {
        // The lookup holds a pointer to the fixture, so the world must not be used after the test
        // ends. Patches added later are still seen, because the map is read at each call.
        return {dir_, [this](const std::string& path) -> std::optional<SoundProfile> {
                    const auto it = profiles_.find(path);
                    if (it == profiles_.end()) return std::nullopt;
                    return it->second;
                }};
    }
    std::map<std::string, SoundProfile> profiles_;
};

// Described as in tune, sharp attack, sustained and dark.
constexpr SoundProfile kClean{.cents = 3, .centroid = 300, .sustain = 1, .pitched = true};
// The opposite on every count: out of tune, soft attack, decaying and bright.
constexpr SoundProfile kSharp{
    .cents = 40, .centroid = 3000, .attack = 50, .sustain = 0.3f, .pitched = true};

TEST_F(Palette, CatalogueRolesThenOneLinePerRole) {
    add("Warm Sub", kClean);
    add("Ritual Bell", kSharp);
    add("19 EDO Glass", kSharp);
    const std::string text = ai_palette_prompt("lofi", world());

    // The catalogue and roles come from the functions the prompt itself uses, so this comparison
    // pins their order and the heading, not their wording.
    const std::string head = instrument_catalogue_text() + roles_text() +
                             "\nWhat each role will sound like in this song (every one of these "
                             "is in tune):\n";
    ASSERT_TRUE(text.starts_with(head)) << text;
    EXPECT_NE(roles_text().find("; wobble bass / growl bass = dubstep and DnB bass (single "
                                "notes); acid bass = "),
              std::string::npos);
    EXPECT_TRUE(roles_text().ends_with("hyper lead = very bright pop lead."));

    // 30 lines, one per role in order, and nothing after them.
    std::vector<std::string> lines;
    for (std::size_t at = head.size(); at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // Stopping here matters: without a newline, end + 1 would wrap to 0 and the loop would
        // start over without end.
        ASSERT_NE(end, std::string::npos) << "unterminated line";
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    const auto roles = ai_role_names();
    // The count is asserted before the lines are indexed by role, so a short list ends the test
    // instead of being read past its end.
    ASSERT_EQ(lines.size(), 30u);
    for (std::size_t i = 0; i < roles.size(); ++i)
        EXPECT_TRUE(lines[i].starts_with("- " + std::string(roles[i]) + ": ")) << lines[i];

    EXPECT_EQ(lines[0], "- drums: Zunt Membrane \"Kit House 909\"");
    // In tune goes without saying; the other words stay.
    EXPECT_EQ(lines[1], "- sub bass: Zunt Prism \"Warm Sub\" (sharp attack, sustained, dark)");
    // Both bells out of tune: the list stays whole and the first one says so.
    EXPECT_EQ(lines[22],
              "- bell: Zunt Prism \"Ritual Bell\" (out of tune with 12-tone, soft "
              "attack, decaying, bright)");
    EXPECT_EQ(lines[24], "- voice: Zunt Voice \"aria\"");
    // The style steers the choice of sounds but is not itself quoted in the prompt.
    EXPECT_EQ(text.find("lofi"), std::string::npos);
}

TEST_F(Palette, ThirtyRoleLinesInEveryStyle) {
    const std::size_t head = (instrument_catalogue_text() + roles_text()).size();
    // An empty style, an unknown one and one in mixed case join the genre table's names, since
    // each must still give a line for every role.
    std::vector<std::string> styles{"", "no such style", "Deep House"};
    for (const GenreProfile& g : genre_table()) styles.emplace_back(g.name);
    for (const std::string& style : styles) {
        const std::string text = ai_palette_prompt(style, world());
        // The text at head is the newline that opens the heading, so the search starts one further
        // on and finds the heading's end; at is then the first role line.
        std::size_t at = text.find('\n', head + 1) + 1;
        for (std::string_view role : ai_role_names()) {
            // The 4 covers "- " before the role and ": " after it, so "drums" compares 9
            // characters.
            EXPECT_EQ(text.compare(at, role.size() + 4, "- " + std::string(role) + ": "), 0)
                << style << ": " << text.substr(at, 40);
            at = text.find('\n', at) + 1;
        }
        // Ending exactly at the text's size shows that nothing follows the last role. A missing
        // newline would set at to 0 and fail here.
        EXPECT_EQ(at, text.size()) << style;
    }
}

TEST_F(Palette, GeneralMidiPickAndKindLabels) {
    const std::string text = ai_palette_prompt("jazz", world());
    EXPECT_NE(text.find("\n- piano: General MIDI soundfont (real sampled instruments)\n"),
              std::string::npos);
    const std::pair<const char*, const char*> labels[] = {
        {"prism", "Zunt Prism"}, {"growl", "Zunt Growl"}, {"synth", "Zunt Synth X"},
        {"pluck", "Zunt Pluck"}, {"voice", "Zunt Voice"}, {"drums", "Zunt Membrane"},
        {"sf2", "a sampler"},    {"", "a sampler"},       {"Prism", "a sampler"}};
    for (const auto& [kind, label] : labels) EXPECT_EQ(instrument_label(kind), label) << kind;
}

class SoundProfileText : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Patch files can name "ai_sine" as their type only once it is registered, so this comes
        // before a test loads one.
        instrument_register("ai_sine", [](float rate) -> std::unique_ptr<Instrument> {
            return std::make_unique<testing::SineInstrument>(rate);
        });
    }
    std::string sine_patch(const std::filesystem::path& file) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "name = \"Pure\"\ntype = ai_sine\n";
        return file.string();
    }
};

TEST_F(SoundProfileText, LabelAndWordsFromTheCatalogue) {
    // The cache file lies in the test's folder, so no measurement from another run can affect the
    // count below.
    SoundCatalogue cat(path("cache/soundcat.tsv"));
    const SoundWorld world{dir_, [&cat](const std::string& p) { return cat.scan(p); }};
    const std::string known = sine_patch(dir_ / "sine.zunt");
    const std::string words = "in tune, sharp attack, sustained, dark";
    // Only the label varies: text is used as it is, 2.5 becomes "2.5", and a missing or list
    // argument leaves it empty, which is why those results begin with a space.
    const std::vector<std::pair<std::vector<DawValue>, std::string>> cases = {
        {{S("prism"), S("My Sine")}, "My Sine (" + words + ")"},
        {{S("prism"), N(2.5)}, "2.5 (" + words + ")"},
        {{S("prism")}, " (" + words + ")"},
        {{S("prism"), L({1})}, " (" + words + ")"},
    };
    for (const auto& [args, want] : cases) EXPECT_EQ(sound_profile_text(args, known, world), want);
    // Four texts for the same patch cost one measurement; the later calls reuse the first result.
    EXPECT_EQ(cat.measurements(), 1u);
    // A path the catalogue cannot measure: the label alone.
    EXPECT_EQ(sound_profile_text(std::vector{S("prism"), S("Gone")}, path("gone.zunt"), world),
              "Gone");
}

TEST_F(SoundProfileText, BuiltinFindsThePatchByKindAndName) {
    sine_patch(dir_ / "instruments" / "Prism" / "Pure_Tone.zunt");
    auto state = testing::quiet_state();
    const auto here = std::filesystem::current_path();
    // The builtin searches from its default root, which follows the current directory. The old
    // directory is put back before the checks, so a failed one does not leave later tests in this
    // folder.
    std::filesystem::current_path(dir_);
    const std::string found =
        testing::str_of(daw_call(*state, "daw_sound_profile", std::vector{S("prism"), S("PURE")}));
    const std::string missing =
        testing::str_of(daw_call(*state, "daw_sound_profile", std::vector{S("prism"), S("Organ")}));
    const std::string other_kind =
        testing::str_of(daw_call(*state, "daw_sound_profile", std::vector{S("growl"), S("Pure")}));
    const std::string palette =
        testing::str_of(daw_call(*state, "daw_ai_palette", std::vector{S("house")}));
    std::filesystem::current_path(here);
    // The patch calls itself "Pure" and is found whatever the case, but the label keeps the
    // caller's "PURE".
    EXPECT_EQ(found, "PURE (in tune, sharp attack, sustained, dark)");
    EXPECT_EQ(missing, "");
    // The kind is part of the search: a Prism patch is not found under "growl".
    EXPECT_EQ(other_kind, "");
    EXPECT_TRUE(palette.starts_with(instrument_catalogue_text())) << palette;
}

}  // namespace
}  // namespace zunt::daw
