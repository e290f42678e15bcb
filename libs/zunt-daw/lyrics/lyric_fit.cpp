// Lyric fitting: onsets, ornaments, phrases, the line plan and the spreading of a line's syllables
// over its onsets.

#include "lyrics/lyric_fit.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <numeric>

#include "lyrics/lyrics.hpp"
#include "zunt/common/numfmt.hpp"

namespace zunt::daw {

namespace {

// The tolerance applies to the scaled value: called with start / 4 it allows 0.08 beats either
// way, with start * 2 only 0.01.
bool near_whole(double x) {
    return std::fabs(x - std::round(x)) <= 0.02;
}

// How strongly a line or syllable start at `start` falls on the grid.
double grid_score(double start) {
    // The widest grid is tested first because a multiple of 4 also passes the later tests. Start
    // 8.05 scores 2.5, since 8.05 / 4 = 2.0125 is near whole, although 8.05 itself is not; start
    // 2.5 scores 0.6.
    if (near_whole(start / 4)) return 2.5;
    if (near_whole(start)) return 1.5;
    if (near_whole(start * 2)) return 0.6;
    return 0;
}

// The rest and length terms of a start at `c` after `p`.
double after_score(const NoteOnset& p, const NoteOnset& c) {
    // The rest is negative when `p` still sounds at the start of `c`, and then adds nothing. A
    // one-beat note followed by half a beat of rest reaches the maximum, 3.8.
    double s = 0;
    const double rest = c.start - p.end;
    if (rest >= 0.5)
        s += 3;
    else if (rest >= 0.2)
        s += 1;
    if (p.length >= 1.0) s += 0.8;
    return s;
}

// The penalty for a very short note outweighs the 1.5 points of a start on a whole beat, so such
// notes seldom win a syllable or line start.
double own_length_score(const NoteOnset& c) {
    double s = 0;
    if (c.length >= 0.75) s += 0.8;
    if (c.length < 0.2) s -= 2;
    return s;
}

// Joins the syllables of one onset with '-', skipping empty ones. An empty first entry marks a
// held sound with '~': {"", "la"} gives "~la", {""} gives "~", and {"la", "", "li"} gives "la-li".
std::string slot_text(const std::vector<std::string>& syllables) {
    std::string out;
    for (const std::string& s : syllables) {
        if (s.empty()) continue;
        if (!out.empty()) out += '-';
        out += s;
    }
    if (!syllables.empty() && syllables.front().empty()) return "~" + out;
    return out;
}

// Marks a state of the line plan that no choice of ranges reaches; being infinite, it loses to any
// finite cost.
constexpr double kUnreached = std::numeric_limits<double>::infinity();
// The line plan keeps a back-pointer per (line, onset): beyond this many (128 MiB) no plan is
// made and the syllables are spread over all onsets together.
constexpr std::size_t kPlanCellLimit = std::size_t{1} << 25;

// Mode fit with more texts than onsets: how many texts each onset sings.
std::vector<std::size_t> fit_counts(std::span<const NoteOnset> onsets,
                                    std::span<const std::size_t> list, std::size_t m) {
    // Needs m >= c, or the unsigned subtraction below wraps. Every onset starts with one text and
    // the m - c extras are handed out one at a time.
    const std::size_t c = list.size();
    std::vector<std::size_t> held(c, 1);
    std::size_t extras = m - c;
    struct Pass {
        double min_length;
        std::size_t max_held;
    };
    // `max_held` is the count before adding, so the first pass brings onsets of 0.9 beats or more
    // up to two texts, the next does so from 0.5, and the third for the rest; later passes allow
    // three, four, then any number. Lengths 1, 0.5 and 0.25 with five texts end as 2, 2, 1.
    constexpr Pass kPasses[] = {{0.9, 1}, {0.5, 1}, {0, 1},
                                {0, 2},   {0, 3},   {0, std::numeric_limits<std::size_t>::max()}};
    for (const Pass& pass : kPasses) {
        while (extras > 0) {
            std::optional<std::size_t> best;
            double best_score = 0;
            for (std::size_t i = 0; i < c; ++i) {
                const double len = onsets[list[i]].length;
                // Written as a negated >= so that a not-a-number length is passed over.
                if (!(len >= pass.min_length) || held[i] > pass.max_held) continue;
                // Favours the onset with the most time per text already held. The small margin
                // keeps the earlier onset when scores are practically equal.
                const double score = len / static_cast<double>(held[i]);
                if (!best || score > best_score + 1e-9) {
                    best = i;
                    best_score = score;
                }
            }
            if (!best) break;
            ++held[*best];
            --extras;
        }
    }
    return held;
}

// Mode fit with fewer texts than onsets: the onset position of each text.
std::vector<std::size_t> fit_positions(std::span<const NoteOnset> onsets,
                                       std::span<const std::size_t> list, std::size_t m) {
    // Needs 1 <= m < c. Returns strictly rising positions in `list`, the first text always on
    // position 0; each inner text searches a window around its evenly spaced place for the best
    // musical start.
    const std::size_t c = list.size();
    auto at = [&](std::size_t k) -> const NoteOnset& { return onsets[list[k]]; };
    std::vector<std::size_t> q(m, 0);
    const std::size_t n_last = c - 1;
    // The last text should land on a note that can be held: if the final onset is shorter than
    // half a beat, one of the two before it takes over when it lasts at least 0.75. Last lengths
    // 1, 0.25, 0.25 put the anchor at c - 3.
    std::size_t anchor = n_last;
    if (c >= 3 && at(c - 1).length < 0.5) {
        if (at(c - 2).length >= 0.75)
            anchor = c - 2;
        else if (at(c - 3).length >= 0.75)
            anchor = c - 3;
    }
    // With three or more texts the last is pinned to `t` and only the inner ones are searched;
    // with two, the second is searched around c / 2. For c = 9, m = 5 and a long final onset, t is
    // 8 and the inner texts aim at 2, 4 and 6.
    const bool three = m >= 3;
    const double r = static_cast<double>(three ? m - 1 : m);
    // The anchor may have moved back too far to leave each text its own onset, so `t` is at least
    // m - 1: with c = 5, m = 4 and anchor 2, it becomes 3.
    const double t = static_cast<double>(three ? std::max(anchor, m - 1) : c);
    const std::size_t last_inner = three ? m - 2 : m - 1;
    for (std::size_t j = 1; j <= last_inner; ++j) {
        const double a = static_cast<double>(j) * t / r;
        const double w = std::max(t / r * 0.5, 1.0);
        // The last position that still leaves one onset for each later text; without this cap a
        // late choice could push the following texts onto the same onset.
        const auto u = static_cast<std::ptrdiff_t>(three ? t - static_cast<double>(m - j - 1)
                                                         : static_cast<double>(c - m + j));
        const double low_edge = std::max(std::ceil(a - w), 0.0);
        const auto lo = std::min(std::max(static_cast<std::ptrdiff_t>(low_edge),
                                          static_cast<std::ptrdiff_t>(q[j - 1] + 1)),
                                 u);
        // Raising the upper edge to `lo` keeps at least one candidate when the previous text was
        // placed beyond this window.
        const auto hi = std::max(std::min(static_cast<std::ptrdiff_t>(std::floor(a + w)), u), lo);
        std::optional<std::size_t> best;
        double best_score = 0;
        for (std::ptrdiff_t k = std::max<std::ptrdiff_t>(lo, 0);
             k <= hi && k < static_cast<std::ptrdiff_t>(c); ++k) {
            const auto ku = static_cast<std::size_t>(k);
            double score = grid_score(at(ku).start);
            if (ku > 0) score += after_score(at(ku - 1), at(ku));
            score += own_length_score(at(ku));
            // Each onset away from the even spacing costs 0.3, so a start on a multiple of 4 beats
            // one on a plain whole beat, 1.0 point lower, from up to three onsets further off.
            score -= 0.3 * std::fabs(static_cast<double>(k) - a);
            if (!best || score > best_score + 1e-9) {
                best = ku;
                best_score = score;
            }
        }
        q[j] = best.value_or(std::min(q[j - 1] + 1, n_last));
    }
    if (three) {
        const auto tt = static_cast<std::size_t>(t);
        q[m - 1] = std::min(n_last, std::max(tt, q[m - 2] + 1));
    }
    return q;
}

}  // namespace

// Splits at colons and reads fields by position, so empty ones must be kept: "fit::1" turns repeat
// on and leaves the mode at its default. "fit:strict:1:0.5:top:2" gives mode 2, repeat, melisma
// 0.5, top notes only and a phrase gap of 2. Missing or unknown modes change nothing; only a first
// field other than "fit" is refused.
std::optional<LyricFitOptions> lyric_fit_options_parse(std::string_view text) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t colon = text.find(':', start);
        fields.push_back(
            text.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (fields[0] != "fit") return std::nullopt;
    LyricFitOptions o;
    auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string_view{}; };
    if (field(1) == "even")
        o.mode = 1;
    else if (field(1) == "strict")
        o.mode = 2;
    else if (field(1) == "shape")
        o.shape = true;
    o.repeat = field(2) == "1";
    // Not-a-number is handled first because std::clamp would pass it through.
    if (const auto x = parse_decimal(field(3)))
        o.melisma_beats = std::isnan(*x) ? 0.0 : std::clamp(*x, 0.0, 4.0);
    o.top_only = field(4) == "top";
    if (const auto x = parse_decimal(field(5)))
        o.phrase_gap_beats = std::isnan(*x) ? 0.25 : std::clamp(*x, 0.25, 16.0);
    o.script = lyric_script_from_name(field(6));
    return o;
}

// Gathers notes that start almost together into one onset. Members are indices into `spans`, so
// texts can later be written back in the caller's order.
std::vector<NoteOnset> note_onsets(std::span<const NoteSpan> spans) {
    std::vector<std::size_t> order(spans.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // strong_order gives even not-a-number starts a definite place, which keeps the comparison
    // valid for the sort.
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
        const auto by_start = std::strong_order(spans[a].start, spans[b].start);
        if (by_start != 0) return by_start < 0;
        return spans[a].key < spans[b].key;
    });
    std::vector<NoteOnset> onsets;
    for (std::size_t i : order) {
        const NoteSpan& s = spans[i];
        // The distance is measured from the onset's first note, not the latest member, so close
        // notes cannot chain: starts 0, 0.04 and 0.08 make two onsets.
        if (!onsets.empty() && s.start - onsets.back().start < 0.06) {
            NoteOnset& o = onsets.back();
            o.members.push_back(i);
            // The onset takes its longest member's length, and a not-a-number length gives way to
            // the first real one.
            if (std::isnan(o.length) || s.length > o.length) {
                if (!std::isnan(s.length)) o.length = s.length;
            }
            // The end counts from the onset's own start, even if the longest member began slightly
            // later.
            o.end = o.start + o.length;
            // Among equal keys the later note in sorted order becomes the top.
            if (s.key >= spans[o.top].key) o.top = i;
            continue;
        }
        onsets.push_back({{i}, s.start, s.length, s.start + s.length, i});
    }
    return onsets;
}

std::vector<std::vector<std::string>> lyric_syllable_lines(std::string_view lyric,
                                                           LyricScript script) {
    std::vector<std::vector<std::string>> lines;
    for (const std::string& line : lyric_sung_lines(lyric)) {
        const auto syllables = split_syllables(line, static_cast<LyricScriptCode>(script));
        // Lines without syllables are dropped here, since each line passed on would claim at least
        // one onset in the line plan.
        if (syllables.empty()) continue;
        std::vector<std::string>& texts = lines.emplace_back();
        for (const LyricSyllable& s : syllables) texts.push_back(s.ipa);
    }
    return lines;
}

LyricFit fit_lyrics_to_notes(std::span<const NoteSpan> spans, std::string_view lyric,
                             const LyricFitOptions& options) {
    return place_syllables(spans, lyric_syllable_lines(lyric, options.script), options);
}

// Overwrites the text of every member. `texts` must have one entry per span; with `top_only` the
// other chord notes are blanked instead of repeating the syllable.
void write_onset_lyric(std::vector<std::string>& texts, const NoteOnset& onset,
                       const std::string& text, bool top_only) {
    for (std::size_t m : onset.members) texts[m] = (!top_only || m == onset.top) ? text : "";
}

// Works in stages: notes become onsets, short ornaments are set aside, the remaining sung onsets
// are shared among the lines, and each share is filled by place_phrase_syllables. The returned
// texts run parallel to `spans`.
LyricFit place_syllables(std::span<const NoteSpan> spans,
                         const std::vector<std::vector<std::string>>& lines,
                         const LyricFitOptions& options) {
    LyricFit fit;
    fit.texts.assign(spans.size(), "");
    std::vector<std::string> flat;
    for (const auto& line : lines) flat.insert(flat.end(), line.begin(), line.end());
    LyricFitStats& st = fit.stats;
    st.syllables = static_cast<std::size_t>(
        std::ranges::count_if(flat, [](const std::string& s) { return !s.empty(); }));
    st.lines = lines.size();
    const std::vector<NoteOnset> onsets = note_onsets(spans);
    st.onsets = onsets.size();
    st.chords = static_cast<std::size_t>(
        std::ranges::count_if(onsets, [](const NoteOnset& o) { return o.members.size() > 1; }));
    // With nothing to place, every text stays empty and the counts gathered so far are still
    // returned.
    if (onsets.empty() || flat.empty()) return fit;

    // A short onset close behind the one before it carries no syllable of its own. The first onset
    // is never an ornament, so `sung` cannot be empty below.
    std::vector<bool> ornament(onsets.size(), false);
    if (options.melisma_beats > 0 && onsets.size() >= 2) {
        for (std::size_t k = 1; k < onsets.size(); ++k)
            ornament[k] = onsets[k].length < options.melisma_beats &&
                          onsets[k].start - onsets[k - 1].end < 0.5;
    }
    std::vector<std::size_t> sung;
    for (std::size_t k = 0; k < onsets.size(); ++k)
        if (!ornament[k]) sung.push_back(k);
    st.sung_onsets = sung.size();
    std::vector<std::size_t> phrase_starts;  // positions in `sung`
    for (std::size_t j = 0; j < sung.size(); ++j) {
        // The gap is taken between neighbouring sung onsets, so time filled by ornaments counts
        // towards it: a sung note ending at 4 and the next starting at 5 are 1 apart even with
        // ornaments between.
        if (j == 0 || onsets[sung[j]].start - onsets[sung[j - 1]].end >= options.phrase_gap_beats)
            phrase_starts.push_back(j);
    }
    st.phrases = phrase_starts.size();

    std::vector<std::size_t> targets;
    for (const auto& line : lines) {
        const auto n = static_cast<std::size_t>(
            std::ranges::count_if(line, [](const std::string& s) { return !s.empty(); }));
        // A line made of empty syllables alone still asks for one onset.
        targets.push_back(std::max<std::size_t>(n, 1));
    }
    // With fewer lines than phrases, repeat starts the lyric over by phrase: two lines over five
    // phrases are sung 1, 2, 1, 2, 1.
    const bool cyclic =
        options.repeat && lines.size() >= 2 && st.phrases >= 2 && lines.size() < st.phrases;
    std::optional<std::vector<std::pair<std::size_t, std::size_t>>> plan;
    // The plan can come back empty, for instance with more lines than sung onsets; all syllables
    // are then spread over the whole song, as they are for a single line.
    if (lines.size() >= 2 && !cyclic) plan = plan_line_segments(onsets, sung, targets);

    std::vector<std::optional<std::vector<std::string>>> slots(sung.size());
    auto place = [&](std::size_t from, std::size_t to, std::span<const std::string> texts) {
        const auto got = place_phrase_syllables(
            onsets, std::span<const std::size_t>(sung).subspan(from, to - from), texts,
            options.mode, options.repeat);
        for (std::size_t k = 0; k < got.size(); ++k) slots[from + k] = got[k];
    };
    if (plan) {
        for (std::size_t l = 0; l < lines.size(); ++l)
            place((*plan)[l].first, (*plan)[l].second, lines[l]);
    } else if (cyclic) {
        for (std::size_t p = 0; p < phrase_starts.size(); ++p) {
            const std::size_t to =
                p + 1 < phrase_starts.size() ? phrase_starts[p + 1] : sung.size();
            place(phrase_starts[p], to, lines[p % lines.size()]);
        }
    } else {
        place(0, sung.size(), flat);
    }
    for (std::size_t j = 0; j < sung.size(); ++j) {
        // An onset given no syllable gets an empty text, while one given an empty syllable shows
        // "~", a held sound.
        const std::string text = slots[j] && !slots[j]->empty()
                                     ? (slot_text(*slots[j]).empty() ? "~" : slot_text(*slots[j]))
                                     : "";
        write_onset_lyric(fit.texts, onsets[sung[j]], text, options.top_only);
    }
    for (std::size_t k = 0; k < onsets.size(); ++k)
        if (ornament[k]) write_onset_lyric(fit.texts, onsets[k], "~", options.top_only);
    return fit;
}

// Splits `list` into one consecutive, non-empty range per line, covering it completely, at the
// lowest total cost. Row by row it finds the cheapest way for the first l lines to fill the first
// e onsets, remembers where line l started, and reads the ranges back from the end.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> plan_line_segments(
    std::span<const NoteOnset> onsets, std::span<const std::size_t> list,
    std::span<const std::size_t> syllable_counts) {
    const std::size_t n = list.size(), lines = syllable_counts.size();
    if (lines == 0 || lines > n) return std::nullopt;
    auto at = [&](std::size_t k) -> const NoteOnset& { return onsets[list[k]]; };
    // How well each onset suits a line start. Entry 0 stays 0 because the first line has no other
    // place to begin.
    std::vector<double> b(n, 0);
    for (std::size_t k = 1; k < n; ++k)
        b[k] = grid_score(at(k).start) + after_score(at(k - 1), at(k)) + own_length_score(at(k));
    // Running counts of onsets of 0.9 beats or more, so the number in any range is a single
    // subtraction.
    std::vector<std::size_t> long_before(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) long_before[i + 1] = long_before[i] + (at(i).length >= 0.9);
    const std::size_t width = n + 1;
    if ((lines + 1) * width > kPlanCellLimit) return std::nullopt;
    // Two rows of costs and every row of back-pointers.
    std::vector<double> prev(width, kUnreached), cur(width, kUnreached);
    std::vector<std::uint32_t> back((lines + 1) * width, 0);
    prev[0] = 0;
    std::vector<std::size_t> order, rank(width);
    std::vector<double> floor_of(width);  // a lower bound of every cost through start s
    std::vector<std::uint64_t> open;      // by rank: the starts before the current end
    for (std::size_t l = 1; l <= lines; ++l) {
        const auto s_count = static_cast<double>(syllable_counts[l - 1]);
        // The last line has to reach the end, so its other ends are not worked out; every line
        // also leaves one onset for each line after it.
        const std::size_t first_end = l == lines ? n : l;
        const std::size_t last_end = n - lines + l;
        // The starts this line can take, ordered by their bound; a start is opened when the end
        // passes it, and the scan of the open starts stops where no bound can beat the best.
        order.clear();
        for (std::size_t s = l - 1; s < last_end; ++s) {
            if (prev[s] == kUnreached) continue;
            // Besides the start bonus included here, the cost of a range is never below minus the
            // end bonus. That makes this a true lower bound once the end bonus is taken off, which
            // the early stop below relies on.
            floor_of[s] = prev[s] + (l > 1 ? -1.2 * std::min(6.0, std::max(0.0, b[s])) : 0.0);
            order.push_back(s);
        }
        std::ranges::sort(order, [&](std::size_t x, std::size_t y) {
            return floor_of[x] < floor_of[y] || (floor_of[x] == floor_of[y] && x < y);
        });
        for (std::size_t r = 0; r < order.size(); ++r) rank[order[r]] = r;
        // One bit per start, placed by rank, so walking the set bits from the lowest visits the
        // starts from the smallest bound up.
        open.assign(order.size() / 64 + 1, 0);
        std::fill(cur.begin(), cur.end(), kUnreached);
        for (std::size_t e = l; e <= last_end; ++e) {
            const std::size_t newest = e - 1;
            if (newest >= l - 1 && prev[newest] != kUnreached)
                open[rank[newest] / 64] |= std::uint64_t{1} << (rank[newest] % 64);
            // This test must follow the opening of the new start: the last line skips all ends but
            // the final one, yet needs every start opened by then.
            if (e < first_end) continue;
            const double end_bonus = at(e - 1).length >= 0.75 ? 0.5 : 0.0;
            double best = kUnreached;
            std::size_t best_s = 0;
            bool done = false;
            for (std::size_t w = 0; w < open.size() && !done; ++w) {
                for (std::uint64_t bits = open[w]; bits != 0; bits &= bits - 1) {
                    const std::size_t s =
                        order[w * 64 + static_cast<std::size_t>(std::countr_zero(bits))];
                    // The margin covers rounding, as the bound and the total add the same terms in
                    // a different order; without it an equally good, earlier start might be cut
                    // off.
                    if (floor_of[s] - end_bonus > best + 1e-7 * (1 + std::fabs(best))) {
                        done = true;
                        break;
                    }
                    const auto notes = static_cast<double>(e - s);
                    // A long onset counts as room for two syllables. Six syllables over four notes
                    // cost 25 with one long note (room 5) but 0.2 with two; over eight notes they
                    // cost 0.15.
                    const auto room = notes + static_cast<double>(long_before[e] - long_before[s]);
                    double cost;
                    if (s_count > room)
                        cost = (s_count - room) * 25;
                    else if (s_count > notes)
                        cost = (s_count - notes) * 0.4 / notes;
                    else
                        cost = (notes - s_count) * 0.6 / notes;
                    // A good start earns up to 7.2; a negative strength counts as 0, so a poor one
                    // is not punished. It must match the term in `floor_of`.
                    if (l > 1) cost += -1.2 * std::min(6.0, std::max(0.0, b[s]));
                    cost -= end_bonus;
                    const double total = prev[s] + cost;
                    // The smallest total, the earliest start among equal ones.
                    if (total < best || (total == best && s < best_s)) {
                        best = total;
                        best_s = s;
                    }
                }
            }
            cur[e] = best;
            back[l * width + e] = static_cast<std::uint32_t>(best_s);
        }
        std::swap(prev, cur);
    }
    if (prev[n] == kUnreached) return std::nullopt;
    std::vector<std::pair<std::size_t, std::size_t>> ranges(lines);
    std::size_t e = n;
    // Each line's start is the end of the line before it, so the walk goes from the last line to
    // the first.
    for (std::size_t l = lines; l >= 1; --l) {
        const std::size_t s = back[l * width + e];
        ranges[l - 1] = {s, e};
        e = s;
    }
    return ranges;
}

// Returns one entry per onset of `list`; an entry without a value means no text fell there, which
// differs from holding an empty one.
std::vector<std::optional<std::vector<std::string>>> place_phrase_syllables(
    std::span<const NoteOnset> onsets, std::span<const std::size_t> list,
    std::span<const std::string> texts, std::uint8_t mode, bool repeat) {
    const std::size_t c = list.size(), m = texts.size();
    std::vector<std::optional<std::vector<std::string>>> out(c);
    if (c == 0 || m == 0) return out;
    auto give = [&](std::size_t onset, const std::string& text) {
        if (!out[onset]) out[onset].emplace();
        out[onset]->push_back(text);
    };
    // Repeating takes precedence over the mode, but just when texts run short; three texts over
    // five onsets give 1, 2, 3, 1, 2.
    if (repeat && m < c) {
        for (std::size_t i = 0; i < c; ++i) give(i, texts[i % m]);
    } else if (mode == 1) {
        if (m <= c) {
            // Integer division spreads the texts evenly: three over eight onsets land on 0, 2 and
            // 5.
            for (std::size_t j = 0; j < m; ++j) give(j * c / m, texts[j]);
        } else {
            // Onset h takes the texts from m * h / c up to the next onset's share, so none is lost
            // or doubled: five over three onsets split 1, 2, 2.
            for (std::size_t h = 0; h < c; ++h)
                for (std::size_t j = m * h / c; j < m * (h + 1) / c; ++j) give(h, texts[j]);
        }
    } else if (mode != 0) {
        // One text per onset in order; texts beyond the last onset are dropped and onsets beyond
        // the last text stay without a value.
        for (std::size_t i = 0; i < std::min(c, m); ++i) give(i, texts[i]);
    } else if (m == c) {
        for (std::size_t i = 0; i < c; ++i) give(i, texts[i]);
    } else if (m > c) {
        const std::vector<std::size_t> held = fit_counts(onsets, list, m);
        std::size_t next = 0;
        for (std::size_t i = 0; i < c; ++i)
            for (std::size_t k = 0; k < held[i] && next < m; ++k) give(i, texts[next++]);
    } else {
        const std::vector<std::size_t> q = fit_positions(onsets, list, m);
        for (std::size_t j = 0; j < m; ++j) give(q[j], texts[j]);
    }
    return out;
}

}  // namespace zunt::daw
