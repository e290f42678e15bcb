#pragma once
// What the music builtins keep in a run: the loaded tracks and lyric files, and the script music
// engine with its output stream, opened the first time a builtin needs to sound and tried once
// per run.
//
// Tracks are held shared and never change, so the clip player plays a track's samples without
// copying them, and other builtin families read a track through `music_track` (its mono and
// stereo samples and rate) and the clip's place through `music_position`.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/audio_device.hpp"
#include "runtime/interp.hpp"
#include "zunt/music/decoded_audio.hpp"
#include "zunt/music/lrc.hpp"
#include "zunt/music/music_engine.hpp"

namespace zunt {

struct MusicPlayerRecord : ComponentRecord {
    static constexpr Component kSlot = Component::MusicPlayer;
    std::vector<std::shared_ptr<const music::DecodedAudio>> tracks;  // by handle, from music_load
    std::vector<std::vector<music::LrcLine>> lyrics;                 // by handle, from music_lrc
    // The sound system the output opens on: ALSA unless a test gives its own before first use.
    platform::AudioSystem* system = nullptr;
    bool output_tried = false;  // the output is tried once per run, whatever the outcome
    std::shared_ptr<music::SharedMusicEngine> engine;  // absent until the output opened
    // Declared after the engine so it is dropped first: the output thread stops before the run
    // lets go of the engine.
    std::unique_ptr<platform::AudioStream> stream;
};

inline MusicPlayerRecord& music_player_of(Interp& st) {
    return record_of<MusicPlayerRecord>(st);
}

// The loaded track a handle selects (truncated toward zero, NaN 0, saturating), or null.
const music::DecodedAudio* music_track(Interp& st, double handle);

// The clip's place in seconds; 0 without an engine or a clip.
float music_position(Interp& st);

// The engine, opening the output on the first call of the run; null when there is none (the
// failure was written once, as "music engine init failed (no music playback): {}").
music::SharedMusicEngine* music_ensure_output(Interp& st);

// The engine when the output is open, without trying to open it; null otherwise.
inline music::SharedMusicEngine* music_engine_opened(Interp& st) {
    return music_player_of(st).engine.get();
}

}  // namespace zunt
