/*
 * Writes a one-voice melody over a chord plan. Density and feel choose a set of one-bar rhythm
 * cells, two of which are drawn with a list of scale steps each and then alternate through the
 * bars. A running index into the scale moves by those steps, is drawn towards a contour, and is
 * corrected in turn for chord tones, for repeated keys and for the last note. Each correction
 * works on the result of the one before, and the index carries on into the next note, so their
 * order matters.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "compose/part_generator.hpp"

namespace zunt::daw {
namespace {

struct CellNote {
    double offset;  // beats into the bar
    double length;
};
using Cell = std::vector<CellNote>;

// Two or three notes a bar. A cell need not fill its bar: the fourth is silent from beat 1 to 2,
// and the last starts half a beat late.
std::vector<Cell> slow_cells() {
    return {{{0, 2}, {2, 2}},
            {{0, 1.5}, {1.5, 0.5}, {2, 2}},
            {{0, 3}, {3, 1}},
            {{0, 1}, {2, 1}, {3, 1}},
            {{0.5, 1}, {2, 1.5}, {3.5, 0.5}}};
}

std::vector<Cell> middle_cells() {
    return {{{0, 1}, {1, 1}, {2, 1}, {3, 1}},
            {{0, 1.5}, {1.5, 0.5}, {2, 1}, {3, 1}},
            {{0, 0.5}, {0.5, 0.5}, {1, 1}, {2, 2}},
            {{0, 1}, {1, 0.5}, {1.5, 0.5}, {2, 1}, {3, 1}},
            {{0, 0.75}, {0.75, 0.75}, {1.5, 0.5}, {2, 1}, {3, 0.5}, {3.5, 0.5}}};
}

// Eight to sixteen notes a bar.
std::vector<Cell> fast_cells() {
    Cell eighths, sixteenths;
    for (int k = 0; k < 8; ++k) eighths.push_back({0.5 * k, 0.5});
    for (int k = 0; k < 16; ++k) sixteenths.push_back({0.25 * k, 0.25});
    return {eighths,
            {{0, 0.5},
             {0.5, 0.25},
             {0.75, 0.25},
             {1, 0.5},
             {1.5, 0.5},
             {2, 0.5},
             {2.5, 0.25},
             {2.75, 0.25},
             {3, 0.5},
             {3.5, 0.5}},
            {{0, 0.75},
             {0.75, 0.25},
             {1, 0.5},
             {1.5, 0.5},
             {2, 0.75},
             {2.75, 0.25},
             {3, 0.5},
             {3.5, 0.5}},
            sixteenths};
}

// True when at least half of the notes start on a whole beat. Even eighths just pass with 4 of 8,
// sixteenths fail with 4 of 16.
bool cell_on_beats(const Cell& cell) {
    std::size_t on = 0;
    for (const CellNote& n : cell)
        if (std::fabs(std::fmod(n.offset, 1.0)) < 0.01) ++on;
    return 2 * on >= cell.size();
}

// True as soon as one note starts a half or three quarters into a beat; a start at a quarter does
// not count.
bool cell_off_sixteenth(const Cell& cell) {
    for (const CellNote& n : cell) {
        const double f = std::fmod(n.offset, 1.0);
        if (std::fabs(f - 0.5) < 0.01 || std::fabs(f - 0.75) < 0.01) return true;
    }
    return false;
}

std::vector<Cell> melody_cells(const PartSpec& wanted) {
    std::vector<Cell> set = wanted.density < 0.33  ? slow_cells()
                            : wanted.density < 0.7 ? middle_cells()
                                                   : fast_cells();
    const std::string_view feel = wanted.feel;
    bool (*keep)(const Cell&) = nullptr;
    if (feel == "straight" || feel == "legato" || feel == "sustained") keep = cell_on_beats;
    if (feel == "swing" || feel == "offbeat" || feel == "syncopated") keep = cell_off_sixteenth;
    // The filter applies only if it leaves something, so the set is never empty and a cell can
    // always be picked from it.
    if (keep) {
        std::vector<Cell> kept;
        for (const Cell& c : set)
            if (keep(c)) kept.push_back(c);
        if (!kept.empty()) set = std::move(kept);
    }
    return set;
}

// Height from 0 to 1 at the point x of the melody, also 0 to 1. "wave" makes two full turns, with
// its first peak at x = 1/8; any other word gives an arch that peaks in the middle.
double contour_value(std::string_view contour, double x) {
    if (contour == "rise") return x;
    if (contour == "fall") return 1 - x;
    if (contour == "wave") return 0.5 + 0.5 * std::sin(4 * std::numbers::pi * x);
    if (contour == "flat") return 0.5;
    return std::sin(std::numbers::pi * x);
}

bool is_chord_tone(int key, const Chord& chord) {
    const ChordQuality& q = chord_quality_of(chord);
    // A remainder keeps the sign of its dividend, so 12 is added before the second one: key 60
    // over root 7 gives -7 and then 5.
    const int rel = ((key % 12 - chord.root % 12) % 12 + 12) % 12;
    for (std::size_t i = 0; i < q.tones; ++i)
        if (q.intervals[i] == rel) return true;
    return false;
}

// The index of the scale key nearest `target` among those `fits` accepts, the lowest of equally
// near ones; none gives -1.
template <class Fits>
std::int64_t nearest_scale_index(const std::vector<std::uint8_t>& scale, int target, Fits fits) {
    std::int64_t best = -1;
    int best_distance = 0;
    for (std::size_t k = 0; k < scale.size(); ++k) {
        if (!fits(scale[k])) continue;
        const int distance = std::abs(scale[k] - target);
        if (best < 0 || distance < best_distance) {
            best = static_cast<std::int64_t>(k);
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace

std::vector<NoteEvent> melody_notes(const PartSpec& wanted, std::span<const PlannedChord> plan,
                                    SeededRng& rng) {
    std::vector<NoteEvent> out;
    const int lo = wanted.range_low;
    const int hi = wanted.range_high;
    const std::vector<std::uint8_t> scale = scale_keys_in_range(wanted, lo, hi);
    // Returns before anything is drawn, so the generator is left as it was.
    if (scale.size() < 4) return out;

    const std::vector<Cell> set = melody_cells(wanted);
    // Two cells, then two step lists: this order of draws fixes the melody for a seed. Both picks
    // may fall on the same cell.
    const Cell& cell_a = set[rng_pick(rng, set.size())];
    const Cell& cell_b = set[rng_pick(rng, set.size())];
    const std::vector<std::int32_t> steps_a = random_steps(rng, 0, cell_a.size());
    const std::vector<std::int32_t> steps_b = random_steps(rng, 0, cell_b.size());
    static const Cell kCadence = {{0, 1.5}, {1.5, 0.5}, {2, 2}};
    static const std::vector<std::int32_t> kCadenceSteps = {-1, -1, 0};

    // At least 1, because it is used as a divisor below.
    const std::uint64_t m = std::max<std::uint32_t>(wanted.motif, 1);
    // Density 0 gives 0.225, density 0.25 gives 0.1, and from 0.45 up there are no rests.
    const double rest_probability = 0.5 * std::max(0.45 - wanted.density, 0.0);
    const auto n = static_cast<std::int64_t>(scale.size());
    const std::int64_t top = n - 1;
    std::int64_t i = nearest_scale_index(scale, (lo + hi) / 2, [](int) { return true; });
    const double gate = wanted.feel == "staccato" ? 0.5 : 0.95;
    const std::uint32_t bars = wanted.bars;
    int previous_key = -1;
    int repeats = 0;

    for (std::uint32_t b = 0; b < bars; ++b) {
        // The first cell opens each group of m bars and the second fills the rest: for m = 4, bar
        // 0 takes the first and bars 1 to 3 the second. With m = 1 the second is not used.
        const std::uint64_t p = b % (2 * m);
        const bool last_bar = b + 1 == bars;
        // A melody of one bar keeps its drawn cell instead of the cadence.
        const bool cadence = last_bar && bars > 1;
        const Cell& cell = cadence ? kCadence : p % m == 0 ? cell_a : cell_b;
        const std::vector<std::int32_t>& steps = cadence      ? kCadenceSteps
                                                 : p % m == 0 ? steps_a
                                                              : steps_b;
        for (std::size_t j = 0; j < cell.size(); ++j) {
            const double o = cell[j].offset;
            const double d = cell[j].length;
            // The first note of a cell and notes on a beat are never left out. A rest also skips
            // the note's scale step, so the melody goes on from where it stood.
            if (j > 0 && std::fabs(std::fmod(o, 1.0)) > 0.01 &&
                rest_probability > rng_next_unit(rng))
                continue;
            const double x = (b + o / 4) / bars;
            // The target index keeps to the middle 70 percent of the scale: with top = 14 a flat
            // contour gives 0.5 × 14 = 7.
            const double t =
                (0.15 + 0.7 * contour_value(wanted.contour, x)) * static_cast<double>(top);
            std::int32_t s = steps[std::min(j, steps.size() - 1)];
            const auto fi = static_cast<double>(i);
            // A step that leads away from a target more than 2.5 places off is turned round in 6
            // of 10 cases. With the index at 6, a target of 10 and a step of -2, the note goes to
            // 8 instead of 4. The draw is made only when the other conditions hold.
            if (t - 2.5 > fi && s < 0 && rng_next_unit(rng) < 0.6) s = -s;
            if (fi > t + 2.5 && s > 0 && rng_next_unit(rng) < 0.6) s = -s;
            // Each return of the first cell starts from the contour, so the motif comes back at a
            // new height. The step is still added afterwards.
            if (j == 0 && b > 0 && p % m == 0) i = static_cast<std::int64_t>(std::round(t));
            i = std::clamp<std::int64_t>(i + s, 0, top);
            int key = scale[static_cast<std::size_t>(i)];
            const double start = 4.0 * b + o;
            // Strong notes are the first of the cell, wherever it starts, and those on beats 0 and
            // 2 of the bar.
            const bool weak = j > 0 && std::fabs(std::fmod(o, 2.0)) >= 0.01;

            const PlannedChord* entry = nullptr;
            if (!plan.empty()) {
                entry = &plan.back();
                // Takes the first chord sounding at the note's start, or the plan's last chord if
                // none does. The small margin lets a note on a chord change count for the new
                // chord despite rounding.
                for (const PlannedChord& e : plan)
                    if (start >= e.start - 0.000001 && start < e.start + e.length - 0.000001) {
                        entry = &e;
                        break;
                    }
                // Weak notes may pass between chord tones. A strong one moves to the nearest chord
                // tone of the scale, and stays where it is if the scale has none.
                if (!weak && !is_chord_tone(key, entry->chord)) {
                    const std::int64_t fit = nearest_scale_index(
                        scale, key, [&](int k) { return is_chord_tone(k, entry->chord); });
                    if (fit >= 0) {
                        i = fit;
                        key = scale[static_cast<std::size_t>(i)];
                    }
                }
            }

            // A key may sound twice in a row; the third time it moves to the next scale key, up,
            // or down from the top. This comes after the chord correction, so the moved note need
            // not be a chord tone.
            if (key == previous_key) {
                if (repeats == 0) {
                    repeats = 1;
                } else {
                    i = std::clamp<std::int64_t>(i == top ? i - 1 : i + 1, 0, top);
                    key = scale[static_cast<std::size_t>(i)];
                    repeats = 0;
                }
            } else {
                repeats = 0;
            }

            const bool final_note = last_bar && j + 1 == cell.size();
            if (final_note) {
                // The melody ends on the root of the chord sounding, or on the tonic when there is
                // no plan.
                const int pc = entry ? entry->chord.root % 12 : wanted.key.tonic % 12;
                int best = lo;
                int best_distance = -1;
                // Searches all keys of the range, not just the scale, so a root outside the scale
                // can be reached. The lower of two equally near keys wins, and a range without the
                // root gives its lowest key. From 67, with 60 and 72 in range, root 0 gives 72,
                // five away rather than seven.
                for (int k = lo; k <= hi; ++k) {
                    if (k % 12 != pc) continue;
                    const int distance = std::abs(k - key);
                    if (best_distance < 0 || distance < best_distance) {
                        best = k;
                        best_distance = distance;
                    }
                }
                key = best;
                const auto at = std::find(scale.begin(), scale.end(), key);
                i = at == scale.end() ? 0 : at - scale.begin();
            }
            previous_key = key;
            // The last note is held for its full length, while the others are shortened by the
            // gate.
            const double length = final_note ? d : std::max(gate * d, 0.1);
            push_midi_note(out, start, length, weak ? 0.72f : 0.88f, key);
        }
    }
    return out;
}

}  // namespace zunt::daw
