#include "theory/sound_derivation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zunt/common/test_command.hpp"

namespace zunt::daw::sound_derivation_test {

// An instrument that only reports parameters, a name and variants.
class ParamsOnly final : public Instrument {
  public:
    std::vector<std::string> names;  // owned here: `params` hands out views of them
    std::vector<float> values;
    std::vector<std::string_view> variants;
    std::size_t current = 0;

    void note_on_pan(std::uint8_t, float, float, float, float) override {}
    void note_off(std::uint8_t) override {}
    void all_notes_off() override {}
    void render(std::span<float>) override {}
    // Pairs names and values by index, so both vectors must be equally long. The returned names
    // point into `names` and last only until that vector or its strings change.
    std::vector<Param> params() const override {
        std::vector<Param> out;
        for (std::size_t i = 0; i < names.size(); ++i) out.push_back({names[i], values[i]});
        return out;
    }
    void set_param(std::string_view, float) override {}
    std::string_view name() const override { return "Membrane"; }
    std::vector<std::string_view> variant_names() const override { return variants; }
    std::size_t variant() const override { return current; }
};

TEST(SoundDerivation, TweakableNames) {
    struct Case {
        std::string_view name;
        bool tweakable;
    };
    // "t" has no digit after it, and "tx1" and "t1x" are not digits throughout, so all three pass.
    // "Volume" and "levels" show that the list is matched exactly, and the empty name passes
    // because no rule applies to it.
    const Case cases[] = {{"t0", false},    {"t123", false},   {"t", true},        {"tx1", true},
                          {"t1x", true},    {"volume", false}, {"Volume", true},   {"level", false},
                          {"levels", true}, {"whl", false},    {"stretch", false}, {"cutoff", true},
                          {"", true}};
    for (const Case& c : cases) EXPECT_EQ(param_is_tweakable(c.name), c.tweakable) << c.name;
}

// 40 timbre parameters, every other one preferred ("tune", "tension", ... the first 20 preferred
// names, blanks included), among wiring and mix parameters that are never offered.
ParamsOnly forty_params() {
    const char* preferred[] = {"tune", "tension", "hardness", "body",   "strike", "wires", "cut",
                               "res",  "drive",   "amp a",    "amp d",  "amp s",  "amp r", "flt d",
                               "fenv", "a det",   "b det",    "a wave", "b wave", "a uni"};
    ParamsOnly inst;
    // The value is the parameter's position over 64, which a float holds exactly and which differs
    // for each entry, so a value paired with the wrong name would show. It is pushed before the
    // name because it reads the size of `names`.
    const auto add = [&inst](std::string name) {
        inst.values.push_back(static_cast<float>(inst.names.size()) / 64.0f);
        inst.names.push_back(std::move(name));
    };
    for (int i = 0; i < 20; ++i) {
        add(preferred[i]);
        add("shape " + std::to_string(i));
        // True for i = 0, 5, 10 and 15, which puts 20 refused names among the 40 usable ones. They
        // repeat, but as none may be selected, looking up a selected name by its text stays
        // unambiguous.
        if (i % 5 == 0) {
            for (const char* skipped : {"m1 amt", "x fade", "volume", "t7", "pan"}) add(skipped);
        }
    }
    return inst;
}

// Of the 40 usable names 14 are fixed by preference, which leaves 10 places for 26 others: the 20
// "shape" names and the 6 preferred names beyond the fourteenth.
TEST(SoundDerivation, FirstFourteenPreferredThenOthersBySeedInInstrumentOrder) {
    const ParamsOnly inst = forty_params();
    const std::vector<SavedParam> got = derive_param_selection(inst, 7);
    ASSERT_EQ(got.size(), kDerivedParamCount);
    std::vector<std::string> names;
    for (const SavedParam& p : got) names.push_back(p.name);
    for (const char* want : {"tune", "tension", "hardness", "body", "strike", "wires", "cut", "res",
                             "drive", "amp_a", "amp_d", "amp_s", "amp_r", "flt_d"})
        EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
    // In the instrument's order with the instrument's values; none of the skipped ones.
    std::size_t last = 0;
    for (const SavedParam& p : got) {
        std::string original = p.name;
        // Turning "_" back into a blank recovers the original because no name in this list
        // contains an underscore of its own.
        std::replace(original.begin(), original.end(), '_', ' ');
        const auto at = std::find(inst.names.begin(), inst.names.end(), original);
        ASSERT_NE(at, inst.names.end()) << p.name;
        const auto pos = static_cast<std::size_t>(at - inst.names.begin());
        // Positions must not fall from one entry to the next; equality lets the first entry sit at
        // position 0, where `last` starts.
        EXPECT_TRUE(pos >= last) << p.name;
        last = pos;
        EXPECT_EQ(p.value, inst.values[pos]);
        EXPECT_TRUE(param_is_tweakable(original) && !original.starts_with("m1 ") &&
                    !original.starts_with("x "))
            << p.name;
    }
    EXPECT_EQ(derive_param_selection(inst, 7), got);
    // Other seeds choose other others (in general: not all ten of these alike).
    int differing = 0;
    // One of the ten seeds may happen to give the same selection as seed 7 without failing the
    // test.
    for (std::uint64_t seed = 100; seed < 110; ++seed)
        differing += derive_param_selection(inst, seed) != got;
    EXPECT_GE(differing, 9);
}

// The shuffle of the others, against a generator written out here: state from seed + 3 as
// ((s × 0x9E3779B97F4A7C15) with bit 0 cleared) XOR 0xD1B54A32D192ED03, each draw an xorshift
// (12, 25, 27) times 0x2545F4914F6CDD1D, position l swapped with draw mod (l + 1).
TEST(SoundDerivation, OthersComeFromTheSeededShuffle) {
    ParamsOnly inst;
    // None of "p0" to "p29" is a preferred name, so the shuffle alone fills all 24 places.
    for (int i = 0; i < 30; ++i) {
        inst.names.push_back("p" + std::to_string(i));
        inst.values.push_back(0.5f);
    }
    const std::uint64_t seed = 12345;
    std::uint64_t state = (((seed + 3) * 0x9E3779B97F4A7C15ull) & ~1ull) ^ 0xD1B54A32D192ED03ull;
    std::vector<int> order(30);
    for (int i = 0; i < 30; ++i) order[static_cast<std::size_t>(i)] = i;
    // Runs from 29 down to 1, one draw per step; position 0 needs none, and stopping there keeps
    // the unsigned counter from wrapping.
    for (std::size_t l = 29; l >= 1; --l) {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        std::swap(order[l], order[(state * 0x2545F4914F6CDD1Dull) % (l + 1)]);
    }
    // Only the first 24 places are sorted, since the last six are the ones left out; ascending
    // numbers are the instrument's order.
    std::sort(order.begin(), order.begin() + 24);
    std::vector<SavedParam> want;
    for (int i = 0; i < 24; ++i)
        want.push_back({"p" + std::to_string(order[static_cast<std::size_t>(i)]), 0.5f});
    EXPECT_EQ(derive_param_selection(inst, seed), want);

    // Fewer candidates than places: all of them; none: nothing.
    inst.names.resize(3);
    inst.values.resize(3);
    EXPECT_EQ(derive_param_selection(inst, seed).size(), 3u);
    // Each name is refused by a different rule: the fixed list, the modulation slot and the "x "
    // prefix. Three names keep pace with the three values left.
    inst.names = {"volume", "m2 rate", "x y"};
    EXPECT_TRUE(derive_param_selection(inst, seed).empty());
}

TEST(SoundDerivation, NudgesMoveAwayFromTheEdgeTheyWouldHit) {
    // "a" is cut off at 1, "b" and "c" sit at the edge and turn back to 0.15 and 0.78, "f" is cut
    // off at 0. "g" is the seventh, so it takes the first offset again: 0.5 + 0.18 = 0.68.
    const std::vector<SavedParam> given = {{"a", 0.9f}, {"b", 0.0f}, {"c", 1.0f}, {"d", 0.5f},
                                           {"e", 0.5f}, {"f", 0.1f}, {"g", 0.5f}};
    const std::vector<SavedParam> got = nudge_params(given);
    const float want[] = {1.0f, 0.15f, 0.78f, 0.38f, 0.64f, 0.0f, 0.68f};
    ASSERT_EQ(got.size(), given.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, given[i].name);
        EXPECT_FLOAT_EQ(got[i].value, want[i]) << given[i].name;
    }
}

TEST(SoundDerivation, DrumLabelNamesAValidVariant) {
    ParamsOnly inst;
    EXPECT_EQ(drum_label(inst), "Membrane");
    inst.variants = {"Kick", "Snare"};
    inst.current = 1;
    EXPECT_EQ(drum_label(inst), "Membrane Snare drum");
    // Index 2 is one past the last of the two variants, so the label falls back to the name.
    inst.current = 2;
    EXPECT_EQ(drum_label(inst), "Membrane");
}

TEST(SoundDerivation, ParameterListsAsJsonObjects) {
    EXPECT_EQ(params_json_text({}), "{}");
    const std::vector<SavedParam> two = {{"tune", 0.5f}, {"body", 0.25f}};
    EXPECT_EQ(params_json_text(two), R"({"tune": 0.50, "body": 0.25})");
    const std::vector<SavedParam> odd = {{"say \"hi\"", 0.3f}, {"back\\slash", 1.0f}};
    const std::string text = params_json_text(odd);
    EXPECT_EQ(text, R"({"say \"hi\"": 0.30, "back\\slash": 1.00})");
    // The exact comparisons above have already run, so skipping gives up only the check by a real
    // parser.
    if (!have_program("python3")) GTEST_SKIP() << "python3 is not installed";
    // python3's own reader takes the text and finds both names as they were.
    const auto [out, status] = run_command_output(
        "printf '%s' '" + text +
        "' | python3 -c 'import json,sys; d=json.load(sys.stdin); print(sorted(d))'");
    EXPECT_EQ(status, 0);
    // Python prints the sorted names as literals: the single backslash appears doubled, and the
    // name with double quotes stands in single ones.
    EXPECT_EQ(out, "['back\\\\slash', 'say \"hi\"']\n");
}

}  // namespace zunt::daw::sound_derivation_test
