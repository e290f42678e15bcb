/*
 * These tests pin the exact text that instrument_patch_text writes for a patch and check that
 * patch_text_parse turns it back into the same record. The first three compare whole strings, so
 * spacing, line breaks and number format are all fixed by them. The last two go the full way
 * round, from settings to text to record, and the kit test goes on into a second instrument.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/patch_text.hpp"

namespace zunt::daw {
namespace {

// The dash is written as an escape so that the expected bytes don't depend on the encoding of the
// source file.
const std::string kHeaderEnd = " patch \u2014 edit freely; load from the Instrument tab\n";

// Kinds match exactly: "Drums" with a capital, the empty kind and kinds without a name of their
// own get the Zunt Synth X header, while the type line repeats the kind as it was given.
TEST(InstrumentPatchText, HeaderNamesTheInstrumentOfTheKind) {
    const struct {
        std::string kind, display;
    } cases[] = {{"drums", "Zunt Membrane"}, {"growl", "Zunt Growl"},   {"voice", "Zunt Voice"},
                 {"prism", "Zunt Prism"},    {"pluck", "Zunt Synth X"}, {"sf2", "Zunt Synth X"},
                 {"", "Zunt Synth X"},       {"Drums", "Zunt Synth X"}};
    for (const auto& c : cases)
        EXPECT_EQ(instrument_patch_text(c.kind, "T", {}, {}),
                  "# " + c.display + kHeaderEnd + "name = \"T\"\ntype = " + c.kind + "\n");
}

TEST(InstrumentPatchText, ParametersAndEffects) {
    // Values outside the ordinary range have a spelling of their own: NaN, inf and -inf. Finite
    // ones are written with three decimals, so 0.12345 becomes 0.123.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<SavedParam> params = {
        {"filter env", 0.5f}, {"env.attack time", 1.0f}, {"neg", -0.25f}, {"n", nan}, {"i", inf},
        {"j", -inf},          {"round", 0.12345f}};
    const std::vector<FxSpec> fx = {{"Reverb", {{"mix", 0.3f}, {"size", 0.5f}}}, {"Gate", {}}};
    // Spaces in parameter names become "_", while dots stay. In the patch name the line break
    // turns into a space, which keeps the name on one line, and inner quotes go out unescaped.
    EXPECT_EQ(
        instrument_patch_text("synth", "say \"hi\"\nthere", params, fx),
        "# Zunt Synth X" + kHeaderEnd +
            "name = \"say \"hi\" there\"\ntype = synth\n"
            "filter_env=0.500 env.attack_time=1.000 neg=-0.250 n=NaN i=inf j=-inf round=0.123\n"
            "fx Reverb mix=0.300 size=0.500\nfx Gate\n");
}

TEST(InstrumentPatchText, LinesWrapAtEightyEightBytes) {
    std::vector<SavedParam> thirty(30, SavedParam{"abcdef", 0.5f});
    // Six entries take 77 bytes and the line break; a seventh would add 13 and make 90, past the
    // limit of 88. Thirty entries therefore fill five such lines.
    const std::string line =
        "abcdef=0.500 abcdef=0.500 abcdef=0.500 abcdef=0.500 abcdef=0.500 abcdef=0.500\n";
    ASSERT_EQ(line.size(), 78u);
    EXPECT_EQ(instrument_patch_text("synth", "T", thirty, {}),
              "# Zunt Synth X" + kHeaderEnd + "name = \"T\"\ntype = synth\n" + line + line + line +
                  line + line);
    // An entry longer than a line stands alone.
    const std::vector<SavedParam> long_one = {{"a", 0}, {std::string(90, 'x'), 0}, {"b", 0}};
    EXPECT_EQ(instrument_patch_text("synth", "T", long_one, {}),
              "# Zunt Synth X" + kHeaderEnd + "name = \"T\"\ntype = synth\na=0.000\n" +
                  std::string(90, 'x') + "=0.000\nb=0.000\n");
}

TEST(InstrumentPatchText, ReadsBack) {
    // The values have at most three decimals and are exact in binary, so the comparison after the
    // round trip can be for equality. "bend range" is written as bend_range and has to come back
    // with its space.
    const std::vector<SavedParam> params = {{"bend range", 0.125f}, {"gain", 0.75f}};
    // "Vox Reverb" has a space in its name, so the parser can't end an effect's name at the first
    // space.
    const std::vector<FxSpec> fx = {{"Reverb", {{"mix", 0.25f}}}, {"Vox Reverb", {{"mix", 0.5f}}}};
    const PatchRecord back =
        patch_text_parse(instrument_patch_text("sf2", "Keys", params, fx, "/banks/a b.sf2"));
    EXPECT_EQ(back.type, "sf2");
    EXPECT_EQ(back.name, "Keys");
    EXPECT_EQ(back.file, "/banks/a b.sf2");
    EXPECT_EQ(back.params, params);
    EXPECT_EQ(back.fx, fx);
    // The pluck's own "type" is a value beside the kind.
    const std::vector<SavedParam> pluck = {{"type", 0.5f}, {"tone", 1}};
    const PatchRecord plucked = patch_text_parse(instrument_patch_text("pluck", "Koto", pluck, {}));
    EXPECT_EQ(plucked.type, "pluck");
    EXPECT_EQ(plucked.params, pluck);
}

// A kit's saved names hold both a piece word with "_" and insert names with spaces.
TEST(InstrumentPatchText, AKitWithInsertSettingsReadsBack) {
    auto kit = instrument_create("drums", 48000);
    for (const auto& [piece, name, value] : {std::tuple{1, "fx verb", 0.5f},
                                             {3, "fx verb", 0.25f},
                                             {3, "fx cutoff", 0.125f},
                                             {3, "decay", 0.75f}}) {
        // set_variant picks the piece that the following set_param acts on, so the two calls must
        // stay in this order.
        kit->set_variant(piece);
        kit->set_param(name, value);
    }
    const std::vector<SavedParam> saved = kit->save_params();
    // The fixed count shows that the round trip covers the settings of the whole kit and not just
    // the four changed above.
    ASSERT_EQ(saved.size(), 234u);
    const PatchRecord back = patch_text_parse(instrument_patch_text("drums", "Kit", saved, {}));
    auto again = instrument_create("drums", 48000);
    again->load_params(back.params);
    EXPECT_EQ(back.params, saved);
    EXPECT_EQ(again->save_params(), saved);
}

}  // namespace
}  // namespace zunt::daw
