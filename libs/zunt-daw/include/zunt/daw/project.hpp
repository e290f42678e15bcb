#pragma once
// The workstation's song in memory: tracks with their instruments, clips, effect chains and
// automation, the routes between tracks, the tempo map, the master chain and level, the loop and
// the launcher's grid. It lives in the `DawEngine` behind the engine's one lock; every read and
// change happens with that lock held, so the script thread and the render thread see one song.
// Positions and lengths are beats (quarter notes) in 64-bit floats; a track is named by its index.
// The project document is its saved form.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "zunt/daw/effect.hpp"
#include "zunt/daw/fx_params.hpp"
#include "zunt/daw/instrument.hpp"
#include "zunt/daw/note_list.hpp"
#include "zunt/daw/shared_audio.hpp"

namespace zunt::daw {

// The tempo from `beat` until the next point; no ramps.
struct TempoPoint {
    double beat = 0;
    double bpm = 120;
};

// The most points a project's tempo map holds, however they come (added, imported or loaded), so
// that every map the program saves loads back whole.
inline constexpr std::size_t kMaxTempoPoints = 100000;

// Why a point was not taken where that bound is reached.
inline std::string tempo_map_limit_text() {
    return "a project holds at most " + std::to_string(kMaxTempoPoints) + " tempo points";
}

struct NoteContent {
    NoteList notes;
};

struct AudioContent {
    float gain = 1;       // linear
    float pitch = 0;      // semitones
    float warp = 0;       // recorded tempo in bpm; 1 or less: not tempo-matched
    double offset = 0;    // seconds into the audio where the clip's start plays
    std::shared_ptr<SharedAudio> audio;  // may be empty when the file was not found
};

// Index 0 notes, 1 audio (the document's content tags).
using ClipContent = std::variant<NoteContent, AudioContent>;

struct Clip {
    std::string name;
    std::string lyric_text;
    std::string lyric_lang;
    std::string tag;
    ClipContent content;
    double start = 0;        // on the song timeline; 0 for a session clip
    double length = 0;
    double loop_length = 0;  // loops only when 0.25 <= loop length < length
};

// The clip's loop period, or none when it does not loop.
std::optional<double> clip_loop(const Clip& clip);

// A new empty note clip.
Clip clip_new(std::string name, double start, double length);

enum class RouteKind : std::uint8_t { Send = 0, Sidechain = 1, Duck = 2, Mod = 3 };

struct Route {
    std::vector<std::uint8_t> keys;  // duck routes: only these keys trigger; empty: every key
    std::size_t from = 0;
    std::size_t to = 0;
    float amount = 1;
    RouteKind kind = RouteKind::Send;
};

struct AutoPoint {
    double beat = 0;
    float value = 0;
};

// "vol", "pan", "fx<slot>.<param>", or (on a track) an instrument parameter name.
struct AutoLane {
    std::string param;
    std::vector<AutoPoint> points;  // ascending beat
};

struct FxSlot {
    std::string name;                  // the display name the slot was made with
    std::vector<FxParamSpec> params;   // the table's entries with the slot's current values
    std::unique_ptr<Effect> effect;
    bool bypass = false;
    // The source file a document named that could not be read when the slot was built, joined to
    // the document's folder: saved while the effect has no source of its own, so the slot still
    // names that file from wherever the project is saved next.
    std::string unread_source;
    // The saved values a slot had no parameter for because its effect was built without them (a
    // script that does not compile, or whose delay lines found no room): saved back as they were
    // read, and given to the parameters of those names once a script is in place.
    std::vector<SavedParam> unbuilt_params;
};

using FxChain = std::vector<FxSlot>;

// The most effects one chain (a track's or the master's) holds. Each effect keeps state of its
// own (a Delay about 700 KB), so a patch or a document asking for thousands would need gigabytes:
// patch texts and documents with more fail to load, and builtins that add an effect leave a full
// chain as it is.
inline constexpr std::size_t kMaxChainEffects = 64;

// The failure of what would pass that bound: "more than 64 effects in a chain".
inline std::string fx_chain_limit_text() {
    return "more than " + std::to_string(kMaxChainEffects) + " effects in a chain";
}

// A slot around an effect: the table of `name` copied, the effect given each default through
// `set_param` in order, not bypassed.
FxSlot fx_slot_new(std::string name, std::unique_ptr<Effect> effect);
// The same with the parameter table given (an effect outside the workstation's table).
FxSlot fx_slot_new(std::string name, std::span<const FxParamSpec> specs,
                   std::unique_ptr<Effect> effect);

// Stores a value (ignored when not finite; clamped to 0..1) in a slot's parameter and hands it to
// the effect. An index past the slot's parameters is ignored.
void fx_slot_set_param(FxSlot& slot, std::size_t index, float value);

// A note the engine must release at a sample-counter value.
struct HeldNote {
    std::uint8_t key = 0;
    std::uint64_t end = 0;
};

enum class TrackKind : std::uint8_t { Instrument = 0, Audio = 1 };

// A number no other track of this process has had. Results computed for a track at some index
// (the mix assistant's measures and moves) keep it, so that they stay with their track and are
// dropped when another track has taken that index since. Run-time only: never saved.
std::uint64_t track_serial_next();

struct Track {
    std::string name;
    std::string patch;            // the instrument's patch text
    std::string instrument_kind;  // "synth", "sampler", "sf2", "script", ...
    std::vector<Clip> clips;      // arrangement clips, in no order, may overlap
    FxChain effects;
    std::vector<AutoLane> automation;
    std::vector<Clip> session_clips;  // the launcher's clips, addressed from the grid
    std::vector<HeldNote> held_notes;  // room for 64 reserved at creation
    std::unique_ptr<Instrument> instrument;  // may be absent: notes then only become held notes
    // Without an instrument: the configuration text and saved parameters of the document that no
    // instrument could be built from, saved back as they were read.
    std::string unbuilt_config;
    std::vector<SavedParam> unbuilt_params;
    float meter[2] = {0, 0};  // left and right output peaks, runtime only
    std::uint32_t color = 0;
    float level = 0.8f;  // linear, automation keeps it within 0..2
    float pan = 0;       // -1..1
    TrackKind kind = TrackKind::Instrument;
    bool muted = false;
    bool solo = false;
    std::uint64_t serial = track_serial_next();  // run-time identity, moves with the track
};

Track track_new(std::string name, TrackKind kind, std::uint32_t color,
                std::unique_ptr<Instrument> instrument);

// The name of a track made for a SoundFont instrument.
inline constexpr const char* soundfont_default_name() { return "SoundFont"; }

inline constexpr std::size_t kMaxSceneRows = 1024;
inline constexpr std::size_t kMaxSlotColumns = 256;

struct Project {
    std::string name = "Untitled";
    std::vector<TempoPoint> tempo_map;  // ascending beat
    std::vector<Track> tracks;
    FxChain master_effects;
    std::vector<std::shared_ptr<SharedAudio>> held_audio;  // kept alive outside clips, not saved
    std::vector<std::pair<std::string, std::string>> meta;
    std::vector<Route> routes;
    std::vector<AutoLane> master_automation;
    std::vector<std::string> scenes;
    std::vector<std::vector<std::int32_t>> slots;  // rows of session-clip indices; -1 empty
    double bpm = 120;  // the base tempo: before the first point, for instruments and audio clips
    float master_meter[2] = {0, 0};  // runtime only
    double loop_start = 0;
    double loop_end = 16;
    double launch_quantum = 4;
    float master_level = 0.9f;
    bool limiter = true;
    bool loop_on = false;
    bool session_only = false;
};

// The session clip index in a grid cell, -1 for an empty or missing cell.
std::int32_t project_slot(const Project& project, std::size_t row, std::size_t column);
// Writes a grid cell, making rows and cells as needed; ignored from row 1,024 or column 256 on.
void project_slot_set(Project& project, std::size_t row, std::size_t column, std::int32_t clip);

// The tempo in force at a beat: the last point at or before it, else the project's bpm.
double tempo_at(const Project& project, double beat);
// Seconds from beat `start` to beat `end` through the tempo map; 0 unless `start` < `end`.
double seconds_between(const Project& project, double start, double end);
// Seconds from beat 0 to `beat` through the tempo map; 0 for beats of 0 or less.
double beat_to_secs(const Project& project, double beat);
// The beats from `start` that last `seconds` through the tempo map (`seconds_between` turned
// round); 0 unless `seconds` is above 0. Without a point after `start`, the plain product by the
// tempo in force there.
double beats_lasting(const Project& project, double start, double seconds);
// The beats an audio clip starting at `start` takes to play all of `audio` through the tempo map;
// at least a quarter beat.
double audio_clip_beats(const Project& project, double start, const SharedAudio& audio);
// The tempo map laid out in frames at one sample rate, so that the frames of any beat span, and
// the beat reached after any number of frames, cost a binary search whatever the map's size.
// `follow` brings it up to date with a project: the finite points of its map, ordered by beat
// (the last of equal beats rules, as in `tempo_at`), costing one comparison when nothing changed.
// A span that crosses no point is worked out from the tempo where it starts alone, so songs
// without tempo points get exactly the figures of a plain division.
class TempoTimeline {
  public:
    void follow(const Project& project, double rate);
    // Beats per frame in force at a beat.
    double beats_per_frame(double beat) const;
    // Frames the song takes from beat `from` over `beats` beats (for `beats` of 0 or less, or not
    // a number, the plain division by the tempo at `from`).
    double frames_over(double from, double beats) const;
    // Beats the song advances from beat `from` in `frames` frames.
    double beats_over(double from, double frames) const;
    // Frames from beat 0 to a beat along the map.
    double frame_of(double beat) const;
    // Whether a point lies strictly between two beats.
    bool crosses(double from, double to) const;
    // The tempo in force at a beat, in beats per minute.
    double bpm_at(double beat) const;
    double rate() const { return rate_; }
    // Raised each time `follow` finds the map, the bpm or the rate changed.
    std::uint64_t changes() const { return changes_; }

  private:
    // Index of the segment in force at a beat: -1 before the first point.
    std::ptrdiff_t segment(double beat) const;
    double segment_bpf(std::ptrdiff_t s) const;

    std::vector<TempoPoint> source_;  // the project's map as last followed
    std::vector<TempoPoint> points_;  // its finite points by beat
    std::vector<double> frames_;      // the frame of each point from beat 0
    double bpm_ = 0;
    double rate_ = 0;
    std::uint64_t changes_ = 0;
};

// The latest end of the arrangement clips; 0 without any.
double content_end_beat(const std::vector<Track>& tracks);

// The lane's value at a beat, interpolated linearly and held flat outside its points; none
// without points.
std::optional<float> lane_value_at(const AutoLane& lane, double beat);

}  // namespace zunt::daw
