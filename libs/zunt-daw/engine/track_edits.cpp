// Moving and removing tracks with everything that names them by index, the route cycle test and
// the automation shapes.
#include "zunt/daw/track_edits.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zunt::daw {
namespace {

// Where an index points after the track at `from` moved to `to`.
std::size_t renumber(std::size_t index, std::size_t from, std::size_t to) {
    // Only the entries between the two places shift, by one towards the gap: moving 0 to 2 turns 1
    // into 0, 2 into 1 and 0 into 2.
    if (index == from) return to;
    if (from < to && index > from && index <= to) return index - 1;
    if (from > to && index >= to && index < from) return index + 1;
    return index;
}

// Moves the entry at `from` to `to` when both lie within the list.
template <class T>
void move_entry(std::vector<T>& list, std::size_t from, std::size_t to) {
    // A list too short to hold both places is left as it is, so a caller that needs the move must
    // pad the list first.
    if (from >= list.size() || to >= list.size() || from == to) return;
    T entry = std::move(list[from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    // The erase has already shortened the list by one, so inserting at `to` gives the entry
    // exactly that final index; for the last place this is the end iterator.
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(entry));
}

// An index past the end is ignored, since a grid row may be shorter than the track list.
template <class T>
void erase_entry(std::vector<T>& list, std::size_t index) {
    if (index < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

// Silences the outputs in place, so each buffer keeps its size.
void clear_outputs(std::vector<TrackRuntime>& tracks) {
    for (TrackRuntime& t : tracks) {
        std::ranges::fill(t.output, 0.0f);
        t.peak = 0;
        t.next_peak = 0;
    }
}

}  // namespace

// The project half of a move; engine_move_track_state does the engine half and needs the same two
// indices. An index outside the track list changes nothing.
void project_move_track(Project& project, std::size_t from, std::size_t to) {
    const std::size_t count = project.tracks.size();
    if (from == to || from >= count || to >= count) return;
    move_entry(project.tracks, from, to);
    for (Route& r : project.routes) {
        r.from = renumber(r.from, from, to);
        r.to = renumber(r.to, from, to);
    }
    for (auto& row : project.slots) {
        // Without the padding move_entry would refuse a short row and its cells would stay under
        // the wrong tracks: {7} moved from 0 to 2 among three tracks becomes {-1, -1, 7}.
        if (row.size() < count) row.resize(count, -1);
        move_entry(row, from, to);
    }
}

// Call it only for a move that project_move_track carries out. The lists refuse a bad index but
// renumber does not: 0 to 3 among three tracks would still turn armed track 1 into 0.
void engine_move_track_state(DawEngine& engine, std::size_t from, std::size_t to) {
    move_entry(engine.launcher_playing, from, to);
    move_entry(engine.launcher_queued, from, to);
    move_entry(engine.session_record, from, to);
    move_entry(engine.tracks, from, to);
    clear_outputs(engine.tracks);
    if (engine.armed_track) engine.armed_track = renumber(*engine.armed_track, from, to);
    if (engine.record_target)
        engine.record_target->first = renumber(engine.record_target->first, from, to);
    engine.route_hash = ~std::uint64_t{0};
}

// The project half of a removal, paired with engine_remove_track_state for the same index.
void project_remove_track(Project& project, std::size_t index) {
    if (index >= project.tracks.size()) return;
    erase_entry(project.tracks, index);
    // Must come before the lowering below: a route end at index + 1 becomes index there and would
    // be taken for the removed track.
    std::erase_if(project.routes, [&](const Route& r) { return r.from == index || r.to == index; });
    for (Route& r : project.routes) {
        if (r.from > index) --r.from;
        if (r.to > index) --r.to;
    }
    for (auto& row : project.slots) erase_entry(row, index);
}

// Unlike the project half this has no early return: an armed track or record target above `index`
// is lowered even if the lists hold no such entry.
void engine_remove_track_state(DawEngine& engine, std::size_t index) {
    // The recording is finished while its index still names the recorded track in the engine's
    // lists.
    if (engine.record_target && engine.record_target->first == index)
        engine_finish_midi_record(engine);
    erase_entry(engine.launcher_playing, index);
    erase_entry(engine.launcher_queued, index);
    erase_entry(engine.session_record, index);
    erase_entry(engine.tracks, index);
    if (engine.armed_track) {
        if (*engine.armed_track == index)
            engine.armed_track.reset();
        else if (*engine.armed_track > index)
            --*engine.armed_track;
    }
    if (engine.record_target && engine.record_target->first > index)
        --engine.record_target->first;
    engine.route_hash = ~std::uint64_t{0};
}

// Tells whether a new route from a to b would close a loop, by walking the existing routes from b
// and looking for a.
bool project_route_creates_cycle(const Project& project, std::size_t a, std::size_t b) {
    if (a == b) return true;
    // Sized to cover a and b even past the last track: with three tracks, a = 0 and b = 9 need ten
    // marks.
    const std::size_t marks = std::max(project.tracks.size(), std::max(a, b) + 1);
    std::vector<bool> visited(marks, false);
    std::vector<std::size_t> stack{b};
    while (!stack.empty()) {
        const std::size_t at = stack.back();
        stack.pop_back();
        if (at == a) return true;
        // Skipping visited tracks ends the walk even when the routes already contain a loop; the
        // range test keeps a route to an unknown track from indexing past the marks.
        if (at >= marks || visited[at]) continue;
        visited[at] = true;
        for (const Route& r : project.routes)
            if (r.from == at) stack.push_back(r.to);
    }
    return false;
}

// Repeats the shape once per period from `from`, cutting the last segment at `to`, then sorts the
// points and drops strays and duplicates. A name that matches no shape gives four random levels
// per segment, the only case that uses the seed.
std::vector<AutoPoint> auto_shape_points(std::string_view shape, double from, double to,
                                         double period, float lo, float hi, std::uint32_t seed) {
    constexpr std::size_t kMostPoints = 6000;
    const double d = static_cast<double>(hi) - lo;
    // Unsigned arithmetic wraps, so each seed gives a defined start and the same seed repeats the
    // same levels.
    std::uint32_t x = 12345u - seed * 1640531535u;
    auto random_level = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The low 16 bits divided by 65535 span both ends: 0 gives lo and 65535 gives hi.
        return lo + static_cast<double>(x & 0xFFFF) / 65535.0 * d;
    };
    std::vector<AutoPoint> points;
    auto add = [&](double beat, double value) {
        points.push_back({beat, static_cast<float>(value)});
    };
    // The cap is tested before a segment, so the last one may pass it by a few points. It also
    // ends the loop when a period of zero never advances v.
    for (double v = from; v < to - 1e-9 && points.size() < kMostPoints; v += period) {
        const double e = std::min(v + period, to);
        const double c = e - v;
        if (shape == "up") {
            // The end lies 0.01 beat early so that the jump back is a point of its own; at e
            // itself, the next segment's start would be dropped as a duplicate.
            add(v, lo), add(e - 0.01, hi);
        } else if (shape == "down") {
            add(v, hi), add(e - 0.01, lo);
        } else if (shape == "tri") {
            // This end falls on the next segment's start with the same value, so the two merge
            // into one point below.
            add(v, lo), add(v + c / 2, hi), add(e, lo);
        } else if (shape == "sine") {
            constexpr std::array<double, 9> kRaised = {0,         0.14644662, 0.5, 0.8535534, 1,
                                                       0.8535534, 0.5,        0.14644662, 0};
            for (std::size_t k = 0; k < kRaised.size(); ++k)
                add(v + c * static_cast<double>(k) / 8, k == 4 ? hi : lo + kRaised[k] * d);
        } else if (shape == "pulse") {
            add(v, hi), add(v + c / 2 - 0.01, hi), add(v + c / 2, lo), add(e - 0.01, lo);
        } else if (shape == "steps") {
            for (int k = 0; k < 8; ++k) {
                // Eight levels have seven gaps, so the first step is lo and the last is hi itself,
                // free of rounding.
                const double level = k == 7 ? hi : lo + k * d / 7;
                add(v + c * k / 8, level), add(v + c * (k + 1) / 8 - 0.01, level);
            }
        } else {
            for (int q = 0; q < 4; ++q) {
                const double level = random_level();
                add(v + c * q / 4, level), add(q == 3 ? e - 0.01 : v + c * (q + 1) / 4 - 0.01, level);
            }
        }
        if (!(period - 1e-9 <= c)) break;  // a shortened segment is the last
    }
    // A segment shorter than 0.01 beat puts its end point before its start, so the order is not
    // given. Stability lets the earlier segment's point come first on equal beats, and the loop
    // below keeps the first.
    std::ranges::stable_sort(points, {}, &AutoPoint::beat);
    std::vector<AutoPoint> kept;
    kept.reserve(points.size());
    for (const AutoPoint& p : points) {
        // Such a short segment at `from` can place a point before the range.
        if (p.beat < from - 1e-9 || p.beat > to + 1e-9) continue;
        if (!kept.empty() && std::abs(p.beat - kept.back().beat) < 1e-6) continue;
        kept.push_back(p);
    }
    return kept;
}

// Both ends are included, with a slack of 1e-9 for rounded beats.
void auto_points_erase_range(std::vector<AutoPoint>& points, double from, double to) {
    std::erase_if(points,
                  [&](const AutoPoint& p) { return p.beat >= from - 1e-9 && p.beat <= to + 1e-9; });
}

}  // namespace zunt::daw
