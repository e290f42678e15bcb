#pragma once
// The one entry that reads a foreign music file: a Standard MIDI File, a tracker module or an FL
// Studio project, told apart by the bytes alone (never the name), each read into the same
// format-neutral `ImportedSong`, which the script API turns into tracks. Positions and lengths are
// in beats from the song's start; nothing in the result points back into the input bytes.
//
// A tracker module is played into its song (tracker_import.hpp), its samples written as WAV files
// below `tracker_sample_folder()` when the caller asks for them; a module the readers refuse
// fails with their message.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dsp/sampler_config.hpp"
#include "zunt/common/result.hpp"
#include "zunt/daw/note_list.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw {

struct ImportedAudioClip {
    double start = 0;  // beats
    std::string path;
};

struct ImportedTrack {
    std::string name;
    std::string source_instrument;       // the source's plugin or instrument name, when it has one
    std::vector<Note> notes;             // starts in beats from the song's start
    std::vector<AutoPoint> volume_lane;  // 1.0 unity; empty: none
    std::vector<AutoPoint> pan_lane;     // -1 left .. 1 right
    std::vector<AutoPoint> pitch_lane;   // 0.5 no bend, 0 and 1 the full range down and up
    std::vector<ImportedAudioClip> audio_clips;
    std::vector<AutoLane> param_lanes;   // further lanes by parameter name ("cutoff", "reso")
    std::optional<dsp::Config> sampler;  // a set-up playing the source's own samples
    float level = 1.0f;                  // at the first note
    float pan = 0.0f;                    // at the first note
    float bend_range = 2.0f;             // semitones the pitch lane's ends stand for
    bool melodic = true;                 // false: drum keys of the General MIDI percussion map
    std::uint8_t program = 0;            // General MIDI program that suits the track
    std::uint16_t bank = 0;
    bool named = false;       // the source named the track (the name is not the program's)
    bool percussive = false;  // the tracker import's guess of a percussion sound
    std::uint8_t channel = 0;
};

struct ImportedSong {
    std::optional<double> tempo;  // beats per minute at the start; none: the file gave none
    std::vector<ImportedTrack> tracks;
    std::vector<TempoPoint> tempo_map;  // ascending, from beat 0 when not empty
    double length_beats = 0;
    // What a limit of the reader left out of the file, each in a few words for the status; a
    // reader never cuts a song short without saying so here or failing.
    std::vector<std::string> left_out;
};

// Whether a tracker module's import writes its samples as WAV files. Only an import that makes
// instruments of the tracks needs them; a scan, an analysis or a guide reads the notes, and its
// set-ups name the files an import would write without writing them.
enum class TrackerSampleFiles : bool { Named, Written };

// The file's song, or a short message ("midi parse: ..." for a file that is nothing else).
// `path` is passed on to the readers that look for files beside it; the entry never opens it.
Result<ImportedSong> import_music_file(std::string_view path, std::span<const std::uint8_t> bytes,
                                       TrackerSampleFiles files = TrackerSampleFiles::Written);

// What the Standard MIDI File branch keeps of a song at most: the tracks a project takes, and
// as many notes as a MIDI file export writes. Notes past either are left out as they are met,
// and the song says how many.
inline constexpr std::size_t kMostSongTracks = 256;
inline constexpr std::size_t kMostSongNotes = std::size_t{1} << 22;

// The Standard MIDI File branch alone; its errors begin "midi parse: " ("midi parse: out of
// memory" when an allocation fails).
Result<ImportedSong> import_smf(std::span<const std::uint8_t> bytes);

// The project's tempo changes for a song placed at beat `at` in a project of base tempo `base`:
// the points of the song's map moved by `at`, their tempi held to 20..400 beats per minute. The
// first point (the song's own tempo) is left out where the base plays it already, and kept where
// the base could not take it (a song faster than the base's range), so the song keeps its time.
std::vector<TempoPoint> imported_tempo_map(std::span<const TempoPoint> song_map, double at,
                                           double base);

// Tests point this at a counter to learn how many records (notes, playlist items) the readers
// look at while they pair notes and place notes and automation along a playlist: a count that
// must grow with the records, never with their square. Null otherwise.
extern std::uint64_t* import_note_steps_for_tests;

// Where tracker imports write their samples: the temporary folder (TMPDIR when set and not
// empty, else /tmp) joined with "zididuroded-tracker". Only the path: nothing is created.
std::string tracker_sample_folder();

}  // namespace zunt::daw
