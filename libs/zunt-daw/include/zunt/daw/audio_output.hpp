#pragma once
// The workstation's live sound output. `audio_engine_open` picks a device and a configuration,
// creates the shared engine with a new project and starts two things: the render thread
// "zunt-audio-render", which renders the engine in blocks of 256 frames under the engine lock,
// converts them to the device's rate by linear interpolation and keeps a lock-free ring of
// interleaved stereo filled to a latency target; and the device's stream, whose callbacks drain
// the ring without locking or allocating and play silence when it runs dry. Opening never fails as
// a whole: without a device, a usable configuration or a stream, the engine still exists and works
// offline. Dropping the output stops the thread and the stream; the engine lives on while someone
// holds it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/audio/audio_device.hpp"
#include "zunt/daw/engine.hpp"

namespace zunt::daw {

// What a caller asks of the output.
struct AudioSettings {
    std::uint32_t buffer_frames = 0;  // device block size; 0: the driver's default
    std::uint32_t latency_ms = 60;    // audio kept buffered ahead of the device
    std::uint32_t rate = 0;           // engine rate: 0 automatic, 1 the device's, else that in Hz
};

// Shared with the render thread and the callbacks; read without a lock.
struct RenderStats {
    std::atomic<std::uint32_t> underruns{0};       // callbacks that ran dry, device underruns
    std::atomic<std::uint32_t> load_per_mille{0};  // smoothed; 1,000: rendering takes real time
    std::atomic<std::uint32_t> buffer_frames{0};   // the fixed block size accepted, 0 for default
};

// Single producer (the render thread), single consumer (the output callback). Both counters count
// samples since creation and advance by 2 per frame; a counter's slot is counter & kMask.
struct AudioRing {
    static constexpr std::size_t kSamples = std::size_t{1} << 17;
    static constexpr std::uint64_t kMask = kSamples - 1;
    std::unique_ptr<float[]> samples{new float[kSamples]()};
    std::atomic<std::uint64_t> write{0};
    std::atomic<std::uint64_t> read{0};
};

struct AudioOutput {
    AudioOutput() = default;
    AudioOutput(AudioOutput&&) = delete;
    ~AudioOutput();  // clears the flag, drops the stream, joins the thread

    std::string device_name = "no audio device";
    std::shared_ptr<DawEngine> engine;
    std::shared_ptr<RenderStats> stats = std::make_shared<RenderStats>();
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
    std::optional<std::jthread> render_thread;
    std::unique_ptr<platform::AudioStream> stream;
    float engine_rate = 48000;
    float device_rate = 48000;
    AudioSettings settings;
};

// Opens `device` (empty or not found: the default device) of `system`. Messages of the failures
// that leave no stream go to standard error.
std::unique_ptr<AudioOutput> audio_engine_open(const AudioSettings& settings,
                                               std::optional<std::string_view> device,
                                               platform::AudioSystem& system);
// The same for exactly the device of that name (empty: the default device), never another: a
// device that does not open leaves the output without a stream.
std::unique_ptr<AudioOutput> audio_engine_open_exact(const AudioSettings& settings,
                                                     std::string_view device,
                                                     platform::AudioSystem& system);
// The same on the process's ALSA layer.
std::unique_ptr<AudioOutput> audio_engine_open(const AudioSettings& settings,
                                               std::optional<std::string_view> device);

// The engine's rate for asked rate `asked` (see AudioSettings) on a device at `device_rate`.
float engine_rate_for(std::uint32_t asked, float device_rate);
// Frames the render thread keeps buffered: device rate × latency, 512..32,768.
std::uint32_t latency_target_frames(float device_rate, std::uint32_t latency_ms);

// The stream's callbacks. Frames of `channels` samples get left, right, then zeros; a one-channel
// device gets (left + right) / 2. A call that runs dry raises the underruns by one.
void audio_out_callback_f32(std::span<float> out, AudioRing& ring, RenderStats& stats,
                            std::uint16_t channels) noexcept;
void audio_out_callback_i16(std::span<std::int16_t> out, AudioRing& ring, RenderStats& stats,
                            std::uint16_t channels) noexcept;
void audio_out_error_callback(std::string_view text);
// The device ran out of samples (its stream's thread came late, whatever the ring held): the gap
// raises the underruns by one, as a call that ran dry does.
void audio_out_underrun_callback(RenderStats& stats) noexcept;

// The render thread's work, one pass at a time (the thread sleeps 400 µs after a pass that found
// the ring full).
class RenderLoop {
  public:
    RenderLoop(std::shared_ptr<DawEngine> engine, std::shared_ptr<AudioRing> ring,
               std::shared_ptr<RenderStats> stats, std::uint32_t target_frames,
               float engine_rate, float device_rate);

    static constexpr std::size_t kPassFrames = 256;
    // Produces 256 device frames into the ring and returns true, or finds the ring above its
    // target and returns false (the first time, discarding the underruns counted so far).
    bool pass();

    std::size_t queued_frames() const { return (queue_.size() - head_) / 2; }

  private:
    void render_block();  // one engine block appended to the queue

    std::shared_ptr<DawEngine> engine_;
    std::shared_ptr<AudioRing> ring_;
    std::shared_ptr<RenderStats> stats_;
    std::uint32_t target_;
    float device_rate_;
    double step_;
    std::vector<float> queue_{0, 0, 0, 0};  // interleaved stereo at the engine rate
    std::size_t head_ = 0;                  // samples of the queue already consumed
    std::vector<float> scratch_ = std::vector<float>(512);
    double position_ = 0;                   // read position in frames past head_
    float load_ = 0;
    bool slept_ = false;
};

// Renders one engine block of 256 frames into `scratch` under the engine lock and appends it.
void engine_render_locked(std::vector<float>& queue, std::span<float> scratch, DawEngine& engine);

}  // namespace zunt::daw
