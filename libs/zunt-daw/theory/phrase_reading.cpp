/*
 * Turns chords and notes into one list of phrase marks. The chords become roman numerals in their
 * keys, which feed the search for repeated loops and the reading of cadence pairs. The notes are
 * thinned to a top line, which feeds the motif search, the scale runs and the arpeggios. The
 * passes append to one vector without looking at each other's marks, so a motif and a run may lie
 * over the same notes. A final stable sort by start leaves marks of equal start in the order of
 * the passes.
 */
#include "theory/phrase_reading.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <unordered_map>

#include "theory/interval_find.hpp"

namespace zunt::daw {
namespace {

// One step of the top line: the signed interval to the next note and the note's length class.
struct LineStep {
    int interval = 0;
    int length_class = 0;
    bool operator==(const LineStep&) const = default;
};

// A line of n notes gives n - 1 steps, none for an empty or single note. A step carries the length
// of its earlier note, so the last note of a window may differ in length without spoiling a match.
std::vector<LineStep> line_steps(std::span<const NoteEvent> line) {
    std::vector<LineStep> steps;
    for (std::size_t x = 0; x + 1 < line.size(); ++x)
        steps.push_back({int{line[x + 1].key} - int{line[x].key}, step_class(line[x].length)});
    return steps;
}

// The motif search's state over one line: the covered notes, the letter counter and the marks.
struct MotifSearch {
    // A view, not a copy: the notes must outlive the search.
    std::span<const NoteEvent> line;
    // steps[i] joins notes i and i + 1, so a window of S steps spans S + 1 notes.
    std::vector<LineStep> steps;
    // Kept per note, not per step, and shared by the searches of all window sizes.
    std::vector<bool> covered;
    std::uint8_t counter = 0;  // wraps at 256, as the letters' count does
    std::vector<PhraseMark> marks;

    explicit MotifSearch(std::span<const NoteEvent> l)
        : line(l), steps(line_steps(l)), covered(l.size(), false) {}

    // Notes p..p+S hold a covered note.
    bool blocked(std::size_t p, std::size_t size) const {
        // The upper bound is inclusive because the last step ends on note p + size.
        for (std::size_t x = p; x <= p + size; ++x)
            if (covered[x]) return true;
        return false;
    }
    // Both windows must lie inside the steps: a + size and b + size may not exceed their count.
    bool same_steps(std::size_t a, std::size_t b, std::size_t size) const {
        return std::equal(steps.begin() + static_cast<std::ptrdiff_t>(a),
                          steps.begin() + static_cast<std::ptrdiff_t>(a + size),
                          steps.begin() + static_cast<std::ptrdiff_t>(b));
    }
    // True when no step of the window moves in pitch; both searches pass over such windows,
    // whatever their note lengths.
    bool repeated_note(std::size_t i, std::size_t size) const {
        for (std::size_t x = i; x < i + size; ++x)
            if (steps[x].interval != 0) return false;
        return true;
    }

    // Letters the motif found at `places` (two or more), covers them and marks each.
    void take(const std::vector<std::size_t>& places, std::size_t size) {
        // The letters run A to Z and start again. When the counter wraps after 255, the letter
        // goes from V (255 % 26 = 21) straight to A.
        const char letter = static_cast<char>('A' + counter % 26);
        ++counter;
        std::vector<int> firsts;
        for (std::size_t p : places) firsts.push_back(line[p].key);
        // Reads the second place, hence the need for two or more.
        const int d = firsts[1] - firsts[0];
        // A sequence needs three or more statements, each shifted from the one before by the same
        // nonzero amount: first keys 60, 62, 64 are rising, while 60, 62, 60 stay a plain motif
        // with its second statement transposed.
        bool sequence = d != 0 && places.size() >= 3;
        for (std::size_t x = 1; sequence && x < firsts.size(); ++x)
            sequence = firsts[x] - firsts[x - 1] == d;
        for (std::size_t p : places) {
            // Neighbouring places may share a note, the end of one being the start of the next.
            // Covering them only here, after all places were chosen, allows that.
            for (std::size_t x = p; x <= p + size; ++x) covered[x] = true;
            PhraseMark mark;
            mark.start = line[p].start;
            // The mark ends where the last note of the window stops sounding, not at its onset.
            mark.end = line[p + size].start + line[p + size].length;
            if (sequence) {
                mark.text =
                    fmt::format("motif {} ({} sequence)", letter, d > 0 ? "rising" : "falling");
                mark.kind = "sequence";
            } else {
                // Transposition is judged against the first statement, not the preceding one.
                mark.text = line[p].key == firsts[0] ? fmt::format("motif {}", letter)
                                                     : fmt::format("motif {} (transposed)", letter);
                mark.kind = "motif";
            }
            marks.push_back(std::move(mark));
        }
    }
};

// Windows of 8 down to 4 steps, each only when the line has at least size + 3 notes.
constexpr std::size_t kLargestWindow = 8, kSmallestWindow = 4;

// The places of each step signature of one window size, ascending within a signature: windows
// are ordered by a hash of their steps, and the rare windows of equal hash but other steps are
// split off, so a class holds exactly the windows of equal steps.
struct SignatureClasses {
    std::vector<std::uint32_t> places;                           // grouped by class
    std::vector<std::pair<std::uint32_t, std::uint32_t>> range;  // a class's slice of `places`
    std::vector<std::uint32_t> class_of;                         // per window start

    // Sorts the windows by hash, then splits each group of equal hash by comparing the steps
    // themselves, so a hash collision cannot join different motifs.
    SignatureClasses(const MotifSearch& search, std::size_t size, std::size_t windows) {
        // (hash, window start), ordered: the windows of a hash together, ascending.
        std::vector<std::pair<std::uint64_t, std::uint32_t>> order(windows);
        for (std::size_t i = 0; i < windows; ++i) {
            std::uint64_t h = 1469598103934665603ull;
            for (std::size_t x = i; x < i + size; ++x) {
                const LineStep& s = search.steps[x];
                // The length class, at most 5, takes the low three bits and the interval, moved up
                // by 256 to stay positive, the bits above. An interval of 2 with class 2 gives 258
                // * 8 + 2 = 2066, so different steps give different words.
                const auto word =
                    static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.interval + 256) << 3 |
                                               static_cast<std::uint32_t>(s.length_class));
                h = (h ^ word) * 1099511628211ull;
                h ^= h >> 29;
            }
            order[i] = {h, static_cast<std::uint32_t>(i)};
        }
        // The window start is the second sort key, which keeps equal hashes in ascending order;
        // the binary search in motif_marks relies on it.
        std::sort(order.begin(), order.end());
        class_of.assign(windows, 0);
        std::vector<std::uint32_t> rest, later;
        for (std::size_t a = 0; a < windows;) {
            std::size_t b = a + 1;
            while (b < windows && order[b].first == order[a].first) ++b;
            rest.clear();
            for (std::size_t x = a; x < b; ++x) rest.push_back(order[x].second);
            // Each round takes out the class of rest[0] and leaves the others for the next. As
            // rest[0] equals itself, the list shrinks every time and the loop ends; usually one
            // round is enough.
            while (!rest.empty()) {
                const std::uint32_t id = static_cast<std::uint32_t>(range.size());
                const auto first = static_cast<std::uint32_t>(places.size());
                later.clear();
                for (std::uint32_t p : rest) {
                    if (search.same_steps(rest[0], p, size)) {
                        places.push_back(p);
                        class_of[p] = id;
                    } else {
                        later.push_back(p);
                    }
                }
                // The slice is half-open: first is inside, the second number is one past the end.
                range.emplace_back(first, static_cast<std::uint32_t>(places.size()));
                rest.swap(later);
            }
            a = b;
        }
    }
};

// Grows a run from each possible first step as long as the direction holds and the steps stay at
// one or two semitones.
void run_pass(std::span<const NoteEvent> line, std::vector<PhraseMark>& marks) {
    const std::size_t c = line.size();
    if (c < 4) return;
    for (std::size_t u = 0; u + 3 < c;) {
        const int d = int{line[u + 1].key} - int{line[u].key};
        if (d == 0 || std::abs(d) > 2) {
            ++u;
            continue;
        }
        // e is the last note of the run so far, already one step past u.
        std::size_t e = u + 1;
        while (e + 1 <= c - 1) {
            const int step = int{line[e + 1].key} - int{line[e].key};
            if (step == 0 || (step > 0) != (d > 0) || std::abs(step) > 2) break;
            // The limit lets onsets a full beat apart pass with a little slack; a longer wait ends
            // the run.
            if (!(line[e + 1].start - line[e].start < 1.01)) break;
            ++e;
        }
        // Three steps, that is four notes, make a run: 60 62 64 65 is the shortest kind.
        if (e - u >= 3) {
            marks.push_back({d > 0 ? "scale run up" : "scale run down", "run", line[u].start,
                             line[e].start + line[e].length});
            // Goes on from the last note, not the one after it, so a peak can close a rise and
            // open a fall: 60 62 64 65 64 62 60 gives a run up and a run down sharing 65.
            u = e;
        } else {
            ++u;
        }
    }
}

// Follows leaps from a note for as long as they land on tones of the chord found under that first
// note. The chord is not looked up again for the later notes.
void arpeggio_pass(std::span<const NoteEvent> line, std::span<const Chord> chords,
                   std::vector<PhraseMark>& marks) {
    const std::size_t c = line.size();
    if (c < 4) return;
    FirstInterval lookup;
    // Both ends are moved a millionth of a beat earlier, so a note that starts a hair before a
    // chord change through rounding is read in the new chord. The index found is used as the index
    // into the chords, so every chord is added, in order.
    for (const Chord& chord : chords)
        lookup.add(chord.start - 1e-6, chord.start + chord.length - 1e-6);
    for (std::size_t s = 0; s + 3 < c;) {
        const std::optional<std::size_t> at = lookup.find(line[s].start);
        if (!at) {
            ++s;
            continue;
        }
        const Chord& chord = chords[*at];
        const ChordQuality& quality = chord_qualities()[chord.quality];
        auto chord_tone = [&](std::uint8_t key) {
            // Semitones above the root within an octave; the added 12 keeps the remainder from
            // going negative. Key 60 over root 9 gives (0 - 9 + 12) % 12 = 3.
            const int interval = (key % 12 - chord.root % 12 + 12) % 12;
            for (std::size_t t = 0; t < quality.tones; ++t)
                if (quality.intervals[t] == interval) return true;
            return false;
        };
        std::size_t e = s;
        while (e < c - 1) {
            // Only the size of the leap counts, so the figure may turn back on itself. Steps below
            // a minor third and leaps beyond nine semitones end it.
            const int leap = std::abs(int{line[e + 1].key} - int{line[e].key});
            if (leap < 3 || leap > 9 || !chord_tone(line[e + 1].key)) break;
            if (!(line[e + 1].start - line[e].start < 1.01)) break;
            ++e;
        }
        if (e - s >= 3) {
            marks.push_back(
                {"arpeggio", "arpeggio", line[s].start, line[e].start + line[e].length});
            // As with the runs, the closing note may open the next figure.
            s = e;
        } else {
            ++s;
        }
    }
}

// The numerals of the chords in the keys of their regions, as small ids (equal text, equal id)
// beside their texts.
struct Numerals {
    std::vector<std::string> text;
    std::vector<std::uint32_t> id;
    std::vector<Key> key;  // the key each chord is read in
};

Numerals chord_numerals(std::span<const Chord> chords, std::span<const KeyRegion> regions) {
    Numerals out;
    out.key = chord_keys(chords, regions, Key{});  // C major without regions
    std::unordered_map<std::string, std::uint32_t> ids;
    for (std::size_t i = 0; i < chords.size(); ++i) {
        out.text.push_back(roman_numeral(chords[i].quality, chords[i].root, out.key[i]));
        // A known text keeps its old id; a new one gets the number of texts seen before it.
        out.id.push_back(
            ids.try_emplace(out.text.back(), static_cast<std::uint32_t>(ids.size())).first->second);
    }
    return out;
}

// Tries loops of eight chords down to two and covers what it marks, so a longer loop takes its
// chords before a shorter one can start on them.
void loop_pass(std::span<const Chord> chords, const Numerals& numerals,
               std::vector<PhraseMark>& marks) {
    const std::size_t n = chords.size();
    if (n < 4) return;
    std::vector<bool> covered(n, false);
    const auto& id = numerals.id;
    std::vector<std::uint32_t> window;
    for (std::size_t k = 8; k >= 2; --k) {
        // Without room for two statements there is nothing to repeat.
        if (2 * k > n) continue;
        for (std::size_t u = 0; u + 2 * k <= n;) {
            bool free = true;
            for (std::size_t x = u; x < u + k; ++x) free = free && !covered[x];
            // Sorting and removing duplicates is done on a copy; the ids themselves must keep
            // their order for the comparison below.
            window.assign(id.begin() + static_cast<std::ptrdiff_t>(u),
                          id.begin() + static_cast<std::ptrdiff_t>(u + k));
            std::sort(window.begin(), window.end());
            const bool varied = std::unique(window.begin(), window.end()) - window.begin() >= 2;
            // A window of one numeral makes no mark whatever its repeats: they are not counted.
            if (!free || !varied) {
                ++u;
                continue;
            }
            // Counts statements back to back, each compared with the first. With twelve chords and
            // k = 4 from u = 0, the windows at 4 and 8 match, and a fourth would need sixteen
            // chords, so reps ends at 3.
            std::size_t reps = 1;
            while (u + (reps + 1) * k <= n &&
                   std::equal(id.begin() + static_cast<std::ptrdiff_t>(u),
                              id.begin() + static_cast<std::ptrdiff_t>(u + k),
                              id.begin() + static_cast<std::ptrdiff_t>(u + reps * k)))
                ++reps;
            if (reps < 2) {
                ++u;
                continue;
            }
            std::string text;
            for (std::size_t x = u; x < u + k; ++x) {
                if (x > u) text += ' ';
                text += numerals.text[x];
            }
            const Chord& last = chords[u + k * reps - 1];
            marks.push_back({fmt::format("{} x{}", text, reps), "progression", chords[u].start,
                             last.start + last.length});
            for (std::size_t x = u; x < u + k * reps; ++x) covered[x] = true;
            // Skips past the last statement, so loops of one length do not overlap.
            u += k * reps;
        }
    }
}

// Looks at neighbouring chords by their roots alone; the qualities play no part. Pairs overlap, so
// a chord may close one cadence and open the next.
void cadence_pass(std::span<const Chord> chords, const Numerals& numerals,
                  std::vector<PhraseMark>& marks) {
    for (std::size_t i = 1; i < chords.size(); ++i) {
        const Key key = numerals.key[i];
        // Both roots are measured from the tonic of the later chord's key. Roots 7 and 9 are 7 and
        // 9 in C, a deceptive cadence, but 10 and 0 in A minor, a modal one.
        const int p = (chords[i - 1].root % 12 - key.tonic + 12) % 12;
        const int c = (chords[i].root % 12 - key.tonic + 12) % 12;
        std::string_view text;
        if (p == 7 && c == 0)
            text = "authentic cadence V-I";
        else if (p == 7 && (c == 8 || c == 9))
            text = "deceptive cadence V-vi";
        else if (p == 5 && c == 0)
            text = "plagal cadence IV-I";
        else if (p == 10 && c == 0)
            text = key.minor ? "modal cadence VII-i" : "backdoor cadence bVII-I";
        else if (p == 2 && c == 0 && key.minor)
            text = "modal cadence VII-i";
        if (!text.empty())
            marks.push_back({std::string(text), "cadence", chords[i - 1].start,
                             chords[i].start + chords[i].length});
    }
}

}  // namespace

std::vector<Key> chord_keys(std::span<const Chord> chords, std::span<const KeyRegion> regions,
                            Key fallback) {
    FirstInterval lookup;
    for (const KeyRegion& r : regions) lookup.add(r.start, r.end);
    std::vector<Key> keys;
    for (const Chord& chord : chords) {
        if (regions.empty()) {
            keys.push_back(fallback);
            continue;
        }
        // The fallback to the last region needs at least one region, which the check above
        // ensures; otherwise size() - 1 would wrap around.
        const std::size_t r = lookup.find(chord.start).value_or(regions.size() - 1);
        keys.push_back({regions[r].tonic, regions[r].minor});
    }
    return keys;
}

// The bounds double each time and lie between the common note values: 0.25, 0.5, 1, 2 and 4 beats
// fall into classes 1 to 5. Small deviations in played length therefore keep their class.
int step_class(double length) {
    if (length < 0.2) return 0;
    if (length < 0.4) return 1;
    if (length < 0.8) return 2;
    if (length < 1.6) return 3;
    if (length < 3.2) return 4;
    return 5;
}

std::vector<NoteEvent> top_line(std::span<const NoteEvent> notes) {
    std::vector<NoteEvent> sorted;
    // Must come before the sort: a NaN start would break the ordering the comparison promises.
    for (const NoteEvent& n : notes)
        if (std::isfinite(n.start) && std::isfinite(n.length)) sorted.push_back(n);
    // Among notes of equal start the highest comes first, so the loop below keeps it and drops the
    // rest.
    std::stable_sort(sorted.begin(), sorted.end(), [](const NoteEvent& a, const NoteEvent& b) {
        return a.start != b.start ? a.start < b.start : a.key > b.key;
    });
    std::vector<NoteEvent> line;
    // The distance is taken from the last note kept, not the last one seen, so close onsets cannot
    // chain: of 0, 0.015 and 0.03 the first and third stay.
    for (const NoteEvent& n : sorted)
        if (line.empty() || n.start - line.back().start > 0.02) line.push_back(n);
    return line;
}

std::vector<PhraseMark> motif_marks_plain(std::span<const NoteEvent> line) {
    MotifSearch search(line);
    const std::size_t c = line.size();
    // Larger windows go first, so a long motif covers its notes before its parts could be lettered
    // on their own.
    for (std::size_t size = kLargestWindow; size >= kSmallestWindow; --size) {
        // Also keeps c - 1 below from wrapping around on an empty line.
        if (c < size + 3) continue;
        for (std::size_t i = 0; i + size <= c - 1; ++i) {
            if (search.blocked(i, size) || search.repeated_note(i, size)) continue;
            std::vector<std::size_t> places{i};
            // Starts on the last note of the window at i, the earliest place that shares no step
            // with it.
            for (std::size_t j = i + size; j + size <= c - 1;) {
                if (!search.blocked(j, size) && search.same_steps(i, j, size)) {
                    places.push_back(j);
                    j += size;
                } else {
                    ++j;
                }
            }
            // A single place covers nothing, so its notes stay free for other windows.
            if (places.size() >= 2) search.take(places, size);
        }
    }
    // A member is not moved out by a plain return; without the move the marks would be copied.
    return std::move(search.marks);
}

// Covering only grows, so a place once blocked stays blocked. After one window of a signature
// class has been searched, every later place of the class was either taken (and is covered now)
// or blocked then: the class can give no further occurrence, and its later windows are passed
// over without a search.
std::vector<PhraseMark> motif_marks(std::span<const NoteEvent> line) {
    MotifSearch search(line);
    const std::size_t c = line.size();
    for (std::size_t size = kLargestWindow; size >= kSmallestWindow; --size) {
        if (c < size + 3) continue;
        const std::size_t windows = c - size;  // starts 0..c-1-size
        // Rebuilt for each size, since the classes hold windows of one length only.
        const SignatureClasses classes(search, size, windows);
        std::vector<bool> searched(classes.range.size(), false);
        std::vector<std::size_t> places;
        for (std::size_t i = 0; i < windows; ++i) {
            const std::uint32_t id = classes.class_of[i];
            if (searched[id] || search.blocked(i, size) || search.repeated_note(i, size)) continue;
            // This holds even when only the window at i was found. A window overlapping it starts
            // later, so any partner of that window also lies beyond i + size and would have been
            // found here.
            searched[id] = true;
            const auto [first, last] = classes.range[id];
            const auto begin = classes.places.begin() + first, end = classes.places.begin() + last;
            places.assign(1, i);
            std::size_t next = i + size;
            // The class's places ascend, so the search can jump to the first one at or after i +
            // size. Places before next overlap the one just taken and are passed over, as the
            // direct scan does by advancing j.
            for (auto it = std::lower_bound(begin, end, next); it != end; ++it) {
                if (*it < next || search.blocked(*it, size)) continue;
                places.push_back(*it);
                next = *it + size;
            }
            if (places.size() >= 2) search.take(places, size);
        }
    }
    return std::move(search.marks);
}

std::vector<PhraseMark> cadence_reading(std::span<const NoteEvent> notes,
                                        std::span<const Chord> chords,
                                        std::span<const KeyRegion> regions) {
    const Numerals numerals = chord_numerals(chords, regions);
    std::vector<PhraseMark> marks;
    // The order of these passes is part of the result, since the sort below is stable: loops come
    // before cadences, then motifs, runs and arpeggios.
    loop_pass(chords, numerals, marks);
    if (chords.size() >= 2) cadence_pass(chords, numerals, marks);
    const std::vector<NoteEvent> line = top_line(notes);
    for (PhraseMark& m : motif_marks(line)) marks.push_back(std::move(m));
    run_pass(line, marks);
    arpeggio_pass(line, chords, marks);
    std::stable_sort(marks.begin(), marks.end(), [](const PhraseMark& a, const PhraseMark& b) {
        // Chord starts are not filtered for NaN as the notes are. Placing such marks last, and
        // equal among themselves, keeps the comparison a valid ordering.
        const bool a_nan = std::isnan(a.start), b_nan = std::isnan(b.start);
        if (a_nan || b_nan) return !a_nan && b_nan;
        return a.start < b.start;
    });
    return marks;
}

}  // namespace zunt::daw
