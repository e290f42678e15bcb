/*
 * Checks the chord plan and its two melody helpers through their public functions. Settings are
 * mostly built from short texts, and fields are set directly where a test needs values such as a
 * zero or NaN cpb. Besides the results, the tests pin how many draws each path takes, by comparing
 * the generator's state with an untouched copy or with one stepped by hand. Expected random
 * choices are found by replaying the same seed, so they rely on the order and number of the
 * candidates.
 */
#include "compose/chord_plan.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "theory/style_presets.hpp"

namespace zunt::daw {
namespace {

PartSpec plan_spec(std::string_view text, Key key = Key{0, false}) {
    return part_spec_from_text(text, key);
}

TEST(PartChordPlan, SlotsOverTheBars) {
    struct Case {
        const char* text;
        std::size_t slots;
        double step;
        double last_start, last_length;
    };
    // Third row: 12 beats at a step of 8/3 need ceil(4.5) = 5 slots, and the last one, from
    // 10.667, is cut to 1.333 beats. Fourth row: a step of 16 is longer than the 4-beat part, so a
    // single slot of 4 remains.
    const Case cases[] = {
        {"bars=4;cpb=1;prog=I IV V", 4, 4, 12, 4},
        {"bars=4;cpb=2;prog=I IV V", 8, 2, 14, 2},
        {"bars=3;cpb=1.5;prog=I IV V", 5, 8.0 / 3, 4 * (8.0 / 3), 12 - 4 * (8.0 / 3)},
        {"bars=1;cpb=0.25;prog=I", 1, 16, 0, 4},
    };
    for (const Case& c : cases) {
        SeededRng rng = seeded_rng_new(1);
        const auto plan = part_chord_plan(plan_spec(c.text), rng);
        ASSERT_EQ(plan.size(), c.slots) << c.text;
        // With one slot the index wraps to 0, so the same line checks that the only slot starts at
        // 0.
        EXPECT_EQ(plan[1 % plan.size()].start, plan.size() > 1 ? c.step : 0) << c.text;
        EXPECT_DOUBLE_EQ(plan.back().start, c.last_start) << c.text;
        EXPECT_DOUBLE_EQ(plan.back().length, c.last_length) << c.text;
        for (const PlannedChord& p : plan) {
            EXPECT_EQ(p.chord.start, p.start);
            EXPECT_EQ(p.chord.length, p.length);
            EXPECT_EQ(p.chord.bass, p.chord.root);
            EXPECT_EQ(p.chord.mark, 0);
        }
    }
    SeededRng rng = seeded_rng_new(1);
    const auto plan = part_chord_plan(plan_spec("bars=4;prog=I IV V"), rng);
    std::vector<int> roots;
    for (const PlannedChord& p : plan) roots.push_back(p.chord.root);
    EXPECT_EQ(roots, (std::vector<int>{0, 5, 7, 0}));
    EXPECT_NEAR(12 - 4 * (8.0 / 3), 1.3333, 1e-4);
}

TEST(PartChordPlan, NoSlotsAndTheBound) {
    SeededRng rng = seeded_rng_new(1);
    PartSpec wanted = plan_spec("prog=I V");
    // A cpb of 0 makes the step infinite, and total / step is then 0 slots. NaN and a negative cpb
    // follow, whose slot counts are not usable numbers and must also come out as an empty plan.
    wanted.cpb = 0;
    EXPECT_TRUE(part_chord_plan(wanted, rng).empty());
    wanted.cpb = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(part_chord_plan(wanted, rng).empty());
    wanted.cpb = -1;
    EXPECT_TRUE(part_chord_plan(wanted, rng).empty());
    wanted.cpb = 1;
    wanted.bars = 0;
    EXPECT_TRUE(part_chord_plan(wanted, rng).empty());
    wanted.bars = 64;
    // The step becomes 4e-300 beats, so 256 beats would ask for about 6.4e301 slots; the cap has
    // to hold before anything is reserved.
    wanted.cpb = 1e300;
    EXPECT_EQ(part_chord_plan(wanted, rng).size(), kMaxPlanSlots);
}

TEST(PartChordPlan, TimedChordsAndDraws) {
    PartSpec timed = plan_spec("prog=I V");
    // The fields are start, length, root, quality, while Chord takes quality before root. Root 5
    // and quality 7 differ so that a swap in the copy would show.
    timed.timed_chords = {{0, 3, 9, 1}, {3, 5, 5, 7}};
    SeededRng rng = seeded_rng_new(4);
    const SeededRng before = rng;
    const auto plan = part_chord_plan(timed, rng);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[1].start, 3);
    EXPECT_EQ(plan[1].length, 5);
    EXPECT_EQ(plan[1].chord.root, 5);
    EXPECT_EQ(plan[1].chord.quality, 7);
    EXPECT_EQ(rng.state, before.state);
    // A written progression takes no draw either.
    (void)part_chord_plan(plan_spec("prog=I V"), rng);
    EXPECT_EQ(rng.state, before.state);
}

// Without a progression one draw picks from the style's progressions when its mode matches the
// key's, else from the mode's three defaults.
TEST(PartChordPlan, DrawnProgressions) {
    // Returns the root and quality of every planned chord, not only the roots. With bars=4 the
    // plan has four slots, so it can equal a parsed progression only if that has four chords.
    const auto first_roots = [](const PartSpec& wanted, std::uint64_t seed) {
        SeededRng rng = seeded_rng_new(seed);
        SeededRng probe = rng;
        const auto plan = part_chord_plan(wanted, rng);
        // The comma steps the probe first and then yields its state, so equality means the plan
        // took exactly one draw.
        EXPECT_EQ(rng.state, (rng_step(probe), probe.state));
        std::vector<ProgressionChord> chords;
        for (const PlannedChord& p : plan) chords.push_back({p.chord.root, p.chord.quality});
        return std::pair(chords, seed);
    };
    const Key a_minor{9, true};
    const PartSpec rock = plan_spec("bars=4;style=rock", a_minor);
    const PartSpec techno = plan_spec("bars=4;style=techno", a_minor);
    const PartSpec pop = plan_spec("bars=4;style=pop");
    for (std::uint64_t seed = 0; seed < 12; ++seed) {
        // Replays the draw that the plan makes from the same seed. The index fits only while the
        // candidate list holds three entries in the order written here.
        SeededRng pick = seeded_rng_new(seed);
        const std::uint64_t three = rng_pick(pick, 3);
        const char* minor_defaults[] = {"i VI III VII", "i iv VII III", "i VII VI VII"};
        EXPECT_EQ(first_roots(rock, seed).first, parse_progression(minor_defaults[three], a_minor));
        // The raw preset entries are compared, so this holds only while all three techno
        // progressions are kept as written; one left out or rewritten would shift or change the
        // expected text.
        const StylePreset* t = style_preset_find("techno");
        EXPECT_EQ(first_roots(techno, seed).first,
                  parse_progression(t->progressions[three], a_minor));
        const StylePreset* p = style_preset_find("pop");
        EXPECT_EQ(first_roots(pop, seed).first, parse_progression(p->progressions[three], Key{}));
    }
    const PartSpec plain = plan_spec("bars=4");
    SeededRng zero = seeded_rng_new(0);
    const std::uint64_t index = rng_pick(zero, 3);
    const char* major_defaults[] = {"I V vi IV", "I vi IV V", "vi IV I V"};
    EXPECT_EQ(first_roots(plain, 0).first, parse_progression(major_defaults[index], Key{}));
}

// Whether every chord lies in the minor key: natural minor, the dominant with its raised leading
// tone, or a chord on a root off the scale (written with an accidental, chromatic on purpose).
bool chords_in_minor_key(const std::vector<ProgressionChord>& chords, std::uint8_t tonic) {
    // Indexed by semitones above the tonic and spelled out here, so the check does not lean on the
    // scale_degrees that the tested code uses.
    constexpr std::array<bool, 12> kScale = {true,  false, true, true,  false, true,
                                             false, true,  true, false, true,  false};
    for (const ProgressionChord& c : chords) {
        // Parsed roots are absolute, so they are counted from the tonic again: G (7) in A minor
        // (9) gives 10, which is on the scale.
        const int root = (c.root - tonic + 12) % 12;
        if (!kScale[static_cast<std::size_t>(root)]) continue;
        const ChordQuality& q = chord_qualities()[c.quality];
        for (std::size_t i = 0; i < q.tones; ++i) {
            const int tone = (root + q.intervals[i]) % 12;
            // The exception covers the major dominant: its tones 7, 11 and 2 include the 11 that
            // natural minor lacks.
            if (!kScale[static_cast<std::size_t>(tone)] && !(root == 7 && tone == 11)) return false;
        }
    }
    // An empty list fails, so a text that parses to nothing cannot pass as belonging.
    return !chords.empty();
}

TEST(PartChordPlan, AMinorKeyDrawsOnlyProgressionsThatBelongToIt) {
    std::map<std::string, std::set<std::string>> drawn;
    for (const StylePreset& preset : style_presets()) {
        if (!preset.minor) continue;
        // The same seeds run for each tonic, which tests the same numerals in several keys. Forty
        // seeds are enough for a few candidates to all turn up, and the exact sets compared below
        // depend on that.
        for (std::uint8_t tonic : {0, 2, 4, 9, 11})
            for (std::uint64_t seed = 0; seed < 40; ++seed) {
                const Key key{tonic, true};
                const PartSpec wanted = plan_spec("bars=4;style=" + std::string(preset.name), key);
                SeededRng rng = seeded_rng_new(seed);
                const std::string text = style_progression_text(wanted, rng);
                EXPECT_TRUE(chords_in_minor_key(parse_progression(text, key), tonic))
                    << preset.name << " in " << key_text(key) << ": " << text;
                drawn[std::string(preset.name)].insert(text);
            }
    }
    // Written for a major key, the same chords from the relative major, as minor numerals; a
    // progression that belongs to neither mode is left out.
    EXPECT_EQ(drawn["house"],
              (std::set<std::string>{"i VII VI VII", "i VI III VII", "i iv VII III"}));
    EXPECT_EQ(drawn["deep house"],
              (std::set<std::string>{"i7 iv7 VII7 IIImaj7", "iv7 VII7 IIImaj7 i7"}));
    // Written chromatic on purpose: kept.
    EXPECT_TRUE(drawn["witch house"].contains("i bII i v"));
    // Three distinct texts must have been drawn, so none of them may be lost or merged with
    // another.
    EXPECT_EQ(drawn["cinematic"].size(), 3u);
    // A major key keeps a major style's progressions as written.
    for (std::uint64_t seed = 0; seed < 12; ++seed) {
        SeededRng rng = seeded_rng_new(seed);
        const std::string text = style_progression_text(plan_spec("style=pop"), rng);
        const auto list = style_preset_find("pop")->progression_list();
        EXPECT_NE(std::find(list.begin(), list.end(), text), list.end()) << text;
    }
}

TEST(ScaleKeysInRange, KeysOfTheScale) {
    EXPECT_EQ(scale_keys_in_range(plan_spec("key=A minor"), 60, 72),
              (std::vector<std::uint8_t>{60, 62, 64, 65, 67, 69, 71, 72}));
    // C sharp (61) lies below the tonic's pitch class: 1 - 2 + 12 = 11, the leading tone, so it
    // counts, while 60 gives 10 and does not.
    EXPECT_EQ(scale_keys_in_range(plan_spec("key=D major"), 60, 66),
              (std::vector<std::uint8_t>{61, 62, 64, 66}));
    EXPECT_TRUE(scale_keys_in_range(plan_spec(""), 70, 60).empty());
}

TEST(RandomSteps, TwoDrawsPerStep) {
    SeededRng rng = seeded_rng_new(3);
    const SeededRng before = rng;
    // An empty or reversed index range gives no steps and must leave the generator untouched.
    EXPECT_TRUE(random_steps(rng, 2, 2).empty());
    EXPECT_TRUE(random_steps(rng, 5, 2).empty());
    EXPECT_EQ(rng.state, before.state);
    SeededRng probe = rng;
    const auto steps = random_steps(rng, 0, 20000);
    ASSERT_EQ(steps.size(), 20000u);
    // A step of size 0 still draws its sign, so 20000 steps advance the state by exactly 40000.
    for (int i = 0; i < 40000; ++i) rng_step(probe);
    EXPECT_EQ(rng.state, probe.state);
    std::array<double, 5> sizes{};
    int negative = 0;
    for (std::int32_t s : steps) {
        sizes[static_cast<std::size_t>(std::abs(s))] += 1.0 / 20000;
        // Negating 0 leaves 0, so steps of size 0 are never counted here; that is why the share
        // below is taken of 20000 * 0.86 steps.
        negative += s < 0;
    }
    const std::array<double, 5> expected = {0.14, 0.54, 0.20, 0.08, 0.04};
    // The widest spread, at 0.54, has a standard deviation of about 0.0035 over 20000 steps, so
    // 0.015 leaves more than four of them.
    for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR(sizes[k], expected[k], 0.015) << k;
    // Half of the non-zero steps go down.
    EXPECT_NEAR(negative / (20000 * 0.86), 0.5, 0.03);
}

}  // namespace
}  // namespace zunt::daw
