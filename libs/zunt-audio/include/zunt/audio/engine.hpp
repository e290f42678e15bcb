#pragma once
// The script audio engine: every source a script can sound (persistent placed tones, interface
// blips, placed sound effects, plucked and morphing string notes, sample voices placed around a
// listener, a looping background track) and the effects after them (echo, a small reverb, a
// two-stage low-pass filter, a soft-clipping master stage), mixed one frame at a time.
//
// The output thread mixes a whole device block under the engine's lock while builtins change the
// engine under the same lock, so the mixer must never allocate, free or wait: every list is
// reserved to its limit when the engine is made, finished sources are removed by compacting the
// lists in place, and a string note's delay line comes from a pool of lines made with the engine.
// What a builtin replaces (a background track, a grown list) is freed after the lock is released.
// A placed source keeps its pan gains until it or the listener moves, so a still scene costs no
// square roots or cosines per frame.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zunt::audio {

enum class AudioWave : std::uint8_t { Sine = 0, Square = 1, Saw = 2, Triangle = 3, Noise = 4 };

// The list limits: a new source past its limit first drops the oldest of its kind.
inline constexpr std::size_t kMaxBlips = 32;
inline constexpr std::size_t kMaxSfx = 64;
inline constexpr std::size_t kMaxMorphNotes = 32;
inline constexpr std::size_t kMaxVoices = 64;
inline constexpr std::size_t kStartToneSlots = 16;
// Tone slots from this index up are ignored rather than grown to.
inline constexpr std::size_t kToneSlotLimit = 4096;
inline constexpr std::size_t kMaxDelayLine = 4096;

// A run of floats that starts at zero without the engine writing it: large runs come from fresh
// pages, which the system hands out zeroed, so a new engine costs no page faults for its 2 s echo
// lines and its delay-line pool until they are used.
class ZeroedFloats {
  public:
    ZeroedFloats() = default;
    explicit ZeroedFloats(std::size_t n);

    float* data() noexcept { return p_.get(); }
    std::size_t size() const noexcept { return n_; }
    bool empty() const noexcept { return n_ == 0; }
    float& operator[](std::size_t i) noexcept { return p_[i]; }
    float operator[](std::size_t i) const noexcept { return p_[i]; }
    const float* begin() const noexcept { return p_.get(); }
    const float* end() const noexcept { return p_.get() + n_; }

  private:
    struct Free {
        void operator()(float* p) const noexcept;
    };
    std::unique_ptr<float[], Free> p_;
    std::size_t n_ = 0;
};

// Left and right gains of a placed source, valid while `listener_epoch` matches the engine's.
struct PanGains {
    float left = 0;
    float right = 0;
    std::uint64_t listener_epoch = 0;  // 0: never computed
};

// A persistent tone slot: placed relative to the listener at the origin, gliding to its targets.
struct SpatialTone {
    bool active = false;
    float x = 0, y = 0, z = 0;
    float wobble = 0;         // rate factor of the slow pitch wobble
    float frequency = 0;      // target, Hz
    float amplitude = 0;      // target
    float vibrato_rate = 0;   // Hz
    float vibrato_depth = 0;  // fraction of the frequency
    float carrier_phase = 0, vibrato_phase = 0, wobble_phase = 0;
    float current_amplitude = 0;  // glides to `amplitude`
    float current_frequency = 0;  // glides to `frequency`
    PanGains gains;
};

// A short mono interface sound.
struct BlipTone {
    float frequency = 0, amplitude = 0;
    float duration = 0;  // seconds, at least 0.01
    float age = 0, phase = 0;
    std::uint32_t noise = 0;  // the noise wave's generator
    AudioWave wave = AudioWave::Sine;
};

// A short placed sound.
struct SfxTone {
    float x = 0, y = 0, z = 0, wobble = 0, frequency = 0, amplitude = 0;
    float duration = 0;  // seconds, at least 0.01
    float age = 0, phase = 0, wobble_phase = 0;
    std::uint32_t noise = 0;
    AudioWave wave = AudioWave::Sine;
    PanGains gains;
};

// A delay-line string voice with a bit-crushed FM layer.
struct MorphNote {
    std::uint8_t line = 0;  // its delay line in the engine's pool
    std::uint64_t n = 0;    // length of the delay line in use
    std::uint64_t index = 0;
    float frequency = 0;
    float loss = 0, feedback = 0, loss_value = 0;
    std::uint32_t noise = 0;
    float fm_carrier_phase = 0, fm_modulator_phase = 0, fm_ratio = 0, fm_index = 0;
    float held = 0;          // the crushed FM value, renewed every `morph * 10 + 1` frames
    float hold_counter = 0;  // frames since the held value was renewed
    float morph = 0;         // 0: pure string, 1: pure crushed FM
    float amplitude = 0;
    float decay = 0;  // seconds, at least 0.02
    float age = 0;
    float x = 0, y = 0, z = 0;
    std::uint8_t kind = 0;  // 0..3: the excitation and the constants
    PanGains gains;
};

// A loaded sample: mono samples shared with the voices that play it, never changed.
struct SampleSlot {
    std::shared_ptr<const std::vector<float>> samples;
    std::uint32_t rate = 1;  // Hz; 0 is stored as 1
};

struct SampleVoice {
    std::uint64_t sample = 0;  // index into the sample table
    double position = 0;       // in source frames
    std::uint32_t id = 0;
    float x = 0, y = 0, z = 0, gain = 1;
    float rate = 1;  // playback speed, above 0
    bool looping = false, active = true, spatial = true;
    PanGains gains;
};

struct CombFilter {
    ZeroedFloats buffer;
    std::size_t index = 0;
    float feedback = 0, store = 0, damping = 0;
};

struct AllpassFilter {
    ZeroedFloats buffer;
    std::size_t index = 0;
};

struct BackgroundTrack {
    std::vector<float> samples;  // interleaved stereo
    double position = 0;         // in frames
    std::uint32_t rate = 1;
    float gain = 0.5f;
};

struct Orientation {
    float yaw_cos = 1, yaw_sin = 0, pitch_cos = 1, pitch_sin = 0;
};

// The morph notes' delay lines: one block made with the engine and handed out line by line, so
// no note allocates or frees.
class DelayLinePool {
  public:
    DelayLinePool();
    std::uint8_t acquire() noexcept;  // one line must be free
    void release(std::uint8_t line) noexcept;
    float* line(std::uint8_t i) noexcept { return storage_.data() + i * kMaxDelayLine; }

  private:
    ZeroedFloats storage_;
    std::array<std::uint8_t, kMaxMorphNotes> free_{};
    std::size_t free_count_ = 0;
};

struct AudioEngine {
    std::vector<SpatialTone> tones;            // slots only grow
    std::vector<BlipTone> blips;               // at most kMaxBlips
    std::vector<SfxTone> sfx;                  // at most kMaxSfx
    std::vector<MorphNote> morph_notes;        // at most kMaxMorphNotes
    std::vector<SampleSlot> samples;           // an index into it is a sample handle
    std::vector<SampleVoice> voices;           // at most kMaxVoices
    ZeroedFloats echo_left, echo_right;  // 2 s each (at least one entry)
    std::uint64_t echo_write = 0;
    std::uint64_t echo_delay = 0;  // samples; 0 switches the echo off
    float echo_feedback = 0;
    float echo_mix = 0;  // 0 switches the echo off
    std::array<CombFilter, 4> combs;
    std::array<AllpassFilter, 2> allpasses;
    float reverb_wet = 0;  // 0 switches the reverb off
    std::optional<BackgroundTrack> background;
    std::array<float, 4> lowpass_stages{};  // left first, left second, right first, right second
    float lowpass_current = 1, lowpass_target = 1;  // 1 is open
    std::uint32_t next_voice_id = 1;
    float master = 0.5f;
    Orientation listener;
    float pan_width = 9;  // the side distance at which a source pans fully
    float listener_x = 0, listener_y = 0, listener_z = 0;
    std::uint32_t rate = 0;  // the output device's, Hz

    DelayLinePool delay_lines;
    // Raised whenever the listener turns or moves: placed sources then recompute their gains.
    std::uint64_t listener_epoch = 1;
};

// A fresh engine for an output running at `rate` Hz.
AudioEngine audio_engine_new(std::uint32_t rate);

// Advances every source by one frame and returns the frame (left, right). The caller holds the
// engine's lock.
std::pair<float, float> audio_engine_mix_frame(AudioEngine& e) noexcept;

// The frames a device block asks for: left.size() frames (right has as many), exactly as that many
// calls of `audio_engine_mix_frame` give them. The caller holds the engine's lock.
void audio_engine_mix_block(AudioEngine& e, std::span<float> left, std::span<float> right) noexcept;
// The frames mixed at once (a device block larger than this is mixed in pieces).
inline constexpr std::size_t kMixChunk = 256;

// The engine shared by the run and the output thread, behind its one lock.
class SharedEngine {
  public:
    explicit SharedEngine(std::uint32_t rate) : engine_(audio_engine_new(rate)) {}

    // Runs `f` on the engine with the lock held, and returns what it returns.
    template <class F>
    decltype(auto) with(F&& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(engine_);
    }

    // The engine without the lock, for what only the script thread writes (the sample table
    // and the tone slots' count) and only the output thread reads.
    const AudioEngine& owner_view() const noexcept { return engine_; }

  private:
    std::mutex mutex_;
    AudioEngine engine_;
};

}  // namespace zunt::audio
