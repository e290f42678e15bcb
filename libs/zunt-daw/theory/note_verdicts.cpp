/*
 * Gives each note a verdict from the chord and the key region at its start. The chord is tried
 * first, then the region, and only notes outside both are judged by their neighbours in time. A
 * TimeLine built once per call holds the order that those neighbour lookups need. Verdicts 3 and 4
 * carry a replacement key; non-finite notes and in-key notes that are not flagged keep the default
 * verdict.
 */
#include "theory/note_verdicts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zunt::daw {
namespace {

// C++ keeps the sign in %, so a key below the root needs the extra 12: 2 - 11 = -9 becomes 3.
int pitch_class(int key) {
    return ((key % 12) + 12) % 12;
}

// Even beats count for any length, other whole beats only from length 1: beat 3 counts for a note
// of 1 but not of 0.5. std::abs serves negative starts, where std::fmod gives a negative rest.
bool strong_beat(double start, double length) {
    return std::abs(std::fmod(start, 2.0)) < 0.01 ||
           (std::abs(std::fmod(start, 1.0)) < 0.01 && length >= 1);
}

// The neighbours an out-of-key note is judged by, as positions into the time order (none: n).
struct Neighbours {
    // The onset pair skips notes within 0.01 beats, so notes struck together are not neighbours.
    // The other pair goes on from those places to the first key that differs from the note's own.
    std::size_t prev_onset, next_onset, prev_other, next_other;
};

// Finds neighbours in time by binary search and tables built once. It keeps a view of the notes,
// not a copy, so they must outlive it. neighbours() needs the position of a finite note, since a
// left-out one has no place in the order.
class TimeLine {
  public:
    explicit TimeLine(std::span<const NoteEvent> notes) : notes_(notes), order_(time_order(notes)) {
        place_.assign(notes.size(), order_.size());
        for (std::size_t p = 0; p < order_.size(); ++p) place_[order_[p]] = p;
        // The nearest earlier and later place whose key differs from this place's key.
        prev_key_change_.resize(order_.size());
        next_key_change_.resize(order_.size());
        const std::size_t none = order_.size();
        // Each entry reuses the one before it. Keys 60 60 62 62 give previous changes none, none,
        // 1, 1 and next changes 2, 2, none, none.
        for (std::size_t p = 0; p < order_.size(); ++p)
            prev_key_change_[p] = p == 0                 ? none
                                  : key(p - 1) != key(p) ? p - 1
                                                         : prev_key_change_[p - 1];
        for (std::size_t p = order_.size(); p-- > 0;)
            next_key_change_[p] = p + 1 == none          ? none
                                  : key(p + 1) != key(p) ? p + 1
                                                         : next_key_change_[p + 1];
    }

    std::size_t size() const { return order_.size(); }
    const NoteEvent& at(std::size_t p) const { return notes_[order_[p]]; }
    int key(std::size_t p) const { return at(p).key; }

    Neighbours neighbours(std::size_t i) const {
        const std::size_t none = size(), p = place_[i];
        const double s = notes_[i].start;
        Neighbours out{none, none, none, none};
        // Earlier places whose start lies more than 0.01 before, and later ones more than 0.01
        // after: each a run at the far end of its side, since the order rises by start.
        const auto first = order_.begin();
        // For starts 0, 1, 1.005 and 2, the note at 1.005 gets place 0 as previous onset and place
        // 3 as next; 1 is too close to count.
        const auto before =
            std::partition_point(first, first + static_cast<std::ptrdiff_t>(p),
                                 [&](std::size_t j) { return s - notes_[j].start > 0.01; });
        const auto after =
            std::partition_point(first + static_cast<std::ptrdiff_t>(p) + 1, order_.end(),
                                 [&](std::size_t j) { return !(notes_[j].start - s > 0.01); });
        if (before != first) {
            out.prev_onset = static_cast<std::size_t>(before - first) - 1;
            out.prev_other = other_before(out.prev_onset, key(p));
        }
        if (after != order_.end()) {
            out.next_onset = static_cast<std::size_t>(after - first);
            out.next_other = other_after(out.next_onset, key(p));
        }
        return out;
    }

  private:
    std::size_t other_before(std::size_t q, int k) const {
        // When q has key k, the nearest key unlike q's is also the nearest unlike k, so the table
        // answers without a walk.
        if (key(q) != k) return q;
        return prev_key_change_[q];
    }
    std::size_t other_after(std::size_t q, int k) const {
        if (key(q) != k) return q;
        return next_key_change_[q];
    }

    std::span<const NoteEvent> notes_;
    std::vector<std::size_t> order_;  // positions of the finite notes by start, then key
    std::vector<std::size_t> place_;  // each position's place in `order_` (size: left out)
    std::vector<std::size_t> prev_key_change_;
    std::vector<std::size_t> next_key_change_;
};

NoteVerdict out_of_key_verdict(const TimeLine& line, const NoteEvent& n, std::size_t i,
                               const KeyRegion& region, const Chord* chord) {
    const int k = n.key;
    const Neighbours nb = line.neighbours(i);
    const std::size_t none = line.size();
    const auto in_key = [&](std::size_t p) {
        return key_in_scale(region.minor, region.tonic, line.key(p), true);
    };
    if (n.length <= 0.76) {
        // A semitone step to an in-key note that starts at most 2.5 beats away. The test for none
        // must come first, as that value is past the end of the order.
        const auto step_to = [&](std::size_t p) {
            return p != none && std::abs(line.key(p) - k) == 1 && in_key(p) &&
                   std::abs(line.at(p).start - n.start) <= 2.5;
        };
        const auto near = [&](std::size_t p) {
            return std::abs(line.key(p) - k) <= 2 && in_key(p);
        };
        const bool onsets = nb.prev_onset != none && nb.next_onset != none && near(nb.prev_onset) &&
                            near(nb.next_onset);
        // In C major a short 61 between 60 and 62 ends here, since it steps by a semitone into the
        // key.
        if (step_to(nb.next_other) || step_to(nb.prev_other) || onsets) return {2, -1};
    }
    // Sign of the move from previous to next onset; it stays 0 when either is absent or both have
    // the same key, and then no side is favoured.
    int direction = 0;
    if (nb.prev_onset != none && nb.next_onset != none) {
        const int d = line.key(nb.next_onset) - line.key(nb.prev_onset);
        direction = (d > 0) - (d < 0);
    }
    return {4, suggest_scale_key(region.minor, region.tonic, chord, k, direction)};
}

}  // namespace

bool finite_event(const NoteEvent& n) {
    return std::isfinite(n.start) && std::isfinite(n.length);
}

bool chord_tone(const Chord& chord, int key) {
    const ChordQuality& q = chord_qualities()[chord.quality];
    const int rel = pitch_class(key - chord.root);
    for (std::uint8_t t = 0; t < q.tones; ++t)
        if (q.intervals[t] % 12 == rel) return true;
    return false;
}

bool key_in_scale(bool minor, int tonic, int key, bool raised) {
    const int rel = pitch_class(key - tonic);
    for (std::uint8_t d : scale_degrees(minor))
        if (d == rel) return true;
    // The raised sixth and seventh are accepted in minor: with tonic 9, keys of class 6 and 8 give
    // 9 and 11.
    return raised && minor && (rel == 9 || rel == 11);
}

FirstInterval chord_intervals(std::span<const Chord> chords) {
    FirstInterval out;
    // Both ends move a millionth of a beat earlier, so a beat that rounding left just short of a
    // chord's start can still find it. One interval per chord, in order, lets callers use the
    // found index on the chords.
    for (const Chord& c : chords) out.add(c.start - 0.000001, c.start + c.length - 0.000001);
    return out;
}

FirstInterval region_intervals(std::span<const KeyRegion> regions) {
    FirstInterval out;
    for (const KeyRegion& r : regions) out.add(r.start, r.end);
    return out;
}

const KeyRegion* region_at(std::span<const KeyRegion> regions, const FirstInterval& found,
                           double beat) {
    if (const auto i = found.find(beat)) return &regions[*i];
    // A beat outside the regions takes the last one; null means there are none.
    return regions.empty() ? nullptr : &regions.back();
}

std::vector<std::size_t> time_order(std::span<const NoteEvent> notes) {
    std::vector<std::size_t> order;
    order.reserve(notes.size());
    // NaN starts would break the ordering rule of the sort, so non-finite notes must be left out
    // before it.
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (finite_event(notes[i])) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (notes[a].start != notes[b].start) return notes[a].start < notes[b].start;
        return notes[a].key < notes[b].key;
    });
    return order;
}

std::vector<NoteVerdict> off_harmony_notes(std::span<const NoteEvent> notes,
                                           std::span<const KeyRegion> regions,
                                           std::span<const Chord> chords) {
    std::vector<NoteVerdict> out(notes.size());
    if (notes.empty() || regions.empty()) return out;
    const TimeLine line(notes);
    const FirstInterval chord_spans = chord_intervals(chords);
    const FirstInterval region_spans = region_intervals(regions);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const NoteEvent& n = notes[i];
        if (!finite_event(n)) continue;
        const KeyRegion& region = *region_at(regions, region_spans, n.start);
        // Looks 0.001 beats ahead, so a note played a hair before a chord change is judged by the
        // new chord.
        const auto c = chord_spans.find(n.start + 0.001);
        const Chord* chord = c ? &chords[*c] : nullptr;
        const int k = n.key;
        if (chord && chord_tone(*chord, k)) {
            out[i] = {0, -1};
        } else if (key_in_scale(region.minor, region.tonic, k, true)) {
            const int below = k > 0 ? k - 1 : 0;
            // A held note on a strong beat, a semitone above a chord tone. Over a C major chord in
            // C major, 65 at beat 0 for 1 beat gets verdict 3 with 64: E is in the chord, 66 is
            // not.
            if (strong_beat(n.start, n.length) && n.length >= 0.5 && chord &&
                chord_tone(*chord, k - 1) && !chord_tone(*chord, k + 1) &&
                key_in_scale(region.minor, region.tonic, below, true))
                out[i] = {3, below};
        } else {
            out[i] = out_of_key_verdict(line, n, i, region, chord);
        }
    }
    return out;
}

int suggest_scale_key(bool minor, int tonic, const Chord* chord, int key, int direction) {
    int best = key;
    double best_cost = 0;
    bool found = false;
    for (int d = -3; d <= 3; ++d) {
        const int c = key + d;
        if (c < 0 || c > 127 || !key_in_scale(minor, tonic, c, false)) continue;
        double cost = std::abs(d);
        // The two discounts add up to 0.8, less than a semitone, so a nearer key wins over a
        // farther one. For 61 in C major without a chord, moving up picks 62 (0.8 against 1); with
        // no direction 60 wins, because a tie keeps the lower key tried first.
        if (chord && chord_tone(*chord, c)) cost -= 0.6;
        if (direction != 0 && ((d > 0) - (d < 0)) == direction) cost -= 0.2;
        if (!found || cost < best_cost) {
            best = c;
            best_cost = cost;
            found = true;
        }
    }
    return best;
}

bool in_triad(std::span<const NoteEvent> notes, std::size_t i) {
    if (i >= notes.size()) return false;
    const double x = notes[i].start;
    unsigned classes = 0;
    // Starts up to 2 beats either side count, the note itself included. A NaN start matches
    // nothing, and the result is false.
    for (const NoteEvent& n : notes)
        if (std::abs(n.start - x) <= 2) classes |= 1u << (n.key % 12);
    const auto has = [&](int pc) { return (classes >> (pc % 12)) & 1u; };
    const int own = notes[i].key % 12;
    for (int r = 0; r < 12; ++r) {
        // A root needs its fifth and a minor or major third. With just C, E, G and D near each
        // other, C, E and G pass on root 0, while D fails: G lacks a third and D lacks its fifth.
        if (!has(r) || !has(r + 7) || !(has(r + 3) || has(r + 4))) continue;
        if (own == r || own == (r + 7) % 12) return true;
        if ((has(r + 3) && own == (r + 3) % 12) || (has(r + 4) && own == (r + 4) % 12)) return true;
    }
    return false;
}

}  // namespace zunt::daw
