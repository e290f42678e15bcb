#pragma once
// The script music engine: a small operator (FM) synthesiser whose instruments are patches, and a
// clip player for one decoded track, mixed one frame at a time for an output of its own.
//
// The engine is shared by the script thread, whose builtins change it in short updates, and the
// output thread, which renders a device block at a time; one lock guards it (`SharedMusicEngine`).
// The output thread only tries that lock and plays a silent block when a builtin holds it, so it
// never waits. Rendering neither allocates nor frees: voices are fixed-size records in a pool made
// with the engine (their operators in a fixed array, the patch name kept as a small id shared by
// equal names, so a note-off still finds its voices by name), finished voices leave the order
// list in place, a frame's working space is made with the engine, and a clip's samples are shared
// with the track they came from, so installing one copies nothing and the replaced clip is let go
// by the builtin after the lock.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zunt/music/synth_patch.hpp"

namespace zunt::music {

// Sounding voices at most: 2 x poly for a poly of at most 64.
inline constexpr std::size_t kMaxVoices = 128;
inline constexpr std::uint64_t kMaxPoly = 64;

enum class EnvStage : std::uint8_t { Attack, Decay, Sustain, Release, Off };

struct Envelope {
    float level = 0;
    EnvStage stage = EnvStage::Attack;
};

// What an envelope moves by per frame, fixed at note-on: dt / time for the attack, the decay and
// the release, or 1 for a time too short to count.
struct EnvSteps {
    float attack = 1, decay = 1, release = 1;
};
EnvSteps env_steps(float attack, float decay, float release, float dt) noexcept;

// An operator of a sounding voice: the patch's settings and its own running state.
struct VoiceOperator {
    SynthOperator op;
    float detune_factor = 1;  // 2^(detune / 1200), the same every frame
    float phase = 0;          // 0..1
    Envelope env;
    EnvSteps steps;
};

struct SynthVoice {
    std::uint32_t id = 0;
    std::uint32_t name_id = 0;  // the patch's name in the engine's name table
    bool release_scheduled = false;
    bool active = true;
    bool filter_on = false;
    std::uint64_t release_frame = 0;  // with release_scheduled, compared with `frame`
    std::uint64_t frame = 0;          // frames rendered since note-on
    std::int32_t key = 60;
    float key_hz = 0;  // 440 x 2^((key - 69) / 12)
    float velocity = 0;
    float gain = 0;  // the patch's amp
    float cutoff = 1, resonance = 0.2f, filter_env_amount = 0;
    Adsr filter_adsr;
    Envelope filter_env;
    EnvSteps filter_steps;
    float lfo_rate = 0, lfo_pitch = 0, lfo_cutoff = 0;
    float lfo_phase = 0;
    std::uint32_t noise = 1;  // xorshift state of the noise wave
    float low = 0, band = 0;  // the filter's state
    // The filter's gain for the last cutoff, kept while the cutoff stays (a held note).
    float last_cutoff = -1, last_g = 0;
    std::uint32_t op_count = 0;
    std::array<VoiceOperator, kMaxOperators> ops;
};

enum class ClipState : std::uint8_t { None, Stopped, Playing };

using ClipSamples = std::shared_ptr<const std::vector<float>>;

struct ClipPlayer {
    ClipSamples samples;  // interleaved stereo, shared with the track it came from
    double position = 0;  // in the clip's frames
    std::uint32_t rate = 0;
    ClipState state = ClipState::None;
};

// A patch as the engine holds it: the patch and the id of its name.
struct EnginePatch {
    SynthPatch patch;
    std::uint32_t name_id = 0;
};

// The sounding voices, oldest first, in a pool of fixed slots.
class VoiceList {
  public:
    VoiceList();
    std::size_t size() const noexcept { return count_; }
    SynthVoice& operator[](std::size_t i) noexcept { return pool_[order_[i]]; }
    const SynthVoice& operator[](std::size_t i) const noexcept { return pool_[order_[i]]; }
    // A fresh voice after the newest; the list must hold fewer than kMaxVoices.
    SynthVoice& append() noexcept;
    void remove_oldest() noexcept;
    // Drops every inactive voice, keeping the order of the rest.
    void remove_inactive() noexcept;

  private:
    std::unique_ptr<SynthVoice[]> pool_;
    std::array<std::uint8_t, kMaxVoices> order_{};  // slots, oldest first
    std::array<std::uint8_t, kMaxVoices> free_{};   // free slots
    std::size_t count_ = 0, free_count_ = 0;
};

// The render's working space for one frame, made with the engine: one row per operator, one
// column per sounding voice, so the same operator of neighbouring voices is computed together.
struct RenderScratch {
    using Row = std::array<float, kMaxVoices>;
    std::array<Row, kMaxOperators> gain;   // envelope x level
    std::array<Row, kMaxOperators> phase;  // after this frame's step
    std::array<Row, kMaxOperators> mod;    // the sum of the modulators' outputs
    Row carriers, lfo;
    std::array<SynthVoice*, kMaxVoices> voice;
    std::array<bool, kMaxVoices> sounding;
};

struct MusicEngine {
    std::vector<EnginePatch> patches;      // an index is a patch handle
    std::vector<std::string> patch_names;  // distinct names, by id
    VoiceList voices;
    float sample_rate = 48000;  // the output's
    std::uint32_t next_voice_id = 1;
    ClipPlayer clip;
    float master = 0.8f;  // 0..2
    std::uint32_t rate = 48000;
    std::unique_ptr<RenderScratch> scratch = std::make_unique<RenderScratch>();
};

MusicEngine music_engine_new(std::uint32_t rate);

// Appends a patch and gives its index.
std::size_t music_add_patch(MusicEngine& e, SynthPatch patch);

// Starts a voice of a patch: the oldest voice makes room once 2 x poly (poly read as 1..64) are
// sounding. The voice's id, or 0 and nothing started for a patch index outside the list, a key
// whose frequency is past the output rate, or an operator whose frequency is not finite.
std::uint32_t synth_note_on(MusicEngine& e, std::uint64_t patch, std::int32_t key, float velocity);
// Releases the newest voice of that patch's name and key that is still held (active, with no
// release scheduled); at most one.
void synth_note_off(MusicEngine& e, std::uint64_t patch, std::int32_t key);
// Starts a voice as synth_note_on does and schedules its release `seconds` of output after its
// start (its first frame for 0, a negative time or NaN).
void synth_note(MusicEngine& e, std::uint64_t patch, std::int32_t key, float velocity,
                float seconds);

// One output frame (left, right): the clip, the voices, the master level.
std::pair<float, float> music_render_frame(MusicEngine& e) noexcept;

// The clip player. Installing a clip leaves it stopped at 0 and gives back the clip it replaced,
// for the caller to let go after the lock.
ClipSamples music_install_clip(MusicEngine& e, ClipSamples samples, std::uint32_t rate);
void music_resume(MusicEngine& e) noexcept;  // plays when a clip is installed
void music_pause(MusicEngine& e) noexcept;   // stops, keeping the position
void music_stop(MusicEngine& e) noexcept;    // stops at position 0
// Moves to max(seconds, 0) (NaN reads as 0), with no bound at the clip's end.
void music_seek(MusicEngine& e, float seconds) noexcept;
float music_pos(const MusicEngine& e) noexcept;  // seconds; 0 without a clip
void music_set_master(MusicEngine& e, float level) noexcept;  // clamped to 0..2; NaN changes nothing

// The engine shared by the run and the output thread, behind its one lock.
class SharedMusicEngine {
  public:
    explicit SharedMusicEngine(std::uint32_t rate) : engine_(music_engine_new(rate)) {}

    // Runs `f` on the engine with the lock held, and returns what it returns.
    template <class F>
    decltype(auto) with(F&& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(engine_);
    }

    // Runs `f` when the lock is free at once; false when a builtin holds it.
    template <class F>
    bool try_with(F&& f) {
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        f(engine_);
        return true;
    }

  private:
    std::mutex mutex_;
    MusicEngine engine_;
};

}  // namespace zunt::music
