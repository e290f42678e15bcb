/*
 * Checks the lyric fitting of lyric_fit.hpp: option parsing, grouping of notes into onsets,
 * placing of syllables, planning of lines and reshaping of melodies. Most cases go through the
 * public entry points as a user would, with an option string, a pasted lyric and notes built by
 * small helpers, and compare whole results. The line planner is also compared with a plain search
 * written out here, over 300 generated melodies, so its scoring constants and its handling of ties
 * must stay equal to those of the plain search.
 */
#include "lyrics/lyric_fit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace zunt::daw {
namespace {

using Texts = std::vector<std::string>;

// One-beat-or-given notes of key 60 from (start, length) pairs.
std::vector<NoteSpan> spans_of(std::initializer_list<std::pair<double, double>> notes) {
    std::vector<NoteSpan> out;
    for (const auto& [start, length] : notes) out.push_back({start, length, 60});
    return out;
}

// value() throws when the text does not begin with the field "fit", so a mistyped table row fails
// instead of running with default options.
LyricFitOptions options_of(std::string_view text) {
    return lyric_fit_options_parse(text).value();
}

TEST(LyricFitOptions, ReadsSevenFields) {
    EXPECT_EQ(lyric_fit_options_parse("fit"), LyricFitOptions{});
    EXPECT_FALSE(lyric_fit_options_parse("Fit"));
    EXPECT_FALSE(lyric_fit_options_parse("fits"));
    EXPECT_FALSE(lyric_fit_options_parse(""));
    // Numbers outside their range are expected to be pulled to its edge: 9 melisma beats read as 4
    // and a gap of 0.1 as 0.25.
    LyricFitOptions all;
    all.mode = 1;
    all.repeat = true;
    all.melisma_beats = 4;
    all.top_only = true;
    all.phrase_gap_beats = 0.25;
    all.script = LyricScript::Japanese;
    EXPECT_EQ(lyric_fit_options_parse("fit:even:1:9:top:0.1:ja"), all);
    LyricFitOptions shaped;
    // "shape" stands in the mode field but sets its own flag and leaves the mode at 0.
    shaped.shape = true;
    EXPECT_EQ(lyric_fit_options_parse("fit:shape:0:0.3:all:1.0:auto"), shaped);
    // Fields that cannot be read keep their defaults: "yes" is not 1, "x" leaves 0.3 and "Top" is
    // not "top". The gap of 20 comes back as 16, and the absent script field is allowed.
    const LyricFitOptions odd = options_of("fit:strict:yes:x:Top:20");
    EXPECT_EQ(odd.mode, 2);
    EXPECT_FALSE(odd.repeat);
    EXPECT_EQ(odd.melisma_beats, 0.3);
    EXPECT_FALSE(odd.top_only);
    EXPECT_EQ(odd.phrase_gap_beats, 16);
}

TEST(LyricFit, OnsetsMeasureFromTheirFirstNoteAndTopTakesTheLastEqualKey) {
    // The third note is 0.04 beats after the second but 0.07 after the first. It opens a new onset
    // because distance is measured from the first member, so close notes cannot chain into one
    // long onset.
    const auto onsets = note_onsets(spans_of({{0, 1}, {0.03, 2}, {0.07, 1}}));
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_EQ(onsets[0].members, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(onsets[0].length, 2);
    EXPECT_EQ(onsets[1].members, (std::vector<std::size_t>{2}));
    const auto chord = note_onsets(spans_of({{0, 1}, {0, 1}, {0, 1}}));
    ASSERT_EQ(chord.size(), 1u);
    EXPECT_EQ(chord[0].top, 2u);
}

TEST(LyricFit, Table) {
    struct Case {
        std::string name;
        std::vector<NoteSpan> spans;
        std::string lyric, options;
        Texts texts;
    };
    // The third note ends at 2.5, which leaves half a beat of rest before beat 3. That rest is
    // what draws the second lyric line to the fourth note.
    auto seven = spans_of({{0, 1}, {1, 1}, {2, 0.5}, {3, 1}, {4, 1}, {5, 1}, {6, 1}});
    // Five pairs of one-beat notes, with two beats of rest between pairs. This exceeds the default
    // phrase gap of 1, so each pair is a phrase of its own.
    std::vector<NoteSpan> phrases;
    for (int p = 0; p < 5; ++p) {
        phrases.push_back({4.0 * p, 1, 60});
        phrases.push_back({4.0 * p + 1, 1, 60});
    }
    std::vector<NoteSpan> chord = spans_of({{0, 1}, {0, 1}, {0, 1}});
    // The highest note is the middle member, so neither taking the first nor taking the last one
    // would pass the "top only" row.
    chord[1].key = 72;
    // In "ornament" the quarter-beat note is shorter than the 0.3 melisma limit and follows
    // without a rest, so it holds "~". The next row sets the limit to 0, and the same note takes a
    // syllable. With four syllables on three notes, fit mode joins the surplus on the two-beat
    // note as "di-do", while strict mode drops it. An empty field, as in "fit::1", keeps its
    // default.
    const Case cases[] = {
        {"ornament", spans_of({{0, 1}, {1, 0.25}, {1.25, 1}}), "a b", "fit", {"a", "~", "b"}},
        {"no ornaments",
         spans_of({{0, 1}, {1, 0.25}, {1.25, 1}}),
         "a b",
         "fit:strict:0:0",
         {"a", "b", ""}},
        {"lines of 3 and 4",
         seven,
         "won-der-ful / hello my friend",
         "fit",
         {"won", "deɾ", "ful", "hel", "lo", "mi", "fɾind"}},
        {"two over five",
         spans_of({{0, 1}, {1, 1}, {2, 0.5}, {3, 1}, {4, 1}}),
         "a be",
         "fit",
         {"a", "", "", "be", ""}},
        {"extras to long notes",
         spans_of({{0, 1}, {1, 0.5}, {2, 2}}),
         "a be di do",
         "fit",
         {"a", "be", "di-do"}},
        {"strict loses the surplus",
         spans_of({{0, 1}, {1, 0.5}, {2, 2}}),
         "a be di do",
         "fit:strict",
         {"a", "be", "di"}},
        {"even leaves gaps",
         spans_of({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}),
         "a be",
         "fit:even",
         {"a", "", "be", "", ""}},
        {"repeat one line",
         spans_of({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}),
         "a be",
         "fit::1",
         {"a", "be", "a", "be", "a"}},
        {"repeat two lines over five phrases",
         phrases,
         "a be / di do",
         "fit::1",
         {"a", "be", "di", "do", "a", "be", "di", "do", "a", "be"}},
        {"holds only", spans_of({{0, 1}, {1, 1}}), "~ ~", "fit", {"~", "~"}},
        {"top only", chord, "la", "fit:::0.3:top", {"", "la", ""}},
        {"every chord note", chord, "la", "fit", {"la", "la", "la"}},
        {"no lyric", spans_of({{0, 1}}), "[Chorus]", "fit", {""}},
    };
    for (const Case& c : cases) {
        const LyricFit fit = fit_lyrics_to_notes(c.spans, c.lyric, options_of(c.options));
        EXPECT_EQ(fit.texts, c.texts) << c.name;
    }
}

TEST(LyricFit, StatsCountSyllablesLinesOnsetsPhrasesChordsAndSungOnsets) {
    // Two notes share beat 0, so four notes make three onsets and one chord. The rest from 1.25 to
    // 4 splits two phrases, and the quarter-beat ornament is not counted as sung, which leaves
    // two. The hold in "la ~ / li" is no syllable, so the count is two over two lines.
    auto spans = spans_of({{0, 1}, {0, 1}, {1, 0.25}, {4, 1}});
    const LyricFit fit = fit_lyrics_to_notes(spans, "la ~ / li", options_of("fit"));
    EXPECT_EQ(fit.stats, (LyricFitStats{2, 2, 3, 2, 1, 2}));
    const LyricFit holds = fit_lyrics_to_notes(spans, "~ ~", options_of("fit"));
    EXPECT_EQ(holds.stats.syllables, 0u);
}

TEST(LyricFit, LinePlanPrefersTheStartAfterTheRest) {
    const auto onsets =
        note_onsets(spans_of({{0, 1}, {1, 1}, {2, 0.5}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}));
    const std::vector<std::size_t> list = {0, 1, 2, 3, 4, 5, 6};
    // Ranges are half-open, so {0, 3} and {3, 7} cover all seven onsets without a gap, and the
    // second line starts at beat 3.
    const std::vector<std::size_t> counts = {3, 4};
    const auto plan = plan_line_segments(onsets, list, counts);
    ASSERT_TRUE(plan);
    EXPECT_EQ(*plan, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}, {3, 7}}));
    // Each line needs at least one onset, so eight lines over seven onsets have no plan.
    const std::vector<std::size_t> too_many = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(plan_line_segments(onsets, list, too_many));
}

// The line plan as written: every start of every end tried in order, strictly smaller wins.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> plain_plan(
    const std::vector<NoteOnset>& on, const std::vector<std::size_t>& counts) {
    const std::size_t n = on.size(), lines = counts.size();
    if (lines == 0 || lines > n) return std::nullopt;
    // The tolerance applies to the scaled value: near(s / 4) accepts 0.08 beats around a multiple
    // of four, but near(s * 2) only 0.01 around a half beat.
    auto near = [](double x) { return std::fabs(x - std::round(x)) <= 0.02; };
    auto grid = [&](double s) {
        return near(s / 4) ? 2.5 : near(s) ? 1.5 : near(s * 2) ? 0.6 : 0.0;
    };
    // b[k] says how well a line starts at onset k. b[0] stays 0 and is not read, since lines after
    // the first start at onset 1 or later.
    std::vector<double> b(n, 0);
    for (std::size_t k = 1; k < n; ++k) {
        // An onset at beat 4 after half a beat of rest, with one-beat notes on both sides, scores
        // 2.5 + 3 + 0.8 + 0.8 = 7.1.
        const double rest = on[k].start - on[k - 1].end;
        b[k] = grid(on[k].start) +
               (rest >= 0.5   ? 3
                : rest >= 0.2 ? 1
                              : 0) +
               (on[k - 1].length >= 1.0 ? 0.8 : 0) + (on[k].length >= 0.75 ? 0.8 : 0) -
               (on[k].length < 0.2 ? 2 : 0);
    }
    // Running count of onsets of at least 0.9 beats, so p[e] - p[s] is the number of long ones in
    // [s, e).
    std::vector<std::size_t> p(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) p[i + 1] = p[i] + (on[i].length >= 0.9);
    const double inf = std::numeric_limits<double>::infinity();
    // d[l][e] is the least cost of laying the first l lines on onsets [0, e), and back[l][e] is
    // where line l then starts. Only d[0][0] is finite in row 0, which makes the first line start
    // at onset 0.
    std::vector<std::vector<double>> d(lines + 1, std::vector<double>(n + 1, inf));
    std::vector<std::vector<std::size_t>> back(lines + 1, std::vector<std::size_t>(n + 1, 0));
    d[0][0] = 0;
    for (std::size_t l = 1; l <= lines; ++l) {
        const auto S = static_cast<double>(counts[l - 1]);
        for (std::size_t e = l == lines ? n : l; e <= n - lines + l; ++e) {
            for (std::size_t s = l - 1; s < e; ++s) {
                if (d[l - 1][s] == inf) continue;
                const auto N = static_cast<double>(e - s);
                const auto O = N + static_cast<double>(p[e] - p[s]);
                // O is the room for syllables: one per onset and one more per long onset. Five
                // syllables on three onsets with one long give O = 4 and cost 25. With two long
                // ones O is 5, and the cost is only 2 * 0.4 / 3.
                double cost = S > O ? (S - O) * 25 : S > N ? (S - N) * 0.4 / N : (N - S) * 0.6 / N;
                // The start score is held within 0 to 6, so 7.1 counts as 6 and lowers the cost by
                // 7.2, while a negative score adds nothing.
                if (l > 1) cost += -1.2 * std::min(6.0, std::max(0.0, b[s]));
                cost -= on[e - 1].length >= 0.75 ? 0.5 : 0.0;
                // The strict comparison keeps the earliest start among equal costs. With <= the
                // latest would win, and tied plans would no longer match.
                if (d[l - 1][s] + cost < d[l][e]) {
                    d[l][e] = d[l - 1][s] + cost;
                    back[l][e] = s;
                }
            }
        }
    }
    if (d[lines][n] == inf) return std::nullopt;
    std::vector<std::pair<std::size_t, std::size_t>> ranges(lines);
    // Walks back from the last line, whose end is n. The start of each line is the end of the one
    // before it.
    for (std::size_t l = lines, e = n; l >= 1; --l) {
        ranges[l - 1] = {back[l][e], e};
        e = back[l][e];
    }
    return ranges;
}

// The plan's pruned search gives the plan of the plain search, ties and all.
TEST(LyricFit, LinePlanEqualsThePlainSearch) {
    // A fixed seed makes a failing round repeatable. The shift drops the low bits, which repeat
    // after short periods in a generator that wraps at 32 bits.
    std::uint32_t seed = 12345;
    auto next = [&](std::uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    constexpr double kLengths[] = {0.1, 0.25, 0.5, 0.75, 1, 1.5, 2};
    // Zero is listed three times so that notes often follow each other directly. The other rests
    // fall on both sides of the 0.2 and 0.5 thresholds.
    constexpr double kRests[] = {0, 0, 0, 0.25, 0.5, 1, 2};
    for (int round = 0; round < 300; ++round) {
        std::vector<NoteSpan> spans;
        double beat = next(4) * 0.5;
        const std::size_t notes = 1 + next(40);
        for (std::size_t i = 0; i < notes; ++i) {
            const double length = kLengths[next(7)];
            spans.push_back({beat, length, 60});
            // Each start is at least 0.1 beats after the last, beyond the 0.06 that joins notes,
            // so every note is its own onset and the list is simply 0 to n - 1.
            beat += length + kRests[next(7)];
        }
        const auto onsets = note_onsets(spans);
        std::vector<std::size_t> list(onsets.size());
        std::iota(list.begin(), list.end(), std::size_t{0});
        // There may be more lines than onsets, in which case both searches must return none.
        std::vector<std::size_t> counts(1 + next(8));
        for (std::size_t& c : counts) c = 1 + next(round % 2 ? 3 : 9);
        EXPECT_EQ(plan_line_segments(onsets, list, counts), plain_plan(onsets, counts)) << round;
    }
}

std::vector<double> lengths_of(const std::vector<NoteSpan>& spans) {
    std::vector<double> out;
    for (const NoteSpan& s : spans) out.push_back(s.length);
    return out;
}
std::vector<double> starts_of(const std::vector<NoteSpan>& spans) {
    std::vector<double> out;
    for (const NoteSpan& s : spans) out.push_back(s.start);
    return out;
}

TEST(MelodyReshape, ChordsOverlapsAndNoLyric) {
    // The chord becomes its highest key, 67, with the chord's longest length of 2 cut at 1.5,
    // where the next note starts.
    std::vector<NoteSpan> chord = {{0, 2, 60}, {0, 1, 67}, {0, 1, 64}, {1.5, 1, 62}};
    EXPECT_EQ(reshape_melody_to_lyrics(chord, "", {}),
              (std::vector<NoteSpan>{{0, 1.5, 67}, {1.5, 1, 62}}));
    EXPECT_EQ(reshape_melody_to_lyrics(std::vector<NoteSpan>{{0, 1, 60}, {0.05, 1, 62}}, "", {}),
              (std::vector<NoteSpan>{{0, 1, 62}}));
    // A distance of exactly 0.06 already separates onsets, while 0.05 above still joins them. The
    // first note is cut to the start of the second.
    const auto apart =
        reshape_melody_to_lyrics(std::vector<NoteSpan>{{0, 1, 60}, {0.06, 1, 62}}, "", {});
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_DOUBLE_EQ(apart[0].length, 0.06);
}

TEST(MelodyReshape, Table) {
    struct Case {
        std::string name;
        std::vector<NoteSpan> spans;
        std::string lyric, options;
        std::vector<double> starts, lengths;
    };
    std::vector<NoteSpan> twenty, forty;
    for (int i = 0; i < 40; ++i) {
        if (i < 20) twenty.push_back({double(i), 1, 60});
        forty.push_back({double(i), 1, 60});
    }
    // In "three quarters split" the new start is on the half beat, not at the exact middle 0.375.
    // In the merge row six notes become three: the first and last starts stay, and the note at 2
    // reaches to 5. In the breath row the second note is lengthened only to 2.25, a quarter beat
    // before the next line. The final note is 1.5 beats in each row.
    const Case cases[] = {
        {"five syllables over two long notes",
         spans_of({{0, 4}, {4, 4}}),
         "a be di do fu",
         "fit",
         {0, 2, 4, 6, 7},
         {2, 2, 2, 1, 1.5}},
        {"three quarters split", spans_of({{0, 0.75}}), "a be", "fit", {0, 0.5}, {0.5, 1.5}},
        {"merges keep first and last",
         spans_of({{0, 1}, {1, 0.5}, {2, 0.75}, {3, 0.25}, {4, 1}, {5, 1}}),
         "a be di",
         "fit",
         {0, 2, 5},
         {1.5, 3, 1.5}},
        {"breath before the next line",
         spans_of({{0, 1}, {1, 1}, {2.5, 1}, {3.5, 1}}),
         "a be / di do",
         "fit",
         {0, 1, 2.5, 3.5},
         {1, 1.25, 1, 1.5}},
    };
    for (const Case& c : cases) {
        const auto out = reshape_melody_to_lyrics(c.spans, c.lyric, options_of(c.options));
        EXPECT_EQ(starts_of(out), c.starts) << c.name;
        EXPECT_EQ(lengths_of(out), c.lengths) << c.name;
    }
    // With repeat on, two syllables keep all 20 notes, whereas 40 notes come back as 32.
    EXPECT_EQ(reshape_melody_to_lyrics(twenty, "la la", options_of("fit::1")).size(), 20u);
    EXPECT_EQ(reshape_melody_to_lyrics(forty, "la la", options_of("fit::1")).size(), 32u);
}

TEST(MelodyReshape, NewNotesTakeThePlayingSettingsOfTheNoteSoundingAtTheirStart) {
    NoteList old;
    Note first;
    first.lyric = "x";
    first.start = 1;
    first.length = 1;
    first.velocity = 0.3f;
    first.pan = 0.5f;
    Note second = first;
    second.lyric = "y";
    second.start = 2;
    second.velocity = 0.6f;
    second.cutoff = 0.9f;
    old.push_back(first);
    old.push_back(second);
    // The three starts lie before every old note, inside the first one (1 to 2) and exactly on the
    // second, which then wins over the first that ends there.
    const std::vector<NoteSpan> spans = {{0, 1, 50}, {1.5, 1, 51}, {2, 1, 52}};
    const std::vector<Note> notes = notes_from_spans(spans, old);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].velocity, 0.3f);  // none starts that early: the first
    EXPECT_EQ(notes[1].pan, 0.5f);
    EXPECT_EQ(notes[2].velocity, 0.6f);
    EXPECT_EQ(notes[2].cutoff, 0.9f);
    // Playing settings carry over, but the old lyric does not, and the key is the span's own.
    EXPECT_EQ(notes[2].lyric, "");
    EXPECT_EQ(notes[2].key, 52);
    const std::vector<Note> fresh = notes_from_spans(spans, NoteList{});
    // Without old notes there is nothing to copy, so the velocity is 0.8.
    EXPECT_EQ(fresh[0].velocity, 0.8f);
    EXPECT_EQ(note_spans_from_notes(old), (std::vector<NoteSpan>{{1, 1, 60}, {2, 1, 60}}));
}

}  // namespace
}  // namespace zunt::daw
