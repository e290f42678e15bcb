// Opening the live output: device, configuration, engine rate, stream with its ring callbacks,
// then the render thread; and the callbacks themselves, which only read the ring.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#if defined(__SSE__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

#include "zunt/common/failure.hpp"
#include "zunt/common/thread_name.hpp"
#include "zunt/daw/audio_output.hpp"

namespace zunt::daw {
namespace {

using platform::ConfigRange;
using platform::SampleFormat;
using platform::StreamConfig;

// Fills frames of `channels` samples from the ring; `put(slot, value)` stores one sample.
template <class Put>
void drain_ring(std::size_t samples, AudioRing& ring, RenderStats& stats, std::uint16_t channels,
                Put&& put) noexcept {
    // A channel count of 0 is taken as 1 to avoid dividing by zero. Samples that do not fill a
    // whole frame are left untouched: 7 samples in stereo make 3 frames, and the seventh keeps its
    // value.
    const std::size_t c = channels == 0 ? 1 : channels;
    const std::size_t frames = samples / c;
    // The relaxed load is enough as long as the callback is the only one that moves `read`.
    std::uint64_t r = ring.read.load(std::memory_order_relaxed);
    bool dry = false;
    for (std::size_t k = 0; k < frames; ++k) {
        float left = 0, right = 0;
        // The counters run on without wrapping to the ring size; their difference is the number of
        // samples waiting, and the mask is applied only to index. Loading `write` again for each
        // frame lets samples that arrive during the call still be played, and the acquire makes
        // the samples stored before the matching release visible.
        if (ring.write.load(std::memory_order_acquire) - r >= 2) {
            left = ring.samples[r & AudioRing::kMask];
            right = ring.samples[(r + 1) & AudioRing::kMask];
            r += 2;
            // Published only after both samples were copied out, since from here on the slots may
            // be overwritten.
            ring.read.store(r, std::memory_order_release);
        } else {
            dry = true;
        }
        const std::size_t at = k * c;
        // Mono gets the mean of both sides, so 0.5 and -0.25 play as 0.125.
        if (c == 1) {
            put(at, (left + right) * 0.5f);
            continue;
        }
        put(at, left);
        put(at + 1, right);
        for (std::size_t ch = 2; ch < c; ++ch) put(at + ch, 0.0f);
    }
    // One call adds at most one underrun, however many of its frames were silent.
    if (dry) stats.underruns.fetch_add(1, std::memory_order_relaxed);
}

// Passes the platform's calls on to the free callback functions, which can be called without a
// device. It shares ownership of the ring and the counters, so both live as long as the sink does.
class RingSink final : public platform::OutputSink {
  public:
    RingSink(std::shared_ptr<AudioRing> ring, std::shared_ptr<RenderStats> stats)
        : ring_(std::move(ring)), stats_(std::move(stats)) {}
    void fill(std::span<float> block, std::uint16_t channels) override {
        audio_out_callback_f32(block, *ring_, *stats_, channels);
    }
    void fill(std::span<std::int16_t> block, std::uint16_t channels) override {
        audio_out_callback_i16(block, *ring_, *stats_, channels);
    }
    void error(std::string_view text) override { audio_out_error_callback(text); }
    void underrun() override { audio_out_underrun_callback(*stats_); }

  private:
    std::shared_ptr<AudioRing> ring_;
    std::shared_ptr<RenderStats> stats_;
};

// Accepts only the two sample formats that the callbacks can write.
bool holds_rate(const ConfigRange& r, std::uint32_t rate) {
    return (r.format == SampleFormat::F32 || r.format == SampleFormat::I16) && r.channels >= 2 &&
           r.min_rate <= rate && r.max_rate >= rate;
}

struct Choice {
    StreamConfig config;
    // A maximum of 0 means the limits are not known, and open_on then leaves the asked buffer size
    // as it is.
    std::uint32_t min_buffer = 0, max_buffer = 0;
};

// The first stereo-capable F32/I16 range at 48 kHz, else at 44.1 kHz, else the default.
std::expected<Choice, std::string> choose_config(platform::OutputDevice& device) {
    auto ranges = device.ranges();
    if (ranges) {
        // The rate is the outer loop, so 48 kHz in a later range beats 44.1 kHz in an earlier one.
        // The range's full channel count is kept, and drain_ring fills the channels past the
        // second with zeros.
        for (std::uint32_t rate : {48000u, 44100u}) {
            for (const ConfigRange& r : *ranges) {
                if (holds_rate(r, rate))
                    return Choice{{r.channels, rate, r.format}, r.min_buffer, r.max_buffer};
            }
        }
    }
    // Also reached when the ranges could not be read. The default may have a format the callbacks
    // cannot write; open_on turns that down.
    auto config = device.default_config();
    if (!config) return std::unexpected(std::move(config.error()));
    Choice choice{*config};
    if (ranges) {
        for (const ConfigRange& r : *ranges) {
            // The default configuration carries no buffer limits, so they are taken from the first
            // range that covers it. Without such a range they stay 0.
            if (r.channels == config->channels && r.format == config->format &&
                r.min_rate <= config->rate && r.max_rate >= config->rate) {
                choice.min_buffer = r.min_buffer;
                choice.max_buffer = r.max_buffer;
                break;
            }
        }
    }
    return choice;
}

void report(std::string_view text) {
    // The copy supplies the terminating zero that fputs needs and a string_view does not promise.
    std::fputs(std::string(text).c_str(), stderr);
}

// Takes the loop and the flag by value, so the thread owns what it uses.
void render_thread_body(RenderLoop loop, std::shared_ptr<std::atomic<bool>> running) {
    set_thread_name("zunt-audio-render");
#if defined(__SSE__)
    // These modes belong to the calling thread, so they have to be set here and not where the
    // thread is made. They keep very small values, as in a fading tail, from slowing the
    // arithmetic.
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
#endif
    // A failure ends this thread alone, after the failure hook (unwinding frees the engine lock);
    // the stream then plays silence.
    try {
        while (running->load(std::memory_order_acquire)) {
            // A pass that returns false had nothing to add. The pause is about 19 frames at 48
            // kHz, far below the smallest latency target of 512.
            if (!loop.pass()) std::this_thread::sleep_for(std::chrono::microseconds(400));
        }
    } catch (...) {
        report_thread_failure(std::current_exception());
        running->store(false, std::memory_order_release);  // tells watchers the thread is gone
    }
}

}  // namespace

// Asking for 0 follows the device up to 48 kHz and above that picks the base rate of its family:
// 88200 / 44100 is whole and gives 44100, while 96000 / 44100 is not and gives 48000. Asking for 1
// takes the device rate as it is.
float engine_rate_for(std::uint32_t asked, float device_rate) {
    if (asked == 0) {
        if (device_rate <= 48000.0f) return device_rate;
        const double whole = static_cast<double>(device_rate) / 44100.0;
        return whole == std::floor(whole) ? 44100.0f : 48000.0f;
    }
    if (asked == 1) return device_rate;
    if (asked < 8000) return 8000.0f;
    // The device rate is the ceiling, but never below 8000, so 9000 asked on a 4000 Hz device
    // gives 8000.
    return std::min(static_cast<float>(asked), std::max(device_rate, 8000.0f));
}

// At 48 kHz, 60 ms gives 48000 * 60 / 1000 = 2880 frames, while 1 ms gives 48 and is raised to
// 512. The product is formed in 64 bits because a long latency would overflow 32.
std::uint32_t latency_target_frames(float device_rate, std::uint32_t latency_ms) {
    const auto d = static_cast<std::uint64_t>(device_rate);
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(d * latency_ms / 1000, 512, 32768));
}

void audio_out_callback_f32(std::span<float> out, AudioRing& ring, RenderStats& stats,
                            std::uint16_t channels) noexcept {
    drain_ring(out.size(), ring, stats, channels,
               [&](std::size_t at, float v) { out[at] = v; });
}

void audio_out_callback_i16(std::span<std::int16_t> out, AudioRing& ring, RenderStats& stats,
                            std::uint16_t channels) noexcept {
    // Clamping comes before the conversion because a value such as 3.0 has no 16-bit counterpart.
    drain_ring(out.size(), ring, stats, channels, [&](std::size_t at, float v) {
        out[at] = platform::i16_sample(std::clamp(v, -1.0f, 1.0f));
    });
}

void audio_out_error_callback(std::string_view text) {
    report(fmt::format("audio error: {}\n", text));
}

void audio_out_underrun_callback(RenderStats& stats) noexcept {
    // The count orders no other data, so relaxed is enough.
    stats.underruns.fetch_add(1, std::memory_order_relaxed);
}

// The flag goes first because the render thread's loop ends when it reads false; joining before
// that would wait without end. The stream is dropped before the join, while the ring still exists.
AudioOutput::~AudioOutput() {
    running->store(false, std::memory_order_release);
    stream.reset();
    render_thread.reset();  // joins
}

namespace {

std::unique_ptr<AudioOutput> open_on(const AudioSettings& settings,
                                     std::unique_ptr<platform::OutputDevice> device,
                                     platform::AudioSystem& system);

}  // namespace

// Lenient opening: a name that is not listed exactly, or whose device does not open, falls back to
// the default device without a message.
std::unique_ptr<AudioOutput> audio_engine_open(const AudioSettings& settings,
                                               std::optional<std::string_view> device_name,
                                               platform::AudioSystem& system) {
    std::unique_ptr<platform::OutputDevice> device;
    if (device_name && !device_name->empty()) {
        for (const std::string& name : system.output_names()) {
            if (name != *device_name) continue;
            if (auto d = system.open_output(name)) device = std::move(*d);
            break;
        }
    }
    if (!device) {
        if (auto d = system.default_output()) device = std::move(*d);
    }
    return open_on(settings, std::move(device), system);
}

// Strict opening: a named device that fails is reported and not replaced by the default. The
// caller still gets an output with an engine, but no stream.
std::unique_ptr<AudioOutput> audio_engine_open_exact(const AudioSettings& settings,
                                                     std::string_view device_name,
                                                     platform::AudioSystem& system) {
    std::unique_ptr<platform::OutputDevice> device;
    auto d = device_name.empty() ? system.default_output() : system.open_output(device_name);
    if (d) {
        device = std::move(*d);
    } else {
        report(fmt::format("could not open audio: {}\n", d.error()));
    }
    return open_on(settings, std::move(device), system);
}

namespace {

std::unique_ptr<AudioOutput> open_on(const AudioSettings& settings,
                                     std::unique_ptr<platform::OutputDevice> device,
                                     platform::AudioSystem& system) {
    auto out = std::make_unique<AudioOutput>();
    out->settings = settings;
    std::optional<Choice> choice;
    if (device) {
        out->device_name = device->name();
        auto chosen = choose_config(*device);
        if (chosen) {
            choice = *chosen;
            out->device_rate = static_cast<float>(chosen->config.rate);
        } else {
            report(fmt::format("could not open audio: {}\n", chosen.error()));
        }
    }
    // The engine is made in every case, so callers can work with it when there is no sound.
    // Without a usable configuration, device_rate still has its initial value here.
    out->engine_rate = engine_rate_for(settings.rate, out->device_rate);
    out->engine = std::make_shared<DawEngine>(out->engine_rate);
    if (!choice) return out;

    StreamConfig config = choice->config;
    const SampleFormat format = config.format;
    if (format != SampleFormat::F32 && format != SampleFormat::I16) {
        report(fmt::format("unsupported sample format {}\n", platform::sample_format_name(format)));
        return out;
    }
    // Zero leaves the block size to the driver and is not clamped. With limits of 64 to 1024, an
    // asked 4096 becomes 1024 and 16 becomes 64.
    std::uint32_t fixed = settings.buffer_frames;
    if (fixed != 0 && choice->max_buffer != 0)
        fixed = std::clamp(fixed, choice->min_buffer, choice->max_buffer);
    config.buffer_frames = fixed;
    auto ring = std::make_shared<AudioRing>();
    auto sink = std::make_shared<RingSink>(ring, out->stats);
    auto stream = device->start(config, sink);
    // Only a fixed size is worth a second try; with the driver default already in use, the same
    // start would just be repeated.
    if (!stream && fixed != 0) {
        report(fmt::format("buffer size {} rejected, using the driver default\n", fixed));
        fixed = 0;
        config.buffer_frames = 0;
        // A start spends the device, whatever its outcome: the retry opens it again.
        std::unique_ptr<platform::OutputDevice> again;
        // Opened by the name the device gave itself, which also works when it was reached as the
        // default.
        if (auto d = system.open_output(out->device_name)) again = std::move(*d);
        stream = again ? again->start(config, sink)
                       : std::unexpected<std::string>("the device is gone");
    }
    if (!stream) {
        report(fmt::format("could not open audio: {}\n", stream.error()));
        return out;
    }
    out->stats->buffer_frames.store(fixed, std::memory_order_relaxed);
    const std::uint32_t target = latency_target_frames(out->device_rate, settings.latency_ms);
    // Has to be set before the thread starts, or its loop could read false and end at once.
    out->running->store(true, std::memory_order_release);
    try {
        out->render_thread.emplace(render_thread_body,
                                   RenderLoop(out->engine, ring, out->stats, target,
                                              out->engine_rate, out->device_rate),
                                   out->running);
    } catch (const std::system_error& e) {
        out->running->store(false);
        report(fmt::format("could not open audio: {}\n", e.what()));
        return out;  // the stream is dropped with the failure
    }
    // Until this line the stream is a local, so the early return above closes it.
    out->stream = std::move(*stream);
    return out;
}

}  // namespace

std::unique_ptr<AudioOutput> audio_engine_open(const AudioSettings& settings,
                                               std::optional<std::string_view> device) {
    return audio_engine_open(settings, device, platform::alsa_audio());
}

}  // namespace zunt::daw
