#pragma once
// The project seen as a tracker sees it: each track becomes one or more channels (notes that
// overlap are spread over up to eight lanes), and each channel is the list of things that sound on
// it in start order. The tracker builtins keep one view per project edit and hand it out shared
// and read-only; the tracker sheet draws it, and `tracker_grid` places a channel's events into a
// window of rows.
//
// A view is made in two steps so that the render thread is not kept waiting: `tracker_view_source`
// copies only what the view needs (clip spans and the notes' start, length, key and velocity, in
// flat arrays) while the caller holds the engine lock; `tracker_view_build` then unrolls loops,
// sorts and lanes the copy with no lock held.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zunt::daw {

struct Project;

// The key of an event that is the span of an audio clip.
inline constexpr std::uint64_t kTrackerAudioKey = 128;

struct TrackerEvent {
    double start = 0;  // beats from the song's start
    double end = 0;
    std::uint64_t key = 0;   // MIDI key 0..127, or kTrackerAudioKey
    std::uint64_t clip = 0;  // the clip's index in its track's clip list
    std::int64_t note = -1;  // the note's index in that clip's note list; -1 for audio
    float velocity = 1;      // 0..1; 1 for audio
};

struct TrackerChannel {
    std::vector<TrackerEvent> events;  // in start order (the order lanes were filled)
    std::uint64_t track = 0;
    std::uint64_t lane = 0;  // 0 for a track's first
};

struct TrackerView {
    // Track 0's lanes in lane order, then track 1's, ...; every track has at least one channel.
    std::vector<TrackerChannel> channels;
    double length = 0;  // the latest event end in beats; 0 without events
};

// The part of a project a view is made from.
struct TrackerViewSource {
    struct NoteCopy {
        double start = 0;
        double length = 0;
        float velocity = 0;
        std::uint8_t key = 0;
    };
    struct ClipCopy {
        double start = 0;
        double length = 0;
        double loop_length = 0;
        std::size_t first_note = 0;  // into `notes`
        std::size_t note_count = 0;
        bool audio = false;
    };
    struct TrackCopy {
        std::size_t first_clip = 0;  // into `clips`
        std::size_t clip_count = 0;
        bool audio = false;
    };
    std::vector<TrackCopy> tracks;
    std::vector<ClipCopy> clips;
    std::vector<NoteCopy> notes;
};

// The copy of `project` a view is built from; the caller holds the engine lock.
TrackerViewSource tracker_view_source(const Project& project);
// The view of the copy; runs without any lock.
TrackerView tracker_view_build(const TrackerViewSource& source);
// Both at once, for callers that own their project.
TrackerView tracker_view_of(const Project& project);

// One cell of a window of rows.
struct GridCell {
    std::int64_t key = -1;  // negative: no note starts here; kTrackerAudioKey: an audio clip starts
    float velocity = 0;
    std::uint8_t state = 0;  // 0 nothing, 1 held, 2 a note ends here
    bool operator==(const GridCell&) const = default;
};

// The cells of `rows` rows from beat `start` at `rows_per_beat`, for the channels at `wanted`
// (indices into `channels`; one past the list gives an empty column), in row order: the cell of
// row r and column c is at r × wanted.size() + c.
std::vector<GridCell> tracker_grid(std::span<const TrackerChannel> channels, std::size_t rows,
                                   std::span<const std::size_t> wanted, double start,
                                   double rows_per_beat);

}  // namespace zunt::daw
