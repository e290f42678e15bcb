#pragma once
// Inside the script API: the key builtins ("daw_key_"). The project's key is stored as text in
// the meta pair "song_key"; detection reads the notes of every track but the drums and the longest
// audio clips; the track report says how each track fits a target key; applying a key moves MIDI
// clips by degree, snaps stray notes, transposes audio mixes and re-renders clear melodies with
// each note pulled onto the scale into new WAV files.
//
// The builtins copy names, note events and shared-audio handles under the engine lock and let it
// go before any audio is analysed, tuned, rendered or written, so the render thread never waits
// for that work; every write afterwards takes the lock again and first checks that the track and
// clip it aims at are still there.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "theory/keys.hpp"
#include "theory/scale_tuning.hpp"
#include "zunt/common/result.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

DawResult daw_key_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args);

// Stores the project's key (none removes it): every "song_key" pair goes, the new one is appended
// to the meta list, and the project is marked changed. For code that builds a song.
void daw_key_set(DawState& state, std::optional<Key> key);

// What tuning a melodic take onto a scale asks for.
struct KeyTuneRequest {
    std::shared_ptr<SharedAudio> audio;  // the clip's take
    float clip_pitch = 0;                // semitones the clip transposes it
    ScaleFlags scale{};                  // the target scale
    double strength = 0;                 // 0..1
    double retune = 0.005;               // seconds, at least 0.004
    double p1 = 0, p2 = 0;               // the transition's control points
};

struct KeyTuneOutcome {
    std::string message;
    std::shared_ptr<SharedAudio> audio;  // the tuned take, entered into the audio map; none when
                                         // there was no clear melody
};

// Tunes the take without the engine lock and writes "{stem} in key.wav" (or "... in key 2.wav"
// and on, never over an existing file) into "audio" beside the project file, else "cache/key".
// Failures carry the system's or the writer's own text.
Result<KeyTuneOutcome> key_tune_take(DawState& state, const KeyTuneRequest& request);

}  // namespace zunt::daw
