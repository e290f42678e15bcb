#pragma once
// Public interface: opening the stream behind a `MicCapture`. The device is the one the capture
// names, else "default", else any other capture device that works, tried in that order; each
// runs at its default capture configuration. The stream's capture thread converts every block to
// 32-bit floats, runs the capture's block update and hands the block on to an optional recorder.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/capture_device.hpp"
#include "zunt/mic/capture.hpp"

namespace zunt::mic {

struct MicRecorder;

// Why an open failed; `text()` is what users are shown.
struct MicOpenError {
    enum class Kind : std::uint8_t {
        NoDevice,      // no candidate device at all
        StreamFailed,  // the layer gave no configuration or no running stream; detail is its text
        Unsupported,   // the configuration's format is not converted; detail "input format F64"
    };
    Kind kind = Kind::NoDevice;
    std::string detail;

    std::string text() const;
    bool operator==(const MicOpenError&) const = default;
};

// Whether blocks of that format are converted (I8, I16, I32, U8, U16, F32).
bool converts(platform::SampleFormat f) noexcept;

// The block's samples as floats, into `out` (resized; its storage is kept between blocks):
// I8 x/128, I16 x/32,768, I32 x/2,147,483,648, U8 (x-128)/128, U16 (x-32,768)/32,768, F32 as it
// comes, not clamped. A format that is not converted gives no samples.
void convert_block(const platform::RawBlock& block, std::vector<float>& out);

// Builds and starts one stream on one device: reads its default capture configuration, stores
// its rate and channel count into the capture (before anything else can fail), refuses a format
// that is not converted, builds and starts the stream. A stream that does not start is a
// StreamFailed like one that does not build.
std::expected<std::unique_ptr<platform::CaptureStream>, MicOpenError> mic_build_stream(
    MicCapture& capture, platform::CaptureDevice& device, std::shared_ptr<MicRecorder> sink);

// Tries the candidates in order (the devices named as the capture asks, "default", then every
// other discovered device) until one stream runs; then sets `active_device` and replaces the
// capture's stream. Fails with the last candidate's error, or NoDevice when there was none.
std::expected<void, MicOpenError> mic_start_capture(
    MicCapture& capture, std::shared_ptr<MicRecorder> sink,
    platform::CaptureSystem& system = platform::alsa_capture());

// The capture devices' names in the order of discovery; empty when discovery fails.
std::vector<std::string> mic_list_devices(
    platform::CaptureSystem& system = platform::alsa_capture());

}  // namespace zunt::mic
