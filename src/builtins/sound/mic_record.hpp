#pragma once
// The microphone as the run holds it: at most one capture, absent until `mic_open` and replaced
// by every later one, and the samples scripts have captured from its window (at most 96,000,
// the oldest dropped first). The capture's stream runs on its own thread until the capture is
// replaced or the run ends.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/audio/capture_device.hpp"
#include "runtime/interp.hpp"
#include "zunt/mic/capture.hpp"

namespace zunt {

// The most samples `mic_capture` keeps.
inline constexpr std::size_t kMicCapturedLimit = 96000;

struct MicRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Mic;
    std::unique_ptr<mic::MicCapture> mic;  // absent until mic_open
    std::vector<float> captured;           // grown by mic_capture, emptied by mic_clear
    // Where mic_open looks for devices: ALSA unless a test puts its fake here.
    platform::CaptureSystem* system = nullptr;
};

// A snapshot of the capture's window with the capture's rate.
struct MicWindow {
    std::vector<float> samples;  // mono, oldest first, at most 8,192
    std::uint32_t rate = 0;
};

// The window of the run's capture (what `mic_capture` appends, and what `mic_fft` and
// `music_mic_pitch` hand the analysers); none before the first `mic_open`.
std::optional<MicWindow> mic_window(Interp& st);

}  // namespace zunt
