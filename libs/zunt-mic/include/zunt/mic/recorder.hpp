#pragma once
// Public interface: the workstation's microphone recording. A `MicRecorder` is the sink of one
// capture stream: every block, after the capture's own update, is recorded as interleaved stereo
// with the input gain applied, summed into a min/max overview (one pair per 512 frames) for
// drawing the waveform while it grows, and measured for a level meter.
//
// The capture thread holds the recording's lock and then the overview's for one block at a time;
// any code that holds both takes them in that order. The level is one atomic 32-bit store per
// block. The first minute of stereo at 44,100 Hz is reserved up front, and past it the recording
// grows by whole chunks, so the capture thread never copies what it has recorded.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zunt/mic/capture.hpp"
#include "zunt/mic/open.hpp"

namespace zunt::mic {

// Room reserved when a recorder is built: 60 seconds of stereo at 44,100 Hz.
inline constexpr std::size_t kRecordingReserve = 5'292'000;
// Floats added at a time past the reserve: 10 seconds of stereo at 44,100 Hz.
inline constexpr std::size_t kRecordingChunk = 882'000;
// Frames summed into one overview pair.
inline constexpr std::uint32_t kOverviewGroup = 512;

// The recorded floats, L, R, L, R, ..., in chunks that are never moved once written.
class MicRecording {
  public:
    MicRecording();  // empty, with kRecordingReserve reserved

    void push(float l, float r) {
        if (chunks_.back().size() + 2 > chunks_.back().capacity()) [[unlikely]]
            add_chunk();
        chunks_.back().push_back(l);
        chunks_.back().push_back(r);
        size_ += 2;
    }
    std::size_t size() const { return size_; }
    // All recorded floats in one list.
    std::vector<float> to_vector() const;

  private:
    void add_chunk();

    std::vector<std::vector<float>> chunks_;  // the first with the reserve, then fixed chunks
    std::size_t size_ = 0;
};

struct MicOverview {
    std::vector<std::pair<float, float>> pairs;  // (min, max) per finished group of 512 frames
    std::uint32_t open_count = 0;                // frames in the unfinished group
    float open_min = 0;
    float open_max = 0;
};

// The pairs and, when a group is unfinished, its (min, max) as a last entry.
std::vector<std::pair<float, float>> mic_overview_wave(const MicOverview& o);

struct MicRecorder {
    std::shared_ptr<Guarded<MicRecording>> recording;  // locked first
    std::shared_ptr<Guarded<MicOverview>> overview;    // locked second
    // The largest absolute L or R of the latest block, as its 32-bit pattern.
    std::shared_ptr<std::atomic<std::uint32_t>> level;
    float gain = 1;  // linear, fixed when built
};

std::shared_ptr<MicRecorder> mic_recorder_new(float gain);

// The linear gain of a gain in decibels: clamped to -24..60 dB (NaN is 0 dB), 10^(dB/20).
float mic_gain_from_db(float db) noexcept;

// Records the whole frames of one block (channels >= 1): L = first sample x gain, R = second x
// gain or L for mono, further channels ignored; adds each frame's (L + R) x 0.5 to the overview.
// Stores the block's peak of |L| and |R| (NaN ignored) into the level and returns it.
float mic_record_block(MicRecorder& r, std::span<const float> block, std::uint16_t channels);

// The recorder's level as stored.
float mic_level(const std::atomic<std::uint32_t>& level) noexcept;

// What `mic_start_recording` gives the workstation: the running capture (its own levels and
// window keep running too) and handles to what the recorder fills.
struct MicInputHandle {
    std::string device_name;              // the device actually used
    std::unique_ptr<MicCapture> capture;  // owns the stream: dropping the handle stops it
    std::shared_ptr<Guarded<MicRecording>> recording;
    std::shared_ptr<Guarded<MicOverview>> overview;
    std::shared_ptr<std::atomic<std::uint32_t>> level;
    std::uint32_t sample_rate = kMicStartRate;
};

// Opens `device` (empty: the default device) with a recorder of that gain as the stream's sink.
// Fails with the text of the open's error.
std::expected<MicInputHandle, std::string> mic_start_recording(
    const std::string& device, float gain_db,
    platform::CaptureSystem& system = platform::alsa_capture());

}  // namespace zunt::mic
