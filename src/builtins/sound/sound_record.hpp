#pragma once
// The script audio engine as the run holds it: shared with the output stream's thread, present
// only when the sound output opened at the start of the run.

#include <memory>

#include "platform/audio/audio_device.hpp"
#include "runtime/interp.hpp"
#include "zunt/audio/engine.hpp"

namespace zunt {

struct SoundRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Sound;
    std::shared_ptr<audio::SharedEngine> engine;  // absent when the output failed to open
    // Declared after the engine so it is dropped first: the output thread stops before the run
    // lets go of the engine.
    std::unique_ptr<platform::AudioStream> stream;
};

// The run's engine; null without one (every sound builtin then does nothing).
inline audio::SharedEngine* sound_engine(Interp& st) {
    return record_of<SoundRecord>(st).engine.get();
}

// Opens the default output of `system` with an engine at its rate and keeps both in the run; on
// failure writes "audio init failed (no sound): {}" on standard error and the run goes on
// without sound.
void open_sound_output(Interp& st, platform::AudioSystem& system);

}  // namespace zunt
