#pragma once
// Public interface: the microphone capture that scripts and the workstation's recorder listen
// through. A `MicCapture` holds, while its stream runs, the peak and RMS level of the latest block
// of input and a sliding window of the last 8,192 mono samples, with the stream's rate and
// channel count and the name of the device it opened.
//
// Two threads meet here: the one that opens the capture and reads it, and the stream's capture
// thread, which runs `mic_feed_block` once per block. Every shared field sits behind a lock of its
// own in shared ownership, so the capture thread holds references to the fields it writes and
// never to the capture itself, and every access takes one lock for one store or one copy: a
// reader may see a peak from one block and an RMS from the next. The stream is owned by the
// capture alone and is dropped first, which stops its thread before anything else goes.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/capture_device.hpp"

namespace zunt::mic {

// The most recent mono samples a capture keeps.
inline constexpr std::size_t kMicWindow = 8192;
// The rate and channel count of a capture whose stream is not configured yet.
inline constexpr std::uint32_t kMicStartRate = 44100;
inline constexpr std::uint16_t kMicStartChannels = 1;

// A value behind its own lock.
template <class T>
struct Guarded {
    mutable std::mutex mutex;
    T value{};

    T load() const {
        std::lock_guard<std::mutex> lock(mutex);
        return value;
    }
    void store(T v) {
        std::lock_guard<std::mutex> lock(mutex);
        value = std::move(v);
    }
};

template <class T>
using Shared = std::shared_ptr<Guarded<T>>;

struct MicCapture {
    MicCapture() = default;
    MicCapture(const MicCapture&) = delete;
    MicCapture& operator=(const MicCapture&) = delete;
    ~MicCapture();  // stops the stream before the fields go

    std::optional<std::string> device;   // asked for by name; none: the default device
    Shared<float> peak;                  // largest absolute sample of the latest block
    Shared<float> rms;                   // root mean square of the latest block
    Shared<std::vector<float>> samples;  // the window, oldest first, at most kMicWindow
    Shared<std::uint32_t> sample_rate;   // written by the opening thread only
    Shared<std::uint16_t> channels;      // written by the opening thread only
    Shared<std::string> active_device;   // the device whose stream opened last; empty before
    Guarded<std::unique_ptr<platform::CaptureStream>> stream;  // owned here alone
};

// A capture with its fields at their start values and no stream; an empty name is the default
// device. Never fails.
std::unique_ptr<MicCapture> mic_capture_new(std::optional<std::string> device = std::nullopt);

float mic_peak(const MicCapture& c);
float mic_rms(const MicCapture& c);
std::uint32_t mic_sample_rate(const MicCapture& c);
std::string mic_device_name(const MicCapture& c);
// A copy of the window taken under its lock; the window is not changed.
std::vector<float> mic_samples_copy(const MicCapture& c);

// The block update the capture thread runs for every block of `channels`-interleaved samples:
// stores the block's peak (NaN skipped) and RMS, each under its own lock, then appends the mean
// of every group of `channels` samples (a shorter last group is divided by the full count) to
// the window and keeps its last kMicWindow samples. An empty block stores 0 and 0.
void mic_feed_block(Guarded<float>& peak, Guarded<float>& rms, Guarded<std::vector<float>>& samples,
                    std::span<const float> block, std::uint16_t channels);

}  // namespace zunt::mic
