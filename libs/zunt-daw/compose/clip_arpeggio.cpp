/*
 * Copies chosen notes out of a clip and rolls chords into arpeggios. Rolling sorts the notes,
 * gathers those that start almost together and replaces each such group with steps over its
 * pitches. Single notes pass through unchanged, as do the groups left once the step limit is
 * reached. One generator, seeded once, serves all groups in turn, and the result stays in group
 * order without a final sort.
 */
#include "compose/clip_arpeggio.hpp"

#include <algorithm>
#include <cmath>

#include "compose/rhythm.hpp"
#include "theory/seeded_rng.hpp"

namespace zunt::daw {
namespace {

// By start, equal starts by key; starts that are not numbers go last, so the order stays strict.
bool rolled_before(const NoteEvent& a, const NoteEvent& b) {
    // NaN compares false with everything, which would break the strict ordering std::stable_sort
    // requires, so it is handled first.
    const bool a_nan = std::isnan(a.start);
    const bool b_nan = std::isnan(b.start);
    if (a_nan != b_nan) return b_nan;
    if (!a_nan && a.start != b.start) return a.start < b.start;
    return a.key < b.key;
}

}  // namespace

std::vector<NoteEvent> notes_at_indices(std::span<const Note> notes,
                                        std::span<const std::uint64_t> positions) {
    std::vector<NoteEvent> out;
    out.reserve(positions.size());
    for (std::uint64_t i : positions) {
        // Positions past the end are skipped; order and repeats are kept.
        if (i >= notes.size()) continue;
        const Note& n = notes[i];
        out.push_back({n.start, n.length, n.velocity, n.key});
    }
    return out;
}

std::vector<NoteEvent> roll_arpeggio(std::span<const NoteEvent> notes, double rate,
                                     std::string_view order, int octaves, double gate,
                                     std::string_view rhythm, std::uint64_t seed) {
    SeededRng rng = seeded_rng_new(seed);
    const RhythmMask mask = rhythm_mask_parse(rhythm);
    std::vector<NoteEvent> out;
    if (notes.empty()) return out;
    std::vector<NoteEvent> sorted(notes.begin(), notes.end());
    std::stable_sort(sorted.begin(), sorted.end(), rolled_before);
    const int octave_count = std::max(octaves, 1);
    std::size_t rolled = 0;
    std::vector<std::uint8_t> pitches;
    for (std::size_t first = 0; first < sorted.size();) {
        std::size_t end = first + 1;
        // The window is measured from the group's first note, so close notes cannot chain into one
        // long group. A NaN start fails the test and stays alone.
        while (end < sorted.size() && sorted[end].start - sorted[first].start < kChordOnsetWindow)
            ++end;
        const std::span<const NoteEvent> group(sorted.data() + first, end - first);
        first = end;
        // The limit is tested before a group is rolled, so the last roll may run past it.
        if (group.size() == 1 || rolled >= kMaxArpeggioSteps) {
            out.insert(out.end(), group.begin(), group.end());
            continue;
        }
        double longest = 0;
        float vmax = 0;
        pitches.clear();
        for (int o = 0; o < octave_count; ++o) {
            for (const NoteEvent& n : group) {
                const int key = n.key + 12 * o;
                // Keys above 127 are dropped, and a pitch reached twice, say 60 raised an octave
                // beside a played 72, is kept once.
                if (key < 128 && std::find(pitches.begin(), pitches.end(), key) == pitches.end())
                    pitches.push_back(static_cast<std::uint8_t>(key));
            }
        }
        for (const NoteEvent& n : group) {
            longest = std::max(longest, n.length);
            vmax = std::max(vmax, n.velocity);
        }
        std::sort(pitches.begin(), pitches.end());
        std::vector<NoteEvent> steps = arpeggiate(pitches, order, mask, group.front().start,
                                                  std::max(longest, rate), rate, gate, rng);
        // Scales against 0.9: a step at 0.9 in a group whose loudest note is 0.6 comes out at 0.6.
        for (NoteEvent& step : steps)
            step.velocity = std::clamp(step.velocity * vmax / 0.9f, 0.1f, 1.0f);
        rolled += steps.size();
        out.insert(out.end(), steps.begin(), steps.end());
    }
    return out;
}

}  // namespace zunt::daw
