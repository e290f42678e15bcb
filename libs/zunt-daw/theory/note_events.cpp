/*
 * Turns stored notes into plain events, measures how many notes share an onset, and sorts events
 * by start. A clip passes through the overload that checks its content to the one that repeats and
 * cuts its notes. Both onset measures round starts with the same helper, so they agree on numeric
 * starts given in order. Sorting maps each start to an integer key, radix-sorts keys and places
 * together, then copies the events out in that order.
 */
#include "theory/note_events.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace zunt::daw {

std::vector<NoteEvent> clip_note_events(const NoteList& notes, double start, double length,
                                        double loop_length) {
    const double a = length;
    // 0 stands for no loop. A NaN loop length fails the first comparison and so counts as none.
    const double b = loop_length >= 0.25 && loop_length < a ? loop_length : 0;
    std::vector<NoteEvent> out;
    for (const Note& n : notes.list()) {
        // Written as a negation so that a NaN start is dropped too.
        if (!(n.start < a)) continue;
        if (b == 0) {
            const double room = a - n.start;
            const double cut = std::isnan(room) ? n.length : std::min(n.length, room);
            // The floor comes after the cut: at 3.99 in a 4-beat clip there is room for 0.01, but
            // the event lasts 0.03.
            out.push_back({start + n.start, std::max(cut, 0.03), n.velocity, n.key});
            continue;
        }
        if (!(n.start < b)) continue;
        for (std::uint64_t k = 0;; ++k) {
            // Multiplying by k rather than adding b each time keeps rounding errors from piling
            // up. With b = 2 and a = 4, a note at 1.5 of length 1 gives copies at 1.5 and 3.5, and
            // just the second is cut, to 0.5.
            const double s = n.start + static_cast<double>(k) * b;
            if (!(s < a)) break;
            out.push_back({start + s, std::min(n.length, a - s), n.velocity, n.key});
        }
    }
    return out;
}

std::vector<NoteEvent> clip_note_events(const Clip& clip) {
    const auto* content = std::get_if<NoteContent>(&clip.content);
    if (!content) return {};
    return clip_note_events(content->notes, clip.start, clip.length, clip.loop_length);
}

std::vector<NoteEvent> stored_note_events(const NoteList& notes) {
    std::vector<NoteEvent> events;
    events.reserve(notes.size());
    for (const Note& n : notes.list()) events.push_back({n.start, n.length, n.velocity, n.key});
    return events;
}

std::vector<Note> notes_from_events(std::span<const NoteEvent> events) {
    std::vector<Note> notes;
    notes.reserve(events.size());
    for (const NoteEvent& e : events) {
        Note n;
        n.start = e.start;
        n.length = e.length;
        n.velocity = e.velocity;
        n.key = e.key;
        notes.push_back(std::move(n));
    }
    return notes;
}

namespace {

// A start's place on the grid of eighths of a beat, beyond the 64-bit range held at its ends;
// not a number reads as 0.
std::int64_t eighth_onset(double start) {
    constexpr double kBeyond = 9223372036854775808.0;  // 2^63
    const double x = std::round(start * 8);
    if (std::isnan(x)) return 0;
    // 2^63 is exact as a double but one too large for int64_t, and casting it would be undefined;
    // -2^63 fits, hence the strict test below.
    if (x >= kBeyond) return std::numeric_limits<std::int64_t>::max();
    if (x < -kBeyond) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

}  // namespace

double notes_per_onset(std::span<const NoteEvent> events) {
    if (events.empty()) return 1.0;
    std::vector<std::int64_t> onsets;
    onsets.reserve(events.size());
    for (const NoteEvent& e : events) onsets.push_back(eighth_onset(e.start));
    std::sort(onsets.begin(), onsets.end());
    const auto distinct = std::unique(onsets.begin(), onsets.end()) - onsets.begin();
    return static_cast<double>(events.size()) / static_cast<double>(distinct);
}

// Rounding keeps the order of the starts, so equal onsets come together.
double notes_per_onset_in_order(std::span<const NoteEvent> events,
                                std::span<const std::uint32_t> order) {
    if (order.empty()) return 1.0;
    std::size_t distinct = 0;
    std::int64_t last = 0;
    for (std::uint32_t i : order) {
        const std::int64_t onset = eighth_onset(events[i].start);
        // The count, not `last`, tells the first event: its onset may itself be 0.
        if (distinct == 0 || onset != last) ++distinct;
        last = onset;
    }
    return static_cast<double>(order.size()) / static_cast<double>(distinct);
}

std::uint64_t start_order_key(double start) {
    if (std::isnan(start)) return std::numeric_limits<std::uint64_t>::max();
    const auto bits = std::bit_cast<std::uint64_t>(start + 0.0);  // -0 becomes +0
    // Negative numbers have all bits flipped, so larger magnitudes order lower; the others get the
    // top bit, which puts them above. -1 becomes 0x400FFFFFFFFFFFFF and 1 becomes
    // 0xBFF0000000000000.
    return bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// A radix sort, byte by byte from the lowest, so equal keys keep their order; passes whose byte
// is the same in every key are skipped.
void sort_places_by_key(std::vector<std::uint64_t>& keys, std::vector<std::uint32_t>& places) {
    std::vector<std::uint64_t> keys_to(keys.size());
    std::vector<std::uint32_t> places_to(places.size());
    for (int shift = 0; shift < 64; shift += 8) {
        // Counts sit one slot up, so after the running sum at[d] is the first output slot for byte
        // d. Bytes 5, 3, 5 give at[3] = 0 and at[5] = 1, and the two fives land in slots 1 and 2
        // in their old order.
        std::array<std::size_t, 257> at{};
        for (std::uint64_t k : keys) ++at[((k >> shift) & 0xff) + 1];
        // One byte value holds every key, so the pass would move nothing. Empty input matches here
        // as well, since each count is 0.
        if (std::find(at.begin(), at.end(), keys.size()) != at.end()) continue;
        for (std::size_t d = 1; d < at.size(); ++d) at[d] += at[d - 1];
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::size_t to = at[(keys[i] >> shift) & 0xff]++;
            keys_to[to] = keys[i];
            places_to[to] = places[i];
        }
        keys.swap(keys_to);
        places.swap(places_to);
    }
}

void sort_note_events(std::vector<NoteEvent>& events) {
    // Places fit 32 bits: 2^32 events would not fit in memory.
    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> places;
    keys.reserve(events.size());
    places.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        keys.push_back(start_order_key(events[i].start));
        places.push_back(static_cast<std::uint32_t>(i));
    }
    sort_places_by_key(keys, places);
    std::vector<NoteEvent> sorted;
    sorted.reserve(events.size());
    for (std::uint32_t i : places) sorted.push_back(events[i]);
    events.swap(sorted);
}

}  // namespace zunt::daw
