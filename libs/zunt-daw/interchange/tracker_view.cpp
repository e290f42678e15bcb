// The tracker view: the copy taken under the engine lock, loops unrolled, events sorted and spread
// over lanes, and the window of rows the pages and sheets read.

#include "interchange/tracker_view.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <variant>

#include "zunt/daw/project.hpp"

namespace zunt::daw {

namespace {

// The project is first copied into flat arrays, which the view is then built from without touching
// the project again. Building unrolls looped clips into events, sorts them per track and spreads
// overlapping notes over at most eight lanes, each of which becomes a channel. The grid then reads
// a window of rows from chosen channels, and relies on the sorted order to find where to begin and
// stop.
constexpr std::size_t kMaxLanes = 8;
constexpr std::uint64_t kMaxRepeats = 4096;

// A double's place in the total order of floating-point values (-NaN < -inf < ... < -0 < +0 <
// ... < inf < NaN) as a signed integer.
std::int64_t total_order_key(double x) {
    // For a negative number the shift gives a mask of every bit but the sign, so larger magnitudes
    // sort lower; other numbers stay as they are. -0 becomes -1, just below +0 at 0.
    const auto bits = std::bit_cast<std::int64_t>(x);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// Truncation toward zero that saturates, with NaN as 0.
std::int64_t saturating_i64(double x) {
    if (std::isnan(x)) return 0;
    if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    // The bound is 2^63, one more than the largest integer, and converting it or anything above
    // would be undefined.
    if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(x);
}

std::uint64_t repeat_count(double length, double loop) {
    const double q = std::ceil(length / loop);
    // Written negated so that NaN also gives no repeats. The cap is tested before the cast, which
    // keeps infinity out of it.
    if (!(q > 0)) return 0;
    return q >= static_cast<double>(kMaxRepeats) ? kMaxRepeats : static_cast<std::uint64_t>(q);
}

void append_clip_events(const TrackerViewSource& source, const TrackerViewSource::ClipCopy& clip,
                        std::uint64_t clip_index, std::vector<TrackerEvent>& out) {
    if (clip.audio) {
        out.push_back(
            {clip.start, clip.start + clip.length, kTrackerAudioKey, clip_index, -1, 1.0f});
        return;
    }
    const std::span<const TrackerViewSource::NoteCopy> notes(source.notes.data() + clip.first_note,
                                                             clip.note_count);
    // A loop shorter than a quarter beat, or not shorter than the clip, is played as one plain
    // pass.
    const bool loops = clip.loop_length >= 0.25 && clip.loop_length < clip.length;
    const std::uint64_t repeats = loops ? repeat_count(clip.length, clip.loop_length) : 1;
    for (std::uint64_t r = 0; r < repeats; ++r) {
        double offset = 0;
        double window = clip.length;
        if (loops) {
            // The last pass may be partial. A clip of 10 with a loop of 4 has three passes; the
            // third has offset 8 and window 2, so a note at 1 of length 3 is cut to 1 and a note
            // at 2 is skipped.
            offset = static_cast<double>(r) * clip.loop_length;
            window = std::fmin(clip.loop_length, clip.length - offset);
        }
        for (std::size_t k = 0; k < notes.size(); ++k) {
            const TrackerViewSource::NoteCopy& n = notes[k];
            if (!(n.start < window)) continue;
            const double start = n.start + clip.start + offset;
            const double length = std::fmax(std::fmin(n.length, window - n.start), 0.02);
            out.push_back({start, start + length, n.key, clip_index, static_cast<std::int64_t>(k),
                           n.velocity});
        }
    }
}

// Stable by start (total order), then by key.
void sort_events(std::vector<TrackerEvent>& events) {
    // The original index breaks ties, which makes the plain sort stable, and the integer keys keep
    // the order valid even with NaN starts.
    struct Key {
        std::int64_t start;
        std::uint64_t key;
        std::size_t at;
        bool operator<(const Key& o) const {
            if (start != o.start) return start < o.start;
            if (key != o.key) return key < o.key;
            return at < o.at;
        }
    };
    std::vector<Key> keys(events.size());
    for (std::size_t i = 0; i < events.size(); ++i)
        keys[i] = {total_order_key(events[i].start), events[i].key, i};
    if (std::is_sorted(keys.begin(), keys.end())) return;
    std::sort(keys.begin(), keys.end());
    std::vector<TrackerEvent> sorted;
    sorted.reserve(events.size());
    for (const Key& k : keys) sorted.push_back(events[k.at]);
    events.swap(sorted);
}

void add_track_channels(std::vector<TrackerEvent>&& events, bool audio, std::uint64_t track,
                        TrackerView& view) {
    if (audio) {
        view.channels.push_back({std::move(events), track, 0});
        return;
    }
    struct Lane {
        double free_from = std::numeric_limits<double>::lowest();
        std::vector<TrackerEvent> events;
    };
    std::vector<Lane> lanes(1);
    for (const TrackerEvent& e : events) {
        std::size_t chosen = lanes.size();
        // The first free lane wins, with a small allowance for rounding where one note ends as the
        // next starts. Notes at 0-2, 1-3 and 2-4 go to lanes 0, 1 and 0.
        for (std::size_t l = 0; l < lanes.size(); ++l)
            if (lanes[l].free_from <= e.start + 1e-6) {
                chosen = l;
                break;
            }
        if (chosen == lanes.size()) {
            if (lanes.size() < kMaxLanes) {
                // `chosen` already equals the old lane count, which is the index of the new lane.
                lanes.emplace_back();
            } else {
                // With every lane busy, the event overlaps in the lane that frees up earliest, the
                // lowest one on a tie.
                chosen = 0;
                for (std::size_t l = 1; l < lanes.size(); ++l)
                    if (total_order_key(lanes[l].free_from) <
                        total_order_key(lanes[chosen].free_from))
                        chosen = l;
            }
        }
        lanes[chosen].events.push_back(e);
        lanes[chosen].free_from = e.end;
    }
    // A track without events still gets one channel, as there is a lane from the start.
    for (std::size_t l = 0; l < lanes.size(); ++l)
        view.channels.push_back({std::move(lanes[l].events), track, l});
}

}  // namespace

TrackerViewSource tracker_view_source(const Project& project) {
    TrackerViewSource out;
    std::size_t clip_count = 0;
    std::size_t note_count = 0;
    for (const Track& track : project.tracks) {
        clip_count += track.clips.size();
        for (const Clip& clip : track.clips)
            if (const auto* notes = std::get_if<NoteContent>(&clip.content))
                note_count += notes->notes.size();
    }
    out.tracks.reserve(project.tracks.size());
    out.clips.reserve(clip_count);
    out.notes.reserve(note_count);
    for (const Track& track : project.tracks) {
        out.tracks.push_back(
            {out.clips.size(), track.clips.size(), track.kind == TrackKind::Audio});
        for (const Clip& clip : track.clips) {
            // The first note index is taken before the clip's notes are appended. Content other
            // than notes stays marked as audio, with no notes.
            TrackerViewSource::ClipCopy copy{clip.start,       clip.length, clip.loop_length,
                                             out.notes.size(), 0,           true};
            if (const auto* content = std::get_if<NoteContent>(&clip.content)) {
                copy.audio = false;
                copy.note_count = content->notes.size();
                for (const Note& n : content->notes.list())
                    out.notes.push_back({n.start, n.length, n.velocity, n.key});
            }
            out.clips.push_back(copy);
        }
    }
    return out;
}

TrackerView tracker_view_build(const TrackerViewSource& source) {
    TrackerView view;
    view.channels.reserve(source.tracks.size());
    for (std::size_t t = 0; t < source.tracks.size(); ++t) {
        const TrackerViewSource::TrackCopy& track = source.tracks[t];
        std::vector<TrackerEvent> events;
        for (std::size_t i = 0; i < track.clip_count; ++i)
            append_clip_events(source, source.clips[track.first_clip + i], i, events);
        sort_events(events);
        // The length is the latest end over all tracks, and has to be read before the events are
        // moved away below.
        for (const TrackerEvent& e : events)
            if (e.end > view.length) view.length = e.end;
        add_track_channels(std::move(events), track.audio, t, view);
    }
    return view;
}

TrackerView tracker_view_of(const Project& project) {
    return tracker_view_build(tracker_view_source(project));
}

std::vector<GridCell> tracker_grid(std::span<const TrackerChannel> channels, std::size_t rows,
                                   std::span<const std::size_t> wanted, double start,
                                   double rows_per_beat) {
    const std::size_t n = wanted.size();
    std::vector<GridCell> cells(rows * n);
    if (rows == 0 || n == 0) return cells;
    const double row_beats = 1.0 / rows_per_beat;
    const double window_end = start + static_cast<double>(rows) / rows_per_beat;
    const auto last = static_cast<std::int64_t>(rows);
    for (std::size_t c = 0; c < n; ++c) {
        if (wanted[c] >= channels.size()) continue;
        const std::vector<TrackerEvent>& events = channels[wanted[c]].events;
        // The search needs the events that end by `start` to come before the rest. One ending
        // exactly at `start` is kept, so its end mark can fall in row 0.
        auto it = std::partition_point(events.begin(), events.end(), [&](const TrackerEvent& e) {
            return !(e.end > start - 0.000000001);
        });
        for (; it != events.end() && it->start < window_end; ++it) {
            // The small nudges stop rounding errors from shifting an edge by a row. At 4 rows per
            // beat from 0, an event from 1.0 to 1.5 has its key in row 4, is held in row 5 and
            // ends in row 6.
            const std::int64_t from =
                saturating_i64(std::floor((it->start - start) / row_beats + 0.000001));
            const std::int64_t to =
                saturating_i64(std::ceil((it->end - start) / row_beats - 0.000001));
            if (from >= 0 && from < last) {
                GridCell& cell = cells[static_cast<std::size_t>(from) * n + c];
                cell.key = static_cast<std::int64_t>(it->key);
                cell.velocity = it->velocity;
            }
            // An event that began before the window shows no key, only held rows from row 0. The
            // test avoids overflow when `from` is saturated.
            const std::int64_t held_from = std::max<std::int64_t>(
                from == std::numeric_limits<std::int64_t>::max() ? from : from + 1, 0);
            const std::int64_t held_to = std::min(to, last);
            for (std::int64_t r = held_from; r < held_to; ++r) {
                GridCell& cell = cells[static_cast<std::size_t>(r) * n + c];
                if (cell.key < 0 && cell.state == 0) cell.state = 1;
            }
            // The end mark replaces a held state but not a key, and audio events get none.
            if (to >= 0 && to < last && it->key != kTrackerAudioKey) {
                GridCell& cell = cells[static_cast<std::size_t>(to) * n + c];
                if (cell.key < 0) cell.state = 2;
            }
        }
    }
    return cells;
}

}  // namespace zunt::daw
