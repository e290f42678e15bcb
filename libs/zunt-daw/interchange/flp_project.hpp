#pragma once
// FL Studio project files (FLP) as the importers understand them: a "FLhd" header whose u16 at
// offset 12 is the ticks per beat, then a "FLdt" chunk holding a stream of events. Each event is
// an id byte whose range sizes its data (ids below 64 one byte, below 128 a u16, below 192 a u32,
// the rest a length in up to five 7-bit groups and that many bytes). `flp_scan` gathers what the
// song import needs (channels, pattern notes, playlist items, tempo) into an `FlpProject`;
// `read_flp_automation` walks the same stream again for automation clips. Unknown events are
// skipped by their size; a truncated event ends the walk and what was gathered stays.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zunt/daw/project.hpp"

namespace zunt::daw {

inline constexpr std::uint16_t kFlpItemBase = 0x5000;
// Notes taken from a whole file; further note records are dropped.
inline constexpr std::size_t kFlpNoteLimit = 1'500'000;
// Points of one automation event, and points one lane gathers over all its playlist items.
inline constexpr std::uint32_t kFlpEventPointLimit = 99'999;
inline constexpr std::size_t kFlpLanePointLimit = 1'000'000;
// Points all lanes of one file gather together: many channels each at the lane bound would still
// ask for billions of points.
inline constexpr std::size_t kFlpAutomationPointLimit = 4'000'000;

struct FlpChannel {
    std::string default_plugin_name;
    std::string name;
    std::string plugin_name;
    std::string sample_path;
    std::uint8_t kind = 0;  // 0 sampler, 2 plugin, 4 audio clip, 5 automation clip, ...
    bool default_plugin_taken = false;
    bool plugin_taken = false;
};

struct FlpNote {
    std::uint32_t position = 0;  // ticks from the pattern's start
    std::uint32_t length = 0;    // ticks
    std::uint16_t key = 0;
    std::uint16_t channel = 0;
    std::uint8_t velocity = 0;
};

struct FlpPattern {
    std::vector<FlpNote> notes;  // in file order
};

struct FlpPlaylistItem {
    std::uint32_t position = 0;    // ticks from the song's start
    std::uint32_t length = 0;      // ticks
    std::uint16_t item_index = 0;  // above kFlpItemBase: pattern (index - base); else a channel
};

struct FlpProject {
    double ppq = 1;               // ticks per beat, at least 1
    std::optional<double> tempo;  // beats per minute as stored; its range is judged by the import
    std::map<std::uint16_t, FlpChannel> channels;
    std::map<std::uint16_t, FlpPattern> patterns;
    std::vector<FlpPlaylistItem> playlist;  // in file order
};

// The event stream of an FL project and its ticks per beat; none unless the bytes are at least
// 23 long, begin "FLhd" and hold "FLdt" right after the header.
struct FlpStream {
    std::span<const std::uint8_t> events;
    double ppq = 1;
};
std::optional<FlpStream> flp_stream(std::span<const std::uint8_t> bytes);

// The project's channels, patterns, playlist and tempo; an empty project for bytes that are no FL
// project with a data chunk. Never fails.
FlpProject flp_scan(std::span<const std::uint8_t> bytes);

// The item size of a playlist event's payload: 60, 32 or 12, or 0 when the event is skipped.
// `strict` leaves out the fallbacks for a length that is no multiple of any size.
std::size_t flp_playlist_item_size(std::span<const std::uint8_t> payload, bool strict);

struct FlpAutomationLane {
    std::string name;
    std::string target;             // before the first " - ", trimmed; empty without one
    std::string parameter;          // after it, trimmed; the whole name without one
    std::vector<AutoPoint> points;  // song beats, values 0..1, ascending
};

// One lane per automation-clip channel that the playlist places, in ascending channel id; its
// curve copied to every placing item. Anything that is not an FL project gives no lanes.
std::vector<FlpAutomationLane> read_flp_automation(std::span<const std::uint8_t> bytes);

}  // namespace zunt::daw
