#pragma once
// The workstation engine: the project and everything kept between blocks, behind one lock that
// the script thread and the render thread share. The render thread takes the lock once per block
// of 256 frames and calls `engine_render_block`, which cuts the block into sub-blocks of 64
// frames; note starts and ends, automation and the loop are resolved per sub-block, audio clip
// playback and duck triggers per frame.
//
// Tracks render in dependency waves: every route orders its source before its target, the tracks
// of one wave render in parallel and later waves read the outputs of earlier ones; a route inside
// a cycle reads its source's output from the previous sub-block. The parallel map runs in the
// engine's own oneTBB arena and inside an isolated region, so a thread that waits under the engine
// lock never picks up unrelated work (which might itself want the lock). Every track keeps its
// scratch and output buffers from sub-block to sub-block, double-buffered so that a wave reads
// only outputs no one writes: in steady state a block allocates nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zunt/daw/project.hpp"

namespace zunt::daw {

inline constexpr std::size_t kSubBlockFrames = 64;
inline constexpr std::size_t kSubBlockSamples = kSubBlockFrames * 2;

// A parameter the script changed by hand lately; automation leaves it alone for 0.4 seconds.
struct TouchedParam {
    bool master = false;
    std::size_t track = 0;
    std::string name;
    double beat = 0;
    std::uint64_t counter = 0;  // sample counter at the last change
};

// A note-on received while recording whose note-off has not come yet.
struct RecordedNote {
    double beat = 0;  // latency-corrected song position of the note-on
    std::uint8_t key = 0;
    float velocity = 0;
};

struct LauncherPlaying {
    bool active = false;
    std::size_t clip = 0;      // session clip index
    double launch_beat = 0;    // on the launcher clock
    std::int32_t scene = -1;   // the row it was launched from
    // For playing a launched audio clip in time through the tempo map: the frames it has played,
    // its current pass's number (-1 before one is known) and the frame of those it began on.
    double played = 0;
    double pass = -1;
    double pass_frame = 0;
};

enum class LauncherAction : std::uint32_t { Launch = 0, Stop = 1, None = 2 };

struct LauncherQueued {
    LauncherAction kind = LauncherAction::None;
    std::int32_t scene = -1;
    std::size_t clip = 0;
    double boundary = 0;  // launcher-clock beat at which it fires
};

struct SessionRecord {
    bool active = false;
    std::size_t clip = 0;
    double start = 0;  // song-position beat where the launched clip began
};

class EnginePool;

// One track's buffers kept between sub-blocks.
struct TrackRuntime {
    std::vector<float> scratch;      // the signal being rendered
    std::vector<float> output;       // the last stored output (after effects, level and pan)
    std::vector<float> next;         // this sub-block's output until its wave is stored
    std::vector<float> modulator;    // the sum of the mod routes into the track
    std::vector<DuckTrigger> triggers;  // this sub-block's duck triggers
    std::vector<float> batch;        // an offline batch's outputs, sub-block after sub-block
    double batch_seconds = 0;        // the last offline batch's render time: costliest go first
    std::vector<float> ahead;        // the instrument's output rendered ahead in a batch
    std::size_t ahead_at = 0;        // the next sample of `ahead` to hand out
    float peak = 0;       // after effects, before level and pan, from the last stored sub-block
    float next_peak = 0;  // this sub-block's, until stored
    bool audible = true;
};

struct DawEngine {
    // `threads` is the size of the engine's own worker arena (0: the machine's concurrency).
    explicit DawEngine(float sample_rate, std::size_t threads = 0);
    ~DawEngine();
    DawEngine(const DawEngine&) = delete;
    DawEngine& operator=(const DawEngine&) = delete;

    std::mutex lock;  // the one engine lock: held for a whole block and around every script use

    std::optional<std::size_t> armed_track;
    std::optional<std::pair<std::size_t, std::size_t>> record_target;  // (track, clip)
    Project project;
    TempoTimeline tempo_timeline;       // the project's tempo map at the engine's rate, per block
    std::vector<float> mix;             // one sub-block, the sum of the audible tracks
    std::vector<float> stretch_mix;     // an offline batch's mix of many sub-blocks, on one thread
    std::vector<TrackRuntime> tracks;   // per track, grown to the track count each sub-block
    std::vector<std::size_t> render_order;
    std::vector<std::vector<std::size_t>> render_waves;
    std::vector<TouchedParam> touched;
    std::vector<RecordedNote> recorded_notes;
    std::vector<LauncherPlaying> launcher_playing;
    std::vector<LauncherQueued> launcher_queued;
    std::vector<SessionRecord> session_record;
    double song_position = 0;            // beats, never negative
    // While playing, the song position is worked out from where it was last set and the frames
    // played since, through the tempo map, never summed sub-block by sub-block: a sum drifts, and
    // a beat on a sub-block's edge would fall a rounding error into the sub-block before it.
    struct {
        double beat = 0;           // where the position was last set (a seek, a loop's return)
        std::uint64_t frames = 0;  // frames played since
        double written = 0;        // the position the render last wrote; another was set outside
        std::uint64_t tempo = 0;   // the tempo map's change count then
    } position_anchor;
    std::uint64_t route_hash = ~std::uint64_t{0};  // all ones forces a new render order
    std::uint64_t sample_counter = 0;    // frames rendered since creation, never goes back
    double input_latency = 0;            // seconds, moved off recorded beats
    std::uint64_t change_counter = 0;    // raised when the engine itself writes into the project
    double launcher_clock = 0;           // beats; advances while playing, never loops or seeks
    float sample_rate = 48000;
    float limiter_gain = 1;
    float limiter_min = 1;               // lowest limiter gain since the script side last read it
    std::uint32_t test_tone_left = 0;    // frames of test tone still to play
    float test_tone_phase = 0;           // 0..1
    bool playing = false;
    bool auto_write = false;
    bool launcher_records = false;
    bool offline = false;
    // While an offline render runs, the renditions it holds: its clips play these or their
    // unprocessed audio, never what the live cache happens to hold at the moment.
    const HeldRenditions* held_renditions = nullptr;
    // Offline renders hand each track many sub-blocks at a time when no route ties tracks
    // together; off, they go sub-block by sub-block like playback (the same samples either way).
    bool offline_batches = true;

    std::unique_ptr<EnginePool> pool;  // the worker arena of the parallel track render
    std::size_t pool_threads() const;
};

// Renders `stereo` (an even number of samples) into interleaved stereo within -1..1, advancing the
// song while playing. The caller holds the engine lock. A render of 0 samples changes nothing.
void engine_render_block(DawEngine& engine, std::span<float> stereo);

// Grows the launcher lists and the per-track buffers to the project's track count.
void engine_sync_track_state(DawEngine& engine);

// Transport. Stop commits session recordings, ends MIDI recording, releases every note and goes
// back to 0 with the launcher emptied; pause does the same up to the note release and keeps its
// place; seek releases every note and moves (to 0 for a negative or not-a-number beat).
void engine_stop(DawEngine& engine);
void engine_pause(DawEngine& engine);
void engine_seek(DawEngine& engine, double beat);

// Writes the launched clip of a track into the arrangement, one copy per period played.
void engine_commit_session_record(DawEngine& engine, std::size_t track);
// Closes the notes still held by a MIDI recording at the latency-corrected song position.
void engine_finish_midi_record(DawEngine& engine);
// Adds a recorded note that ends at beat `end` to a take's clip (when the clip holds notes) and
// grows the clip to whole bars around it.
void append_recorded_note(Clip& clip, const RecordedNote& recorded, double end);
// A note played by hand (the script or MIDI input): sounded on the track's instrument and, while
// MIDI recording is armed on that track, recorded into a take clip at the latency-corrected song
// position. The caller holds the engine lock.
void engine_live_note(DawEngine& engine, std::size_t track, std::uint8_t key, float velocity, bool on);

// The hash of the track count and routes that decides when the render order is rebuilt.
std::uint64_t engine_route_hash(const Project& project);

}  // namespace zunt::daw
