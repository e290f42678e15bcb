#pragma once
// The engine on a sound device: the blocks the output thread asks for, and opening the default
// output with an engine at the device's rate.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/audio/audio_device.hpp"
#include "zunt/audio/engine.hpp"

namespace zunt::audio {

// Fills whole frames of `channels` interleaved samples, one mixed frame each: left to channel 0,
// right to channel 1 and silence to the rest; a one-channel device receives (left + right) / 2,
// so a sound panned to one side is still heard. The caller holds the engine's lock.
void audio_output_f32(AudioEngine& e, std::span<float> out, std::uint16_t channels) noexcept;
// The same as 16-bit samples: clamp(x * 32767, -32768, 32767) truncated toward zero.
void audio_output_i16(AudioEngine& e, std::span<std::int16_t> out, std::uint16_t channels) noexcept;
// A running stream's error: one line on standard error after "[zunt-audio] stream error: ".
void audio_stream_error(std::string_view text);

struct AudioOutput {
    std::shared_ptr<SharedEngine> engine;
    std::unique_ptr<platform::AudioStream> stream;  // feeds on `engine` until dropped
};

// Opens the default output device of `system` with its default configuration, makes the engine at
// the device's rate and starts the stream that feeds on it.
std::expected<AudioOutput, std::string> open_audio_output(platform::AudioSystem& system);

}  // namespace zunt::audio
