/*
 * Pins down the fixed data that the Prism synth reads: wavetables, parameter table and factory
 * presets. The wavetable tests follow one lookup from its parts upward: harmonic recipes become
 * sampled tables, pitch and warp choose a level, and the lookup then blends two shapes at a warped
 * phase. The parameter test ties names to positions, so an entry that moves shows up here. The
 * preset tests check the built-in texts and then feed the two parsers small, irregular ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "prism_tables.hpp"

namespace zunt::daw::dsp {
namespace {

TEST(PrismWavetables, RecipesAndSamples) {
    const PrismWavetables& bank = prism_wavetables();
    ASSERT_EQ(bank.samples.size(), 8u * 7u * 2048u);
    // The sine's peak is 1: level 0 at a quarter cycle is sin(pi/2) exactly.
    EXPECT_EQ(bank.table(0, 0)[512], 1.0f);
    // Index i holds harmonic i + 1, so the odd harmonics 3, 5 and 7 sit at 2, 4 and 6. Their signs
    // alternate and their sizes fall as 1/n², while index 1, the second harmonic, is empty.
    const auto triangle = prism_shape_harmonics(1);
    EXPECT_FLOAT_EQ(triangle[0], 1.0f);
    EXPECT_EQ(triangle[1], 0.0f);
    EXPECT_FLOAT_EQ(triangle[2], -1.0f / 9.0f);
    EXPECT_FLOAT_EQ(triangle[4], 1.0f / 25.0f);
    EXPECT_FLOAT_EQ(triangle[6], -1.0f / 49.0f);
    EXPECT_EQ(prism_shape_harmonics(4)[0], 0.70710677f);
    EXPECT_NEAR(prism_shape_harmonics(7)[0], 1.0064126f, 1e-6f);
    // Index 16 is harmonic 17, the last one that shape 6 holds here; the next must be exactly 0.
    EXPECT_FLOAT_EQ(prism_shape_harmonics(6)[16], 0.15f);
    EXPECT_EQ(prism_shape_harmonics(6)[17], 0.0f);
    // Every level of a shape is scaled by the full cycle's peak: the saw's level 6 is its bare
    // fundamental, well below 1, and its level 0 peaks at 1.
    float peak0 = 0, peak6 = 0;
    for (std::size_t i = 0; i < 2048; ++i) {
        peak0 = std::max(peak0, std::fabs(bank.table(2, 0)[i]));
        peak6 = std::max(peak6, std::fabs(bank.table(2, 6)[i]));
    }
    EXPECT_FLOAT_EQ(peak0, 1.0f);
    EXPECT_LT(peak6, 0.8f);
    // Sample 512 is a quarter cycle, where a lone sine fundamental has its peak, so it must equal
    // the largest value found.
    EXPECT_NEAR(bank.table(2, 6)[512] * peak0, peak6, 1e-6f);
    // Two builds agree bit for bit.
    EXPECT_EQ(prism_wavetables_build()->samples, bank.samples);
}

TEST(PrismWavetables, LevelChoice) {
    // The cases fit H = 0.45 × rate / (freq × (1 + 2 × warp)), the number of harmonics that may
    // sound. For 48000, 2000 and warp 1 that is 21600 / 6000 = 3.6. Level 0 needs 64, and each
    // level up halves the need, so 3.6 gives level 5 with 2 harmonics.
    struct Case {
        float rate, freq, warp;
        std::size_t level;
    };
    const Case cases[] = {
        {44100, 100, 0, 0},                         // H = 198
        {44100, 2000, 0, 3},                        // H = 9: 8 harmonics
        {44100, 5, 0, 0},                           // below 10 Hz counts as 10
        {48000, 337.5f, 0, 0},                      // H = 64 exactly
        {48000, 338, 0, 1},    {48000, 100, 1, 0},  // H = 72
        {48000, 2000, 1, 5},                        // H = 3.6
        {48000, 30000, 0, 6},  // the fundamental alone is too high: still level 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.freq) + " Hz, warp " + std::to_string(c.warp));
        EXPECT_EQ(prism_wavetable_level(c.freq, c.warp, c.rate), c.level);
    }
}

TEST(PrismWavetables, LookupBlendsWarpsAndInterpolates) {
    const PrismWavetables& bank = prism_wavetables();
    // Position 7 is shape 7 alone.
    for (float phase : {0.0f, 0.1f, 0.37f, 0.9f})
        EXPECT_EQ(prism_wavetable_lookup(bank, 7.0f, 0, 100, phase, 48000),
                  prism_table_read(bank.table(7, 0), phase));
    // Warp 1 moves the knee to 0.05: that phase reads the middle of the table.
    EXPECT_FLOAT_EQ(prism_warp_phase(0.05f, 1.0f), 0.5f);
    // A warp this small must return the phase unchanged, hence the exact comparison: even a
    // slightly moved knee would shift 0.3.
    EXPECT_EQ(prism_warp_phase(0.3f, 0.0009f), 0.3f);
    // Past the knee, the remaining 0.95 of the cycle is spread over the second half of the table:
    // 0.5 + (0.75 - 0.05) × 0.5 / 0.95 = 0.868.
    EXPECT_FLOAT_EQ(prism_warp_phase(0.75f, 1.0f), 0.5f + 0.7f * 0.5f / 0.95f);
    // A quarter between two samples, and a blend of shapes 2 and 3.
    const float* saw = bank.table(2, 0);
    // Dividing by a power of two is exact in float, so the read position is 100.25 with no
    // rounding.
    const float phase = (100.25f) / 2048.0f;
    EXPECT_FLOAT_EQ(prism_table_read(saw, phase), saw[100] + (saw[101] - saw[100]) * 0.25f);
    const float blend = prism_wavetable_lookup(bank, 2.1f, 0, 100, phase, 48000);
    // Subtracting in float repeats the rounding of 2.1f, which a literal 0.1f would not.
    const float t = 2.1f - 2.0f;
    EXPECT_FLOAT_EQ(blend, prism_table_read(saw, phase) * (1 - t) +
                               prism_table_read(bank.table(3, 0), phase) * t);
    // A phase of 1 wraps to the first sample.
    EXPECT_EQ(prism_table_read(saw, 1.0f), saw[0]);
}

TEST(PrismParamTable, NamesDefaultsAndMap) {
    const PrismParamTable& t = prism_param_table();
    ASSERT_EQ(t.names.size(), kPrismParamCount);
    struct Case {
        std::size_t index;
        const char* name;
        float value;
    };
    // The cases mark the edges of the layout. Entries 0 to 82 are the base parameters; then come
    // eight envelopes of 36 entries (4 settings, 16 x, 16 y), so m2 starts at 83 + 36 = 119. From
    // 371 on, the routing cells run in rows of 20 per source: "x l2awv" is 371 + 9 × 20 + 1 = 552.
    const Case cases[] = {
        {0, "a wave", 0.3f},         {26, "cut", 0.7f},      {56, "t0", 0.5f},
        {67, "t11", 0.5f},           {82, "rv size", 0.6f},  {83, "m1 len", 0.2142857f},
        {84, "m1 time", 0.45f},      {86, "m1 int", 0.5f},   {87, "m1 x0", 0.0f},
        {88, "m1 x1", 1.0f / 15},    {102, "m1 x15", 1.0f},  {103, "m1 y0", 0.0f},
        {119, "m2 len", 0.2142857f}, {370, "m8 y15", 0.0f},  {371, "x m1pit", 0.5f},
        {379, "x m1cut", 0.5f},      {552, "x l2awv", 0.5f}, {630, "x whlspr", 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t.names[c.index], c.name);
        EXPECT_FLOAT_EQ(t.defaults[c.index], c.value);
        EXPECT_EQ(t.index.at(c.name), c.index);
    }
    // A name used twice would leave the map smaller than the list.
    EXPECT_EQ(t.index.size(), kPrismParamCount);
    EXPECT_FALSE(t.index.contains("bend range"));
}

TEST(PrismPresets, BankNamesAndTwoPresetsInFull) {
    const auto& bank = prism_preset_bank();
    const auto names = prism_preset_name_list();
    ASSERT_EQ(bank.size(), kPrismPresetCount);
    ASSERT_EQ(names.size(), kPrismPresetCount);
    for (std::size_t i = 0; i < bank.size(); ++i) {
        // Presets are matched by position, so the bank and the name list must keep the same order.
        EXPECT_EQ(bank[i].name, names[i]);
        EXPECT_FALSE(bank[i].pairs.empty()) << names[i];
    }
    EXPECT_EQ(names[2], "Trance Pluck");
    EXPECT_EQ(names[28], "19 EDO Glass");
    const auto& pluck = bank[2].pairs;
    ASSERT_EQ(pluck.size(), 55u);
    EXPECT_EQ(pluck.front(), (SavedParam{"a wave", 0.2857f}));
    EXPECT_EQ(pluck[39], (SavedParam{"x m1cut", 0.81f}));
    EXPECT_EQ(pluck.back(), (SavedParam{"rv size", 0.6f}));
    const auto& glass = bank[28].pairs;
    ASSERT_EQ(glass.size(), 45u);
    EXPECT_EQ(glass.front(), (SavedParam{"scale", 0.0667f}));
    EXPECT_EQ(glass.back(), (SavedParam{"rv size", 0.8f}));
    // Each section: header, comment, name and type lines, pairs wrapped at 96 characters.
    const std::string_view text = prism_bank_text();
    EXPECT_TRUE(
        text.starts_with("[Supersaw Lead]\n# Zunt Prism patch - edit freely; load from the "
                         "Parameters tab\nname = \"Supersaw Lead\"\ntype = prism\na_wave="));
    // The last line may have no newline: find then gives npos, which min turns into the text's
    // size, and the step past it ends the loop.
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
        end = std::min(text.find('\n', at), text.size());
        EXPECT_LE(end - at, 96u);
    }
}

TEST(PrismPresets, ReadingBankAndGroupTexts) {
    // Pairs before the first header or under an empty one belong to no preset and are dropped.
    // CRLF line ends are accepted, underscores in keys become spaces, and a section without pairs
    // still makes a preset.
    const auto bank = prism_preset_bank_parse(
        "cut=0.1\n[]\nres=0.2\n[One]\r\n# a comment\nname = \"One\"\ntype = prism\n"
        "a_wave=0.25 x_m1cut=0.75\r\n[Two]\n");
    ASSERT_EQ(bank.size(), 2u);
    EXPECT_EQ(bank[0].name, "One");
    EXPECT_EQ(bank[0].pairs, (std::vector<SavedParam>{{"a wave", 0.25f}, {"x m1cut", 0.75f}}));
    EXPECT_TRUE(bank[1].pairs.empty());

    // An empty header closes the group before it, so "Lost" goes nowhere, just as "Stray" does
    // before the first header. Names lose their surrounding spaces.
    const auto pairs = prism_group_pairs_parse("Stray\n[A]\r\n  Alpha  \n\n[B]\nBeta\n[]\nLost\n");
    EXPECT_EQ(pairs,
              (std::vector<std::pair<std::string, std::string>>{{"Alpha", "A"}, {"Beta", "B"}}));

    const auto& groups = prism_group_pairs();
    ASSERT_EQ(groups.size(), kPrismPresetCount);
    std::set<std::string> presets;
    // Collects a group whenever it differs from the one before, so a group split into two runs
    // would add an entry and break the count of 22.
    std::vector<std::string> order;
    for (const auto& [preset, group] : groups) {
        presets.insert(preset);
        if (order.empty() || order.back() != group) order.push_back(group);
    }
    // As the list has as many entries as there are presets, a set of the same size means that no
    // preset is listed twice.
    EXPECT_EQ(presets.size(), kPrismPresetCount);
    ASSERT_EQ(order.size(), 22u);
    EXPECT_EQ(order.front(), "HyperPop");
    EXPECT_EQ(order.back(), "Microtonal");
    EXPECT_EQ(groups.front(),
              (std::pair<std::string, std::string>{"Hyper Glitch Lead", "HyperPop"}));
    for (const auto& [preset, group] : groups) {
        if (preset == "Trance Pluck") {
            EXPECT_EQ(group, "Plucks");
        }
        if (preset == "19 EDO Glass") {
            EXPECT_EQ(group, "Microtonal");
        }
    }
}

}  // namespace
}  // namespace zunt::daw::dsp
