/*
 * Turns a clip's notes into a corrected copy and writes that copy back. theory_plan_notes runs
 * pitch, timing and overlap passes in that order, each working on what the one before left in
 * plan.notes; overlaps come last because a new key or a snapped start can put two notes on top of
 * each other. Index i means the same note in the input, the plan, the option flags and the clip,
 * so no pass erases or reorders notes. A note to be dropped gets length 0 and leaves only in
 * apply_plan_removals.
 */
#include "theory/correction_plan.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "theory/clip_analysis.hpp"
#include "theory/note_verdicts.hpp"

namespace zunt::daw {
namespace {

bool flag_at(std::span<const std::uint8_t> flags, std::size_t i) {
    return i < flags.size() && flags[i] != 0;
}

double nearest_multiple(double x, double grid) {
    return std::round(x / grid) * grid;
}

struct GridRow {
    double grid;
    double tolerance;
};
// Order decides, since the first row that fits wins: starts on whole beats also sit on every finer
// grid here, so the coarse row has to come first.
constexpr std::array<GridRow, 6> kGrids{{
    {1.0, 0.19},
    {0.5, 0.09999999999999999},
    {0.25, 0.055},
    {1.0 / 3.0, 0.06999999999999999},
    {1.0 / 6.0, 0.04},
    {0.125, 0.0325},
}};

// The first grid on which at least 80 % of the starts lie within its tolerance; a quarter beat
// when none does.
double choose_grid(std::span<const NoteEvent> notes, std::span<const std::size_t> order) {
    const double needed = 0.8 * static_cast<double>(order.size());
    for (const GridRow& row : kGrids) {
        std::size_t near = 0;
        for (std::size_t i : order) {
            const double s = notes[i].start;
            if (std::abs(nearest_multiple(s, row.grid) - s) < row.tolerance) ++near;
        }
        if (static_cast<double>(near) >= needed) return row.grid;
    }
    return 0.25;
}

// Counts each note once for one kind of fix. It keeps its own marks because plan.changed may
// already be true from an earlier pass, and testing that would lose the count.
struct Counter {
    std::uint32_t& count;
    std::vector<bool> counted;
    void mark(CorrectionPlan& plan, std::size_t i) {
        plan.changed[i] = true;
        if (!counted[i]) {
            counted[i] = true;
            ++count;
        }
    }
};

void fix_pitches(CorrectionPlan& plan, std::span<const KeyRegion> regions,
                 std::span<const Chord> chords, std::uint8_t flags, const CorrectionOptions& o,
                 double s) {
    // Falls from 0.85 at strength 0 to 0.15 at strength 1. At 0.75 it is 0.325, so a doubled
    // out-of-key note of one beat at start 0 passes with 1.0 - 0.45 + 0.1 = 0.65.
    const double threshold = (1 - s) * 0.7 + 0.15;
    const bool gentle = s <= 0.85;
    // Judged once, before any key changes, so a correction does not alter the verdicts of later
    // notes; in_triad below is given the keys corrected so far.
    const std::vector<NoteVerdict> verdicts = off_harmony_notes(plan.notes, regions, chords);
    const FirstInterval chord_spans = chord_intervals(chords);
    const FirstInterval region_spans = region_intervals(regions);
    const KeyRegion c_major{0, 0, 0, false, 0};
    for (std::size_t i = 0; i < plan.notes.size(); ++i) {
        NoteEvent& n = plan.notes[i];
        const NoteVerdict v = verdicts[i];
        double confidence = 0;
        std::uint8_t needs = 0;
        std::uint32_t* count = nullptr;
        switch (v.kind) {
            case 2: confidence = 0.45, needs = kFixPassing, count = &plan.passing_fixed; break;
            case 3: confidence = 0.7, needs = kFixRubs, count = &plan.rubs_fixed; break;
            case 4: confidence = 1.0, needs = kFixOutOfKey, count = &plan.out_of_key_fixed; break;
            default: continue;
        }
        if (flag_at(o.doubled, i)) confidence -= 0.45;
        if (flag_at(o.repeated, i)) confidence -= 0.3;
        if (n.length < 0.3) confidence -= 0.1;
        if (n.length >= 1 && std::abs(std::fmod(n.start, 2.0)) < 0.01) confidence += 0.1;
        if (!(flags & needs) || !(confidence > threshold)) continue;
        if (gentle && v.kind == 3 && !o.context.empty()) continue;
        if (gentle && v.kind == 4 && !o.context.empty() &&
            (in_triad(plan.notes, i) || !(n.length >= 0.75 || flag_at(o.clashes, i))))
            continue;
        const KeyRegion* found = region_at(regions, region_spans, n.start);
        const KeyRegion& key = found ? *found : c_major;
        int target = v.suggestion;
        if (v.kind == 2) {
            const auto c = chord_spans.find(n.start + 0.001);
            target = suggest_scale_key(key.minor, key.tonic, c ? &chords[*c] : nullptr, n.key, 0);
        }
        if (target < 0) continue;
        if (!o.context.empty() && n.length >= 0.5 &&
            context_clash(o.context, n.start, n.length, target)) {
            int replacement = -1;
            // Nearest keys first, up before down. With target 64 in C major and context notes 65
            // and 66 sounding, 65 clashes, 63 and 66 are outside the scale, and 62 is taken.
            for (int d : {1, -1, 2, -2}) {
                const int k = target + d;
                if (k >= 0 && k < 128 && key_in_scale(key.minor, key.tonic, k, true) &&
                    !context_clash(o.context, n.start, n.length, k)) {
                    replacement = k;
                    break;
                }
            }
            if (replacement < 0) continue;
            target = replacement;
        }
        // The search can lead back to the note's own key, which must be neither marked nor
        // counted.
        if (target != n.key) {
            n.key = static_cast<std::uint8_t>(target);
            plan.changed[i] = true;
            ++*count;
        }
    }
}

void fix_timing(CorrectionPlan& plan, std::span<const std::size_t> order, double s) {
    if (order.empty()) return;
    const double grid = choose_grid(plan.notes, order);
    // A share of the grid, from 0.105 at strength 0 to 0.35 at strength 1. On whole beats a start
    // at 2.15 therefore moves at strength 0.75 (reach 0.289) and stays at 0.
    const double tolerance = (s * 0.7 + 0.3) * grid * 0.35;
    for (std::size_t i : order) {
        NoteEvent& n = plan.notes[i];
        bool moved = false;
        const double q = nearest_multiple(n.start, grid);
        const double off = std::abs(q - n.start);
        if (off > 0.0001 && off <= tolerance) {
            n.start = q;
            moved = true;
        }
        // Measured from the start as just moved, so a snapped note keeps its length unless its new
        // end is also within 0.02 of the grid. Strength plays no part in that limit.
        const double end = n.start + n.length;
        const double qe = nearest_multiple(end, grid);
        const double end_off = std::abs(qe - end);
        if (end_off > 0.0001 && end_off <= 0.02 && qe - n.start >= 0.03) {
            n.length = qe - n.start;
            moved = true;
        }
        if (moved) {
            plan.changed[i] = true;
            ++plan.timing_fixed;
        }
    }
}

void fix_overlaps(CorrectionPlan& plan, std::vector<std::size_t> order) {
    const std::vector<NoteEvent>& notes = plan.notes;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (notes[a].key != notes[b].key) return notes[a].key < notes[b].key;
        return notes[a].start < notes[b].start;
    });
    Counter counter{plan.overlaps_fixed, std::vector<bool>(notes.size())};
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
        NoteEvent& a = plan.notes[order[k]];
        NoteEvent& b = plan.notes[order[k + 1]];
        if (a.key != b.key || !(a.length > 0) || !(b.length > 0)) continue;
        // Two notes at practically one start: the shorter goes, and on equal lengths the second.
        if (std::abs(a.start - b.start) < 0.01) {
            const bool cut_a = a.length < b.length;
            (cut_a ? a : b).length = 0;
            counter.mark(plan, order[cut_a ? k : k + 1]);
        } else if (b.start + 0.001 < a.start + a.length) {
            a.length = std::max(b.start - a.start, 0.03);
            counter.mark(plan, order[k]);
        }
    }
}

}  // namespace

CorrectionPlan theory_plan_notes(std::span<const NoteEvent> notes,
                                 std::span<const KeyRegion> regions, std::span<const Chord> chords,
                                 std::uint8_t fix_flags, const CorrectionOptions& options) {
    CorrectionPlan plan;
    plan.notes.assign(notes.begin(), notes.end());
    plan.changed.assign(notes.size(), false);
    if (notes.empty()) return plan;
    // std::clamp would pass NaN through, so NaN is read as strength 0, the strictest threshold.
    const double s = std::isnan(options.strength) ? 0 : std::clamp(options.strength, 0.0, 1.0);
    fix_pitches(plan, regions, chords, fix_flags, options, s);
    // Indices, not copies, so results land at the input's positions. A NaN start would also break
    // the ordering that the sort in fix_overlaps relies on.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (finite_event(notes[i])) order.push_back(i);
    if (fix_flags & kFixTiming) fix_timing(plan, order, s);
    if (fix_flags & kFixOverlaps) fix_overlaps(plan, std::move(order));
    return plan;
}

void apply_plan_removals(NoteList& clip_notes, std::span<const NoteEvent> plan_notes) {
    std::vector<Note>& notes = clip_notes.edit();
    std::size_t kept = 0;
    // Compacts in place: kept never runs ahead of i, so no unread note is overwritten, and the
    // test on kept avoids moving a note onto itself. A NaN length fails the comparison and stays.
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (i < plan_notes.size() && plan_notes[i].length <= 0) continue;
        if (kept != i) notes[kept] = std::move(notes[i]);
        ++kept;
    }
    notes.resize(kept);
}

CorrectionPlan plan_clip_corrections(const ClipAnalysis& analysis, std::uint32_t options,
                                     double strength) {
    const CorrectionOptions o{analysis.doubled, analysis.repeated, analysis.clashes,
                              analysis.context, strength};
    return theory_plan_notes(analysis.notes, analysis.key_regions, analysis.chords,
                             static_cast<std::uint8_t>(options & 0x1f), o);
}

std::array<std::uint32_t, 5> correction_counts(const CorrectionPlan& plan) {
    return {plan.out_of_key_fixed, plan.rubs_fixed, plan.timing_fixed, plan.overlaps_fixed,
            plan.passing_fixed};
}

void apply_correction_plan(NoteList& clip_notes, const CorrectionPlan& plan) {
    const std::size_t count = std::min(plan.notes.size(), clip_notes.size());
    std::vector<Note>& notes = clip_notes.edit();
    for (std::size_t k = 0; k < count; ++k) {
        if (k >= plan.changed.size() || !plan.changed[k]) continue;
        notes[k].start = plan.notes[k].start;
        notes[k].length = plan.notes[k].length;
        notes[k].key = plan.notes[k].key;
    }
    // Has to follow the loop: removal shifts later notes down, after which clip and plan positions
    // no longer match.
    apply_plan_removals(clip_notes, plan.notes);
}

}  // namespace zunt::daw
