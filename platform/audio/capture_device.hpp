#pragma once
// Public interface: capture devices, the input half of the sound layer (ALSA) and its fake.
//
// A capture system lists its capture devices by name (discovery) and hands out the default
// capture device, "default", without discovery. A device reports its capture configuration
// ranges; its default capture configuration is the one ranking of `default_config` over them.
// Building an input stream on a device gives a stream that has not started; starting it starts
// its own thread, which hands the sink every block the device delivers, as interleaved samples
// in the stream's format, and every error it meets. Dropping the stream stops that thread and
// joins it before it returns, so a sink is never called after its stream is gone.
//
// The texts of failures that can reach users are the layer's own, below, word for word.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_device.hpp"

namespace zunt::platform {

inline constexpr std::string_view kDeviceNotAvailable =
    "The requested device is no longer available. For example, it has been unplugged.";
inline constexpr std::string_view kStreamTypeNotSupported =
    "The requested stream type is not supported by the device.";
inline constexpr std::string_view kStreamConfigNotSupported =
    "The requested stream configuration is not supported by the device.";
inline constexpr std::string_view kInvalidArgument =
    "The requested device does not support this capability (invalid argument)";
inline constexpr std::string_view kStreamIdOverflow =
    "Adding a new stream ID would cause an overflow";
// Followed by the sound system's own description.
inline constexpr std::string_view kBackendSpecific = "A backend-specific error has occurred: ";

// The name of the default capture device.
inline constexpr std::string_view kDefaultCaptureName = "default";

// One block as the device delivered it: `samples` interleaved samples (whole frames) of
// `format` in native byte order.
struct RawBlock {
    SampleFormat format = SampleFormat::F32;
    const void* data = nullptr;
    std::size_t samples = 0;
};

// What a running capture stream calls on its own thread.
class CaptureSink {
  public:
    virtual ~CaptureSink() = default;
    virtual void data(const RawBlock& block) = 0;
    // An error while the stream runs; the stream goes on trying.
    virtual void error(std::string_view text) = 0;
};

// A built input stream; dropping it stops its thread and releases the device.
class CaptureStream {
  public:
    virtual ~CaptureStream() = default;
    // Starts the device and the stream's thread.
    virtual std::expected<void, std::string> start() = 0;
};

class CaptureDevice {
  public:
    virtual ~CaptureDevice() = default;
    virtual const std::string& name() const = 0;
    // The capture configuration ranges the device reports.
    virtual std::expected<std::vector<ConfigRange>, std::string> capture_ranges() = 0;
    // Builds the input stream for exactly that channel count, rate and format; the buffer is the
    // layer's choice. The device is spent afterwards, whatever the outcome.
    virtual std::expected<std::unique_ptr<CaptureStream>, std::string> build_input(
        const StreamConfig& config, std::shared_ptr<CaptureSink> sink) = 0;
};

// The device's default capture configuration: `default_config` over its capture ranges;
// kStreamTypeNotSupported when it reports none.
std::expected<StreamConfig, std::string> default_capture_config(CaptureDevice& device);

class CaptureSystem {
  public:
    virtual ~CaptureSystem() = default;
    // The capture devices in the order of discovery: every device the sound system hints at
    // (but "null") that opens for capture and reports a capture range.
    virtual std::expected<std::vector<std::unique_ptr<CaptureDevice>>, std::string>
    capture_devices() = 0;
    // The default capture device, "default"; it is opened when it is first asked for its ranges.
    // None when the system has no default device at all (ALSA always names one).
    virtual std::unique_ptr<CaptureDevice> default_capture() = 0;
};

// The process's ALSA layer for capture. ALSA's own messages on standard error are silenced.
CaptureSystem& alsa_capture();

}  // namespace zunt::platform
