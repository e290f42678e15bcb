// Patch text and wave names, as tables of texts and the patches they give.
#include "zunt/music/synth_patch.hpp"

#include <gtest/gtest.h>

namespace zunt::music {
namespace {

// The rows with a space before or after the word show that nothing is trimmed here, and "sawtoot"
// that a prefix is not enough. Whatever is not recognised is a sine.
TEST(SynthWaveNames, WordsAreFoldedAndComparedWhole) {
    const struct {
        const char* word;
        SynthWave want;
    } cases[] = {
        {"SAW", SynthWave::Saw},       {"Sawtooth", SynthWave::Saw},
        {"saw ", SynthWave::Sine},     {" saw", SynthWave::Sine},
        {"pulse", SynthWave::Square},  {"SQ", SynthWave::Square},
        {"square", SynthWave::Square}, {"Tri", SynthWave::Triangle},
        {"triangle", SynthWave::Triangle}, {"white", SynthWave::Noise},
        {"NOISE", SynthWave::Noise},   {"sine", SynthWave::Sine},
        {"sin", SynthWave::Sine},      {"", SynthWave::Sine},
        {"s\xC3\x84w", SynthWave::Sine},  // a non-ASCII capital stays as it is
        {"sawtoot", SynthWave::Sine},
    };
    for (const auto& c : cases) EXPECT_EQ(synth_wave_from_name(c.word), c.want) << c.word;
}

TEST(SynthPatchText, AnEmptyTextIsTheInitPatch) {
    const SynthPatch p = parse_synth_patch("");
    EXPECT_EQ(p.name, "Init");
    // The text names no operator; this one is added at the end of parsing.
    ASSERT_EQ(p.operators.size(), 1u);
    EXPECT_EQ(p.operators[0], SynthOperator{});
    EXPECT_EQ(p.operators[0].target, -1);
    EXPECT_EQ(p.operators[0].wave, SynthWave::Sine);
    EXPECT_FALSE(p.filter_on);
    EXPECT_EQ(p.poly, 16u);
    EXPECT_EQ(p.amp, 0.8f);
    // These are the patch's own defaults. They differ from the 0.1 and 0.8 that patch_adsr_parse
    // fills in for decay and sustain, which apply only once a filter.adsr key is read.
    EXPECT_EQ(p.filter_adsr, (Adsr{0, 0.2f, 1.0f, 0.3f}));
}

// Operator 3 has index 2, so the list grows to three and the two before it hold default values.
TEST(SynthPatchText, AnOperatorNumberGrowsTheListToIt) {
    const SynthPatch p = parse_synth_patch("op3.level=0.5");
    ASSERT_EQ(p.operators.size(), 3u);
    EXPECT_EQ(p.operators[0].level, 1.0f);
    EXPECT_EQ(p.operators[1].level, 1.0f);
    EXPECT_EQ(p.operators[2].level, 0.5f);
    for (const SynthOperator& op : p.operators) EXPECT_EQ(op.target, -1);
    // Unknown and missing fields still grow the list; numbers past 64 and 0 ask for nothing.
    EXPECT_EQ(parse_synth_patch("op2.colour=red").operators.size(), 2u);
    // Without a dot there is no field to set, but the number is still read and the list grown.
    EXPECT_EQ(parse_synth_patch("op4=1").operators.size(), 4u);
    // A word without '=' never reaches the key handling, so the single operator is the default
    // one.
    EXPECT_EQ(parse_synth_patch("op4").operators.size(), 1u);  // no pair
    // 64 is the highest number accepted; it becomes index 63.
    EXPECT_EQ(parse_synth_patch("op64.level=0.1").operators.size(), 64u);
    EXPECT_EQ(parse_synth_patch("op65.level=0.1").operators.size(), 1u);
    // Refused by the limit before the list is resized, so nothing of that size is allocated.
    EXPECT_EQ(parse_synth_patch("op1000000000.level=0.1").operators.size(), 1u);
    // Number 0 is dropped rather than taken for the first operator, whose level stays at its
    // default of 1.
    EXPECT_EQ(parse_synth_patch("op0.level=0.1").operators[0].level, 1.0f);
    // Too many digits for 64 bits, so the number fails to parse and the key is dropped.
    EXPECT_EQ(parse_synth_patch("op99999999999999999999999.level=0.1").operators.size(), 1u);
}

// Patch text counts operators from 1 and `target` from 0, so "fm=1" is stored as 0 and -1 is left
// to mean no target.
TEST(SynthPatchText, FmNamesTheModulatedOperator) {
    const SynthPatch up = parse_synth_patch("op2.fm=1");
    ASSERT_EQ(up.operators.size(), 2u);
    EXPECT_EQ(up.operators[0].target, -1);
    EXPECT_EQ(up.operators[1].target, 0);
    const SynthPatch down = parse_synth_patch("op1.fm=2");
    ASSERT_EQ(down.operators.size(), 1u);  // fm names an operator but does not add it
    EXPECT_EQ(down.operators[0].target, 1);
    EXPECT_EQ(parse_synth_patch("op1.fm=0").operators[0].target, -1);
    EXPECT_EQ(parse_synth_patch("op1.fm=none").operators[0].target, -1);
    // Only the digits count, so "op3" and "3" name the same operator.
    EXPECT_EQ(parse_synth_patch("op1.fm=op3").operators[0].target, 2);
}

TEST(SynthPatchText, KeysAndTheirFallbacks) {
    const SynthPatch bad = parse_synth_patch("filter.reso=loud");
    EXPECT_EQ(bad.filter_resonance, 0.2f);
    // The key alone switches the filter on, even though its value was unreadable.
    EXPECT_TRUE(bad.filter_on);

    // Covers three steps at once: the '#' comment is cut, the space around the name is trimmed,
    // then the quotes are taken off.
    const SynthPatch named = parse_synth_patch("name = \"Warm Pad\"   # a soft pad\n");
    EXPECT_EQ(named.name, "Warm Pad");

    const SynthPatch adsr = parse_synth_patch("filter.adsr=0.01,0.3");
    // Two stages come from the text, the other two from the defaults of patch_adsr_parse.
    EXPECT_EQ(adsr.filter_adsr, (Adsr{0.01f, 0.3f, 0.8f, 0.3f}));
    EXPECT_TRUE(adsr.filter_on);

    // The carriage return must not stay on the last value: "0.25\r" would not parse, and level
    // would fall back to 1.
    const SynthPatch pairs = parse_synth_patch("op1.ratio=2 op1.level = 0.25\r\n");
    EXPECT_EQ(pairs.operators[0].ratio, 2.0f);
    EXPECT_EQ(pairs.operators[0].level, 0.25f);

    // The order matters in this text: "filter.on=false" stands after the filter keys that switch
    // the filter on, and "AMP=0.1" after "amp=0.5" would show if capitals were folded.
    const SynthPatch many = parse_synth_patch(
        "amp=0.5\npoly=+3\nlfo.rate=2 lfo.pitch=0.5 lfo.cutoff=0.25\n"
        "filter.cutoff=0.4 filter.env=0.3\nop1.wave=saw op1.fixed=110 op1.detune=-7\n"
        "op1.adsr=0.1,0.2,0.5,1.5\nfilter.on=false\nAMP=0.1\nname=x=y\n");
    EXPECT_EQ(many.amp, 0.5f);
    EXPECT_EQ(many.poly, 3u);
    EXPECT_EQ(many.lfo_rate, 2.0f);
    EXPECT_EQ(many.lfo_pitch, 0.5f);
    EXPECT_EQ(many.lfo_cutoff, 0.25f);
    EXPECT_EQ(many.filter_cutoff, 0.4f);
    EXPECT_EQ(many.filter_env, 0.3f);
    EXPECT_FALSE(many.filter_on);
    // Only the first '=' separates the name from its key.
    EXPECT_EQ(many.name, "x=y");
    const SynthOperator& op = many.operators.at(0);
    EXPECT_EQ(op.wave, SynthWave::Saw);
    EXPECT_EQ(op.fixed, 110.0f);
    EXPECT_EQ(op.detune, -7.0f);
    EXPECT_EQ((Adsr{op.attack, op.decay, op.sustain, op.release}), (Adsr{0.1f, 0.2f, 0.5f, 1.5f}));
}

// A value that parses to NaN or an infinity takes the key's fallback, as an unparsable one does.
TEST(SynthPatchText, NonFiniteValuesTakeTheirFallbacks) {
    // "1e999" is an ordinary decimal, too large for a float, that the reader turns into an
    // infinity; the others are spelled-out special values.
    for (const char* bad : {"nan", "-nan", "inf", "-inf", "infinity", "1e999"}) {
        const std::string v(bad);
        const SynthPatch p = parse_synth_patch(
            "amp=" + v + " lfo.rate=" + v + " lfo.pitch=" + v + " lfo.cutoff=" + v +
            "\nfilter.cutoff=" + v + " filter.reso=" + v + " filter.env=" + v + "\nop1.ratio=" + v +
            " op1.fixed=" + v + " op1.level=" + v + " op1.detune=" + v + " op1.adsr=" + v + "," +
            v + "," + v + "," + v + " filter.adsr=" + v + ",0.5");
        EXPECT_EQ(p.amp, 0.8f) << bad;
        EXPECT_EQ(p.lfo_rate, 5.0f) << bad;
        EXPECT_EQ(p.lfo_pitch, 0.0f) << bad;
        EXPECT_EQ(p.lfo_cutoff, 0.0f) << bad;
        EXPECT_EQ(p.filter_cutoff, 1.0f) << bad;
        EXPECT_EQ(p.filter_resonance, 0.2f) << bad;
        EXPECT_EQ(p.filter_env, 0.0f) << bad;
        EXPECT_TRUE(p.filter_on) << bad;
        // The first stage is present but bad, so it is 0; the second is read as 0.5; the two
        // missing ones keep their defaults.
        EXPECT_EQ(p.filter_adsr, (Adsr{0, 0.5f, 0.8f, 0.3f})) << bad;
        const SynthOperator& op = p.operators.at(0);
        EXPECT_EQ(op.ratio, 1.0f) << bad;
        EXPECT_EQ(op.fixed, 0.0f) << bad;
        EXPECT_EQ(op.level, 1.0f) << bad;
        EXPECT_EQ(op.detune, 0.0f) << bad;
        // All four stages are present and bad, so each is 0 and no default shows through.
        EXPECT_EQ((Adsr{op.attack, op.decay, op.sustain, op.release}), (Adsr{0, 0, 0, 0})) << bad;
    }
}

// "-2" is not an unsigned number, so it gives the fallback 16 and not the minimum 1 that "0" is
// raised to. "4.5" fails because the whole text has to be read.
TEST(SynthPatchText, PolyAndFilterSwitch) {
    const struct {
        const char* text;
        std::uint64_t poly;
    } polys[] = {{"poly=0", 1}, {"poly=-2", 16}, {"poly=x", 16}, {"poly=1000", 1000},
                 {"poly=+", 16}, {"poly=4.5", 16}};
    for (const auto& c : polys) EXPECT_EQ(parse_synth_patch(c.text).poly, c.poly) << c.text;
    // Just the exact words "0" and "false" switch the filter off; an empty value, "no" and "False"
    // leave it on. The last row has no filter.on key and is switched on by the cutoff.
    const struct {
        const char* text;
        bool on;
    } switches[] = {{"filter.on=0", false}, {"filter.on=false", false}, {"filter.on=", true},
                    {"filter.on=no", true}, {"filter.on=False", true}, {"filter.cutoff=x", true}};
    for (const auto& c : switches) EXPECT_EQ(parse_synth_patch(c.text).filter_on, c.on) << c.text;
}

// Three different amps show which one is read: only 0.3 stands outside a comment. "loud" has no
// '=', and the lone "=" yields an empty key that matches nothing.
TEST(SynthPatchText, WordsWithoutPairsAndCommentsAreIgnored) {
    const SynthPatch p = parse_synth_patch("# amp=0.1\nloud amp=0.3 # amp=0.2\n  \n=\n");
    EXPECT_EQ(p.amp, 0.3f);
    EXPECT_EQ(p.operators.size(), 1u);
}

// In "1,," the second and third stages are present but empty and become 0, while the fourth is
// missing and keeps 0.3. A fifth value is ignored.
TEST(SynthPatchText, AdsrFields) {
    const struct {
        const char* text;
        Adsr want;
    } cases[] = {
        {"", {0, 0.1f, 0.8f, 0.3f}},
        {"0.5", {0.5f, 0.1f, 0.8f, 0.3f}},
        {"x,y", {0, 0, 0.8f, 0.3f}},
        {" 1 , 2 , 0.5 , 3 , 9", {1, 2, 0.5f, 3}},
        {"1,,", {1, 0, 0, 0.3f}},
        {"+1e-2,2.", {0.01f, 2, 0.8f, 0.3f}},
    };
    for (const auto& c : cases) EXPECT_EQ(patch_adsr_parse(c.text), c.want) << c.text;
}

// The wanted values are indices, one less than the number in the text. The minus of "-3" is
// skipped like a letter, and the last row overflows 64 bits.
TEST(SynthPatchText, OperatorNumbers) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> want;
    } cases[] = {{"op1", 0}, {"2", 1}, {"o1p2", 11}, {"op", std::nullopt}, {"0", std::nullopt},
                 {"-3", 2}, {"99999999999999999999", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(patch_op_number(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace zunt::music
