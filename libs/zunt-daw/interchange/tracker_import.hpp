#pragma once
// Tracker module import: a module is a program for a player, so the import plays it. The player
// walks the order list row by row and tick by tick as a tracker does, with every row a quarter
// beat long (a pattern delay makes it longer) and the ticks of a row spread over its first quarter
// beat, and writes down what sounds: each note that starts and ends, a tempo map from the speed and
// tempo changes, and, for channels whose effects bend pitch or change volume while a note sounds
// (the expressive channels), raw pitch, volume, cutoff and resonance points instead of a velocity.
// Each (instrument) or (instrument, expressive channel) pair becomes a track; the assembly scales
// the raw points to lanes, names the tracks, guesses the drums and gives every track whose
// instrument has samples a sampler set-up that plays the module's own samples from WAV files.
//
// The walk remembers each (order, row) it played with the counters of its pattern loops, and ends
// where it comes back to one with the same counters, as players end a song: a song that loops
// forever plays once. A pattern loop's repeats come back with other counters, so they play, and a
// song that jumps back to its start after its loops ends there. Loops run by their format's rules
// (`TrackerLoopRules`), and past the last order the walk goes on at the first while a loop is left
// counting, as players do. Rows run by the players' rules too, each format's where they differ
// (`row_flow` in the player): a loop beside a jump or break, a break beside a jump, two pattern
// delays; ScreamTracker forgets a loop on leaving its pattern; a break to a row past the end of the
// pattern it lands in starts that pattern at its first row; order entries keep the file's numbers
// ("+++" markers and missing patterns passed over, a break's row waiting past them). IT files
// play by Impulse Tracker's rules, whichever tracker's header they carry. IT's and S3M's tempo
// slides play each row's ticks at their tempos (T00 the channel's last slide, on through every
// time a pattern delay plays the row, down to 32 in IT and 33 in S3M), and a fine pattern delay
// (S6x) adds its ticks to each time the row plays. Tempos outside
// the project's 20..400 BPM are held at those ends, and the song says how many of the module's
// tempo changes were ("{n} tempo change(s) limited to 20..400 BPM"); its length in beats is the one
// it plays. The walk also stops after 400,000 steps (rows played and order entries skipped) and
// once its notes and raw points pass the module's event limit (`tracker_event_limit`: 250,000 plus
// 32 a byte of the file, at most 4,000,000; a note counts as two points), so neither a looping
// nor a dense module grows without bound and the walk's memory stays within about 64 bytes an
// event (some 120 MB for a 50 KB file of notes alone); where that leaves rows of the song
// unplayed, the song says so (`ImportedSong::left_out`: "module cut short after {bars} bars:
// more than 400000 rows and skipped order entries", or "... more than {limit} notes and lane
// points"). Steps alone do not
// bound the work: a row costs its ticks (up to 255) times its channels, and delayed notes keep
// every channel busy on every tick while sounding nothing. A module whose rows would take more
// than 2^25 channel ticks (an hour and more at the fastest tempo on 64 channels) is refused with
// "module plays too long: more than 33554432 channel ticks". Lanes of more than 30,000 points are
// thinned to at most that many, and the song says how many lanes were ("{n} lane(s) thinned to
// 30000 points").
//
// Sample files go below a base folder that is private to the user: made with mode 0700 and used
// only when it is a real folder (not a link) owned by the user and writable by nobody else, else
// the same name followed by "-{uid}" under the same checks. A module's samples lie in a folder
// named after its file name and a hash of its bytes, so one module always lands in the same
// place; each file is written under a fresh name and renamed over its own, so a link planted at
// a sample's name is replaced, never followed. Each distinct sample (its frames at its rate) is
// written once, however many headers and instruments name it, and a module's files hold at most
// 2^27 frames (256 MB): a set-up that would pass that fails with "module samples too large: more
// than 134217728 frames to write" before it writes anything. Only an import that makes instruments
// writes the files; a scan names them in the set-ups and leaves the disk alone.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dsp/sampler_config.hpp"
#include "music_import.hpp"
#include "tracker_module.hpp"
#include "zunt/common/result.hpp"

namespace zunt::daw {

// A raw lane point in module units: beat, value.
using TrackerLanePoint = std::pair<double, float>;

// One output track as the player grows it.
struct TrackAccumulator {
    std::uint32_t instrument = 0;             // instrument index (number - 1)
    std::optional<std::uint32_t> channel;     // only for a track of an expressive channel
    std::vector<Note> notes;                  // appended as they end
    std::vector<TrackerLanePoint> pitch;      // semitones
    std::vector<TrackerLanePoint> volume;     // 0..64
    std::vector<TrackerLanePoint> cutoff;     // 0..127
    std::vector<TrackerLanePoint> resonance;  // 0..127
};

// The module's song; sample files are written below `sample_folder` (see above) when `files`
// asks for them. A module the readers refuse answers with their message; a sample folder that is
// not private, a file that cannot be written, answer with "{path}: {reason}".
Result<ImportedSong> import_tracker_module(std::span<const std::uint8_t> bytes,
                                           std::string_view path, const std::string& sample_folder,
                                           TrackerSampleFiles files = TrackerSampleFiles::Written);

// Where one module's samples go: the base folder joined with "{stem}_{hash:08x}", the stem being
// the file name's (before its last dot; "module" when the path names no file) with every
// character but letters, digits and hyphens made an underscore, the hash the 32-bit FNV-1a of at
// most 4096 evenly spaced bytes of the module. Only the path: nothing is made.
std::string tracker_sample_folder(std::string_view path, std::span<const std::uint8_t> bytes,
                                  const std::string& base);

// The frames one module's sample files may hold.
inline constexpr std::uint64_t kTrackerSampleFrameLimit = std::uint64_t{1} << 27;

// A module's sample folder as the set-ups settle it: planned as `tracker_sample_folder` gives it,
// made (on the first instrument that writes a sample) below a private base, and the files the
// set-ups made so far.
struct TrackerSampleFolder {
    std::string base;   // the base folder asked for
    std::string leaf;   // "{stem}_{hash}"
    std::string made;   // the folder in use, once made
    bool write = true;  // false: the set-ups name files below base/leaf, none is written
    std::uint64_t frame_limit = kTrackerSampleFrameLimit;  // lower in tests
    std::uint64_t frames = 0;                              // in the files so far
    // Each distinct sample's file, by its frames' buffer and its rate.
    std::map<std::pair<const void*, std::uint32_t>, std::string> files;
};

TrackerSampleFolder plan_tracker_sample_folder(std::string_view path,
                                               std::span<const std::uint8_t> bytes,
                                               const std::string& base);

// The base folder in use for `base`: `base`, else "{base}-{uid}", made with mode 0700 when
// missing and accepted only as a real folder of the user's that nobody else may write to; else
// "{folder}: not a private folder" (or the system's reason the folder could not be made).
Result<std::string> private_sample_base(const std::string& base);

// The sampler set-up of the instrument at `instrument` (a track's instrument index; one past the
// list names the last instrument), its samples written as mono 16-bit WAV files into the folder
// unless an earlier set-up wrote them; none when no key plays a sample with frames. Fails before
// writing when its new files would take the folder past its frame limit.
Result<std::optional<dsp::Config>> build_tracker_sampler(const TrackerModule& module,
                                                         std::uint32_t instrument,
                                                         TrackerSampleFolder& folder);

// The tracks with at least one note, in creation order, made into imported tracks; their notes
// are moved out of `tracks`. What the lanes' limit thins goes into `left_out` when given.
Result<std::vector<ImportedTrack>> assemble_imported_tracks(
    const TrackerModule& module, std::span<TrackAccumulator> tracks, std::string_view path,
    std::span<const std::uint8_t> bytes, const std::string& sample_folder,
    TrackerSampleFiles files = TrackerSampleFiles::Written,
    std::vector<std::string>* left_out = nullptr);

// The player alone: the tracks it accumulates and the song's tempo map and length (no samples
// written, no lanes scaled). Benchmarks time it apart from the assembly.
struct TrackerPlayback {
    std::vector<TrackAccumulator> tracks;
    std::vector<TempoPoint> tempo_map;
    double length_beats = 0;
    std::uint64_t channel_ticks = 0;  // ticks played times channels
    bool tick_limit_reached = false;  // the walk stopped before a row that would pass the limit
    // The walk stopped at the step or the note and point limit with rows of the song unplayed.
    bool step_limit_reached = false;
    bool event_limit_reached = false;
    // The module's tempo changes (its first tempo one of them) to tempos outside the project's
    // range, which the tempo map holds at its ends.
    std::uint64_t limited_tempos = 0;
};
// The project's tempo range in beats per minute.
inline constexpr double kTrackerLeastBpm = 20, kTrackerMostBpm = 400;
// The channel ticks one module may play, the steps of its walk and the notes and raw lane points
// it may write (see above).
inline constexpr std::uint64_t kTrackerChannelTickLimit = std::uint64_t{1} << 25;
inline constexpr std::uint64_t kTrackerStepLimit = 400000;
inline constexpr std::uint64_t kTrackerEventLimit = 4000000;
// The notes and raw lane points a module of `bytes` bytes may write, a note counting as
// `kTrackerNoteEvents` points: a point takes 16 bytes, a note some 72, so a small file's loops
// and retriggers stop at tens of MB.
inline constexpr std::uint64_t kTrackerEventBase = 250000, kTrackerEventsPerByte = 32;
inline constexpr std::uint64_t kTrackerNoteEvents = 2;
std::uint64_t tracker_event_limit(std::size_t bytes);
TrackerPlayback play_tracker_module(const TrackerModule& module,
                                    std::uint64_t event_limit = kTrackerEventLimit);

// A filter cutoff of 0..127 as the sampler's 0..1 level (a logarithmic scale from 40 Hz to
// 20 kHz): 1.0 from 127 up.
float tracker_cutoff_level(float v);

// A sample name or file stem made safe for a file name: letters and digits (by Unicode) kept,
// every other character (with `keep_hyphens`, every other but the hyphen) made an underscore;
// invalid UTF-8 reads as replacement characters.
std::string clean_file_part(std::string_view text, bool keep_hyphens);

}  // namespace zunt::daw
