#include "structure/bar_fingerprint.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "theory/seeded_rng.hpp"

namespace zunt::daw {
namespace {

using Events = std::vector<NoteEvent>;

NoteEvent at(double start, int key) {
    return {start, 0.5, 0.8f, static_cast<std::uint8_t>(key)};
}

// The measures as first described: one scan of every event per bar, blocks compared afresh.
std::optional<PeriodChoice> plain_best_period(const Events& events, std::size_t bars) {
    if (bars < 2 || events.size() < 4) return std::nullopt;
    std::vector<BarFingerprint> prints;
    for (std::size_t b = 0; b < bars; ++b) prints.push_back(bar_fingerprint(events, b));
    std::optional<PeriodChoice> choice;
    for (const std::size_t p : {1, 2, 4, 8}) {
        const std::size_t blocks = bars / p;
        if (blocks < 2) continue;
        std::size_t best = 0;
        double best_score = 0;
        for (std::size_t c = 0; c < blocks; ++c) {
            double sum = 0;
            for (std::size_t j = 0; j < blocks; ++j)
                if (j != c) sum += block_similarity(prints, c * p, j * p, p);
            const double score = (1.0 / static_cast<double>(blocks - 1)) * sum;
            if (c == 0 || score > best_score) best = c, best_score = score;
        }
        if (!choice || best_score > choice->score + 0.2 ||
            (best_score > choice->score + 0.08 && p > choice->period))
            choice = PeriodChoice{p, best * p, best_score};
    }
    return choice;
}

TEST(BarFingerprint, HitsStepsAndBarBounds) {
    // One key twice at one step is one hit; hits sorted by key, then step.
    EXPECT_EQ(bar_fingerprint(Events{at(1, 64), at(0, 60), at(0, 60), at(0.5, 60)}, 0),
              (BarFingerprint{{60, 0}, {60, 2}, {64, 4}}));
    // 3.99 is the last half sixteenth of bar 0 (step 16); 3.9999995 already belongs to bar 1.
    EXPECT_EQ(bar_fingerprint(Events{at(3.99, 60)}, 0), (BarFingerprint{{60, 16}}));
    EXPECT_EQ(bar_fingerprint(Events{at(3.9999995, 60)}, 0), BarFingerprint{});
    EXPECT_EQ(bar_fingerprint(Events{at(3.9999995, 60)}, 1), (BarFingerprint{{60, 0}}));
    EXPECT_EQ(bar_fingerprint(Events{at(-0.0000005, 61), at(-0.01, 62)}, 0),
              (BarFingerprint{{61, 0}}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(bar_fingerprint(Events{at(nan, 60), at(inf, 60), at(-inf, 60)}, 0), BarFingerprint{});
}

TEST(BarFingerprint, SimilarityOfBarsAndBlocks) {
    const BarFingerprint empty, a{{60, 0}, {64, 4}}, b{{60, 0}, {67, 4}};
    EXPECT_EQ(bar_similarity(empty, empty), 1.0);
    EXPECT_EQ(bar_similarity(empty, a), 0.0);
    EXPECT_EQ(bar_similarity(a, empty), 0.0);
    EXPECT_EQ(bar_similarity(a, b), 1.0 / 3.0);
    EXPECT_EQ(bar_similarity(a, a), 1.0);
    const std::vector<BarFingerprint> prints{a, empty, b, empty};
    EXPECT_EQ(block_similarity(prints, 0, 2, 2), (1.0 / 3.0 + 1.0) / 2);
    EXPECT_EQ(block_similarity(prints, 2, 40, 1), 0.0);  // past the end: silent
    EXPECT_EQ(block_similarity(prints, 1, 40, 1), 1.0);
    EXPECT_EQ(block_similarity(prints, 0, 2, 0), 0.0);
}

TEST(BestSectionPeriod, ChoicesTiesAndTooLittle) {
    EXPECT_EQ(best_section_period(Events{at(0, 60), at(4, 60), at(8, 60)}, 3), std::nullopt);
    EXPECT_EQ(best_section_period(Events{at(0, 60), at(1, 60), at(2, 60), at(3, 60)}, 1),
              std::nullopt);
    // One bar played 16 times: every period scores 1, so the shortest and the first block stay.
    Events loop;
    for (int bar = 0; bar < 16; ++bar)
        for (int k = 0; k < 4; ++k) loop.push_back(at(bar * 4 + k, 60 + k));
    EXPECT_EQ(best_section_period(loop, 16), (PeriodChoice{1, 0, 1.0}));
    // Two bars alternating: period 2 scores 1 against period 1's 1/2, and wins.
    Events two;
    for (int bar = 0; bar < 7; ++bar) two.push_back(at(bar * 4, bar % 2 == 0 ? 60 : 62));
    const auto seven = best_section_period(two, 7);
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->period, 2u);  // 7 bars: periods 4 and 8 have one block and are skipped
    EXPECT_EQ(seven->start_bar, 0u);
    EXPECT_EQ(seven->score, 1.0);
    EXPECT_EQ(best_section_period(two, 7), plain_best_period(two, 7));
}

// The one-pass fingerprints and the period search with its looked-up similarities give what
// a scan per bar and block-by-block comparisons give, to the last bit.
TEST(BestSectionPeriod, SameAsTheScanPerBar) {
    SeededRng rng = seeded_rng_new(121);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int round = 0; round < 300; ++round) {
        const std::size_t bars = rng_pick(rng, 40);
        const std::size_t phrase = 1 + rng_pick(rng, 8);
        Events events;
        for (std::size_t bar = 0; bar < bars + 2; ++bar)
            for (int n = 0; n < 6; ++n) {
                // A phrase that repeats, with some notes changed and some on the bar lines.
                SeededRng phrase_rng = seeded_rng_new((bar % phrase) * 16 + n + 1);
                double start = static_cast<double>(bar) * 4 +
                               static_cast<double>(rng_pick(phrase_rng, 17)) * 0.25;
                int key = 55 + static_cast<int>(rng_pick(phrase_rng, 12));
                if (rng_pick(rng, 6) == 0) key = 55 + static_cast<int>(rng_pick(rng, 12));
                if (rng_pick(rng, 20) == 0) start += (rng_next_unit(rng) - 0.5) * 0.000004;
                if (rng_pick(rng, 200) == 0) start = nan;
                events.push_back(at(start, key));
            }
        for (std::size_t b = 0; b < bars; b += 3)
            ASSERT_EQ(bar_fingerprints(events, bars)[b], bar_fingerprint(events, b)) << round;
        ASSERT_EQ(best_section_period(events, bars), plain_best_period(events, bars)) << round;
    }
}

}  // namespace
}  // namespace zunt::daw
