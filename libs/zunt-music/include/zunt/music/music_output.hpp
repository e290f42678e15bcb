#pragma once
// The music engine on a sound device: the blocks its output thread asks for, and opening the
// default output with an engine at the device's rate. The output is separate from the script
// audio engine's; a run opens it the first time a music builtin needs it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/audio/audio_device.hpp"
#include "zunt/common/result.hpp"
#include "zunt/music/music_engine.hpp"

namespace zunt::music {

// Fills whole frames of `channels` interleaved samples: left to channel 0, right to channel 1
// (with two channels or more) and silence to the rest. The caller holds the engine's lock.
void music_output_f32(MusicEngine& e, std::span<float> out, std::uint16_t channels) noexcept;
// The same as 16-bit samples: clamp(x * 32767, -32768, 32767) truncated toward zero.
void music_output_i16(MusicEngine& e, std::span<std::int16_t> out,
                      std::uint16_t channels) noexcept;

// What the output thread calls: the engine's frames when its lock is free at once, a silent block
// when a builtin holds it.
void music_fill_f32(SharedMusicEngine& se, std::span<float> out, std::uint16_t channels) noexcept;
void music_fill_i16(SharedMusicEngine& se, std::span<std::int16_t> out,
                    std::uint16_t channels) noexcept;

struct MusicOutput {
    std::shared_ptr<SharedMusicEngine> engine;
    std::unique_ptr<platform::AudioStream> stream;  // feeds on `engine` until dropped
};

// Opens the default output device of `system` with its default configuration and starts a stream
// fed by a new engine at the device's rate. Fails with "no output device" when there is no
// default device, or with the sound system's text.
Result<MusicOutput> open_music_output(platform::AudioSystem& system);

}  // namespace zunt::music
