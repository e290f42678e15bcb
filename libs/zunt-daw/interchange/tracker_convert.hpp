#pragma once
// A project turned into a tracker module. A module cannot hold a workstation instrument, so every
// track becomes sampled instruments: each needed pitch of a track's own instrument is rendered
// into a mono sample, audio tracks are cut into sampled segments, and the notes are placed in a
// grid of rows and channels. Each format's limits (samples, instruments, channels, patterns) are
// met by degrading the result in fixed steps, each step reported as one warning line; the
// conversion never fails.
//
// One export request makes one `ExportRenderContext` and converts it once per format: the
// context's caches keep every rendered note and audio track, so the second format of a request
// renders nothing. The context's engine belongs to the request alone and is used without a lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "interchange/tracker_export.hpp"
#include "zunt/daw/engine.hpp"

namespace zunt::daw {

struct TrackerExportOptions {
    std::string title;       // the module name when not empty
    double seg = 4;          // audio segment length in beats, 0.5..64
    std::uint32_t rpb = 4;   // rows per beat: 1, 2, 3, 4, 6 or 8
    std::uint32_t roots = 6; // semitones between the sampled pitches of a melodic track, 1..24
};

// A module that plays this many decibels or more below the song (its samples need more than the
// format's loudest) says so in a warning.
inline constexpr double kExportLevelShortfall = 0.5;

// A tracker plays mono samples, and the mono fold (left + right) / 2 of a wide sound has less power
// than its two sides (half of it for sides that share nothing). The fold is raised to the power of
// the sides by at most this gain; what is still missing is said.
inline constexpr float kExportFoldGain = 2.0f;
struct MonoFold {
    float gain = 1;    // 1 .. kExportFoldGain
    double sides = 0;  // the sum over the frames of the mean of the two sides' powers
    double kept = 0;   // the same of the fold raised by the gain
    // Decibels the raised fold stays below the sides (0 for silence).
    double shortfall() const;
};
// The fold of interleaved stereo frames.
MonoFold export_mono_fold(std::span<const float> stereo);

// A note rendered once per request and shared by every format.
struct RenderedNote {
    std::vector<float> frames;       // mono, trimmed, raised by its fold's gain
    std::uint64_t held = 0;          // frames rendered while the key was down
    std::optional<ExportLoop> loop;  // the sustain loop found in them (melodic tracks only)
    std::vector<float> release;      // its release curve (export_release_curve)
    MonoFold fold;                   // how its frames were folded
};

// How loud a track's instrument plays a note at velocities 0, 1/8, ..., 1 against velocity 1.
// Samples are recorded at velocity 1 and a tracker scales one linearly by the note's volume, while
// instruments answer velocity each their own way (a SoundFont with its square), so a note's volume
// is its loudness here, not its velocity.
struct VelocityLoudness {
    std::array<float, 9> steps{0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f};
    // How many decibels a second faster a melodic track's release falls at its events' median
    // velocity than at velocity 1 (negative: slower); its instruments' release curve, taken from
    // notes recorded at velocity 1, is made to fall so.
    double release_fall = 0;
    // The loudness at `velocity` (clamped to 0..1; NaN as 0), linear between the steps.
    float at(float velocity) const;
};

struct ExportRenderContext {
    std::unique_ptr<DawEngine> engine;  // a snapshot of the project
    std::map<std::pair<std::size_t, std::uint8_t>, RenderedNote> notes;  // by (track, key)
    std::map<std::size_t, std::vector<float>> tracks;  // mono renders of audio tracks, by track
    std::map<std::size_t, MonoFold> track_folds;       // how those renders were folded
    std::map<std::size_t, VelocityLoudness> loudness;  // of note tracks' instruments, by track
    float rate = 48000;                                // the engine's sample rate
    // Audio tracks are rendered up to here at most: the beats the longest format holds at the
    // request's rows per beat (set by the conversion; a song past it is cut anyway).
    double render_end = std::numeric_limits<double>::infinity();
};

enum class ExportSourceKind : std::uint8_t { Melodic, Drums, Audio };

// A note of the song, with the clip's position and loops resolved.
struct ExportEvent {
    double start = 0;  // beats
    double end = 0;
    float velocity = 1;
    std::uint8_t key = 60;  // below 120
};

// One track taken into the conversion.
struct ExportSourceTrack {
    std::string name;
    std::vector<ExportEvent> events;                    // by start, then key
    std::vector<std::pair<double, double>> clip_ranges; // audio tracks: each audio clip's beats
    std::size_t track = 0;  // position in the project's tracks, also the caches' key
    float pan = 0;
    float gain = 1;  // the track level for note tracks, 1 for audio
    ExportSourceKind kind = ExportSourceKind::Melodic;
};

struct SampleJob {
    enum class Kind : std::uint8_t { Note, Segment } kind = Kind::Note;
    std::uint8_t key = 0;    // note jobs
    std::size_t source = 0;
    double start = 0;        // segment jobs, beats
    double end = 0;
};

// What the conversion keeps per source between its steps.
struct ExportNoteTarget {
    std::uint16_t instrument = 0;  // 1-based
    std::uint8_t key = 0;          // the note the cell plays
};
struct ExportAudioNote {
    double start = 0, end = 0;  // beats
    std::uint16_t instrument = 0;
    std::uint8_t key = 0;
};
struct ExportSegment {
    double start = 0, end = 0;
    std::size_t sample = 0;
};
struct ExportTrackState {
    std::vector<std::pair<std::size_t, std::uint8_t>> samples;  // (sample index, key), as made
    std::vector<ExportSegment> segments;
    bool looped = false;         // a note sample of the source got a loop
    double release_tail = 0;     // seconds, the longest release of its note samples
    std::vector<float> release_curve;  // the loudest release curve of its looped notes
    std::map<std::uint8_t, ExportNoteTarget> note_map;
    std::vector<ExportAudioNote> audio_notes;
    VelocityLoudness loudness;  // the note volumes of its events' velocities
    MonoFold fold;              // the sums of its samples' folds (the gain unused)
};

// A module while it is being made: the samples' frames stay floats until the common gain.
struct ExportBuild {
    TrackerExportModule module;
    std::vector<std::vector<float>> frames;  // parallel to module.samples
};

// The drum limit of a plan: none keeps every sound of a kit.
using DrumLimit = std::optional<std::uint64_t>;

// The sources of a project in track order (solo, mute and kinds applied).
std::vector<ExportSourceTrack> collect_export_sources(const Project& project);

std::vector<std::uint8_t> distinct_event_keys(std::span<const ExportEvent> events);

// One list of jobs per source for one setting of the knobs (step 255: one pitch per melodic
// source); sources flagged in `left_out` get none.
std::vector<std::vector<SampleJob>> plan_export_samples(std::span<const ExportSourceTrack> sources,
                                                        std::uint32_t step, DrumLimit drum_limit,
                                                        const std::vector<bool>& left_out,
                                                        double seg);

TrackerExportModule project_to_tracker_module(ExportRenderContext& context, TrackerFormat format,
                                              const TrackerExportOptions& options);

// The format's name in warnings ("mod", "s3m", "xm", "it", "mptm").
std::string_view export_format_word(TrackerFormat format);
// The most rows the format's patterns hold.
std::uint64_t export_row_limit(TrackerFormat format);

// Sample rendering (tracker_export_render.cpp).

// Seconds each note of the source is held while it is recorded.
double export_hold_seconds(const Project& project, const ExportSourceTrack& source);
// The note of the source at `key` rendered on its track's instrument in `engine` (which only that
// instrument's calls touch); none when the track or its instrument is missing.
std::optional<RenderedNote> export_note_render(DawEngine& engine, float rate,
                                               const ExportSourceTrack& source, std::uint8_t key);
// The note of the source at `key`, rendered on the track's instrument or taken from the cache;
// null when the track or its instrument is missing.
const RenderedNote* export_rendered_note(ExportRenderContext& context,
                                         const ExportSourceTrack& source, std::uint8_t key);
// The loudness of the source's instrument at the velocity steps around its events' velocities
// (the others stay linear): the RMS of notes held for up to half a second, each started in
// silence. Linear (and nothing rendered) when every event has velocity 1, or when the instrument
// is missing or silent. For a melodic source whose median velocity is below 1, the release fall
// at that velocity against velocity 1, on the middle key.
VelocityLoudness export_velocity_loudness(DawEngine& engine, float rate,
                                          const ExportSourceTrack& source);
// The same, taken from the context's cache when it holds the source's track.
const VelocityLoudness& export_source_loudness(ExportRenderContext& context,
                                               const ExportSourceTrack& source);
// `curve` (a release curve, see export_release_curve) made to fall `fall` decibels a second faster,
// still never rising and at most 1.
void export_release_at_velocity(std::vector<float>& curve, double fall);
// How a rendered note falls after its `held` frames, against its level over the last 30 ms before
// them: the RMS of 20 ms around each kExportReleaseStep after the note-off, made never to rise
// (each level the loudest from there on) and at most 1, up to the end of the frames. Empty when
// the note is silent at its note-off or too short to tell.
std::vector<float> export_release_curve(std::span<const float> x, std::uint64_t held, float rate);
// A seamless forward loop on rising zero crossings in the held part of a sustained note.
std::optional<ExportLoop> find_sustain_loop(std::span<const float> x, std::uint64_t held,
                                            float rate, std::uint8_t key);
// Adds the sample of a rendered note; none when it is silent.
std::optional<std::size_t> render_export_note(ExportRenderContext& context, ExportBuild& build,
                                              const ExportSourceTrack& source,
                                              ExportTrackState& state, std::uint8_t key,
                                              TrackerFormat format);
// The mono render of an audio track, without the master section (put back afterwards).
const std::vector<float>& export_track_render(ExportRenderContext& context, std::size_t track);
// Adds or reuses the sample of one audio segment; none when it is silent or past the render.
std::optional<std::size_t> render_export_segment(ExportRenderContext& context, ExportBuild& build,
                                                 const ExportSourceTrack& source,
                                                 ExportTrackState& state, double start, double end);
// The 16-bit frames of every sample under one gain that brings the loudest frame to 0.98; the
// module's level is that gain's inverse.
void normalise_export_samples(ExportBuild& build);

// Rows, channels and tempo (tracker_export_rows.cpp).

// The row of a beat: b x rpb to the nearest integer, 0 for negative beats.
std::uint64_t export_row(double beat, std::uint32_t rpb);
// Fills rows, channels and channel pans for `row_count` rows and adds the channel warnings.
void place_export_notes(TrackerExportModule& module, std::span<const ExportSourceTrack> sources,
                        std::span<const ExportTrackState> states, std::uint64_t row_count,
                        TrackerFormat format, std::uint32_t rpb);
// The rows the song's notes sound for: each note from its row to where it falls silent, at the
// project's tempo there. A note with an end mark (note-off or cut) sounds on for its track's
// release tail after it in XM, IT and MPTM and stops at it in MOD and S3M; one without (drums,
// audio, MOD and S3M notes without a loop) plays its whole sample at its key's speed. 0 without
// notes.
std::uint64_t export_sound_rows(const TrackerExportModule& module,
                                std::span<const ExportSourceTrack> sources,
                                std::span<const ExportTrackState> states, const Project& project,
                                TrackerFormat format, std::uint32_t rpb);
// A tracker clock: ticks per row and tempo (a tick lasts 2.5 / tempo seconds).
struct ExportClock {
    std::uint8_t speed = 6;
    std::uint8_t tempo = 125;
    // The beats per minute it plays at `rpb` rows per beat.
    double bpm(std::uint32_t rpb) const;
    bool operator==(const ExportClock&) const = default;
};
// The clock that plays `bpm` at `rpb` rows per beat in the format: 24 / rpb ticks a row (a beat
// of 24 ticks) and the tempo nearest to `bpm`, held within what the format's players take
// (32..255, 33..255 in an S3M). Out of the tempo's reach rows get more ticks for a slower song,
// up to the format's most (31 in MOD and XM, 255 in S3M and IT), or fewer for a faster one, down
// to 1, the tempo then playing nearest to `bpm` (the speed nearest to 24 / rpb among equals). With
// a `keep_speed` other than 0 (a change from a clock of that speed) the speed is the one whose
// tempo plays nearest to `bpm`, `keep_speed` where it plays as near as any, else the one nearest
// to 24 / rpb among equals.
ExportClock export_clock(double bpm, std::uint32_t rpb, TrackerFormat format,
                         std::uint32_t keep_speed = 0);
// Whether the clock plays more than half a tempo step away from `bpm`: no clock of the format
// reaches it.
bool export_clock_misses(const ExportClock& clock, double bpm, std::uint32_t rpb);
// The most channels a module of the format holds (32, 64 in IT and MPTM).
std::uint64_t export_channel_limit(TrackerFormat format);
// The commands of one row of a tempo map: a row plays the last point that falls on it.
struct ExportTempoCommand {
    std::uint64_t row = 0;
    ExportClock clock;
    bool speed_change = false;  // a speed command joins the tempo command
    double bpm = 0;             // the point's
};
// The commands for the points of the tempo map within `rows` rows, from a clock of `speed` ticks a
// row, each at the clock that plays its point nearest (keeping the speed playing among equals).
std::vector<ExportTempoCommand> export_tempo_commands(std::uint32_t speed,
                                                      std::span<const TempoPoint> tempo_map,
                                                      std::uint32_t rpb, TrackerFormat format,
                                                      std::uint64_t rows);
// Adds channels for commands alone (empty, centred, within the format's channels; MOD in pairs)
// until every row that takes tempo commands has a free effect cell for each.
void reserve_export_tempo_cells(TrackerExportModule& module, double bpm,
                                std::span<const TempoPoint> tempo_map, std::uint32_t rpb,
                                TrackerFormat format);
// The module's speed and tempo from the project's tempo, a tempo command for each row of the
// tempo map that takes points (and a speed command where its clock's speed differs from the one
// playing), with room made as `reserve_export_tempo_cells` makes it, and the warnings: a tempo
// beyond the format's reach, with the tempo the module plays at, the number of tempo changes
// written, the number of those beyond reach with the first, and points that fall on a row with a
// later one or found no room.
void set_export_tempo(TrackerExportModule& module, double bpm,
                      std::span<const TempoPoint> tempo_map, std::uint32_t rpb,
                      TrackerFormat format);

}  // namespace zunt::daw
