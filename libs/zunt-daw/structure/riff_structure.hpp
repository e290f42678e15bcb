#pragma once
// What repeats in the melodic tracks of a song. On a track that plays the lead: the statements of
// its riff (groups of clips close together, the two heaviest) and, when a long song states the
// riff only once, a place to state it again (a peak section, else late in the song). On other
// melodic tracks: each clip's repeating page, the block of 1, 2, 4 or 8 bars the clip keeps
// coming back to. And the page repetition that rebuilds a clip from its page with turns and
// accents. Reads the project only; the arrangement builtins hold the engine lock around it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "theory/note_events.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw {

inline constexpr unsigned kRiffPages = 1;       // mode bit: the pages of non-lead tracks
inline constexpr unsigned kRiffStatements = 2;  // mode bit: the statements of lead tracks

// Clips of one track that follow each other within a bar, from `start` to `end` (absolute beats).
struct RiffGroup {
    double start = 0;
    double end = 0;
    std::vector<std::size_t> clips;  // indices in the track's clip list
    bool operator==(const RiffGroup&) const = default;
};

// A statement of the riff: group `group` as found, or (`repeat`) a proposed second statement of
// the statement that group `group` makes.
struct RiffStatement {
    std::size_t group = 0;
    bool repeat = false;
    double start = 0;      // absolute beats
    std::size_t bars = 1;  // 1 to 4, 8, 16, 24 or 32
    bool operator==(const RiffStatement&) const = default;
};

struct RiffFinding {
    std::string track_name;
    std::vector<RiffGroup> groups;          // in start order
    std::vector<RiffStatement> statements;  // one or two; a proposed repeat last
};

struct PageFinding {
    std::string label;  // "track / clip"
    std::size_t clip = 0;
    std::size_t period = 0;     // bars
    std::size_t start_bar = 0;  // of the representative page, from the clip's start
    double score = 0;
    std::size_t clip_bars = 0;
};

// A clip the analysis passed over, and why.
struct ClipNote {
    std::string label;
    std::size_t clip = 0;
    std::string message;
};

struct StructureFinding {
    std::size_t track = 0;  // position in the project's track list
    std::variant<RiffFinding, PageFinding, ClipNote> what;
};

// The findings in track order, within a track in clip order; `mode` holds kRiffPages and
// kRiffStatements. Clips of more than kMostArrangeBars bars are not read for pages.
std::vector<StructureFinding> riff_structure_scan(std::span<const Track> tracks,
                                                  std::uint64_t mode);

// A clip rebuilt from its page: the events starting in bars `start_bar` .. `start_bar` + `period`
// - 1 (clip-relative), laid down again and again up to `length` beats, every 4th time a turn (off-
// beat notes of the last bar dropped by chance, the last note an octave up) and every 8th an
// accent on the page's first beat; odd times that are not turns vary the velocities. `seed`
// drives the chance; the same arguments give the same events.
std::vector<NoteEvent> page_repeat_events(std::span<const NoteEvent> events, std::size_t period,
                                          std::size_t start_bar, std::uint32_t seed, double length);

// The events of the clips at `indices` (clip by clip, in event order within a clip; loops
// unrolled) that start from `lo` - 0.000001 up to `hi` (excluded), with starts counted from
// `base`. Indices past the list and audio clips give nothing.
std::vector<NoteEvent> clip_window_events(std::span<const Clip> clips,
                                          std::span<const std::size_t> indices, double lo,
                                          double hi, double base);

// Where a second statement of a riff of `bars` bars first stated at `first_start` goes, in a
// song of `song_bars` bars whose peak sections (drop or chorus) start at `peak_starts` beats:
// none when the song or the riff is too short or no place fits.
std::optional<double> riff_repeat_start(double first_start, std::size_t bars, std::size_t song_bars,
                                        std::span<const double> peak_starts);

}  // namespace zunt::daw
