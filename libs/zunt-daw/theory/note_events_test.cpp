/*
 * Pins the seeded generator to fixed values and checks the clip events, the onset measure and the
 * sort at their edges. Clips come from one helper that places them at beat 8 with length 4, so an
 * expected start is 8 plus the note's own start plus whole loops. The sort is tested once against
 * a hand-written order and once against std::stable_sort on 5000 events with odd starts.
 */
#include "theory/note_events.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "theory/seeded_rng.hpp"

namespace zunt::daw {
namespace {

TEST(SeededRng, PublishedRecipe) {
    EXPECT_EQ(seeded_rng_new(0).state, 0xD1B54A32D192ED03ull);
    SeededRng rng = seeded_rng_new(1);
    EXPECT_EQ(rng.state, 0x4F82338BAED89117ull);
    EXPECT_EQ(rng_next_u64(rng), 0x7661E577753DB05Full);
    EXPECT_EQ(rng_next_u64(rng), 0x54B9D8033DDD9C2Bull);
    EXPECT_EQ(rng_next_u64(rng), 0xBF48264D1D166814ull);
    // Neighbouring seeds 2k and 2k + 1 must not fall together, up to the largest pair that fits 64
    // bits. The low bit must be set in the tested states, so none of them is zero.
    for (std::uint64_t k : {0ull, 1ull, 21ull, 1ull << 40, ~0ull >> 1}) {
        EXPECT_NE(seeded_rng_new(2 * k).state, seeded_rng_new(2 * k + 1).state) << k;
        EXPECT_EQ(seeded_rng_new(k).state & 1, 1u);
    }
    // The other seeding of the parameter pick is this one at seed + 3.
    const std::uint64_t seed = 12345;
    EXPECT_EQ(
        seeded_rng_new(seed + 3).state,
        ((seed * 0x9E3779B97F4A7C15ull + 0xDAA66D2C7DDF743Full) & ~1ull) ^ 0xD1B54A32D192ED03ull);
}

TEST(SeededRng, StepUnitAndPick) {
    SeededRng a = seeded_rng_new(9), b = a;
    const std::uint64_t raw = rng_step(a);
    EXPECT_EQ(raw, a.state);
    EXPECT_EQ(rng_next_u64(b), raw * 0x2545F4914F6CDD1Dull);
    SeededRng c = seeded_rng_new(9), d = c;
    // The top 53 bits fit a double exactly; the largest result is 1 - 2^-53, which keeps the unit
    // value below 1.
    EXPECT_EQ(rng_next_unit(c), static_cast<double>(rng_next_u64(d) >> 11) * 0x1p-53);
    SeededRng e = seeded_rng_new(9), f = e;
    EXPECT_EQ(rng_pick(e, 7), rng_next_u64(f) % 7);
    for (int i = 0; i < 1000; ++i) {
        const double u = rng_next_unit(e);
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
}

Clip events_clip(double loop, std::initializer_list<std::pair<double, double>> notes) {
    Clip clip = clip_new("c", 8, 4);
    clip.loop_length = loop;
    for (const auto& [start, length] : notes) {
        Note n;
        n.start = start;
        n.length = length;
        n.velocity = 0.5f;
        n.key = 64;
        std::get<NoteContent>(clip.content).notes.push_back(n);
    }
    return clip;
}

std::vector<std::pair<double, double>> starts_lengths(const std::vector<NoteEvent>& events) {
    std::vector<std::pair<double, double>> out;
    for (const NoteEvent& e : events) out.emplace_back(e.start, e.length);
    return out;
}

TEST(ClipNoteEvents, CutAtTheEndAndLoopsUnrolled) {
    using SL = std::vector<std::pair<double, double>>;
    EXPECT_EQ(starts_lengths(clip_note_events(events_clip(0, {{3.5, 1}}))), (SL{{11.5, 0.5}}));
    const auto short_one = clip_note_events(events_clip(0, {{3.99, 1}}));
    ASSERT_EQ(short_one.size(), 1u);
    EXPECT_EQ(short_one[0].length, 0.03);
    EXPECT_EQ(short_one[0].velocity, 0.5f);
    EXPECT_EQ(short_one[0].key, 64);
    EXPECT_TRUE(clip_note_events(events_clip(0, {{4, 1}})).empty());
    // The note at 2.5 lies past the 2-beat loop and is dropped. The copies of one note stay
    // together, which is why 10.5 comes before 9.5.
    EXPECT_EQ(starts_lengths(clip_note_events(events_clip(2, {{0.5, 1}, {1.5, 1}, {2.5, 1}}))),
              (SL{{8.5, 1}, {10.5, 1}, {9.5, 1}, {11.5, 0.5}}));
    // With a loop there is no 0.03 floor: the second copy keeps about 0.01. The first runs its
    // full beat across the loop's seam.
    const auto tail = clip_note_events(events_clip(2, {{1.99, 1}}));
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0].start, 9.99);
    EXPECT_EQ(tail[0].length, 1);
    EXPECT_EQ(tail[1].start, 11.99);
    EXPECT_NEAR(tail[1].length, 0.01, 1e-12);
    // Three loop lengths that count as no loop: below 0.25, equal to the clip's length, and beyond
    // it.
    for (double ignored : {0.2, 4.0, 5.0})
        EXPECT_EQ(starts_lengths(clip_note_events(events_clip(ignored, {{0.5, 1}, {3.5, 1}}))),
                  (SL{{8.5, 1}, {11.5, 0.5}}))
            << ignored;
    Clip audio = events_clip(0, {});
    audio.content = AudioContent{};
    EXPECT_TRUE(clip_note_events(audio).empty());
}

TEST(NotesPerOnset, EighthGrid) {
    // 0.01 × 8 rounds to 0 and 0.5 × 8 is 4: three notes on two onsets.
    const std::vector<NoteEvent> three = {{0, 1, 1, 60}, {0.01, 1, 1, 64}, {0.5, 1, 1, 67}};
    EXPECT_EQ(notes_per_onset(three), 1.5);
    EXPECT_EQ(notes_per_onset(std::span(three).first(1)), 1.0);
    EXPECT_EQ(notes_per_onset({}), 1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Three onsets for five notes: NaN joins 0, the two huge starts meet at the top of the range,
    // and the negative one sits at the bottom.
    const std::vector<NoteEvent> odd = {
        {nan, 1, 1, 60}, {0, 1, 1, 60}, {1e300, 1, 1, 60}, {1e301, 1, 1, 60}, {-1e300, 1, 1, 60}};
    EXPECT_EQ(notes_per_onset(odd), 5.0 / 3.0);
}

TEST(SortNoteEvents, StableWithNanLast) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The keys number the events whose final order is checked; the fillers added below have key 7
    // and are skipped.
    std::vector<NoteEvent> events = {{2, 1, 1, 1}, {nan, 1, 1, 2}, {1, 1, 1, 3},
                                     {2, 1, 1, 4}, {nan, 1, 1, 5}, {1, 1, 1, 6}};
    for (int i = 0; i < 30; ++i) events.push_back({static_cast<double>(30 - i), 1, 1, 7});
    sort_note_events(events);
    std::vector<int> keys;
    for (const NoteEvent& e : events)
        if (e.key != 7) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<int>{3, 6, 1, 4, 2, 5}));
    EXPECT_TRUE(std::isnan(events.back().start));
    // The two NaN starts at the end are left out, since < is false for them either way and could
    // not show their order.
    EXPECT_TRUE(
        std::is_sorted(events.begin(), events.end() - 2,
                       [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; }));
}

// Signed zeros tie, infinities order at the ends and not-a-number goes last, every tie keeping
// its order, as a stable sort by start would leave them.
TEST(SortNoteEvents, SameAsStableSortOverOddStarts) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double starts[] = {-0.0, 0.0, inf, -inf, nan, -nan, -3.5, 2.25, 1e300, -1e-300, 7};
    std::vector<NoteEvent> events;
    std::uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 5000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        // The velocity holds the event's index, exact in a float at this size, so ties can be told
        // apart.
        events.push_back({starts[x % std::size(starts)], 1, static_cast<float>(i), 60});
    }
    std::vector<NoteEvent> expected = events;
    std::stable_sort(expected.begin(), expected.end(), [](const NoteEvent& a, const NoteEvent& b) {
        // NaN starts count as equal to each other and after every number; a plain < would not give
        // std::stable_sort a valid order.
        if (std::isnan(a.start) || std::isnan(b.start))
            return !std::isnan(a.start) && std::isnan(b.start);
        return a.start < b.start;
    });
    sort_note_events(events);
    for (std::size_t i = 0; i < events.size(); ++i)
        ASSERT_EQ(events[i].velocity, expected[i].velocity) << i;
}

}  // namespace
}  // namespace zunt::daw
