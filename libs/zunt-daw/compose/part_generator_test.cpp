/*
 * Checks the bass, melody, comping and arpeggio generators against exact keys, starts and lengths,
 * and against measured frequencies where a draw decides. Bass and melody are called directly with
 * a hand-made plan and a fresh generator, while comping and arpeggios go through generate_part
 * over timed chords. Several tests replay the generator's draws beside the code under test, so
 * they depend on the order of draws as well as on the notes. The last test runs random settings of
 * every role and checks properties instead of fixed notes.
 */
#include "compose/part_generator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "compose/voicing.hpp"

namespace zunt::daw {
namespace {

// Parses one "name=value;..." text as the only settings source, with the default key. Tests then
// overwrite single fields for values they want to set directly.
PartSpec gen_spec(std::string_view text, PartRole role) {
    const SpecPairs pairs = spec_pairs_from_text(text);
    return part_spec_from_pairs(std::span(&pairs, 1), Key{}, role);
}

// The times are given to both the plan entry and its chord, and the root fills two chord fields,
// so the two views of a slot agree.
PlannedChord slot(double start, double length, std::uint8_t root, std::uint8_t quality = 0) {
    return {start, length, Chord{start, length, quality, root, root, 0}};
}

std::vector<int> keys_of(const std::vector<NoteEvent>& notes) {
    std::vector<int> keys;
    for (const NoteEvent& n : notes) keys.push_back(n.key);
    return keys;
}

std::vector<double> starts_of(const std::vector<NoteEvent>& notes) {
    std::vector<double> starts;
    for (const NoteEvent& n : notes) starts.push_back(n.start);
    return starts;
}

// Starts a new generator on each call, so results depend on the seed alone and not on earlier
// calls in a test.
std::vector<NoteEvent> bass_of(const PartSpec& wanted, const std::vector<PlannedChord>& plan,
                               std::uint64_t seed = 1) {
    SeededRng rng = seeded_rng_new(seed);
    return bass_line_notes(wanted, plan, rng);
}

TEST(BassLine, RootsFromTheRangeLow) {
    PartSpec wanted = gen_spec("pattern=sub", PartRole::Bass);
    wanted.range_low = 36;
    const auto notes = bass_of(wanted, {slot(0, 4, 7), slot(4, 4, 0), slot(8, 2, 11)});
    // Each root is the first matching key at or above 36: 36 + 7, 36 + 0 and 36 + 11.
    EXPECT_EQ(keys_of(notes), (std::vector<int>{43, 36, 47}));
    EXPECT_DOUBLE_EQ(notes[2].length, 0.97 * 2);
    // An octave above a range beginning at 112 would be 135: it is left out.
    wanted.pattern = "octave";
    wanted.range_low = 112;
    // The first root 0 at or above 112 is 120; the octave note at 132 is no MIDI key.
    for (const NoteEvent& n : bass_of(wanted, {slot(0, 2, 0)})) EXPECT_EQ(n.key, 120);
}

TEST(BassLine, WalkingApproachNote) {
    PartSpec wanted = gen_spec("pattern=walking", PartRole::Bass);
    wanted.range_low = 36;
    // The second chord's root is 36, so the approach note on the first chord's last beat must be a
    // semitone away, 35 or 37.
    const std::vector<PlannedChord> plan{slot(0, 4, 7, 6), slot(4, 4, 0)};
    std::size_t moved = 0;
    constexpr std::uint64_t kSeeds = 10000;
    for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
        const auto notes = bass_of(wanted, plan, seed);
        ASSERT_EQ(notes.size(), 8u);
        EXPECT_EQ(notes[0].key, 43);
        // The second and third beats hold the third and the fifth, 43 + 4 and 43 + 7.
        EXPECT_EQ(notes[1].key, 47);
        EXPECT_EQ(notes[2].key, 50);
        // Replays the first draw of bass_line_notes with the same seed to learn which side it
        // picked before any later change.
        SeededRng rng = seeded_rng_new(seed);
        const int first = rng_next_unit(rng) >= 0.5 ? 37 : 35;
        ASSERT_TRUE(notes[3].key == 37 || notes[3].key == 35);
        if (notes[3].key != first) ++moved;
    }
    // The final note differs from the first pick in about 60 percent of the seeds. With 10000
    // seeds the standard deviation is near 0.005, so 0.02 leaves about four of them.
    EXPECT_NEAR(static_cast<double>(moved) / kSeeds, 0.6, 0.02);

    // A one-beat chord has room for the root only, with no approach note.
    EXPECT_EQ(keys_of(bass_of(wanted, {slot(0, 1, 7, 6)})), (std::vector<int>{43}));
    const auto six = bass_of(wanted, {slot(0, 6, 9, 1)});  // A minor: third 48
    ASSERT_EQ(six.size(), 6u);
    // After four beats the figure begins again, so beats 4 and 5 hold the root 45 and the third
    // 48.
    EXPECT_EQ(six[4].key, 45);
    EXPECT_EQ(six[5].key, 48);
    EXPECT_EQ(six[5].start, 5);
}

TEST(BassLine, SyncoDrawsBothAndRollingSkipsBeats) {
    PartSpec wanted = gen_spec("pattern=synco", PartRole::Bass);
    wanted.range_low = 36;
    SeededRng rng = seeded_rng_new(5);
    const auto synco = bass_line_notes(wanted, std::vector{slot(0, 2, 0)}, rng);
    EXPECT_EQ(starts_of(synco), (std::vector<double>{0, 0.75, 1.5}));
    SeededRng two = seeded_rng_new(5);
    rng_next_unit(two);
    rng_next_unit(two);
    // Comparing states pins the number of draws to exactly two, which the notes alone would not
    // show. A changed count would shift each later chord.
    EXPECT_EQ(rng.state, two.state);

    wanted.pattern = "rolling";
    const auto rolling = bass_of(wanted, {slot(0, 4, 0)});
    // Sixteen sixteenths less the four that fall on a beat leave twelve.
    ASSERT_EQ(rolling.size(), 12u);
    for (const NoteEvent& n : rolling) EXPECT_NE(std::fmod(n.start, 1.0), 0.0);
    EXPECT_EQ(rolling.back().start, 3.75);

    struct Case {
        double density;
        std::size_t notes;
    };
    // With the pattern cleared the density picks the figure, and the note count tells which one
    // came out. 0.29 and 0.3 sit on the two sides of a threshold.
    for (const Case c : {Case{0.29, 1}, Case{0.3, 4}, Case{0.66, 12}}) {
        wanted.pattern.clear();
        wanted.density = c.density;
        EXPECT_EQ(bass_of(wanted, {slot(0, 4, 0)}).size(), c.notes) << c.density;
    }
}

// Melody

std::vector<NoteEvent> melody_of(const PartSpec& wanted, std::uint64_t seed,
                                 const std::vector<PlannedChord>& plan = {}) {
    SeededRng rng = seeded_rng_new(seed);
    return melody_notes(wanted, plan, rng);
}

// Starts within one four-beat bar, counted from that bar's beginning, so that bars at different
// places can be compared directly.
std::vector<double> bar_offsets(const std::vector<NoteEvent>& notes, int bar) {
    std::vector<double> out;
    for (const NoteEvent& n : notes)
        if (n.start >= 4 * bar && n.start < 4 * bar + 4) out.push_back(n.start - 4 * bar);
    return out;
}

TEST(Melody, StartsNearTheMiddleAndNeedsFourKeys) {
    // Note counts of the five rhythm cells used at this density, in the order the generator picks
    // from them; they match the cell list in the next test.
    const std::size_t kMiddleSizes[] = {4, 4, 4, 5, 6};
    const int kScale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    PartSpec wanted = gen_spec("density=0.5;feel=plain;bars=4", PartRole::Melody);
    wanted.range_low = 60;
    wanted.range_high = 72;
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
        SeededRng rng = seeded_rng_new(seed);
        const std::size_t a = kMiddleSizes[rng_pick(rng, 5)];
        // The second motif's cell is picked before the first motif's steps are drawn. This pick is
        // thrown away but must stay, or random_steps would start from the wrong state.
        rng_pick(rng, 5);
        const int s = random_steps(rng, 0, a)[0];
        // Eight scale keys put the middle at index 3; the first step moves from there and is
        // clamped to the ends of the scale.
        EXPECT_EQ(melody_of(wanted, seed)[0].key, kScale[std::clamp(3 + s, 0, 7)]) << seed;
    }
    // 60..64 holds only the keys 60, 62 and 64, one fewer than the melody needs.
    wanted.range_high = 64;
    EXPECT_TRUE(melody_of(wanted, 1).empty());
}

TEST(Melody, MotifGroupsCadenceAndRests) {
    PartSpec wanted = gen_spec("density=0.5;bars=4;motif=2;feel=plain", PartRole::Melody);
    const std::vector<std::vector<double>> middle = {
        {0, 1, 2, 3}, {0, 1.5, 2, 3}, {0, 0.5, 1, 2}, {0, 1, 1.5, 2, 3}, {0, 0.75, 1.5, 2, 3, 3.5}};
    bool distinct_motifs = false;
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        const auto notes = melody_of(wanted, seed);
        // With motif groups of two bars, bar 2 replays bar 0. Bar 3 would replay bar 1 but is the
        // cadence, with its own rhythm.
        EXPECT_EQ(bar_offsets(notes, 0), bar_offsets(notes, 2));
        EXPECT_EQ(bar_offsets(notes, 3), (std::vector<double>{0, 1.5, 2}));
        for (int b = 0; b < 2; ++b)  // density 0.5 never rests
            EXPECT_NE(std::find(middle.begin(), middle.end(), bar_offsets(notes, b)), middle.end());
        // Two motifs may pick the same cell for one seed, so a difference is asked for only once
        // over all the seeds.
        distinct_motifs |= bar_offsets(notes, 0) != bar_offsets(notes, 1);
    }
    EXPECT_TRUE(distinct_motifs);

    // A single bar keeps its motif rhythm and is not turned into a cadence.
    wanted.bars = 1;
    for (std::uint64_t seed = 1; seed <= 100; ++seed)
        EXPECT_NE(bar_offsets(melody_of(wanted, seed), 0), (std::vector<double>{0, 1.5, 2}));

    // Density 0, one bar: cells (0, 1.5) (1.5, 0.5) (2, 2) and (0.5, 1) (2, 1.5) (3.5, 0.5) each
    // have one off-beat note that may rest; the first note's place and length tell the cell.
    wanted.density = 0;
    std::size_t chances = 0, rests = 0;
    for (std::uint64_t seed = 1; seed <= 10000; ++seed) {
        const auto notes = melody_of(wanted, seed);
        double off = -1;
        // 1.425 is the cell's 1.5 beats times the 0.95 that a plain note sounds.
        if (notes[0].start == 0 && std::fabs(notes[0].length - 1.425) < 1e-9) off = 1.5;
        if (notes[0].start == 0.5) off = 3.5;
        // Other cells are left out, since they do not have exactly one off-beat note to watch.
        if (off < 0) continue;
        ++chances;
        rests += std::none_of(notes.begin(), notes.end(),
                              [&](const NoteEvent& n) { return n.start == off; });
    }
    ASSERT_GT(chances, 2000u);
    EXPECT_NEAR(static_cast<double>(rests) / static_cast<double>(chances), 0.225, 0.02);
}

TEST(Melody, ContoursAndStaccato) {
    PartSpec wanted = gen_spec("density=0.5;bars=16;motif=1", PartRole::Melody);
    wanted.range_low = 36;
    wanted.range_high = 96;  // 36 scale keys
    // Mean pitch height over the bars from from_bar up to but not including to_bar, over 200
    // seeds. It is a scale index divided by the last index, 35, so 0 is the lowest key and 1 the
    // highest.
    auto mean_index = [&](int from_bar, int to_bar) {
        double sum = 0;
        std::size_t count = 0;
        const auto scale = scale_keys_in_range(wanted, 36, 96);
        for (std::uint64_t seed = 1; seed <= 200; ++seed)
            for (const NoteEvent& n : melody_of(wanted, seed))
                if (n.start >= 4 * from_bar && n.start < 4 * to_bar) {
                    sum += static_cast<double>(std::lower_bound(scale.begin(), scale.end(), n.key) -
                                               scale.begin());
                    ++count;
                }
        return sum / static_cast<double>(count) / 35.0;
    };
    wanted.contour = "rise";
    EXPECT_LT(mean_index(0, 2), 0.35);
    // Stops before bar 15, the last one, whose cadence would blur the contour.
    EXPECT_GT(mean_index(13, 15), 0.65);
    wanted.contour = "flat";
    for (int b = 0; b < 15; b += 3) EXPECT_NEAR(mean_index(b, b + 3), 0.5, 0.1) << b;

    wanted = gen_spec("density=0.8;bars=3;feel=staccato", PartRole::Melody);
    PartSpec plain = wanted;
    plain.feel = "plain";
    const auto a = melody_of(wanted, 9, {slot(0, 12, 0)});
    const auto b = melody_of(plain, 9, {slot(0, 12, 0)});
    ASSERT_EQ(a.size(), b.size());
    // Feel must change lengths only, so the same seed gives the same keys. Dividing by 0.95
    // recovers the written length and 0.5 is the staccato share, with 0.1 as the floor. The final
    // note is excluded because it keeps its full two beats in both feels.
    for (std::size_t i = 0; i + 1 < a.size(); ++i) {
        EXPECT_EQ(a[i].key, b[i].key);
        EXPECT_DOUBLE_EQ(a[i].length, std::max(b[i].length / 0.95 * 0.5, 0.1));
    }
    EXPECT_EQ(a.back().length, b.back().length);
    EXPECT_EQ(a.back().length, 2);
    EXPECT_EQ(a.back().key % 12, 0);  // the final note sits on the chord's root
}

// Comping and arpeggios through generate_part, over timed chords.

PartSpec timed(std::string_view text, PartRole role, std::vector<TimedChord> chords) {
    PartSpec wanted = gen_spec(text, role);
    wanted.timed_chords = std::move(chords);
    return wanted;
}

struct Hit {
    double start, length;
    float velocity;
    // Compares doubles and floats exactly. Expected values are therefore written as the same
    // expressions as in the generator, such as 0.97 * 4 and 0.8f.
    bool operator==(const Hit&) const = default;
};

// One entry per hit, checking that every hit holds the same keys.
std::vector<Hit> hits_of(const std::vector<NoteEvent>& notes, std::size_t keys_per_hit) {
    std::vector<Hit> hits;
    EXPECT_EQ(notes.size() % keys_per_hit, 0u);
    // The first note of each group stands for the hit, which works because comp_notes writes a
    // hit's keys one after another. An incomplete last group is not read.
    for (std::size_t i = 0; i + keys_per_hit <= notes.size(); i += keys_per_hit)
        hits.push_back({notes[i].start, notes[i].length, notes[i].velocity});
    return hits;
}

TEST(Comping, PadDrivingAndStabs) {
    // Pattern and feel both ask for pumping, yet the pad must hold one long hit per chord.
    const auto pad = generate_part(
        timed("pattern=pump;feel=driving", PartRole::Pad, {{0, 4, 0, 0}, {4, 2, 7, 0}}));
    EXPECT_EQ(hits_of(pad, 3), (std::vector<Hit>{{0, 0.97 * 4, 0.8f}, {4, 0.97 * 2, 0.8f}}));

    const auto driving = generate_part(timed("feel=driving", PartRole::Chords, {{0, 4, 0, 0}}));
    EXPECT_EQ(
        hits_of(driving, 3),
        (std::vector<Hit>{{0, 0.85, 0.85f}, {1, 0.85, 0.7f}, {2, 0.85, 0.85f}, {3, 0.85, 0.7f}}));
    const auto stabs = generate_part(timed("feel=offbeat", PartRole::Chords, {{0, 2.5, 0, 0}}));
    // 2.5 beats are cut to a count of two, so there is no third stab at 2.5.
    EXPECT_EQ(hits_of(stabs, 3), (std::vector<Hit>{{0.5, 0.4, 0.8f}, {1.5, 0.4, 0.8f}}));
}

TEST(Comping, SyncoAndGate) {
    auto synco = [](double length) {
        return starts_of(
            generate_part(timed("pattern=synco", PartRole::Chords, {{0, length, 0, 0}})));
    };
    // Each start appears three times, once for each key of the triad.
    EXPECT_EQ(synco(4), (std::vector<double>{0, 0, 0, 1.5, 1.5, 1.5, 3, 3, 3}));
    const auto eight = synco(8);
    EXPECT_EQ(std::set<double>(eight.begin(), eight.end()),
              (std::set<double>{0, 1.5, 3, 4, 5.5, 7}));
    const auto one = generate_part(timed("pattern=synco", PartRole::Chords, {{0, 1, 0, 0}}));
    // The 1.25-beat hit is shortened to the one beat available, and the hits at 1.5 and 3 are
    // dropped.
    EXPECT_EQ(hits_of(one, 3), (std::vector<Hit>{{0, 1, 0.8f}}));
    // Below about one beat the figure gives no hits at all.
    EXPECT_TRUE(synco(0.5).empty());

    std::size_t with_quarter = 0;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        PartSpec wanted = timed("feel=gated;density=0", PartRole::Chords, {{0, 1, 0, 0}});
        wanted.seed = seed;
        const auto s = starts_of(generate_part(wanted));
        const std::set<double> at(s.begin(), s.end());
        // In a one-beat chord the first and third sixteenths always sound and the fourth never
        // does. Only the second, at 0.25, depends on a draw.
        EXPECT_TRUE(at.contains(0) && at.contains(0.5) && !at.contains(0.75));
        with_quarter += at.contains(0.25);
    }
    // The expected count is 100 of 200 with a standard deviation near 7, so the bounds lie about
    // four deviations out.
    EXPECT_GT(with_quarter, 70u);  // kept with probability 0.5
    EXPECT_LT(with_quarter, 130u);
}

TEST(ArpRole, OrderFromTheSeedAndWindow) {
    std::set<std::string> orders;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        PartSpec wanted = timed("bars=2", PartRole::Arp, {{0, 8, 0, 0}});
        wanted.seed = seed;
        SeededRng rng = seeded_rng_new(seed);
        // Called only to advance the generator to the point where the arpeggio draws its order.
        part_chord_plan(wanted, rng);
        static const char* const kOrders[] = {"up", "updown", "down", "pingpong"};
        PartSpec named = wanted;
        named.order = kOrders[rng_step(rng) & 3];
        orders.insert(named.order);
        // Naming the order skips one draw, yet the notes stay equal because none of these four
        // orders draws anything in arpeggiate.
        EXPECT_EQ(generate_part(wanted), generate_part(named)) << seed;
        EXPECT_EQ(generate_part(wanted), generate_part(wanted));
    }
    EXPECT_EQ(orders.size(), 4u);

    auto window = [](std::uint32_t octaves) {
        // Eight beats at 0.25 make 32 steps, enough to sound every key of the widest window at
        // least once.
        PartSpec wanted = timed("order=up;rate=0.25", PartRole::Arp, {{0, 8, 0, 0}});
        wanted.range_low = 48;
        wanted.range_high = 60;
        wanted.octaves = octaves;
        const auto k = keys_of(generate_part(wanted));
        return std::set<int>(k.begin(), k.end());
    };
    // One octave ends at 48 + 12 = 60. Three would reach 84, but the limit of an octave above
    // range_high stops them at 72.
    EXPECT_EQ(window(1), (std::set<int>{48, 52, 55, 60}));
    EXPECT_EQ(window(3), (std::set<int>{48, 52, 55, 60, 64, 67, 72}));
}

// Properties over random part settings of every role.

TEST(GeneratePart, PropertiesOverRandomSpecs) {
    // Words of all roles are mixed with an unknown one, so a role also meets patterns meant for
    // another.
    static const char* const kPatterns[] = {"",        "sub",     "root",   "octave", "offbeat",
                                            "rolling", "walking", "synco",  "pump",   "stabs",
                                            "gate",    "up",      "random", "trap",   "zzz"};
    static const char* const kFeels[] = {"straight", "swing",   "staccato", "driving",
                                         "gated",    "offbeat", "legato",   "x"};
    static const char* const kContours[] = {"arch", "rise", "fall", "wave", "flat"};
    SeededRng pick = seeded_rng_new(2024);
    for (int round = 0; round < 1000; ++round) {
        const auto role = static_cast<PartRole>(rng_pick(pick, 6));
        PartSpec wanted = gen_spec("", role);
        // Braced initialisers are evaluated from left to right, so the two draws keep a fixed
        // order.
        wanted.key = Key{static_cast<std::uint8_t>(rng_pick(pick, 12)), rng_pick(pick, 2) == 1};
        wanted.seed = rng_next_u64(pick);
        wanted.bars = round % 50 == 0 ? 64 : static_cast<std::uint32_t>(1 + rng_pick(pick, 12));
        // The unit draw happens even when 0 or 1 is chosen, which keeps the number of draws per
        // round constant.
        const double densities[] = {0, 1, rng_next_unit(pick)};
        wanted.density = densities[rng_pick(pick, 3)];
        wanted.pattern = kPatterns[rng_pick(pick, std::size(kPatterns))];
        wanted.feel = kFeels[rng_pick(pick, std::size(kFeels))];
        wanted.contour = kContours[rng_pick(pick, std::size(kContours))];
        wanted.motif = static_cast<std::uint32_t>(1 + rng_pick(pick, 8));
        wanted.octaves = static_cast<std::uint32_t>(1 + rng_pick(pick, 4));
        wanted.cpb = std::array{0.25, 0.5, 1.0, 2.0, 4.0}[rng_pick(pick, 5)];
        const std::uint8_t a = static_cast<std::uint8_t>(rng_pick(pick, 256));
        const std::uint8_t b = static_cast<std::uint8_t>(rng_pick(pick, 256));
        // Every third round sorts the two bounds. The others may have low above high, and both
        // kinds may go beyond 127.
        wanted.range_low = round % 3 == 0 ? std::min(a, b) : a;
        wanted.range_high = round % 3 == 0 ? std::max(a, b) : b;
        if (round % 7 == 0) wanted.range_low = 112, wanted.range_high = 127;

        const auto notes = generate_part(wanted);
        EXPECT_EQ(notes, generate_part(wanted));
        // Drums are allowed up to one extra bar after the part; other roles must start their notes
        // inside it.
        const double end = 4.0 * wanted.bars + (role == PartRole::Drums ? 4 : 0);
        SeededRng rng = seeded_rng_new(wanted.seed);
        // Rebuilds the plan generate_part used, which works because the plan takes the first draws
        // from the seed.
        const auto plan = part_chord_plan(wanted, rng);
        const auto scale = scale_keys_in_range(wanted, wanted.range_low, wanted.range_high);
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const NoteEvent& n = notes[i];
            ASSERT_LE(n.key, 127) << round;
            ASSERT_TRUE(std::isfinite(n.start) && n.start >= 0 && n.start < end) << round;
            ASSERT_GT(n.length, 0) << round;
            if (role == PartRole::Chords || role == PartRole::Pad) {
                // The chord whose half-open time span holds the note's start, so a note on a
                // boundary belongs to the later chord.
                const auto at = std::find_if(plan.begin(), plan.end(), [&](const PlannedChord& e) {
                    return n.start >= e.start && n.start < e.start + e.length;
                });
                ASSERT_NE(at, plan.end());
                const ChordQuality& q = chord_qualities()[at->chord.quality];
                const int rel = (n.key % 12 - at->chord.root % 12 + 12) % 12;
                EXPECT_TRUE(std::find(q.intervals.begin(), q.intervals.begin() + q.tones, rel) !=
                            q.intervals.begin() + q.tones)
                    << round;
            }
            if (role == PartRole::Melody) {
                ASSERT_TRUE(n.key >= wanted.range_low && n.key <= wanted.range_high) << round;
                // The final note is exempt from the scale check, as it is placed on the last
                // chord's root.
                if (i + 1 < notes.size()) {
                    EXPECT_TRUE(std::binary_search(scale.begin(), scale.end(), n.key)) << round;
                }
            }
        }
    }
}

}  // namespace
}  // namespace zunt::daw
