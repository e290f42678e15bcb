// Melody reshaping to lyrics: chords to their top note, overlaps cut, long notes halved on a
// quarter-beat grid and short inner notes merged into their predecessor, line by line; the last
// note of each line held and followed by a breath.

#include <algorithm>
#include <cmath>
#include <numeric>

#include "lyrics/lyric_fit.hpp"
#include "lyrics/lyrics.hpp"

namespace zunt::daw {

namespace {

// Slightly under half a beat, so a note that rounding has left a hair short of 0.5 still counts as
// splittable.
constexpr double kSplitMin = 0.499999999;

// Halves the longest note of at least half a beat (the last of equal ones); false when none is.
bool split_longest(std::vector<NoteSpan>& notes) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // Written as a negated comparison so that a NaN length, for which every comparison is
        // false, is skipped as well.
        if (!(notes[i].length >= kSplitMin)) continue;
        if (!best || notes[i].length >= notes[*best].length) best = i;
    }
    if (!best) return false;
    NoteSpan& n = notes[*best];
    const double whole = n.length;
    // The first half is rounded to the quarter-beat grid and the second takes what remains, so the
    // total length is unchanged. A note of 1.25 gives 0.625 / 0.25 = 2.5, rounded to 3, and so
    // splits into 0.75 and 0.5.
    const double first = std::max(std::round(whole / 2 / 0.25) * 0.25, 0.25);
    n.length = first;
    // Built before the insertion, which may move the vector's storage and leave the reference n
    // dangling.
    const NoteSpan rest{n.start + first, whole - first, n.key};
    notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(*best) + 1, rest);
    return true;
}

// Needs at least two notes. The first note is never the victim because it has no predecessor, and
// with three or more notes the last is spared too, since the caller holds it as the line's end. Of
// equally short notes the earliest goes. With lengths 1, 0.5, 0.25 and 2 the 0.25 is removed and
// the 0.5 before it grows to 0.75, keeping its own key.
void merge_shortest(std::vector<NoteSpan>& notes) {
    std::size_t victim = 1;
    if (notes.size() >= 3) {
        for (std::size_t i = 2; i + 1 < notes.size(); ++i)
            if (notes[i].length < notes[victim].length) victim = i;
    }
    NoteSpan& before = notes[victim - 1];
    const double victim_end = notes[victim].start + notes[victim].length;
    // Stretches to the victim's end rather than adding its length, so a gap between the two is
    // filled; the maximum keeps a predecessor that already reaches further from shrinking.
    before.length = std::max(before.length, victim_end - before.start);
    notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(victim));
}

}  // namespace

std::vector<NoteSpan> reshape_melody_to_lyrics(std::span<const NoteSpan> spans,
                                               std::string_view lyric,
                                               const LyricFitOptions& options) {
    std::vector<std::size_t> plan;
    for (const auto& line : lyric_syllable_lines(lyric, options.script)) {
        // The plan holds the number of non-empty syllables of each line. Lines without any are
        // left out, so every entry is at least 1 and the division by their total below is never by
        // zero.
        const auto n = static_cast<std::size_t>(
            std::ranges::count_if(line, [](const std::string& s) { return !s.empty(); }));
        if (n > 0) plan.push_back(n);
    }
    std::vector<NoteSpan> melody;
    for (const NoteOnset& o : note_onsets(spans))
        melody.push_back({o.start, o.length, spans[o.top].key});
    // Cuts a note at the start of the next one. The 0.05 floor keeps a positive length when two
    // starts nearly coincide, at the price of a tiny overlap.
    for (std::size_t i = 0; i + 1 < melody.size(); ++i) {
        NoteSpan& n = melody[i];
        const double next = melody[i + 1].start;
        if (next < n.start + n.length) n.length = std::max(next - n.start, 0.05);
    }
    // Without syllables there is nothing to fit, so the single-voice melody goes back with no
    // splits, merges or held line ends.
    if (plan.empty()) return melody;

    const std::size_t n = melody.size();
    const std::size_t total = std::accumulate(plan.begin(), plan.end(), std::size_t{0});
    // Repeats the whole lyric only when it fits at least twice, and at most 16 times. With 10
    // notes and 4 syllables, 8 <= 10 holds and 10 / 4 gives 2 copies, so the plan then covers 8
    // syllables.
    if (options.repeat && 2 * total <= n) {
        const std::size_t copies = std::min<std::size_t>(16, n / total);
        // A separate copy is needed because a vector must not be given a range of itself to
        // insert.
        const std::vector<std::size_t> once = plan;
        for (std::size_t k = 1; k < copies; ++k) plan.insert(plan.end(), once.begin(), once.end());
    }
    // Summed again because the plan may have grown. Surplus notes are not removed here but merged
    // line by line later; missing ones are split off until no note of half a beat is left.
    const std::size_t wanted =
        std::max(std::accumulate(plan.begin(), plan.end(), std::size_t{0}), n);
    while (melody.size() < wanted && split_longest(melody)) {
    }

    const std::size_t count = melody.size(), lines = plan.size();
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    if (lines < 2) {
        ranges.emplace_back(0, count);
    } else {
        const std::vector<NoteOnset> onsets = note_onsets(melody);
        // Every onset is passed on in its own order, so the returned ranges index onsets directly.
        // They are half-open, hence the to - 1 below.
        std::vector<std::size_t> identity(onsets.size());
        std::iota(identity.begin(), identity.end(), std::size_t{0});
        if (const auto found = plan_line_segments(onsets, identity, plan)) {
            // Onset ranges to note ranges: the melody is in time order, so an onset's members
            // are consecutive notes.
            for (const auto& [from, to] : *found) {
                const std::size_t a = std::ranges::min(onsets[from].members);
                const std::size_t b = std::ranges::max(onsets[to - 1].members) + 1;
                ranges.emplace_back(a, b);
            }
        } else {
            // Fallback when no segmentation is found: lines get near-equal shares of the notes, so
            // 10 notes over 3 lines give 0-3, 3-6 and 6-10. The from + 1 gives a line at least one
            // note when lines outnumber notes, and the outer minimum keeps it inside the melody.
            for (std::size_t i = 0; i < lines; ++i) {
                const std::size_t from = i * count / lines;
                ranges.emplace_back(from,
                                    std::min(count, std::max((i + 1) * count / lines, from + 1)));
            }
        }
    }

    std::vector<NoteSpan> out;
    for (std::size_t l = 0; l < ranges.size(); ++l) {
        const auto [from, to] = ranges[l];
        if (from >= to) continue;
        // Works on a copy, because the ranges and the next line's start are still looked up by
        // index in the unchanged melody.
        std::vector<NoteSpan> line(melody.begin() + static_cast<std::ptrdiff_t>(from),
                                   melody.begin() + static_cast<std::ptrdiff_t>(to));
        // Relies on ranges and plan running in the same order. The merging below stops at one note
        // at the latest, so merge_shortest always sees two or more and line.back() exists.
        const std::size_t target = plan[l];
        while (line.size() < target && split_longest(line)) {
        }
        while (line.size() > std::max<std::size_t>(target, 1)) merge_shortest(line);
        NoteSpan& last = line.back();
        last.length = std::clamp(last.length, 1.5, 4.0);
        // Leaves room to breathe before the next line: half a beat when its start is 2 or more
        // beats away, otherwise a quarter. At a distance of 2 the note lasts at most 1.5, at 1 at
        // most 0.75. At 0.4 the result would be 0.15, so the 0.25 floor applies and the gap
        // shrinks. The final range has no such limit.
        if (l + 1 < ranges.size() && ranges[l + 1].first < ranges[l + 1].second) {
            const double d = melody[ranges[l + 1].first].start - last.start;
            last.length = std::min(last.length, d >= 2 ? d - 0.5 : d - 0.25);
            last.length = std::max(last.length, 0.25);
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

std::vector<NoteSpan> note_spans_from_notes(const NoteList& notes) {
    std::vector<NoteSpan> spans;
    spans.reserve(notes.size());
    for (const Note& n : notes) spans.push_back({n.start, n.length, n.key});
    return spans;
}

std::vector<std::size_t> notes_by_start(const NoteList& notes) {
    std::vector<std::size_t> order(notes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // NaN starts sort after all numbers and equal to each other. A plain x < y would make NaN
    // equivalent to every number, which breaks the ordering the sort requires. Equal starts keep
    // their list order.
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
        const double x = notes.list()[a].start, y = notes.list()[b].start;
        if (std::isnan(x) || std::isnan(y)) return !std::isnan(x) && std::isnan(y);
        return x < y;
    });
    return order;
}

std::vector<Note> notes_from_spans(std::span<const NoteSpan> spans, const NoteList& old_notes) {
    std::vector<Note> out;
    out.reserve(spans.size());
    for (const NoteSpan& s : spans) {
        Note n;
        n.start = s.start;
        n.length = s.length;
        n.key = s.key;
        n.velocity = 0.8f;
        n.pan = 0;
        n.cutoff = 0.5f;
        n.reso = 0.5f;
        if (!old_notes.empty()) {
            // Sound settings come from the last note in list order that starts at or before the
            // span, with 1e-6 of tolerance for rounding; a span before all of them uses the first
            // note. Pieces of a split note therefore inherit from the old note they lie in or
            // follow.
            const Note* from = &old_notes.front();
            for (const Note& o : old_notes)
                if (o.start <= s.start + 1e-6) from = &o;
            n.velocity = from->velocity;
            n.pan = from->pan;
            n.cutoff = from->cutoff;
            n.reso = from->reso;
        }
        out.push_back(std::move(n));
    }
    return out;
}

}  // namespace zunt::daw
