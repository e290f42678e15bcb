#pragma once
// What scripts do to the engine: start sources, load and play samples, turn and move the
// listener, set the effects and the levels. Each operation takes the engine's lock for one short
// update; what it allocates (a grown list) is made before the lock is taken and what it replaces
// is freed after it is released, so the output thread never waits on memory. Numbers arrive as
// the script gave them, already finite; the operations apply the limits and clamps.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/audio/engine.hpp"
#include "zunt/common/result.hpp"

namespace zunt::audio {

// "sq"/"square" 1, "saw"/"sawtooth" 2, "tri"/"triangle" 3, "noise"/"wn"/"ns" 4, ignoring ASCII
// case; anything else is a sine.
AudioWave audio_wave_from_name(std::string_view name) noexcept;

struct ToneParams {
    float x = 0, y = 0, z = 0, wobble = 1, frequency = 220, amplitude = 0.15f;
    float vibrato_rate = 0.5f, vibrato_depth = 0.02f;
};
// Sets tone slot `slot`, growing the slots up to it (slots from kToneSlotLimit up are ignored).
// An inactive slot starts at its targets with its phases at 0; an active one glides to them.
void audio_tone(SharedEngine& se, std::uint64_t slot, const ToneParams& p);

// Appends a blip (the oldest dropped at kMaxBlips).
void audio_push_blip(SharedEngine& se, float frequency, float duration, AudioWave wave,
                     float amplitude);

struct SfxParams {
    float x = 0, y = 0, z = 0, wobble = 1, frequency = 440, amplitude = 0.3f, duration = 0.15f;
    AudioWave wave = AudioWave::Sine;
};
// Appends a sound effect (the oldest dropped at kMaxSfx).
void audio_sfx(SharedEngine& se, const SfxParams& p);

struct MorphParams {
    float x = 0, y = 0, z = 0, frequency = 220, amplitude = 0.3f, decay = 0.6f;
    std::uint8_t kind = 0;  // kinds above 3 play as 3
    float morph = 0;
};
// Appends a morph note (the oldest dropped at kMaxMorphNotes, its line back in the pool).
void morph_note(SharedEngine& se, const MorphParams& p);

// Plays the blips of an interface sound: "click", "tick", "hover", "toggle", "confirm", "error"
// (compared exactly; any other name plays "click").
void audio_ui_sound(SharedEngine& se, std::string_view name);

// Empties the sound effects, the morph notes and the voices.
void audio_stop_sfx(SharedEngine& se);

// Appends a sample slot of mono samples at `rate` Hz (0 is stored as 1); returns its index.
std::uint64_t audio_engine_add_sample(SharedEngine& se, std::vector<float> mono,
                                      std::uint32_t rate);

struct VoiceParams {
    std::uint64_t sample = 0;
    float x = 0, y = 0, z = 0, gain = 1;
    bool looping = false;
    float rate = 1;  // not above 0: 1
    bool spatial = true;
};
// Starts a voice of a sample in the table (the oldest dropped at kMaxVoices) and returns its id;
// 0 and nothing changed when the sample is not in the table.
std::uint32_t audio_sample_play(SharedEngine& se, const VoiceParams& p);

// Stops the first voice with that id; an unknown id changes nothing.
void audio_sample_stop(SharedEngine& se, std::uint32_t id);

// Frames / rate of a sample in seconds; 0 for an index outside the table.
float audio_sample_duration(SharedEngine& se, std::uint64_t sample);

void audio_listener(SharedEngine& se, const Orientation& o);  // stored as given
void audio_set_listener_pos(SharedEngine& se, float x, float y, float z);
void audio_volume(SharedEngine& se, float level);       // the master level, unclamped
void audio_fx_lowpass(SharedEngine& se, float amount);  // the target, clamped to 0..1
// Echo delay min(line - 1, floor(rate * max(seconds, 0))) samples, feedback clamped to 0..0.95,
// mix clamped to 0..1.
void audio_fx_delay(SharedEngine& se, float seconds, float feedback, float mix);
void audio_fx_reverb(SharedEngine& se, float wet);  // clamped to 0..1
// The background track's gain, unclamped; nothing without a track.
void audio_bgm_volume(SharedEngine& se, float gain);
// Replaces the background track (the old one freed after the lock is released).
void audio_set_background(SharedEngine& se, BackgroundTrack track);
// Installs the WAV file at `path` (taken as it is) as the looping background track at `gain`,
// played from its start; on failure the engine keeps its track and the reader's error is returned.
Result<void> audio_bgm(SharedEngine& se, const std::string& path, float gain);

}  // namespace zunt::audio
