#pragma once
// Public interface: sound devices, one narrow interface over the sound system (ALSA) and a fake.
//
// An engine asks for the default output device, reads its default configuration and starts a
// stream on it with a sink. The stream's own thread then asks the sink for one block of a few
// hundred interleaved frames at a time and hands each block to the device, recovering from
// underruns by itself (and telling the sink of each); dropping the stream stops that thread and joins it before it returns, so
// a sink is never called after its stream is gone. A stream of 32-bit floats is built when the
// configuration's format is F32, a signed 16-bit stream for every other format.
//
// The default configuration of a device is chosen by one rule for output and capture alike
// (`default_config`): two channels first, then one, then more; F32, then I16, then U16; a rate
// range holding 44,100 Hz, else the highest rate.
//
// The workstation chooses for itself: it lists the output devices by name, reads a device's
// ranges (with the block sizes the device allows) and asks for a fixed block size when its
// settings name one.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::platform {

// Sample formats the sound system can name (native byte order).
enum class SampleFormat : std::uint8_t { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };

// "I8", "I16", ..., "F64".
std::string_view sample_format_name(SampleFormat f) noexcept;

// One configuration range a device reports: a channel count and a format with a span of rates.
struct ConfigRange {
    std::uint16_t channels = 0;
    SampleFormat format = SampleFormat::F32;
    std::uint32_t min_rate = 0;
    std::uint32_t max_rate = 0;
    // The block sizes in frames the device allows; both 0 when it states none.
    std::uint32_t min_buffer = 0;
    std::uint32_t max_buffer = 0;
};

struct StreamConfig {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    SampleFormat format = SampleFormat::F32;
    std::uint32_t buffer_frames = 0;  // frames per block; 0 leaves the block size to the layer
    bool operator==(const StreamConfig&) const = default;
};

// The best of the ranges, each criterion deciding only when the earlier ones tie: exactly 2
// channels; exactly 1 channel; more channels; format F32, then I16, then U16; rates holding
// 44,100 Hz; the higher maximum rate. Among equal ranges the last reported wins. The rate is
// 44,100 Hz when the winner holds it, else its maximum. None when there are no ranges.
std::optional<StreamConfig> default_config(std::span<const ConfigRange> ranges) noexcept;

// What a running output stream calls on its own thread. `block` holds whole frames of
// `channels` interleaved samples; the sink fills every sample of it.
class OutputSink {
  public:
    virtual ~OutputSink() = default;
    virtual void fill(std::span<float> block, std::uint16_t channels) = 0;
    virtual void fill(std::span<std::int16_t> block, std::uint16_t channels) = 0;
    // The stream met an error it could not recover from; the text is the sound system's.
    virtual void error(std::string_view text) = 0;
    // The device ran out of samples before the stream's thread gave it the next ones: a gap was
    // heard. The stream recovers by itself and goes on with the samples it still held back.
    virtual void underrun() {}
};

// A running stream: dropping it stops its thread and releases the device.
class AudioStream {
  public:
    virtual ~AudioStream() = default;
};

// An output device, opened and not yet streaming.
class OutputDevice {
  public:
    virtual ~OutputDevice() = default;
    virtual std::string name() const = 0;
    // Every output configuration range the device reports.
    virtual std::expected<std::vector<ConfigRange>, std::string> ranges() = 0;
    // The device's default configuration (`default_config` over the ranges it reports).
    virtual std::expected<StreamConfig, std::string> default_config() = 0;
    // Builds the stream with exactly that channel count and rate (and block size, when one is
    // given), floats for F32 and 16-bit samples otherwise, and starts it. The device is spent afterwards, whatever the outcome.
    virtual std::expected<std::unique_ptr<AudioStream>, std::string> start(
        const StreamConfig& config, std::shared_ptr<OutputSink> sink) = 0;
};

// The failure of `default_output` when there is no default output device.
inline constexpr std::string_view kNoDefaultOutput = "no default audio output device";

class AudioSystem {
  public:
    virtual ~AudioSystem() = default;
    // The default output device; kNoDefaultOutput when there is none.
    virtual std::expected<std::unique_ptr<OutputDevice>, std::string> default_output() = 0;
    // The names of the output devices, each of which reports at least one range ("null", the
    // sound system's sink for nothing, is not one of them).
    virtual std::vector<std::string> output_names() = 0;
    // The output device of that name.
    virtual std::expected<std::unique_ptr<OutputDevice>, std::string> open_output(
        std::string_view name) = 0;
};

// The process's ALSA layer. ALSA's own messages on standard error are silenced.
AudioSystem& alsa_audio();

// Opens the default output device of `system` with its default configuration and starts a stream
// on the sink that `make_sink(config)` gives (an engine made at the configuration's rate).
template <class MakeSink>
std::expected<std::unique_ptr<AudioStream>, std::string> start_default_output(
    AudioSystem& system, MakeSink&& make_sink) {
    auto device = system.default_output();
    if (!device) return std::unexpected(std::move(device.error()));
    auto config = (*device)->default_config();
    if (!config) return std::unexpected(std::move(config.error()));
    return (*device)->start(*config, make_sink(*config));
}

// A float sample as a 16-bit one: clamp(x * 32767, -32768, 32767) truncated toward zero, NaN 0.
inline std::int16_t i16_sample(float x) noexcept {
    const float scaled = std::clamp(x * 32767.0f, -32768.0f, 32767.0f);
    return static_cast<std::int16_t>(scaled == scaled ? scaled : 0.0f);
}

}  // namespace zunt::platform
