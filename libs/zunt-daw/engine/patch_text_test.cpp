/*
 * Checks what patch_text_parse makes of patch text, from the empty string to a patch of several
 * lines. Most rules sit in one table whose rows pair a text with the record expected from it; a
 * loop parses each row and compares type, name, file, params and fx. NaN has a test of its own,
 * since it is unequal to itself and would fail a table row. The parser reports no errors in these
 * cases: words it can't use just leave no trace in the record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "zunt/daw/patch_text.hpp"

namespace zunt::daw {
namespace {

TEST(PatchTextParse, EmptyTextGivesTheDefaultRecord) {
    const PatchRecord p = patch_text_parse("");
    EXPECT_EQ(p.type, "synth");
    EXPECT_EQ(p.name, "");
    EXPECT_TRUE(p.params.empty());
    EXPECT_TRUE(p.fx.empty());
    EXPECT_EQ(p.file, "");
}

// One line (or a few) and what the record holds after it; the type stays "synth" unless given.
struct LineCase {
    const char* text;
    // Expected in text order with repeats kept: "gain=0.1" then "gain=0.2" gives two entries, not
    // one.
    std::vector<SavedParam> params;
    const char* type = "synth";
    const char* name = "";
    const char* file = "";
    // Rows are filled in member order, so a row that expects effects must spell out type, name and
    // file first.
    std::vector<FxSpec> fx = {};
};

// Underscores turn into blanks only after the dot when a key has one: "attack_time" gives "attack
// time", while "osc_a.b_c" gives "osc_a.b c". Blanks around "=" are allowed for a parameter, but
// not on an fx line, where "mix = 0.3" yields no parameter.
TEST(PatchTextParse, EdgeLines) {
    const LineCase cases[] = {
        {"type = sampler", {}, "sampler"},
        {"type=\"\"", {}, ""},
        {"cutoff = 0.5 resonance=0.2 # bright", {{"cutoff", 0.5f}, {"resonance", 0.2f}}},
        {"attack_time = 0.1", {{"attack time", 0.1f}}},
        {"osc.1 = 0.3", {{"osc.1", 0.3f}}},
        {"osc_a.b_c = 0.3", {{"osc_a.b c", 0.3f}}},
        {"closed_hat.fx_verb=0.5 kick.decay=1", {{"closed_hat.fx verb", 0.5f}, {"kick.decay", 1}}},
        // The form earlier writers gave a kit piece's insert settings.
        {"snare.fx verb=0.500 snare.fx  fb = 0.25",
         {{"snare.fx verb", 0.5f}, {"snare.fx fb", 0.25f}}},
        {"a.b c d=1 free words e=2", {{"a.b c d", 1}, {"e", 2}}},
        {"stray.word kick.decay=0.5", {{"kick.decay", 0.5f}}},
        {"level = loud", {}},
        {"level = \"0.7\"", {{"level", 0.7f}}},
        {"level= 1e-2 gain =+2 pan=-.5 x=1.5e", {{"level", 0.01f}, {"gain", 2.0f}, {"pan", -0.5f}}},
        {"a=inf b=-Infinity c=+-1 d=0x10", {{"a", INFINITY}, {"b", -INFINITY}}},
        {"name = \"Warm Pad\"", {}, "synth", "Warm Pad"},
        {"name = Pad #2", {}, "synth", "Pad"},
        {"name=A\nname = B  C ", {}, "synth", "B  C"},
        {"file = \"kit/a b.sf2\"", {}, "synth", "", "kit/a b.sf2"},
        {"filename = 3", {{"filename", 3.0f}}},
        {"fx Reverb mix=0.3 size=x", {}, "synth", "", "", {{"Reverb", {{"mix", 0.3f}}}}},
        {"fx Reverb mix = 0.3", {}, "synth", "", "", {{"Reverb", {}}}},
        {"fx  Delay\ttime=0.5 loose", {}, "synth", "", "", {{"Delay", {{"time", 0.5f}}}}},
        // An effect's name is its words up to the parameters, blanks and all.
        {"fx Vox Reverb mix=0.3 x", {}, "synth", "", "", {{"Vox Reverb", {{"mix", 0.3f}}}}},
        {"fx Vurorez \t Uviziredur", {}, "synth", "", "", {{"Vurorez Uviziredur", {}}}},
        {"fx Vocal Halo mix = 0.3", {}, "synth", "", "", {{"Vocal Halo", {}}}},
        {"fx Own Sweet Fx a=1 b", {}, "synth", "", "", {{"Own Sweet Fx", {{"a", 1}}}}},
        {"fx Own =1 a=2", {}, "synth", "", "", {{"Own =1", {{"a", 2}}}}},
        // "type" with a number is a parameter (the pluck's), in either order.
        {"type = pluck\ntype=0.250 tone=0.5", {{"type", 0.25f}, {"tone", 0.5f}}, "pluck"},
        {"type=1.000\ntype = pluck", {{"type", 1}}, "pluck"},
        {"type = \"0.5\"", {{"type", 0.5f}}},
        {"fxReverb", {}},
        {"fx", {}},
        {"[id-42]\nfree words here", {}},
        {"cutoff=0.25\r\nreso=0.75\r\n", {{"cutoff", 0.25f}, {"reso", 0.75f}}},
        {"cutoff=0.25\nreso=0.75", {{"cutoff", 0.25f}, {"reso", 0.75f}}},
        {"\u3000\u00a0cutoff=0.5\u2003reso=1\u2028", {{"cutoff", 0.5f}, {"reso", 1.0f}}},
        {"cutoff\u2003=\u20030.5", {}},  // only plain spaces join a key to its value
        {"gain=0.1\ngain=0.2", {{"gain", 0.1f}, {"gain", 0.2f}}},
        {"  # only a comment", {}},
    };
    for (const LineCase& c : cases) {
        // Every row fails at the same source lines, so the trace adds the text that tells which
        // row it was.
        SCOPED_TRACE(c.text);
        const PatchRecord p = patch_text_parse(c.text);
        EXPECT_EQ(p.type, c.type);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.file, c.file);
        EXPECT_EQ(p.params, c.params);
        EXPECT_EQ(p.fx, c.fx);
    }
}

TEST(PatchTextParse, NanIsKeptAndDashWordsStayApart) {
    const PatchRecord p = patch_text_parse("level = nan\nwet = NaN dry =- 1");
    // Asserted rather than expected, because the lines below index both entries.
    ASSERT_EQ(p.params.size(), 2u) << "\"=-\" joins, leaving the word \"1\" unpaired";
    EXPECT_EQ(p.params[0].name, "level");
    EXPECT_TRUE(std::isnan(p.params[0].value));
    EXPECT_EQ(p.params[1].name, "wet");
    EXPECT_TRUE(std::isnan(p.params[1].value));
}

TEST(PatchTextParse, AWholePatch) {
    const PatchRecord p = patch_text_parse(
        "type = synth\nname = Glass Keys\n"
        "wave=0.2 sub = 0.5\n  fm_ratio = 0.58   # bell\n"
        "fx Reverb mix=0.4\nfx Unknown a=1\nfx Chorus depth=0.2 rate=0.9\n");
    EXPECT_EQ(p.name, "Glass Keys");
    // "fm_ratio = 0.58   # bell" arrives with a blank in its key and without its comment.
    const std::vector<SavedParam> want = {{"wave", 0.2f}, {"sub", 0.5f}, {"fm ratio", 0.58f}};
    EXPECT_EQ(p.params, want);
    ASSERT_EQ(p.fx.size(), 3u);
    // An effect name is not checked against a list of known effects; it is kept in its place
    // between the others.
    EXPECT_EQ(p.fx[1].name, "Unknown");
    const std::vector<SavedParam> chorus = {{"depth", 0.2f}, {"rate", 0.9f}};
    EXPECT_EQ(p.fx[2].params, chorus);
}

}  // namespace
}  // namespace zunt::daw
